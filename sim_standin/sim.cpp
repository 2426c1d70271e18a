// The simulation: what each call does, the system events and states, event
// routing through notification groups, client data, input events, airports,
// texts and menus, flight files, and the per-frame tick.
#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstdio>

#include "sim_standin/standin.h"
#include "simconnect/sc_wire.h"

SimState Sim;

namespace {

struct Arg {
    char kind = 'u';
    uint64_t u = 0;
    double d = 0;
    std::string s;
};

struct InputEvent {
    std::string name;
    uint64_t hash = 0;
    DWORD type = 0;
    std::string params;
    double num = 0;
    std::string str;
};

struct Airport {
    std::string ident, region;
    double lat, lon, alt;
};

struct ClientDataArea {
    std::string bytes;
};

struct ShownText {
    int client = 0;
    DWORD eventId = 0, type = 0;
    float seconds = 0;
    DWORD expires = 0;   // tick, 0 = stays
    std::string text;
    DWORD source = 2;
};

struct FailRule {
    int count = 0;
    DWORD code = SIMCONNECT_EXCEPTION_ERROR, index = 1;
};

std::vector<InputEvent> InputEvents;
std::vector<Airport> Airports;
std::map<std::string, ClientDataArea> Areas;   // by upper-case name
std::vector<ShownText> Texts;
FailRule FailRules[ScCallCount];
DWORD LastSecondTick = 0, LastSixHzTick = 0, LastFourSecTick = 0;

std::string Upper(const std::string& s) { return VarKey(s); }

std::string Tag(const Client& c) { return "#" + std::to_string(c.number) + " " + (c.name.empty() ? "?" : c.name); }

std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char ch : s) {
        if (ch == '"' || ch == '\\') { out += '\\'; out += (char)ch; }
        else if (ch == 0) out += "\\0";
        else if (ch == '\n') out += "\\n";
        else if (ch == '\r') out += "\\r";
        else if (ch < 32) { char b[8]; snprintf(b, sizeof b, "\\x%02X", ch); out += b; }
        else out += (char)ch;
    }
    return out + "\"";
}

std::string Hex(const std::string& s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : s) { out += digits[ch >> 4]; out += digits[ch & 15]; }
    return out;
}

bool DecodeArgs(uint32_t call, const uint8_t* p, size_t n, std::vector<Arg>& args) {
    ScReader r(p, n);
    for (const char* sig = ScCalls[call].signature; *sig; sig++) {
        Arg a;
        a.kind = *sig;
        switch (*sig) {
        case 'u': a.u = r.U32(); break;
        case 'q': a.u = r.U64(); break;
        case 'f': a.d = r.F32(); break;
        case 'd': a.d = r.F64(); break;
        default: a.s = r.Bytes(); break;
        }
        args.push_back(a);
    }
    return r.ok;
}

std::string FormatArgs(const std::vector<Arg>& args) {
    std::string out;
    char buf[64];
    for (const Arg& a : args) {
        out += ' ';
        if (a.kind == 'u' || a.kind == 'q') snprintf(buf, sizeof buf, "%llu", (unsigned long long)a.u), out += buf;
        else if (a.kind == 'f' || a.kind == 'd') snprintf(buf, sizeof buf, "%g", a.d), out += buf;
        else if (a.kind == 's') out += Quote(a.s);
        else out += "x" + Hex(a.s);
    }
    return out;
}

void SendEvent(Client& c, DWORD group, DWORD eventId, DWORD data) {
    Msg m(SIMCONNECT_RECV_ID_EVENT);
    m.U32(group);
    m.U32(eventId);
    m.U32(data);
    SendMessageBytes(c, m.Finish());
}

// ---- data on objects -----------------------------------------------------

// Builds and sends one kind 8 reply; false when nothing was due.
bool SendObjectData(Client& c, DataRequest& rq, bool force) {
    if (c.dataStalled) return false;   // nothing counts as sent: what changes goes out once resumed
    auto def = c.definitions.find(rq.defineId);
    SimObject* o = FindObject(rq.objectId);
    if (def == c.definitions.end() || !o) return false;
    const std::vector<DataItem>& items = def->second;
    bool changedOnly = (rq.flags & SIMCONNECT_DATA_REQUEST_FLAG_CHANGED) && rq.sentOnce && !force;
    bool tagged = rq.flags & SIMCONNECT_DATA_REQUEST_FLAG_TAGGED;
    rq.last.resize(items.size());
    std::string data;
    DWORD count = 0;
    bool anyChanged = false;
    std::vector<std::string> now(items.size());
    for (size_t i = 0; i < items.size(); i++) {
        now[i] = EncodeDatum(*o, items[i]);
        bool changed = now[i] != rq.last[i];
        if (changed && items[i].epsilon > 0 && now[i].size() == rq.last[i].size()) {
            // Numbers within epsilon of the last sent value count as unchanged.
            double a = 0, b = 0;
            if (items[i].type == SIMCONNECT_DATATYPE_FLOAT64) { memcpy(&a, now[i].data(), 8); memcpy(&b, rq.last[i].data(), 8); }
            else if (items[i].type == SIMCONNECT_DATATYPE_FLOAT32) { float x, y; memcpy(&x, now[i].data(), 4); memcpy(&y, rq.last[i].data(), 4); a = x; b = y; }
            else { a = 1; b = 1 + 2 * items[i].epsilon; }
            if (fabs(a - b) <= items[i].epsilon) changed = false;
        }
        anyChanged |= changed;
        if (tagged && (!changedOnly || changed)) {
            NoteVariableInMessage(items[i].name);
            data.append(reinterpret_cast<const char*>(&items[i].datumId), 4);
            data += now[i];
            rq.last[i] = now[i];
            count++;
        }
    }
    if (!tagged) {
        if (changedOnly && !anyChanged) return false;
        for (size_t i = 0; i < items.size(); i++) {
            NoteVariableInMessage(items[i].name);
            data += now[i];
            rq.last[i] = now[i];
        }
        count = (DWORD)items.size();
    }
    if (count == 0) return false;
    Msg m(SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
    for (DWORD v : {rq.requestId, o->id, rq.defineId, rq.flags, (DWORD)1, (DWORD)1, count}) m.U32(v);
    m.Raw(data.data(), data.size());
    SendMessageBytes(c, m.Finish());
    NoteMessageSent();
    rq.sentOnce = true;
    return true;
}

void SendByType(Client& c, DWORD requestId, DWORD defineId, DWORD radius, DWORD type) {
    if (c.dataStalled) return;
    std::vector<SimObject*> found;
    SimObject* user = FindObject(UserObjectId);
    for (auto& [id, o] : Objects) {
        bool match = type == SIMCONNECT_SIMOBJECT_TYPE_USER ? id == UserObjectId
                     : type == SIMCONNECT_SIMOBJECT_TYPE_ALL ? true
                                                              : o.type == type;
        if (!match) continue;
        if (type != SIMCONNECT_SIMOBJECT_TYPE_USER && user && &o != user) {
            double d = DistanceMetres(GetNumber(*user, "PLANE LATITUDE", "degrees"),
                                      GetNumber(*user, "PLANE LONGITUDE", "degrees"),
                                      GetNumber(o, "PLANE LATITUDE", "degrees"),
                                      GetNumber(o, "PLANE LONGITUDE", "degrees"));
            if (d > radius) continue;
        }
        found.push_back(&o);
    }
    auto def = c.definitions.find(defineId);
    std::vector<DataItem> none;
    const std::vector<DataItem>& items = def == c.definitions.end() ? none : def->second;
    DWORD outOf = (DWORD)found.size();
    if (found.empty()) found.push_back(nullptr);   // one empty answer: "no objects"
    for (size_t n = 0; n < found.size(); n++) {
        Msg m(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE);
        DWORD entry = found[n] ? (DWORD)n + 1 : 0;
        for (DWORD v : {requestId, found[n] ? found[n]->id : 0, defineId, (DWORD)0, entry, outOf, (DWORD)items.size()})
            m.U32(v);
        for (const DataItem& it : items) {
            std::string b = found[n] ? EncodeDatum(*found[n], it) : std::string(SimConnectDataTypeSize(it.type), '\0');
            m.Raw(b.data(), b.size());
        }
        SendMessageBytes(c, m.Finish());
    }
}

void SetData(Client& c, const std::vector<Arg>& a) {
    DWORD defineId = (DWORD)a[0].u, objectId = (DWORD)a[1].u, flags = (DWORD)a[2].u;
    const std::string& blob = a[5].s;
    auto def = c.definitions.find(defineId);
    if (def == c.definitions.end()) return SendException(c, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, c.currentSendId, 1);
    SimObject* o = FindObject(objectId);
    if (!o) return SendException(c, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, c.currentSendId, 2);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(blob.data());
    size_t n = blob.size(), pos = 0;
    if (flags & SIMCONNECT_DATA_SET_FLAG_TAGGED) {
        while (pos + 4 <= n) {
            DWORD datum;
            memcpy(&datum, p + pos, 4);
            pos += 4;
            auto it = std::find_if(def->second.begin(), def->second.end(),
                                   [&](const DataItem& d) { return d.datumId == datum; });
            if (it == def->second.end()) return SendException(c, SIMCONNECT_EXCEPTION_DATUM_ID, c.currentSendId, 6);
            DWORD size = SimConnectDataTypeSize(it->type);
            if (!size || pos + size > n) return SendException(c, SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE, c.currentSendId, 6);
            DecodeDatum(*o, *it, p + pos, size);
            pos += size;
        }
    } else {
        for (const DataItem& it : def->second) {
            DWORD size = SimConnectDataTypeSize(it.type);
            if (!size || pos + size > n) return SendException(c, SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE, c.currentSendId, 6);
            DecodeDatum(*o, it, p + pos, size);
            pos += size;
        }
    }
    // An object moved far out of the user's range leaves the simulation.
    SimObject* user = FindObject(UserObjectId);
    if (o->id != UserObjectId && user &&
        DistanceMetres(GetNumber(*user, "PLANE LATITUDE", "degrees"), GetNumber(*user, "PLANE LONGITUDE", "degrees"),
                       GetNumber(*o, "PLANE LATITUDE", "degrees"), GetNumber(*o, "PLANE LONGITUDE", "degrees")) > 1.0e6)
        RemoveAiObject(o->id);
}

// ---- client events -------------------------------------------------------

struct Receiver {
    Client* client;
    DWORD group, priority, eventId;
    bool maskable;
};

}  // namespace

void ApplySimEvent(const std::string& name, DWORD data) {
    std::string err;
    if (name == "PAUSE_TOGGLE") SetScenario(Sim.paused ? "unpaused" : "paused", "", "", err);
    else if (name == "PAUSE_ON") SetScenario("paused", "", "", err);
    else if (name == "PAUSE_OFF") SetScenario("unpaused", "", "", err);
    else if (name == "PAUSE_SET") SetScenario(data ? "paused" : "unpaused", "", "", err);
    else ApplyCockpitControl(name, data);
}

namespace {

// Routes a transmitted event: to every group (of any client) that holds an
// event mapped to the same simulator event and whose priority number is
// greater than the sender's, in priority order, never back into the sending
// group; a maskable member stops it from going further.
void RouteEvent(Client& sender, DWORD eventId, DWORD group, DWORD flags, const DWORD data[5], bool ex1) {
    auto named = sender.eventNames.find(eventId);
    if (named == sender.eventNames.end())
        return SendException(sender, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, sender.currentSendId, 2);
    const std::string& simName = named->second;
    bool byPriority = flags & SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY;
    DWORD sendPriority = SIMCONNECT_GROUP_PRIORITY_HIGHEST;
    if (byPriority) sendPriority = group;
    else if (sender.groups.count(group)) sendPriority = sender.groups[group].priority;

    std::vector<Receiver> to;
    for (const ClientPtr& cp : Clients) {
        Client& c = *cp;
        if (c.dead || !c.open) continue;
        for (auto& [gid, g] : c.groups) {
            if (g.priority <= sendPriority) continue;
            if (&c == &sender && !byPriority && gid == group) continue;
            for (auto& [member, maskable] : g.members) {
                auto en = c.eventNames.find(member);
                if (simName.empty() ? member != eventId || &c != &sender : en == c.eventNames.end() || en->second != simName)
                    continue;
                to.push_back({&c, gid, g.priority, member, maskable});
            }
        }
    }
    std::stable_sort(to.begin(), to.end(), [](const Receiver& x, const Receiver& y) { return x.priority < y.priority; });
    bool masked = false;
    for (const Receiver& r : to) {
        if (ex1) {
            Msg m(SIMCONNECT_RECV_ID_EVENT_EX1);
            m.U32(r.group);
            m.U32(r.eventId);
            for (int i = 0; i < 5; i++) m.U32(data[i]);
            SendMessageBytes(*r.client, m.Finish());
        } else {
            SendEvent(*r.client, r.group, r.eventId, data[0]);
        }
        Journal(Tag(*r.client) + " -> event " + simName + " group " + std::to_string(r.group) + " data " +
                std::to_string(data[0]));
        if (r.maskable) {
            masked = true;
            break;
        }
    }
    if (!masked) ApplySimEvent(simName, data[0]);
}

// ---- input events ----------------------------------------------------------

uint64_t HashName(const std::string& name) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : name) h = (h ^ ch) * 1099511628211ull;
    return h ? h : 1;
}

InputEvent* FindInputEvent(uint64_t hash) {
    for (InputEvent& e : InputEvents)
        if (e.hash == hash) return &e;
    return nullptr;
}

void AppendInputValue(Msg& m, const InputEvent& e) {
    if (e.type == SIMCONNECT_INPUT_EVENT_TYPE_STRING) m.CStr(e.str);
    else m.F64(e.num);
}

void InputEventChanged(const InputEvent& e) {
    for (const ClientPtr& cp : Clients) {
        if (cp->dead || !cp->open || !cp->inputEventSubs.count(e.hash)) continue;
        Msg m(SIMCONNECT_RECV_ID_SUBSCRIBE_INPUT_EVENT);
        m.U64(e.hash);
        m.U32(e.type);
        AppendInputValue(m, e);
        SendMessageBytes(*cp, m.Finish());
    }
}

void EnumerateInputEvents(Client& c, DWORD requestId) {
    size_t page = Sim.inputEventPage > 0 ? (size_t)Sim.inputEventPage : 1;
    size_t pages = InputEvents.empty() ? 1 : (InputEvents.size() + page - 1) / page;
    for (size_t p = 0; p < pages; p++) {
        size_t first = p * page, count = std::min(page, InputEvents.size() - std::min(first, InputEvents.size()));
        Msg m(SIMCONNECT_RECV_ID_ENUMERATE_INPUT_EVENTS);
        for (DWORD v : {requestId, (DWORD)count, (DWORD)p, (DWORD)pages}) m.U32(v);
        for (size_t i = first; i < first + count; i++) {
            m.Chars(InputEvents[i].name, 64);
            m.U64(InputEvents[i].hash);
            m.U32(InputEvents[i].type);
        }
        SendMessageBytes(c, m.Finish());
    }
}

// ---- client data -----------------------------------------------------------

DWORD ClientDataSize(DWORD sizeOrType) {
    static const DWORD typeSizes[] = {0, 1, 2, 4, 8, 4, 8};   // -1 int8 .. -6 float64
    LONG s = (LONG)sizeOrType;
    if (s < 0) return -s <= 6 ? typeSizes[-s] : 0;
    return sizeOrType;
}

bool ReadArea(Client& c, const ClientDataRequest& rq, std::string& out, bool& outOfBounds) {
    outOfBounds = false;
    auto name = c.clientDataNames.find(rq.areaId);
    auto def = c.clientDataDefs.find(rq.defineId);
    if (name == c.clientDataNames.end() || def == c.clientDataDefs.end()) return false;
    auto area = Areas.find(name->second);
    if (area == Areas.end()) return false;
    for (const ClientDataItem& it : def->second) {
        if ((size_t)it.offset + it.size > area->second.bytes.size()) {
            outOfBounds = true;
            return false;
        }
        out += area->second.bytes.substr(it.offset, it.size);
    }
    return true;
}

void SendClientData(Client& c, ClientDataRequest& rq, bool fromSet) {
    if (c.dataStalled) return;
    std::string bytes;
    bool outOfBounds;
    if (!ReadArea(c, rq, bytes, outOfBounds)) {
        if (outOfBounds) {
            SendException(c, SIMCONNECT_EXCEPTION_OUT_OF_BOUNDS, rq.sendId, 3);
            rq.period = SIMCONNECT_CLIENT_DATA_PERIOD_NEVER;
        }
        return;
    }
    (void)fromSet;
    if ((rq.flags & SIMCONNECT_CLIENT_DATA_REQUEST_FLAG_CHANGED) && rq.sentOnce && bytes == rq.last) return;
    Msg m(SIMCONNECT_RECV_ID_CLIENT_DATA);
    for (DWORD v : {rq.requestId, (DWORD)0, rq.defineId, rq.flags, (DWORD)1, (DWORD)1, (DWORD)1}) m.U32(v);
    m.Raw(bytes.data(), bytes.size());
    SendMessageBytes(c, m.Finish());
    rq.last = bytes;
    rq.sentOnce = true;
}

void AreaWritten(const std::string& name) {
    for (const ClientPtr& cp : Clients) {
        if (cp->dead || !cp->open) continue;
        for (auto& [id, rq] : cp->clientDataRequests) {
            auto n = cp->clientDataNames.find(rq.areaId);
            if (rq.period == SIMCONNECT_CLIENT_DATA_PERIOD_ON_SET && n != cp->clientDataNames.end() && n->second == name)
                SendClientData(*cp, rq, true);
        }
    }
}

// ---- texts -------------------------------------------------------------------

void BroadcastTextShown(const ShownText& t) {
    for (const ClientPtr& cp : Clients) {
        if (cp->dead || !cp->open) continue;
        Msg m(SIMCONNECT_RECV_ID_TEXT_SHOWN);
        m.U32(SIMCONNECT_RECV_UNKNOWN_GROUP);
        m.U32(t.eventId);
        m.U32(t.type);
        m.U32(t.source);
        m.F32(t.seconds);
        m.U32(0);
        m.U32((DWORD)t.text.size() + 1);
        m.CStr(t.text);
        SendMessageBytes(*cp, m.Finish());
    }
}

Client* ClientByNumber(int n) {
    for (const ClientPtr& cp : Clients)
        if (cp->number == n && !cp->dead) return cp.get();
    return nullptr;
}

// Ends a text: tells every client it is gone, and a menu's owner the result.
void EndText(size_t i, DWORD result) {
    ShownText t = Texts[i];
    Texts.erase(Texts.begin() + i);
    NoteTextsShown(!Texts.empty());
    for (const ClientPtr& cp : Clients) {
        if (cp->dead || !cp->open) continue;
        Msg m(SIMCONNECT_RECV_ID_TEXT_REMOVED);
        for (DWORD v : {SIMCONNECT_RECV_UNKNOWN_GROUP, t.eventId, (DWORD)0, t.type, result, (DWORD)0}) m.U32(v);
        SendMessageBytes(*cp, m.Finish());
    }
    Client* owner = ClientByNumber(t.client);
    if (owner && t.type == SIMCONNECT_TEXT_TYPE_MENU) SendEvent(*owner, SIMCONNECT_RECV_UNKNOWN_GROUP, t.eventId, result);
    Journal("text removed " + std::to_string(t.eventId) + " result " + std::to_string(result));
}

void ShowText(Client* owner, DWORD type, float seconds, DWORD eventId, const std::string& raw) {
    int number = owner ? owner->number : 0;
    // A menu's block is NUL-separated lines ending in an empty one; a text ends at its NUL.
    std::string text = raw;
    if (type == SIMCONNECT_TEXT_TYPE_MENU) {
        size_t end = text.find(std::string("\0\0", 2));
        if (end != std::string::npos) text.resize(end);
    } else {
        text = text.substr(0, strnlen(raw.c_str(), raw.size()));
    }
    for (size_t i = 0; i < Texts.size(); i++)
        if (Texts[i].client == number && Texts[i].eventId == eventId) {
            EndText(i, text.empty() ? SIMCONNECT_TEXT_RESULT_REMOVED : SIMCONNECT_TEXT_RESULT_REPLACED);
            break;
        }
    if (text.empty()) return;
    ShownText t;
    t.client = number;
    t.eventId = eventId;
    t.type = type;
    t.seconds = seconds;
    t.expires = seconds > 0 ? GetTickCount() + (DWORD)(seconds * 1000) : 0;
    if (t.expires == 0 && seconds > 0) t.expires = 1;
    t.text = text;
    t.source = owner ? 2 : 1;
    Texts.push_back(t);
    NoteTextsShown(true);
    BroadcastTextShown(t);
    if (owner && type == SIMCONNECT_TEXT_TYPE_MENU)
        SendEvent(*owner, SIMCONNECT_RECV_UNKNOWN_GROUP, eventId, SIMCONNECT_TEXT_RESULT_DISPLAYED);
    Journal("text shown " + std::to_string(eventId) + " " + Quote(text));
}

// ---- flight files --------------------------------------------------------------

bool HasExtension(const std::string& path) {
    size_t slash = path.find_last_of("\\/"), dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

std::string FullPath(const std::string& file, const char* ext) {
    std::string p = file;
    bool bare = p.find('\\') == std::string::npos && p.find('/') == std::string::npos && p.find(':') == std::string::npos;
    if (bare) p = Options.userFolder + p;
    if (!HasExtension(p)) p += ext;
    return p;
}

bool Exists(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void SaveFlight(Client& c, const std::string& file, const std::string& title, const std::string& desc) {
    std::string path = FullPath(file, ".FLT");
    SimObject* u = FindObject(UserObjectId);
    char body[1024];
    snprintf(body, sizeof body,
             "[Main]\r\nTitle=%s\r\nDescription=%s\r\n\r\n[Sim.0]\r\nSim=%s\r\n\r\n[SimVars.0]\r\n"
             "Latitude=%.8f\r\nLongitude=%.8f\r\nAltitude=%.2f\r\nHeading=%.2f\r\n",
             title.c_str(), desc.c_str(), u ? GetVar(*u, "TITLE").str.c_str() : "",
             u ? GetNumber(*u, "PLANE LATITUDE", "degrees") : 0, u ? GetNumber(*u, "PLANE LONGITUDE", "degrees") : 0,
             u ? GetNumber(*u, "PLANE ALTITUDE", "feet") : 0,
             u ? GetNumber(*u, "PLANE HEADING DEGREES TRUE", "degrees") : 0);
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return SendException(c, SIMCONNECT_EXCEPTION_ERROR, c.currentSendId, 1);
    DWORD done;
    WriteFile(f, body, (DWORD)strlen(body), &done, nullptr);
    CloseHandle(f);
    WriteWeatherBeside(path);
    EmitFileEvent("FlightSaved", path);
}

// ---- periodic work ---------------------------------------------------------------

bool Due(DWORD period, DWORD& lastTick, DWORD now) {
    switch (period) {
    case SIMCONNECT_PERIOD_VISUAL_FRAME:
    case SIMCONNECT_PERIOD_SIM_FRAME: return true;
    case SIMCONNECT_PERIOD_SECOND:
        if (now - lastTick < 1000) return false;
        lastTick = now;
        return true;
    default: return false;
    }
}

}  // namespace

// ---- system events and states --------------------------------------------------

void EmitSystemEvent(const std::string& name, DWORD data) {
    for (const ClientPtr& cp : Clients) {
        if (cp->dead || !cp->open) continue;
        for (auto& [id, ev] : cp->systemEvents)
            if (_stricmp(ev.c_str(), name.c_str()) == 0) {
                if (_stricmp(name.c_str(), "WeatherModeChanged") == 0) {
                    Msg m(SIMCONNECT_RECV_ID_EVENT_WEATHER_MODE);
                    m.U32(SIMCONNECT_RECV_UNKNOWN_GROUP);
                    m.U32(id);
                    m.U32(data);
                    SendMessageBytes(*cp, m.Finish());
                } else {
                    SendEvent(*cp, SIMCONNECT_RECV_UNKNOWN_GROUP, id, data);
                }
            }
    }
}

void EmitFileEvent(const std::string& name, const std::string& path) {
    for (const ClientPtr& cp : Clients) {
        if (cp->dead || !cp->open) continue;
        for (auto& [id, ev] : cp->systemEvents)
            if (_stricmp(ev.c_str(), name.c_str()) == 0) {
                Msg m(SIMCONNECT_RECV_ID_EVENT_FILENAME);
                m.U32(SIMCONNECT_RECV_UNKNOWN_GROUP);
                m.U32(id);
                m.U32(0);
                m.Chars(path, MAX_PATH);
                m.U32(0);
                SendMessageBytes(*cp, m.Finish());
            }
    }
    Journal("file event " + name + " " + Quote(path));
}

static void EmitObjectEvent(const std::string& name, const SimObject& o) {
    for (const ClientPtr& cp : Clients) {
        if (cp->dead || !cp->open) continue;
        for (auto& [id, ev] : cp->systemEvents)
            if (_stricmp(ev.c_str(), name.c_str()) == 0) {
                Msg m(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE);
                for (DWORD v : {SIMCONNECT_RECV_UNKNOWN_GROUP, id, o.id, o.type}) m.U32(v);
                SendMessageBytes(*cp, m.Finish());
            }
    }
}

static void SetUserNumber(const char* name, double v) {
    if (SimObject* u = FindObject(UserObjectId)) SetNumber(*u, name, v, "");
}

void SetScenario(const std::string& what, const std::string& arg1, const std::string& arg2, std::string& error) {
    std::string w = Upper(what);
    if (w == "MAINMENU" || w == "MENU") {
        Sim.running = false;
        Sim.flightPath = Options.userFolder + "MISSIONS\\MainMenu\\MainMenu.FLT";
        SetUserNumber("CAMERA STATE", 12);
        SetUserNumber("PLANE IN PARKING STATE", 1);
        EmitSystemEvent("SimStop", 0);
        EmitSystemEvent("Sim", 0);
        EmitFileEvent("FlightLoaded", Sim.flightPath);
    } else if (w == "FLYING") {
        Sim.running = true;
        Sim.crashed = false;
        if (Sim.flightPath.empty() || Sim.flightPath.find("MainMenu") != std::string::npos)
            Sim.flightPath = Options.userFolder + "Standin Flight.FLT";
        SetUserNumber("CAMERA STATE", 2);
        SetUserNumber("PLANE IN PARKING STATE", 0);
        EmitFileEvent("FlightLoaded", Sim.flightPath);
        EmitSystemEvent("SimStart", 0);
        EmitSystemEvent("Sim", 1);
    } else if (w == "PAUSED" || w == "UNPAUSED") {
        Sim.paused = w == "PAUSED";
        Sim.pauseFlags = Sim.paused ? PAUSE_STATE_FLAG_PAUSE : PAUSE_STATE_FLAG_OFF;
        EmitSystemEvent("Pause", Sim.paused);
        EmitSystemEvent("Pause_Ex1", Sim.pauseFlags);
        EmitSystemEvent(Sim.paused ? "Paused" : "Unpaused", 0);
    } else if (w == "CRASHED") {
        Sim.crashed = true;
        EmitSystemEvent("Crashed", 0);
    } else if (w == "RESET" || w == "CRASHRESET") {
        Sim.crashed = false;
        EmitSystemEvent("CrashReset", 0);
    } else if (w == "AIRCRAFT") {
        if (arg1.empty()) {
            error = "aircraft needs a path";
            return;
        }
        Sim.aircraftPath = arg1;
        if (SimObject* u = FindObject(UserObjectId)) SetString(*u, "TITLE", arg2.empty() ? "Standin Aircraft" : arg2);
        EmitFileEvent("AircraftLoaded", Sim.aircraftPath);
    } else if (w == "QUIT") {
        for (const ClientPtr& cp : Clients) {
            if (cp->dead || !cp->open) continue;
            Msg m(SIMCONNECT_RECV_ID_QUIT);
            SendMessageBytes(*cp, m.Finish());
        }
        for (const ClientPtr& cp : Clients) DropClient(*cp);
        RequestQuit();
    } else {
        error = "unknown scenario " + what;
        return;
    }
    Journal("scenario " + w);
}

static void AnswerState(Client& c, DWORD requestId, const std::string& state) {
    std::string s = Upper(state);
    DWORD integer = 0;
    std::string text;
    if (s == "FLIGHTLOADED") text = Sim.flightPath;
    else if (s == "AIRCRAFTLOADED") text = Sim.aircraftPath;
    else if (s == "FLIGHTPLAN") text = Sim.planPath;
    else if (s == "SIM") integer = Sim.running ? 1 : 0;
    else if (s == "DIALOGMODE" || s == "DLGMODE" || s == "PFC") integer = 0;
    else return SendException(c, SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, c.currentSendId, 2);
    Msg m(SIMCONNECT_RECV_ID_SYSTEM_STATE);
    m.U32(requestId);
    m.U32(integer);
    m.F32((float)integer);
    m.Chars(text, MAX_PATH);
    SendMessageBytes(c, m.Finish());
}

static void SendOpenReply(Client& c) {
    Msg m(SIMCONNECT_RECV_ID_OPEN);
    m.Chars("SimStandin", 256);
    bool v2024 = Options.simVersion == 2024;
    for (DWORD v : {v2024 ? 12u : 11u, 0u, v2024 ? 282174u : 282174u, 0u, v2024 ? 12u : 11u, 0u, 62u, 0u, 0u, 0u})
        m.U32(v);
    SendMessageBytes(c, m.Finish());
}

// ---- the calls ------------------------------------------------------------------

void HandleCall(Client& c, uint32_t call, uint32_t sendId, const uint8_t* p, size_t n) {
    if (call == 0 || call >= ScCallCount) {
        Journal(Tag(c) + " unknown call " + std::to_string(call));
        return;
    }
    std::vector<Arg> a;
    bool ok = DecodeArgs(call, p, n, a);
    if (call != ScRuleAck)
        Journal(Tag(c) + " " + std::to_string(sendId) + " " + ScCalls[call].name + FormatArgs(a) + (ok ? "" : " [malformed]"));
    if (!ok) return SendException(c, SIMCONNECT_EXCEPTION_SIZE_MISMATCH, sendId, 0);
    c.currentSendId = sendId;
    if (call != ScOpen && !c.open) return;   // nothing before the handshake
    if (call != ScOpen && call != ScClose && call != ScRuleAck && FailRules[call].count > 0) {
        FailRules[call].count--;
        return SendException(c, FailRules[call].code, sendId, FailRules[call].index);
    }
    auto U = [&](int i) { return (DWORD)a[i].u; };

    switch (call) {
    case ScOpen: {
        c.name = a[0].s.substr(0, 255);
        DWORD answer = S_OK;
        if (Sim.refuseOpens > 0) {
            Sim.refuseOpens--;
            answer = (DWORD)E_FAIL;
        }
        SendFrame(c, 1, &answer, 4);
        if (answer != S_OK) {
            Journal(Tag(c) + " open refused");
            return DropClient(c);
        }
        c.open = true;
        if (Sim.withholdOpens > 0) {
            Sim.withholdOpens--;
            Journal(Tag(c) + " open reply withheld");
        } else {
            SendOpenReply(c);
        }
        break;
    }
    case ScClose: DropClient(c); break;
    case ScRuleAck: c.ackedRules.insert(U(0)); break;
    case ScSubscribeToSystemEvent: c.systemEvents[U(0)] = a[1].s; break;
    case ScUnsubscribeFromSystemEvent: c.systemEvents.erase(U(0)); break;
    case ScRequestSystemState: AnswerState(c, U(0), a[1].s); break;
    case ScAddToDataDefinition: {
        if (VarNameRejected(a[1].s)) return SendException(c, SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, sendId, 2);
        DWORD type = U(3);
        if (type == SIMCONNECT_DATATYPE_INVALID || SimConnectDataTypeSize(type) == 0 ||
            type == SIMCONNECT_DATATYPE_MARKERSTATE)
            return SendException(c, SIMCONNECT_EXCEPTION_INVALID_DATA_TYPE, sendId, 4);
        DataItem it{a[1].s, a[2].s, type, (float)a[4].d, U(5)};
        c.definitions[U(0)].push_back(it);
        for (auto& [id, rq] : c.requests)   // a grown definition starts its requests afresh
            if (rq.defineId == U(0)) rq.sentOnce = false;
        break;
    }
    case ScClearDataDefinition: c.definitions.erase(U(0)); break;
    case ScRequestDataOnSimObject: {
        DWORD period = U(3);
        if (period == SIMCONNECT_PERIOD_NEVER) {
            c.requests.erase(U(0));
            break;
        }
        if (!c.definitions.count(U(1))) return SendException(c, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, sendId, 2);
        if (!FindObject(U(2))) return SendException(c, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, sendId, 3);
        if (period > SIMCONNECT_PERIOD_SECOND) return SendException(c, SIMCONNECT_EXCEPTION_INVALID_ENUM, sendId, 4);
        DataRequest rq;
        rq.requestId = U(0);
        rq.defineId = U(1);
        rq.objectId = U(2);
        rq.period = period;
        rq.flags = U(4);
        rq.sendId = sendId;
        rq.lastTick = GetTickCount();
        SendObjectData(c, rq, true);
        if (period != SIMCONNECT_PERIOD_ONCE) c.requests[rq.requestId] = rq;
        else c.requests.erase(rq.requestId);
        break;
    }
    case ScRequestDataOnSimObjectType: SendByType(c, U(0), U(1), U(2), U(3)); break;
    case ScSetDataOnSimObject: SetData(c, a); break;
    case ScMapClientEventToSimEvent: c.eventNames[U(0)] = Upper(a[1].s); break;
    case ScRemoveClientEvent: c.groups[U(0)].members.erase(U(1)); break;
    case ScAddClientEventToNotificationGroup: c.groups[U(0)].members[U(1)] = U(2) != 0; break;
    case ScSetNotificationGroupPriority: c.groups[U(0)].priority = U(1); break;
    case ScRequestNotificationGroup: break;
    case ScTransmitClientEvent: {
        auto named = c.eventNames.find(U(1));
        if (named != c.eventNames.end() && WasmModuleEvent(named->second, U(2))) break;
        DWORD data[5] = {U(2), 0, 0, 0, 0};
        RouteEvent(c, U(1), U(3), U(4), data, false);
        break;
    }
    case ScTransmitClientEvent_EX1: {
        DWORD data[5] = {U(4), U(5), U(6), U(7), U(8)};
        RouteEvent(c, U(1), U(2), U(3), data, true);
        break;
    }
    case ScMapInputEventToClientEvent_EX1: {
        InputMapping m{U(0), Upper(a[1].s), U(2), U(3), U(4), U(5), U(6) != 0};
        c.inputMappings.push_back(m);
        break;
    }
    case ScEnumerateInputEvents: EnumerateInputEvents(c, U(0)); break;
    case ScEnumerateInputEventParams: {
        InputEvent* e = FindInputEvent(a[0].u);
        if (!e) return SendException(c, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, sendId, 1);
        Msg m(SIMCONNECT_RECV_ID_ENUMERATE_INPUT_EVENT_PARAMS);
        m.U64(e->hash);
        m.CStr(e->params);
        SendMessageBytes(c, m.Finish());
        break;
    }
    case ScSubscribeInputEvent:
        if (!FindInputEvent(a[0].u)) return SendException(c, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, sendId, 1);
        c.inputEventSubs.insert(a[0].u);
        break;
    case ScUnsubscribeInputEvent:
        if (a[0].u == SIMCONNECT_INPUT_EVENT_HASH_ALL) c.inputEventSubs.clear();
        else c.inputEventSubs.erase(a[0].u);
        break;
    case ScGetInputEvent: {
        InputEvent* e = FindInputEvent(a[1].u);
        if (!e) return SendException(c, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, sendId, 2);
        Msg m(SIMCONNECT_RECV_ID_GET_INPUT_EVENT);
        m.U32(U(0));
        m.U32(e->type);
        AppendInputValue(m, *e);
        SendMessageBytes(c, m.Finish());
        break;
    }
    case ScSetInputEvent: {
        InputEvent* e = FindInputEvent(a[0].u);
        if (!e) return SendException(c, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, sendId, 1);
        const std::string& v = a[1].s;
        if (e->type == SIMCONNECT_INPUT_EVENT_TYPE_STRING) e->str = v.substr(0, strnlen(v.c_str(), v.size()));
        else if (v.size() >= 8) memcpy(&e->num, v.data(), 8);
        else return SendException(c, SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE, sendId, 2);
        InputEventChanged(*e);
        break;
    }
    case ScRequestFacilitiesList_EX1: {
        if (U(0) != SIMCONNECT_FACILITY_LIST_TYPE_AIRPORT)
            return SendException(c, SIMCONNECT_EXCEPTION_INVALID_ENUM, sendId, 1);
        size_t page = Sim.airportPage > 0 ? (size_t)Sim.airportPage : 1;
        size_t pages = Airports.empty() ? 1 : (Airports.size() + page - 1) / page;
        for (size_t pg = 0; pg < pages; pg++) {
            size_t first = pg * page, count = std::min(page, Airports.size() - std::min(first, Airports.size()));
            Msg m(SIMCONNECT_RECV_ID_AIRPORT_LIST);
            for (DWORD v : {U(1), (DWORD)count, (DWORD)pg, (DWORD)pages}) m.U32(v);
            for (size_t i = first; i < first + count; i++) {
                m.Chars(Airports[i].ident, 6);
                m.Chars(Airports[i].region, 3);
                m.F64(Airports[i].lat);
                m.F64(Airports[i].lon);
                m.F64(Airports[i].alt);
            }
            SendMessageBytes(c, m.Finish());
        }
        break;
    }
    case ScMapClientDataNameToID: c.clientDataNames[U(1)] = Upper(a[0].s); break;
    case ScCreateClientData: {
        auto name = c.clientDataNames.find(U(0));
        if (name == c.clientDataNames.end()) return SendException(c, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, sendId, 1);
        if (U(1) == 0 || U(1) > 65536) return SendException(c, SIMCONNECT_EXCEPTION_OUT_OF_BOUNDS, sendId, 2);
        if (Areas.count(name->second)) return SendException(c, SIMCONNECT_EXCEPTION_ALREADY_CREATED, sendId, 1);
        Areas[name->second].bytes.assign(U(1), '\0');
        break;
    }
    case ScAddToClientDataDefinition: {
        DWORD size = ClientDataSize(U(2));
        if (size == 0 || size > 65536) return SendException(c, SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE, sendId, 3);
        auto& items = c.clientDataDefs[U(0)];
        DWORD offset = U(1);
        if (offset == SIMCONNECT_CLIENTDATAOFFSET_AUTO)
            offset = items.empty() ? 0 : items.back().offset + items.back().size;
        if (offset > 65536) return SendException(c, SIMCONNECT_EXCEPTION_OUT_OF_BOUNDS, sendId, 2);
        items.push_back({offset, size});
        break;
    }
    case ScClearClientDataDefinition: c.clientDataDefs.erase(U(0)); break;
    case ScRequestClientData: {
        if (!c.clientDataNames.count(U(0))) return SendException(c, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, sendId, 1);
        if (!c.clientDataDefs.count(U(2))) return SendException(c, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, sendId, 3);
        ClientDataRequest rq;
        rq.areaId = U(0);
        rq.requestId = U(1);
        rq.defineId = U(2);
        rq.period = U(3);
        rq.flags = U(4);
        rq.sendId = sendId;
        rq.lastTick = GetTickCount();
        c.clientDataRequests.erase(rq.requestId);   // a new request replaces one of the same id
        if (rq.period == SIMCONNECT_CLIENT_DATA_PERIOD_NEVER) break;
        if (rq.period != SIMCONNECT_CLIENT_DATA_PERIOD_ON_SET) SendClientData(c, rq, false);
        if (rq.period != SIMCONNECT_CLIENT_DATA_PERIOD_ONCE) c.clientDataRequests[rq.requestId] = rq;
        break;
    }
    case ScSetClientData: {
        auto name = c.clientDataNames.find(U(0));
        auto def = c.clientDataDefs.find(U(1));
        if (name == c.clientDataNames.end()) return SendException(c, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, sendId, 1);
        if (def == c.clientDataDefs.end()) return SendException(c, SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID, sendId, 2);
        const std::string& data = a[4].s;
        size_t pos = 0;
        for (const ClientDataItem& it : def->second) {
            if (pos + it.size > data.size()) return SendException(c, SIMCONNECT_EXCEPTION_INVALID_DATA_SIZE, sendId, 6);
            pos += it.size;
        }
        pos = 0;
        for (const ClientDataItem& it : def->second) {
            WriteClientDataArea(name->second, it.offset, data.substr(pos, it.size));
            pos += it.size;
        }
        WasmModuleAreaWritten(name->second, data);
        AreaWritten(name->second);
        break;
    }
    case ScText: ShowText(&c, U(0), (float)a[1].d, U(2), a[3].s); break;
    case ScMenuAddItem: c.menuItems[U(1)] = {a[0].s, 0, U(2)}; break;
    case ScMenuAddSubItem: c.menuItems[U(2)] = {a[1].s, U(0), U(3)}; break;
    case ScMenuDeleteItem:
        c.menuItems.erase(U(0));
        for (auto it = c.menuItems.begin(); it != c.menuItems.end();)
            it = it->second.parent == U(0) ? c.menuItems.erase(it) : std::next(it);
        break;
    case ScMenuDeleteSubItem: c.menuItems.erase(U(1)); break;
    case ScFlightLoad: {
        std::string path = FullPath(a[0].s, ".FLT");
        if (!Exists(path)) return SendException(c, SIMCONNECT_EXCEPTION_ERROR, sendId, 1);
        Sim.flightPath = path;
        EmitFileEvent("FlightLoaded", path);
        break;
    }
    case ScFlightSave: SaveFlight(c, a[0].s, a[1].s, a[2].s); break;
    case ScFlightPlanLoad: {
        std::string path = FullPath(a[0].s, ".PLN");
        if (!Exists(path)) return SendException(c, SIMCONNECT_EXCEPTION_LOAD_FLIGHTPLAN_FAILED, sendId, 1);
        Sim.planPath = path;
        EmitFileEvent("FlightPlanActivated", path);
        break;
    }
    case ScWeatherSetModeTheme: Sim.weatherMode = 0; EmitSystemEvent("WeatherModeChanged", 0); break;
    case ScWeatherSetModeCustom: Sim.weatherMode = 2; EmitSystemEvent("WeatherModeChanged", 2); break;
    case ScWeatherSetModeGlobal: Sim.weatherMode = 3; EmitSystemEvent("WeatherModeChanged", 3); break;
    case ScWeatherSetObservation: WeatherObservationSet(a[1].s); break;
    case ScWeatherRequestObservationAtStation: AnswerWeatherRequest(c, U(0), sendId, &a[1].s); break;
    case ScWeatherRequestObservationAtNearestStation:
    case ScWeatherRequestInterpolatedObservation: AnswerWeatherRequest(c, U(0), sendId, nullptr); break;
    default: break;   // journalled only: camera, weather observations set, update rate
    }
}

void ClientGone(Client& c) {
    for (size_t i = Texts.size(); i-- > 0;)
        if (Texts[i].client == c.number) Texts.erase(Texts.begin() + i);
    Journal(Tag(c) + " disconnected");
}

// ---- the frame tick --------------------------------------------------------------

void TickFrame(double seconds) {
    DWORD now = GetTickCount();
    AdvanceVariables(seconds, Options.fly && Sim.running && !Sim.paused);
    if (Sim.running && !Sim.paused) MoveAiObjects(seconds);
    bool second = now - LastSecondTick >= 1000, sixHz = now - LastSixHzTick >= 166, fourSec = now - LastFourSecTick >= 4000;
    if (second) LastSecondTick = now;
    if (sixHz) LastSixHzTick = now;
    if (fourSec) LastFourSecTick = now;
    float rate = (float)Options.frameRate;
    for (const ClientPtr& cp : Clients) {
        Client& c = *cp;
        if (c.dead || !c.open) continue;
        for (auto& [id, ev] : c.systemEvents) {
            if (_stricmp(ev.c_str(), "Frame") == 0 || (_stricmp(ev.c_str(), "PauseFrame") == 0 && Sim.paused)) {
                Msg m(SIMCONNECT_RECV_ID_EVENT_FRAME);
                m.U32(SIMCONNECT_RECV_UNKNOWN_GROUP);
                m.U32(id);
                m.U32(0);
                m.F32(rate);
                m.F32(1.0f);
                SendMessageBytes(c, m.Finish());
            } else if ((second && _stricmp(ev.c_str(), "1sec") == 0) || (sixHz && _stricmp(ev.c_str(), "6Hz") == 0) ||
                       (fourSec && _stricmp(ev.c_str(), "4sec") == 0)) {
                SendEvent(c, SIMCONNECT_RECV_UNKNOWN_GROUP, id, 0);
            }
        }
        for (auto& [id, rq] : c.requests)
            if (Due(rq.period, rq.lastTick, now)) SendObjectData(c, rq, false);
        for (auto& [id, rq] : c.clientDataRequests) {
            DWORD period = rq.period == SIMCONNECT_CLIENT_DATA_PERIOD_VISUAL_FRAME ? SIMCONNECT_PERIOD_VISUAL_FRAME
                           : rq.period == SIMCONNECT_CLIENT_DATA_PERIOD_SECOND   ? SIMCONNECT_PERIOD_SECOND
                                                                                  : SIMCONNECT_PERIOD_NEVER;
            if (Due(period, rq.lastTick, now)) SendClientData(c, rq, false);
        }
    }
    for (size_t i = Texts.size(); i-- > 0;)
        if (Texts[i].expires && (LONG)(now - Texts[i].expires) >= 0) EndText(i, SIMCONNECT_TEXT_RESULT_TIMEOUT);
    WasmModuleTick();
}

// ---- control helpers -----------------------------------------------------------

void FireKey(const std::string& key, bool down) {
    std::string k = Upper(key);
    for (const ClientPtr& cp : Clients) {
        Client& c = *cp;
        if (c.dead || !c.open) continue;
        for (const InputMapping& m : c.inputMappings) {
            if (m.key != k) continue;
            DWORD ev = down ? m.down : m.up, data = down ? m.downValue : m.upValue;
            if (ev == SIMCONNECT_UNUSED) continue;
            bool sent = false;
            for (auto& [gid, g] : c.groups)
                if (g.members.count(ev)) {
                    SendEvent(c, gid, ev, data);
                    sent = true;
                }
            if (!sent) SendEvent(c, SIMCONNECT_RECV_UNKNOWN_GROUP, ev, data);
        }
    }
}

void AnswerMenu(DWORD result) {
    for (size_t i = Texts.size(); i-- > 0;)
        if (Texts[i].type == SIMCONNECT_TEXT_TYPE_MENU) return EndText(i, result);
}

bool SelectMenuItem(DWORD eventId) {
    for (const ClientPtr& cp : Clients) {
        auto it = cp->menuItems.find(eventId);
        if (cp->dead || it == cp->menuItems.end()) continue;
        SendEvent(*cp, SIMCONNECT_RECV_UNKNOWN_GROUP, eventId, it->second.data);
        return true;
    }
    return false;
}

void AddAiObject(DWORD id, DWORD type, double lat, double lon, double altFeet) {
    SimObject& o = Objects[id];
    o.id = id;
    o.type = type;
    SetAiDefaults(o);
    SetNumber(o, "PLANE LATITUDE", lat, "degrees");
    SetNumber(o, "PLANE LONGITUDE", lon, "degrees");
    SetNumber(o, "PLANE ALTITUDE", altFeet, "feet");
    SetNumber(o, "IS USER SIM", 0, "");
    SetString(o, "ATC ID", "AI" + std::to_string(id));
    EmitObjectEvent("ObjectAdded", o);
}

bool RemoveAiObject(DWORD id) {
    auto it = Objects.find(id);
    if (it == Objects.end() || id == UserObjectId) return false;
    SimObject o = it->second;
    Objects.erase(it);
    for (const ClientPtr& cp : Clients)
        for (auto r = cp->requests.begin(); r != cp->requests.end();)
            r = r->second.objectId == id ? cp->requests.erase(r) : std::next(r);
    EmitObjectEvent("ObjectRemoved", o);
    return true;
}

void AddInputEvent(const std::string& name, DWORD type, const std::string& params, const std::string& value) {
    InputEvent e;
    e.name = name.substr(0, 63);
    e.hash = HashName(e.name);
    e.type = type;
    e.params = params;
    if (type == SIMCONNECT_INPUT_EVENT_TYPE_STRING) e.str = value;
    else e.num = atof(value.c_str());
    InputEvents.push_back(e);
}

bool SetInputEventValue(const std::string& key, const std::string& value) {
    for (InputEvent& e : InputEvents) {
        if (_stricmp(e.name.c_str(), key.c_str()) != 0 && std::to_string(e.hash) != key) continue;
        if (e.type == SIMCONNECT_INPUT_EVENT_TYPE_STRING) e.str = value;
        else e.num = atof(value.c_str());
        InputEventChanged(e);
        return true;
    }
    return false;
}

void AddAirport(const std::string& ident, const std::string& region, double lat, double lon, double altM) {
    Airports.push_back({ident.substr(0, 5), region.substr(0, 2), lat, lon, altM});
}

void ClearAirports() { Airports.clear(); }

void CreateClientDataArea(const std::string& name, size_t size) {
    std::string& b = Areas[Upper(name)].bytes;
    if (b.size() < size) b.resize(size, '\0');
}

void WriteClientDataArea(const std::string& name, size_t offset, const std::string& bytes) {
    if (offset > 65536 || bytes.size() > 65536 - offset) return;
    std::string& b = Areas[Upper(name)].bytes;
    if (b.size() < offset + bytes.size()) b.resize(offset + bytes.size(), '\0');
    b.replace(offset, bytes.size(), bytes);
}

void NotifyAreaWritten(const std::string& name) { AreaWritten(Upper(name)); }

void ShowSimText(const std::string& text, DWORD type, float seconds) { ShowText(nullptr, type, seconds, 0, text); }

void FailNextCalls(uint32_t call, int count, DWORD code, DWORD index) {
    if (call == 0 || call >= ScCallCount) return;
    FailRules[call] = {count, code, index};
}

void InitialiseSim() {
    InitialiseUserAircraft();
    Sim.flightPath = Options.userFolder + "Standin Flight.FLT";
    Sim.aircraftPath = Options.userFolder + "SimObjects\\Airplanes\\Standin Trainer\\aircraft.cfg";
    struct { const char *ident, *region; double lat, lon, alt; } airports[] = {
        {"KSEA", "K1", 47.4490, -122.3093, 132}, {"KBFI", "K1", 47.5300, -122.3020, 6},
        {"KRNT", "K1", 47.4931, -122.2159, 9},   {"KPAE", "K1", 47.9063, -122.2816, 184},
        {"KPWT", "K1", 47.4903, -122.7648, 136}, {"KTIW", "K1", 47.2680, -122.5781, 90},
        {"KTCM", "K1", 47.1377, -122.4765, 98},  {"KOLM", "K1", 46.9694, -122.9025, 63},
        {"KAWO", "K1", 48.1608, -122.1590, 43},  {"KBLI", "K1", 48.7928, -122.5375, 52},
    };
    for (auto& ap : airports) AddAirport(ap.ident, ap.region, ap.lat, ap.lon, ap.alt);
    AddInputEvent("LIGHTING_LANDING_1", 0, ";FLOAT64", "0");
    AddInputEvent("LIGHTING_TAXI_1", 0, ";FLOAT64", "0");
    AddInputEvent("AUTOPILOT_MASTER", 0, ";FLOAT64", "0");
    AddInputEvent("COM1_ACTIVE_FREQ", 1, ";STRING", "118.300");
    AddInputEvent("FUEL_SELECTOR_1", 0, ";FLOAT64", "1");
    InitialiseWasmModule();
    if (Options.startInMenu) {
        Sim.running = false;
        Sim.flightPath = Options.userFolder + "MISSIONS\\MainMenu\\MainMenu.FLT";
        SetUserNumber("CAMERA STATE", 12);
        SetUserNumber("PLANE IN PARKING STATE", 1);
    }
    // Already in the air before the first request can be answered: a client
    // never sees the parked aircraft of a flying stand-in.
    AdvanceVariables(0, Options.fly && Sim.running);
}

std::string StateSummary() {
    char buf[1200];
    snprintf(buf, sizeof buf, "sim=%d paused=%d crashed=%d flight=\"%s\" aircraft=\"%s\" plan=\"%s\" texts=%d",
             Sim.running, Sim.paused, Sim.crashed, Sim.flightPath.c_str(), Sim.aircraftPath.c_str(),
             Sim.planPath.c_str(), (int)Texts.size());
    return buf;
}

std::vector<std::string> ShownTexts() {
    std::vector<std::string> out;
    for (const ShownText& t : Texts)
        out.push_back(std::to_string(t.eventId) + " " + std::to_string(t.type) + " " + Quote(t.text));
    return out;
}

