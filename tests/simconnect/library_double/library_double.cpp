// A stand-in for the simulator's SimConnect.dll, built from the published
// interface (published.h) alone. TAVRIX7 placed beside it loads it as it
// would the real one. It answers Open with a published OPEN reply, delivers
// the system events the client subscribes to, the user aircraft's data for
// the variables listed in SimConnect.feed and an exception for a rejected
// name, five-word events, input events and bare messages of any kind as the
// feed asks, and journals every call with its arguments to SimConnect.journal.
//
// SimConnect.feed (beside the library, read again every tick):
//   NAME=NUMBER      a simulation variable's value, e.g. "PLANE ALTITUDE=5000"
//   reject=NAME      a client event or system event name answered by an
//                    exception (NAME_UNRECOGNIZED) quoting the call's send id
//   start=1          the flight starts: "SimStart" and "Sim" (1) go out once
//   ex1=NAME D0 D1 D2 D3 D4   a five-word event (kind 27) for the client event
//                    mapped to NAME, in the first notification group holding
//                    it; sent again whenever the line changes
//   inputs=NAME:VALUE,...   the aircraft's input events (numbers): listed
//                    (kind 34) when asked, parameters (37) and values (35)
//                    when asked, a changed value (36) to subscribers
//   raw=KIND,...     bare messages of these kinds (e.g. the simulator's
//                    facility data), sent whenever the line changes
// Built three times: whole, without SimConnect_TransmitClientEvent (a call the
// program cannot do without), and without SimConnect_Text and
// SimConnect_EnumerateInputEvents (calls it can).
#include "published.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const AppName = "Library Double Sim";
const DWORD AppVersion[4] = {12, 3, 456, 7};
const DWORD TickMs = 100;

struct Datum {
    std::string name;
    DWORD type;
    DWORD id;
};
struct Request {
    DWORD request, define, object, period, flags;
    DWORD lastTick = 0;
    bool sentOnce = false;
};
struct InputEvent {
    std::string name;
    uint64_t hash;
    double value;
};
struct Conn {
    HWND window = nullptr;
    UINT message = 0;
    HANDLE event = nullptr;
    std::vector<std::vector<uint8_t>> queue;
    std::map<DWORD, std::string> systemEvents;   // client event id -> name
    std::map<DWORD, std::vector<Datum>> definitions;
    std::vector<Request> requests;
    DWORD lastSecond = 0;
    DWORD sendId = 0;
    bool started = false;   // the flight's start events went out
    std::map<DWORD, std::string> mapped;   // client event id -> simulator event name
    std::map<DWORD, DWORD> groupOf;        // client event id -> first group holding it
    std::map<uint64_t, double> subscribed; // input event hash -> value last sent
    std::string lastEx1, lastRaw;
};

CRITICAL_SECTION Lock;
std::map<uintptr_t, Conn> Conns;
uintptr_t NextHandle = 1;
std::string Folder;
HANDLE Ticker = nullptr;

struct Guard {
    Guard() { EnterCriticalSection(&Lock); }
    ~Guard() { LeaveCriticalSection(&Lock); }
};

void Journal(const char* fmt, ...) {
    char line[2048];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(line, sizeof line - 2, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    if (n > (int)sizeof line - 3) n = sizeof line - 3;
    line[n++] = '\r';
    line[n++] = '\n';
    // One handle for the run: thousands of calls come at connection time.
    static HANDLE f = CreateFileA((Folder + "SimConnect.journal").c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD done;
    WriteFile(f, line, (DWORD)n, &done, nullptr);
}

const char* S(const char* s) { return s ? s : ""; }

std::map<std::string, std::string> ReadFeed() {
    std::map<std::string, std::string> out;
    FILE* f = fopen((Folder + "SimConnect.feed").c_str(), "r");
    if (!f) return out;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        size_t eq = l.find('=');
        if (eq != std::string::npos) out[l.substr(0, eq)] = l.substr(eq + 1);
    }
    fclose(f);
    return out;
}

Conn* Find(HANDLE h) {
    auto it = Conns.find((uintptr_t)h);
    return it == Conns.end() ? nullptr : &it->second;
}

// Counts a call against the connection; the caller holds Lock.
Conn* Call(HANDLE h) {
    Conn* c = Find(h);
    if (c) c->sendId++;
    return c;
}

template <typename T>
void Queue(Conn& c, const T& msg, const void* tail = nullptr, size_t tailSize = 0) {
    std::vector<uint8_t> b(sizeof msg + tailSize);
    memcpy(b.data(), &msg, sizeof msg);
    if (tailSize) memcpy(b.data() + sizeof msg, tail, tailSize);
    DWORD size = (DWORD)b.size();
    memcpy(b.data(), &size, 4);
    c.queue.push_back(std::move(b));
}

void Notify(Conn& c) {
    if (c.queue.empty()) return;
    if (c.window) PostMessageA(c.window, c.message, 0, 0);
    if (c.event) SetEvent(c.event);
}

void QueueEvent(Conn& c, DWORD eventId, DWORD data) {
    PubRecvEvent e{};
    e.dwVersion = 1;
    e.dwID = PUB_RECV_ID_EVENT;
    e.uGroupID = PUB_UNKNOWN_GROUP;
    e.uEventID = eventId;
    e.dwData = data;
    Queue(c, e);
}

void QueueException(Conn& c, DWORD code, DWORD index) {
    PubRecvException x{};
    x.dwVersion = 1;
    x.dwID = PUB_RECV_ID_EXCEPTION;
    x.dwException = code;
    x.dwSendID = c.sendId;
    x.dwIndex = index;
    Queue(c, x);
}

// The simulator's key of an input event: any stable hash of its name.
uint64_t HashName(const std::string& name) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : name) h = (h ^ ch) * 1099511628211ull;
    return h ? h : 1;
}

std::vector<InputEvent> FeedInputs(const std::map<std::string, std::string>& feed) {
    std::vector<InputEvent> out;
    auto it = feed.find("inputs");
    if (it == feed.end()) return out;
    const std::string& all = it->second;
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find(',', at);
        if (end == std::string::npos) end = all.size();
        std::string item = all.substr(at, end - at);
        size_t colon = item.find(':');
        std::string name = item.substr(0, colon);
        if (!name.empty())
            out.push_back({name, HashName(name), colon == std::string::npos ? 0 : atof(item.c_str() + colon + 1)});
        at = end + 1;
    }
    return out;
}

const InputEvent* FindInput(const std::vector<InputEvent>& inputs, uint64_t hash) {
    for (const InputEvent& e : inputs)
        if (e.hash == hash) return &e;
    return nullptr;
}

void QueueEx1(Conn& c, const std::string& line) {
    std::string name = line.substr(0, line.find(' '));
    DWORD data[5] = {};
    const char* p = line.c_str() + name.size();
    for (DWORD& d : data) d = strtoul(p, const_cast<char**>(&p), 10);
    for (auto& m : c.mapped) {
        if (m.second != name) continue;
        auto g = c.groupOf.find(m.first);
        PubRecvEventEx1 e{};
        e.dwVersion = 1;
        e.dwID = PUB_RECV_ID_EVENT_EX1;
        e.uGroupID = g == c.groupOf.end() ? PUB_UNKNOWN_GROUP : g->second;
        e.uEventID = m.first;
        e.dwData0 = data[0], e.dwData1 = data[1], e.dwData2 = data[2], e.dwData3 = data[3], e.dwData4 = data[4];
        Queue(c, e);
    }
}

// Bare messages of the listed kinds, each with a little zero payload.
void QueueRaw(Conn& c, const std::string& kinds) {
    const char* p = kinds.c_str();
    while (*p) {
        char* end;
        DWORD kind = strtoul(p, &end, 10);
        if (end == p) break;
        PubRecv r{};
        r.dwVersion = 1;
        r.dwID = kind;
        const uint8_t zeros[40] = {};
        Queue(c, r, zeros, sizeof zeros);
        p = *end ? end + 1 : end;
    }
}

void QueueInputChanges(Conn& c, const std::vector<InputEvent>& inputs) {
    for (auto& s : c.subscribed) {
        const InputEvent* e = FindInput(inputs, s.first);
        if (!e || e->value == s.second) continue;
        s.second = e->value;
        PubRecvSubscribeInputEvent m{};
        m.dwVersion = 1;
        m.dwID = PUB_RECV_ID_SUBSCRIBE_INPUT_EVENT;
        m.Hash = e->hash;
        m.eType = PUB_INPUT_EVENT_TYPE_DOUBLE;
        Queue(c, m, &e->value, sizeof e->value);
    }
}

bool Rejected(const char* name) {
    auto feed = ReadFeed();
    auto it = feed.find("reject");
    return name && it != feed.end() && it->second == name;
}

// Tagged data of one request: every datum the feed names.
void QueueData(Conn& c, Request& r, const std::map<std::string, std::string>& feed) {
    auto def = c.definitions.find(r.define);
    if (def == c.definitions.end()) return;
    std::vector<uint8_t> items;
    DWORD count = 0;
    for (const Datum& d : def->second) {
        auto v = feed.find(d.name);
        if (v == feed.end()) continue;
        double x = atof(v->second.c_str());
        uint8_t value[8];
        size_t n = 0;
        if (d.type == PUB_DATATYPE_FLOAT64) memcpy(value, &x, n = 8);
        else if (d.type == PUB_DATATYPE_FLOAT32) { float f = (float)x; memcpy(value, &f, n = 4); }
        else if (d.type == PUB_DATATYPE_INT32) { int32_t i = (int32_t)x; memcpy(value, &i, n = 4); }
        else if (d.type == PUB_DATATYPE_INT64) { int64_t i = (int64_t)x; memcpy(value, &i, n = 8); }
        else continue;
        const uint8_t* id = reinterpret_cast<const uint8_t*>(&d.id);
        items.insert(items.end(), id, id + 4);
        items.insert(items.end(), value, value + n);
        count++;
    }
    if (!count) return;
    PubRecvSimObjectData m{};
    m.dwVersion = 1;
    m.dwID = PUB_RECV_ID_SIMOBJECT_DATA;
    m.dwRequestID = r.request;
    m.dwObjectID = 1;   // the user aircraft's object id in this simulator
    m.dwDefineID = r.define;
    m.dwFlags = r.flags;
    m.dwentrynumber = 1;
    m.dwoutof = 1;
    m.dwDefineCount = count;
    Queue(c, m, items.data(), items.size());
}

void Tick(Conn& c, DWORD now) {
    auto feed = ReadFeed();
    if (!c.started && feed.count("start")) {
        c.started = true;
        for (auto& e : c.systemEvents) {
            if (_stricmp(e.second.c_str(), "SimStart") == 0) QueueEvent(c, e.first, 0);
            if (_stricmp(e.second.c_str(), "Sim") == 0) QueueEvent(c, e.first, 1);
        }
    }
    auto raw = feed.find("raw");
    if (raw != feed.end() && raw->second != c.lastRaw) {
        c.lastRaw = raw->second;
        QueueRaw(c, raw->second);
    }
    auto ex1 = feed.find("ex1");   // after the bare messages
    if (ex1 != feed.end() && ex1->second != c.lastEx1) {
        c.lastEx1 = ex1->second;
        QueueEx1(c, ex1->second);
    }
    QueueInputChanges(c, FeedInputs(feed));
    bool second = now - c.lastSecond >= 1000;
    if (second) {
        c.lastSecond = now;
        for (auto& e : c.systemEvents)
            if (_stricmp(e.second.c_str(), "1sec") == 0) QueueEvent(c, e.first, 0);
    }
    for (Request& r : c.requests) {
        if (r.period == PUB_PERIOD_NEVER || !(r.flags & PUB_DATA_REQUEST_FLAG_TAGGED)) continue;
        if (r.period == PUB_PERIOD_ONCE && r.sentOnce) continue;
        if (now - r.lastTick < 250) continue;
        r.lastTick = now;
        r.sentOnce = true;
        QueueData(c, r, feed);
    }
    Notify(c);
}

DWORD WINAPI TickerThread(void*) {
    for (;;) {
        Sleep(TickMs);
        Guard g;
        DWORD now = GetTickCount();
        for (auto& kv : Conns) Tick(kv.second, now);
    }
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&Lock);
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(self, path, sizeof path);
        std::string p(path, n);
        Folder = p.substr(0, p.find_last_of("\\/") + 1);
    }
    return TRUE;
}

#define EXPORT extern "C" __declspec(dllexport) HRESULT

EXPORT SimConnect_Open(HANDLE* ph, const char* name, HWND hWnd, DWORD userEvent, HANDLE hEvent, DWORD configIndex) {
    Guard g;
    Journal("Open \"%s\" %lu %ld", S(name), userEvent, (long)configIndex);
    if (!ph) return E_POINTER;
    uintptr_t id = NextHandle++;
    Conn& c = Conns[id];
    c.window = hWnd;
    c.message = userEvent;
    c.event = hEvent;
    c.sendId = 1;
    PubRecvOpen o{};
    o.dwVersion = 1;
    o.dwID = PUB_RECV_ID_OPEN;
    snprintf(o.szApplicationName, sizeof o.szApplicationName, "%s", AppName);
    o.dwApplicationVersionMajor = AppVersion[0];
    o.dwApplicationVersionMinor = AppVersion[1];
    o.dwApplicationBuildMajor = AppVersion[2];
    o.dwApplicationBuildMinor = AppVersion[3];
    o.dwSimConnectVersionMajor = 12;
    o.dwSimConnectVersionMinor = 0;
    o.dwSimConnectBuildMajor = 8;
    o.dwSimConnectBuildMinor = 9;
    Queue(c, o);
    *ph = (HANDLE)id;
    if (!Ticker) Ticker = CreateThread(nullptr, 0, TickerThread, nullptr, 0, nullptr);
    Notify(c);
    return S_OK;
}

EXPORT SimConnect_Close(HANDLE h) {
    Guard g;
    Journal("Close %llu", (unsigned long long)(uintptr_t)h);
    return Conns.erase((uintptr_t)h) ? S_OK : E_HANDLE;
}

// Hands out what waited at entry, outside the lock: the callback may call in again.
EXPORT SimConnect_CallDispatch(HANDLE h, PubDispatchProc proc, void* context) {
    std::vector<std::vector<uint8_t>> batch;
    {
        Guard g;
        Conn* c = Find(h);
        if (!c) return E_HANDLE;
        batch.swap(c->queue);
    }
    for (std::vector<uint8_t>& m : batch) proc(m.data(), (DWORD)m.size(), context);
    return S_OK;
}

EXPORT SimConnect_GetLastSentPacketID(HANDLE h, DWORD* id) {
    Guard g;
    Conn* c = Find(h);
    if (!c || !id) return E_FAIL;
    *id = c->sendId;
    return S_OK;
}

EXPORT SimConnect_SubscribeToSystemEvent(HANDLE h, DWORD eventId, const char* name) {
    Guard g;
    Journal("SubscribeToSystemEvent %lu \"%s\"", eventId, S(name));
    Conn* c = Call(h);
    if (!c) return E_HANDLE;
    if (Rejected(name)) {
        QueueException(*c, PUB_EXCEPTION_NAME_UNRECOGNIZED, 2);
    } else {
        c->systemEvents[eventId] = S(name);
    }
    Notify(*c);
    return S_OK;
}

EXPORT SimConnect_RequestSystemState(HANDLE h, DWORD request, const char* state) {
    Guard g;
    Journal("RequestSystemState %lu \"%s\"", request, S(state));
    Conn* c = Call(h);
    if (!c) return E_HANDLE;
    PubRecvSystemState s{};
    s.dwVersion = 1;
    s.dwID = PUB_RECV_ID_SYSTEM_STATE;
    s.dwRequestID = request;
    s.dwInteger = 1;
    snprintf(s.szString, sizeof s.szString, "%s", "SimObjects\\Airplanes\\Double\\aircraft.cfg");
    Queue(*c, s);
    Notify(*c);
    return S_OK;
}

EXPORT SimConnect_AddToDataDefinition(HANDLE h, DWORD define, const char* name, const char* units, DWORD type,
                                      float epsilon, DWORD datumId) {
    Guard g;
    Journal("AddToDataDefinition %lu \"%s\" \"%s\" %lu %g %lu", define, S(name), S(units), type, epsilon, datumId);
    Conn* c = Call(h);
    if (!c) return E_HANDLE;
    std::vector<Datum>& d = c->definitions[define];
    d.push_back({S(name), type, datumId == PUB_UNUSED ? (DWORD)d.size() : datumId});
    return S_OK;
}

EXPORT SimConnect_ClearDataDefinition(HANDLE h, DWORD define) {
    Guard g;
    Journal("ClearDataDefinition %lu", define);
    Conn* c = Call(h);
    if (!c) return E_HANDLE;
    c->definitions.erase(define);
    return S_OK;
}

EXPORT SimConnect_RequestDataOnSimObject(HANDLE h, DWORD request, DWORD define, DWORD object, DWORD period,
                                         DWORD flags, DWORD origin, DWORD interval, DWORD limit) {
    Guard g;
    Journal("RequestDataOnSimObject %lu %lu %lu %lu %lu %lu %lu %lu", request, define, object, period, flags, origin,
            interval, limit);
    Conn* c = Call(h);
    if (!c) return E_HANDLE;
    for (Request& r : c->requests)
        if (r.request == request) {
            r = Request{request, define, object, period, flags};
            return S_OK;
        }
    c->requests.push_back(Request{request, define, object, period, flags});
    return S_OK;
}

EXPORT SimConnect_MapClientEventToSimEvent(HANDLE h, DWORD eventId, const char* name) {
    Guard g;
    Journal("MapClientEventToSimEvent %lu \"%s\"", eventId, S(name));
    Conn* c = Call(h);
    if (!c) return E_HANDLE;
    if (Rejected(name)) {
        QueueException(*c, PUB_EXCEPTION_NAME_UNRECOGNIZED, 2);
        Notify(*c);
    } else {
        c->mapped[eventId] = S(name);
    }
    return S_OK;
}

EXPORT SimConnect_AddClientEventToNotificationGroup(HANDLE h, DWORD group, DWORD eventId, BOOL maskable) {
    Guard g;
    Journal("AddClientEventToNotificationGroup %lu %lu %d", group, eventId, maskable);
    Conn* c = Call(h);
    if (!c) return E_HANDLE;
    c->groupOf.emplace(eventId, group);
    return S_OK;
}

#ifndef DOUBLE_LACKS_OPTIONAL
// The whole list in one message.
EXPORT SimConnect_EnumerateInputEvents(HANDLE h, DWORD request) {
    Guard g;
    Journal("EnumerateInputEvents %lu", request);
    Conn* c = Call(h);
    if (!c) return E_HANDLE;
    std::vector<InputEvent> inputs = FeedInputs(ReadFeed());
    std::vector<uint8_t> entries(inputs.size() * sizeof(PubInputEventDescriptor));
    for (size_t i = 0; i < inputs.size(); i++) {
        PubInputEventDescriptor d{};
        snprintf(d.Name, sizeof d.Name, "%s", inputs[i].name.c_str());
        d.Hash = inputs[i].hash;
        d.eType = PUB_INPUT_EVENT_TYPE_DOUBLE;
        memcpy(entries.data() + i * sizeof d, &d, sizeof d);
    }
    PubRecvListTemplate m{};
    m.dwVersion = 1;
    m.dwID = PUB_RECV_ID_ENUMERATE_INPUT_EVENTS;
    m.dwRequestID = request;
    m.dwArraySize = (DWORD)inputs.size();
    m.dwEntryNumber = 0;
    m.dwOutOf = 1;
    Queue(*c, m, entries.data(), entries.size());
    Notify(*c);
    return S_OK;
}
#endif

EXPORT SimConnect_EnumerateInputEventParams(HANDLE h, uint64_t hash) {
    Guard g;
    Journal("EnumerateInputEventParams %llu", (unsigned long long)hash);
    Conn* c = Call(h);
    if (!c) return E_HANDLE;
    if (FindInput(FeedInputs(ReadFeed()), hash)) {
        PubRecvEnumerateInputEventParams m{};
        m.dwVersion = 1;
        m.dwID = PUB_RECV_ID_ENUMERATE_INPUT_EVENT_PARAMS;
        m.Hash = hash;
        snprintf(m.Value, sizeof m.Value, "%s", ";FLOAT64");
        Queue(*c, m);
        Notify(*c);
    }
    return S_OK;
}

EXPORT SimConnect_SubscribeInputEvent(HANDLE h, uint64_t hash) {
    Guard g;
    Journal("SubscribeInputEvent %llu", (unsigned long long)hash);
    Conn* c = Call(h);
    if (!c) return E_HANDLE;
    if (const InputEvent* e = FindInput(FeedInputs(ReadFeed()), hash)) c->subscribed[hash] = e->value;
    return S_OK;
}

EXPORT SimConnect_GetInputEvent(HANDLE h, DWORD request, uint64_t hash) {
    Guard g;
    Journal("GetInputEvent %lu %llu", request, (unsigned long long)hash);
    Conn* c = Call(h);
    if (!c) return E_HANDLE;
    if (const InputEvent* e = FindInput(FeedInputs(ReadFeed()), hash)) {
        PubRecvGetInputEvent m{};
        m.dwVersion = 1;
        m.dwID = PUB_RECV_ID_GET_INPUT_EVENT;
        m.dwRequestID = request;
        m.eType = PUB_INPUT_EVENT_TYPE_DOUBLE;
        Queue(*c, m, &e->value, sizeof e->value);
        Notify(*c);
    }
    return S_OK;
}

#ifndef DOUBLE_LACKS_TRANSMIT
EXPORT SimConnect_TransmitClientEvent(HANDLE h, DWORD object, DWORD eventId, DWORD data, DWORD group, DWORD flags) {
    Guard g;
    Journal("TransmitClientEvent %lu %lu %ld %lu %lu", object, eventId, (long)data, group, flags);
    return Call(h) ? S_OK : E_HANDLE;
}
#endif

// The rest are journaled and accepted.
#define PLAIN(call, fmt, params, ...)                 \
    EXPORT SimConnect_##call params {                 \
        Guard g;                                      \
        Journal(#call " " fmt, __VA_ARGS__);          \
        return Call(h) ? S_OK : E_HANDLE;             \
    }

typedef unsigned long long U64;
PLAIN(UnsubscribeFromSystemEvent, "%lu", (HANDLE h, DWORD a), a)
PLAIN(RequestDataOnSimObjectType, "%lu %lu %lu %lu", (HANDLE h, DWORD a, DWORD b, DWORD r, DWORD t), a, b, r, t)
PLAIN(SetDataOnSimObject, "%lu %lu %lu %lu %lu", (HANDLE h, DWORD a, DWORD o, DWORD f, DWORD n, DWORD u, void*), a, o,
      f, n, u)
PLAIN(RemoveClientEvent, "%lu %lu", (HANDLE h, DWORD a, DWORD b), a, b)
PLAIN(SetNotificationGroupPriority, "%lu %lu", (HANDLE h, DWORD a, DWORD p), a, p)
PLAIN(RequestNotificationGroup, "%lu %lu %lu", (HANDLE h, DWORD a, DWORD r, DWORD f), a, r, f)
PLAIN(TransmitClientEvent_EX1, "%lu %lu %lu %lu %lu %lu %lu %lu %lu",
      (HANDLE h, DWORD o, DWORD e, DWORD g2, DWORD f, DWORD d0, DWORD d1, DWORD d2, DWORD d3, DWORD d4), o, e, g2, f, d0,
      d1, d2, d3, d4)
PLAIN(MapInputEventToClientEvent_EX1, "%lu \"%s\" %lu %lu %lu %lu %d",
      (HANDLE h, DWORD gr, const char* d, DWORD de, DWORD dv, DWORD ue, DWORD uv, BOOL m), gr, S(d), de, dv, ue, uv, m)
#ifndef DOUBLE_LACKS_OPTIONAL
PLAIN(Text, "%lu %g %lu %lu", (HANDLE h, DWORD t, float s, DWORD e, DWORD n, void*), t, s, e, n)
#endif
PLAIN(UnsubscribeInputEvent, "%llu", (HANDLE h, U64 x), x)
PLAIN(SetInputEvent, "%llu %lu", (HANDLE h, U64 x, DWORD n, void*), x, n)
PLAIN(RequestFacilitiesList_EX1, "%lu %lu", (HANDLE h, DWORD t, DWORD r), t, r)
PLAIN(MapClientDataNameToID, "\"%s\" %lu", (HANDLE h, const char* n, DWORD i), S(n), i)
PLAIN(CreateClientData, "%lu %lu %lu", (HANDLE h, DWORD i, DWORD s, DWORD f), i, s, f)
PLAIN(AddToClientDataDefinition, "%lu %lu %lu %g %lu", (HANDLE h, DWORD d, DWORD o, DWORD s, float e, DWORD i), d, o,
      s, e, i)
PLAIN(ClearClientDataDefinition, "%lu", (HANDLE h, DWORD d), d)
PLAIN(RequestClientData, "%lu %lu %lu %lu %lu %lu %lu %lu",
      (HANDLE h, DWORD i, DWORD r, DWORD d, DWORD p, DWORD f, DWORD o, DWORD iv, DWORD l), i, r, d, p, f, o, iv, l)
PLAIN(SetClientData, "%lu %lu %lu %lu %lu", (HANDLE h, DWORD i, DWORD d, DWORD f, DWORD r, DWORD n, void*), i, d, f, r,
      n)
PLAIN(MenuAddItem, "\"%s\" %lu %lu", (HANDLE h, const char* m, DWORD e, DWORD d), S(m), e, d)
PLAIN(MenuAddSubItem, "%lu \"%s\" %lu %lu", (HANDLE h, DWORD e, const char* m, DWORD s, DWORD d), e, S(m), s, d)
PLAIN(MenuDeleteItem, "%lu", (HANDLE h, DWORD e), e)
PLAIN(MenuDeleteSubItem, "%lu %lu", (HANDLE h, DWORD e, DWORD s), e, s)
PLAIN(FlightLoad, "\"%s\"", (HANDLE h, const char* f), S(f))
PLAIN(FlightSave, "\"%s\" \"%s\" \"%s\" %lu", (HANDLE h, const char* f, const char* t, const char* d, DWORD fl), S(f),
      S(t), S(d), fl)
PLAIN(FlightPlanLoad, "\"%s\"", (HANDLE h, const char* f), S(f))
PLAIN(CameraSetRelative6DOF, "%g %g %g %g %g %g", (HANDLE h, float x, float y, float z, float p, float b, float hd), x,
      y, z, p, b, hd)
PLAIN(WeatherSetObservation, "%lu \"%s\"", (HANDLE h, DWORD s, const char* m), s, S(m))
PLAIN(WeatherSetModeTheme, "\"%s\"", (HANDLE h, const char* t), S(t))
PLAIN(WeatherSetModeGlobal, "%s", (HANDLE h), "")
PLAIN(WeatherSetModeCustom, "%s", (HANDLE h), "")
PLAIN(WeatherSetDynamicUpdateRate, "%lu", (HANDLE h, DWORD r), r)
PLAIN(WeatherRequestObservationAtStation, "%lu \"%s\"", (HANDLE h, DWORD r, const char* i), r, S(i))
PLAIN(WeatherRequestObservationAtNearestStation, "%lu %g %g", (HANDLE h, DWORD r, float a, float b), r, a, b)
PLAIN(WeatherRequestInterpolatedObservation, "%lu %g %g %g", (HANDLE h, DWORD r, float a, float b, float c), r, a, b,
      c)
