#include "wasm/client/wasm_client.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "simconnect/simconnect.h"
#include "wasm/client/wapi_logger.h"

WASMIF* WapiInstance;

namespace {

WASMIF* Instance;
SRWLOCK InstanceLock = SRWLOCK_INIT;

// Readers of values wait this long for the first values after new lists; then
// they read what is there rather than hang.
const DWORD ValuesWaitMs = 1000;
// Start lets a thread that is still ending its last connection finish first.
const DWORD OldThreadWaitMs = 3000;
const DWORD ConfigRetryMs = 1000;

WapiLogger* Log() { return WapiLogger::GetInstance(); }

DWORD Read32(const uint8_t* p) {
    DWORD v;
    memcpy(&v, p, 4);
    return v;
}

struct Lock {
    CRITICAL_SECTION& cs;
    explicit Lock(CRITICAL_SECTION& c) : cs(c) { EnterCriticalSection(&cs); }
    ~Lock() { LeaveCriticalSection(&cs); }
};

const char* ResultName(HRESULT hr) { return hr == E_INVALIDARG ? "E_INVALIDARG" : "E_FAIL"; }

DWORD WINAPI ThreadEntry(void* self) {
    static_cast<WASMIF*>(self)->ThreadLoop();
    return 0;
}

void CALLBACK DispatchEntry(SIMCONNECT_RECV* data, DWORD size, void* self) {
    static_cast<WASMIF*>(self)->Dispatch(reinterpret_cast<const uint8_t*>(data), size);
}

VOID CALLBACK ConfigTimerEntry(PVOID self, BOOLEAN) { static_cast<WASMIF*>(self)->RequestConfigOnce(); }
VOID CALLBACK ValueTimerEntry(PVOID self, BOOLEAN) { static_cast<WASMIF*>(self)->SendUpdateCdas(); }

// One checked configuration entry.
struct ConfigEntry {
    int index;
    std::string name;
    DWORD size;
    int type;
};

// Walks the configuration; entries the client cannot serve are logged and
// left out, the rest kept in order.
void ReadConfig(const uint8_t* config, std::vector<ConfigEntry>& out) {
    int counts[3] = {0, 0, 0};
    const int limits[3] = {WapiMaxLvarAreas, WapiMaxHvarAreas, WapiMaxValueAreas};
    for (uint32_t i = 0; i < WapiConfigEntries; i++) {
        int32_t size = (int32_t)Read32(config + WapiSizesOffset + 4 * i);
        int32_t type = (int32_t)Read32(config + WapiTypesOffset + 4 * i);
        if (size == 0) break;
        const char* raw = reinterpret_cast<const char*>(config + WapiNamesOffset + WapiNameSize * i);
        size_t length = strnlen(raw, WapiNameSize);
        std::string name(raw, length < WapiNameSize ? length : WapiNameSize - 1);
        Log()->Debug("Config Data %d: name=%s, size=%d, type=%d", (int)i, name.c_str(), (int)size, (int)type);
        const char* fault = nullptr;
        if (length >= WapiNameSize) fault = "name not terminated";
        else if (size < 0 || (uint32_t)size > WapiMaxAreaSize) fault = "size out of range";
        else if (type < WapiLvarNames || type > WapiLvarValues) fault = "unknown type";
        else if (type == WapiLvarValues && size % 8 != 0) fault = "value size not a multiple of 8";
        else if (type != WapiLvarValues && (uint32_t)size < WapiNameRecordSize) fault = "size holds no name";
        else if (counts[type] >= limits[type]) fault = "too many areas of its type";
        if (fault) {
            Log()->Error("Config Data %d skipped: %s (name=%s, size=%d, type=%d)", (int)i, fault, name.c_str(),
                         (int)size, (int)type);
            continue;
        }
        counts[type]++;
        out.push_back({(int)i, name, (DWORD)size, type});
    }
}

}  // namespace

// ---- the bank of area numbers ---------------------------------------------------

DWORD CdaIdBank::GetId(DWORD size, const std::string& name) {
    auto f = free_.find(name);
    if (f != free_.end()) {
        if (f->second.size == size) {
            inUse_[name] = f->second;
            DWORD id = f->second.id;
            free_.erase(f);
            return id;
        }
        free_.erase(f);
    }
    DWORD id = nextId_++;
    EnterCriticalSection(sendLock_);
    HRESULT hr = SimConnect_MapClientDataNameToID(handle_, name.c_str(), id);
    DWORD sent = 0;
    SimConnect_GetLastSentPacketID(handle_, &sent);
    LeaveCriticalSection(sendLock_);
    if (FAILED(hr))
        Log()->Error("Error mapping CDA name %s to ID %d", name.c_str(), (int)id);
    else
        Log()->Debug("CDA name %s mapped to ID %d [requestId=%lu]", name.c_str(), (int)id, (unsigned long)sent);
    inUse_.emplace(name, Entry{size, id});
    return id;
}

void CdaIdBank::ReturnId(const std::string& name) {
    auto u = inUse_.find(name);
    if (u == inUse_.end()) return;
    free_[name] = u->second;
    inUse_.erase(u);
}

// ---- instance and connection ------------------------------------------------------

WASMIF::WASMIF() {
    for (CRITICAL_SECTION* cs : {&configLock_, &lvarLock_, &hvarLock_, &setLock_, &sendLock_})
        InitializeCriticalSection(cs);
    valuesReady_ = CreateEventA(nullptr, TRUE, TRUE, nullptr);
}

WASMIF* WASMIF::GetInstance(void (*logCallback)(const char*)) {
    AcquireSRWLockExclusive(&InstanceLock);
    if (!Instance) {
        if (!WapiLogger::Existing()) {
            if (logCallback) {
                WapiLogger::Install(new WapiLogger(logCallback));
            } else {
                char base[MAX_PATH];
                ProgramFolderFile(base, sizeof base, "TAVRIX_WASMIF");
                WapiLogger::Install(new WapiLogger(base));
            }
        }
        Instance = new WASMIF();
    }
    WASMIF* w = Instance;
    ReleaseSRWLockExclusive(&InstanceLock);
    return w;
}

bool WASMIF::Start() {
    {
        Lock lock(sendLock_);
        if (simConnect_) {
            Log()->Error("Already started!");
            return false;
        }
    }
    if (thread_ && WaitForSingleObject(thread_, OldThreadWaitMs) == WAIT_OBJECT_0) {
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    InterlockedExchange(&quit_, 0);
    Log()->Info("**** Starting TAVRIX7 WASM Interface (WAPI) version %s (WASM version %s) using connection %d",
                WapiClientVersion, WapiModuleVersion, connectionIndex_);
    if (!wakeEvent_) wakeEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE h = nullptr;
    HRESULT hr = SimConnect_Open(&h, WapiClientName, nullptr, 0, wakeEvent_, (DWORD)connectionIndex_);
    if (FAILED(hr)) {
        Log()->Error("Failed on SimConnect Open: cannot connect: %s", ResultName(hr));
        return false;
    }
    {
        Lock lock(sendLock_);
        simConnect_ = h;
    }
    Log()->Info("Connected to MSFS");
    // Events and fixed areas are mapped before Start returns, so that no
    // command can meet an area the connection does not know yet.
    MapFixedAreas();
    if (!thread_) {
        thread_ = CreateThread(nullptr, 0, ThreadEntry, this, 0, nullptr);
        if (!thread_) {
            Log()->Error("Error creating SimConnect thread");
            SimConnectEnd();
            return false;
        }
    } else {
        Log()->Error("**** SimConnect thread already running ****");
    }
    return true;
}

bool WASMIF::MapFixedAreas() {
    Lock config(configLock_);
    Lock lock(sendLock_);
    nextDefinition_ = 1;
    namesComplete_ = valuesPending_ = false;
    SetEvent(valuesReady_);
    memset(lastConfig_, 0, sizeof lastConfig_);
    bool ok = true;
    for (const WapiEventName& e : WapiEvents)
        if (FAILED(SimConnect_MapClientEventToSimEvent(simConnect_, e.id, e.name))) ok = false;
    struct { DWORD area; const char* name; DWORD size; } fixed[] = {
        {WapiConfigArea, WapiConfigName, WapiConfigSize},
        {WapiSetLvarArea, WapiSetLvarName, WapiSetLvarSize},
        {WapiCalcCodeArea, WapiCalcCodeName, WapiCalcCodeSize},
    };
    for (auto& f : fixed) {
        if (FAILED(SimConnect_MapClientDataNameToID(simConnect_, f.name, f.area))) {
            Log()->Error("SimConnect_MapClientDataNameToID failed!!!!");
            ok = false;
        }
        if (FAILED(SimConnect_AddToClientDataDefinition(simConnect_, nextDefinition_++, SIMCONNECT_CLIENTDATAOFFSET_AUTO,
                                                        f.size, 0, 0))) {
            Log()->Error("SimConnect_AddToClientDataDefinition failed!!!!");
            ok = false;
        }
    }
    delete bank_;
    bank_ = new CdaIdBank(WapiFirstFreeArea, simConnect_, &sendLock_);
    return ok;
}

void WASMIF::ThreadLoop() {
    Log()->Debug("Starting config request timer...");
    StartConfigTimer();
    Log()->Trace("Starting message loop...");
    while (!InterlockedCompareExchange(&quit_, 0, 0)) {
        DWORD w = WaitForSingleObject(wakeEvent_, 500);
        if (w == WAIT_TIMEOUT) continue;
        if (w != WAIT_OBJECT_0) {
            Log()->Error("WaitForSingleObject returned with error, quitting now.");
            break;
        }
        HANDLE h;
        {
            Lock lock(sendLock_);
            h = simConnect_;
        }
        HRESULT hr = SimConnect_CallDispatch(h, DispatchEntry, this);
        if (FAILED(hr) || hr == SC_RESULT_PIPE_GONE) {
            // The simulator went away without saying so: end this connection,
            // so that the next start makes a fresh one.
            Log()->Error("SimConnect_CallDispatch failed (0x%08lX) - the connection is lost, quitting now.",
                         (unsigned long)hr);
            break;
        }
    }
    Log()->Trace("Message loop finished - calling SimConnectEnd()...");
    SimConnectEnd();
}

void WASMIF::DeleteTimer(HANDLE& timer) {
    if (timer) DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
    timer = nullptr;
}

void WASMIF::StartConfigTimer() {
    DeleteTimer(configTimer_);
    CreateTimerQueueTimer(&configTimer_, nullptr, ConfigTimerEntry, this, 0, ConfigRetryMs, WT_EXECUTEDEFAULT);
}

void WASMIF::DropArea(ClientDataArea*& slot, bool clearDefinition) {
    if (!slot) return;
    if (clearDefinition) {
        HRESULT hr;
        {
            Lock lock(sendLock_);
            hr = SimConnect_ClearClientDataDefinition(simConnect_, slot->definition);
        }
        if (FAILED(hr)) Log()->Error("Error clearing lvar value data definition with id=%d", (int)slot->definition);
    }
    if (bank_) bank_->ReturnId(slot->name);
    delete slot;
    slot = nullptr;
}

void WASMIF::DropAllAreas() {
    for (ClientDataArea*& a : valueAreas_) DropArea(a, true);
    // Name areas whose contents never came are given back as well, so that a
    // later configuration finds its slots free.
    for (ClientDataArea*& a : lvarAreas_) DropArea(a, false);
    for (ClientDataArea*& a : hvarAreas_) DropArea(a, false);
    lvarAreaCount_ = hvarAreaCount_ = valueAreaCount_ = 0;
}

void WASMIF::SimConnectEnd() {
    DeleteTimer(configTimer_);
    DeleteTimer(valueTimer_);
    Lock config(configLock_);
    DropAllAreas();
    delete bank_;
    bank_ = nullptr;
    {
        Lock lock(sendLock_);
        if (simConnect_) {
            if (FAILED(SimConnect_ClearClientDataDefinition(simConnect_, 1)))
                Log()->Error("Error clearing config data definition");
            SimConnect_Close(simConnect_);
            simConnect_ = nullptr;
            Log()->Info("SimConnect_Close done");
        }
    }
    if (wakeEvent_ && !thread_) {
        CloseHandle(wakeEvent_);
        wakeEvent_ = nullptr;
    }
    memset(lastConfig_, 0, sizeof lastConfig_);
    namesComplete_ = valuesPending_ = false;
    SetEvent(valuesReady_);
}

void WASMIF::RequestStop() {
    InterlockedExchange(&quit_, 1);
    if (wakeEvent_) SetEvent(wakeEvent_);
}

bool WASMIF::WaitStopped(DWORD ms) {
    if (!thread_) return true;
    if (WaitForSingleObject(thread_, ms) != WAIT_OBJECT_0) return false;
    CloseHandle(thread_);
    thread_ = nullptr;
    return true;
}

// ---- received messages --------------------------------------------------------------

void WASMIF::Dispatch(const uint8_t* message, DWORD size) {
    if (size < 12) return;
    DWORD declared = Read32(message);
    if (declared < size) size = declared;
    DWORD kind = Read32(message + 8);
    if (kind == SIMCONNECT_RECV_ID_QUIT) {
        InterlockedExchange(&quit_, 1);
        return;
    }
    if (kind == SIMCONNECT_RECV_ID_EXCEPTION) {
        if (size >= 20)
            Log()->Error("Simconnect Exception received: %d (dwSendID=%d)", (int)Read32(message + 12),
                         (int)Read32(message + 16));
        return;
    }
    if (kind != SIMCONNECT_RECV_ID_CLIENT_DATA) return;
    if (size < WapiClientDataHeader) {
        Log()->Error("Client data message of %u bytes dropped: %u needed", (unsigned)size,
                     (unsigned)WapiClientDataHeader);
        return;
    }
    DWORD request = Read32(message + 12), definition = Read32(message + 20);
    const uint8_t* data = message + WapiClientDataHeader;
    DWORD dataSize = size - WapiClientDataHeader;
    if (request == WapiConfigRequest)
        OnConfig(data, dataSize);
    else if (request >= WapiFirstValueRequest && request < WapiFirstValueRequest + WapiMaxValueAreas)
        OnValues(request - WapiFirstValueRequest, definition, data, dataSize);
    else if (request >= WapiFirstLvarRequest && request < WapiFirstLvarRequest + WapiMaxLvarAreas)
        OnNames(true, request, definition, data, dataSize);
    else if (request >= WapiFirstHvarRequest && request < WapiFirstHvarRequest + WapiMaxHvarAreas)
        OnNames(false, request, definition, data, dataSize);
    else
        Log()->Trace("SIMCONNECT_RECV_ID_CLIENT_DATA received: default");
}

void WASMIF::OnConfig(const uint8_t* data, DWORD size) {
    if (size < WapiConfigSize) {
        Log()->Error("Configuration of %u bytes dropped: %u needed", (unsigned)size, (unsigned)WapiConfigSize);
        return;
    }
    Lock config(configLock_);
    if (configTimer_) {
        DeleteTimer(configTimer_);   // the answer to a once-request
    } else if (memcmp(data, lastConfig_, WapiConfigSize) == 0) {
        Log()->Trace("Ignoring EVENT_CONFIG_RECEIVED event as no change");
        return;
    }
    DeleteTimer(valueTimer_);
    {
        Lock l(lvarLock_);
        Lock h(hvarLock_);
        lvarNames_.clear();
        lvarValues_.clear();
        lvarMarks_.clear();
        hvarNames_.clear();
    }
    DropAllAreas();
    namesComplete_ = valuesPending_ = false;
    SetEvent(valuesReady_);
    memcpy(lastConfig_, data, WapiConfigSize);

    std::vector<ConfigEntry> entries;
    ReadConfig(data, entries);
    int listed[3] = {0, 0, 0};
    for (const ConfigEntry& e : entries) listed[e.type]++;
    if (listed[WapiLvarNames] == 0 && listed[WapiHvarNames] == 0) {
        Log()->Trace("SIMCONNECT_RECV_ID_CLIENT_DATA received: Empty EVENT_CONFIG_RECEIVED - requesting again");
        StartConfigTimer();
        return;
    }
    Log()->Debug("SIMCONNECT_RECV_ID_CLIENT_DATA received: EVENT_CONFIG_RECEIVED");
    char version[8];
    memcpy(version, data + WapiVersionOffset, 7);
    version[7] = 0;
    if (memcmp(data + WapiVersionOffset, WapiModuleVersion, strlen(WapiModuleVersion) + 1) != 0)
        Log()->Info("The installed WASM version is %s while the WAPI is expecting WASM version %s (information only).",
                    version, WapiModuleVersion);

    for (const ConfigEntry& e : entries) {
        DWORD id = bank_->GetId(e.size, e.name);
        auto* area = new ClientDataArea{e.name, id, e.size, e.size / (e.type == WapiLvarValues ? 8 : WapiNameRecordSize),
                                        0, e.type, std::string()};
        ClientDataArea** slot = e.type == WapiLvarNames   ? &lvarAreas_[lvarAreaCount_]
                                : e.type == WapiHvarNames ? &hvarAreas_[hvarAreaCount_]
                                                          : &valueAreas_[valueAreaCount_];
        DWORD request = e.type == WapiLvarNames   ? WapiFirstLvarRequest + lvarAreaCount_
                        : e.type == WapiHvarNames ? WapiFirstHvarRequest + hvarAreaCount_
                                                  : WapiFirstValueRequest + valueAreaCount_;
        DWORD definition = nextDefinition_;
        HRESULT hr;
        {
            Lock lock(sendLock_);
            hr = SimConnect_AddToClientDataDefinition(simConnect_, definition, SIMCONNECT_CLIENTDATAOFFSET_AUTO,
                                                      e.size, 0, 0);
        }
        if (FAILED(hr)) {
            Log()->Error("Error adding client data definition id %d (%d)", (int)definition, e.index);
            bank_->ReturnId(e.name);
            delete area;
            continue;
        }
        area->definition = definition;
        Log()->Debug("Client data definition added with id=%d (size=%d)", (int)definition, (int)e.size);
        {
            Lock lock(sendLock_);
            if (e.type == WapiLvarValues)
                hr = SimConnect_RequestClientData(simConnect_, id, request, definition,
                                                  SIMCONNECT_CLIENT_DATA_PERIOD_ON_SET,
                                                  SIMCONNECT_CLIENT_DATA_REQUEST_FLAG_CHANGED);
            else
                hr = SimConnect_RequestClientData(simConnect_, id, request, definition,
                                                  SIMCONNECT_CLIENT_DATA_PERIOD_ONCE, 0);
        }
        nextDefinition_++;
        if (FAILED(hr)) {
            // Counts follow what was set up, so the lists-loaded step never
            // waits for an area that was not asked for.
            Log()->Error("Error requesting CDA '%s' with id=%d and definitionId=%d", e.name.c_str(), (int)id,
                         (int)definition);
            DropArea(area, true);
            break;
        }
        Log()->Debug("CDA '%s' with id=%d and definitionId=%d requested", e.name.c_str(), (int)id, (int)definition);
        *slot = area;
        if (e.type == WapiLvarNames) lvarAreaCount_++;
        else if (e.type == WapiHvarNames) hvarAreaCount_++;
        else valueAreaCount_++;
    }
    if (lvarAreaCount_ > 0 && updateFrequency_ > 0) {
        DWORD period = 1000 / (DWORD)updateFrequency_;
        CreateTimerQueueTimer(&valueTimer_, nullptr, ValueTimerEntry, this, period, period, WT_EXECUTEDEFAULT);
    }
    // Current values arrive after every (re)connect, even when no L:var changes.
    if (valueAreaCount_ > 0) SendUpdateCdas();
    HRESULT hr;
    {
        Lock lock(sendLock_);
        hr = SimConnect_RequestClientData(simConnect_, WapiConfigArea, WapiConfigRequest, WapiConfigArea,
                                          SIMCONNECT_CLIENT_DATA_PERIOD_ON_SET,
                                          SIMCONNECT_CLIENT_DATA_REQUEST_FLAG_CHANGED);
    }
    if (FAILED(hr))
        Log()->Error("SimConnect_RequestClientData for config updates failed!");
    else
        Log()->Trace("Config data updates requested.");
    lvarAreasReceived_ = hvarAreasReceived_ = 0;
    if (lvarAreaCount_ == 0 && hvarAreaCount_ == 0) StartConfigTimer();   // nothing could be set up: ask again
}

void WASMIF::OnNames(bool lvars, DWORD request, DWORD definition, const uint8_t* data, DWORD size) {
    bool loaded = false;
    std::vector<int> changed;
    std::vector<double> values;
    {
        Lock config(configLock_);
        ClientDataArea** slots = lvars ? lvarAreas_ : hvarAreas_;
        int count = lvars ? lvarAreaCount_ : hvarAreaCount_;
        int max = lvars ? WapiMaxLvarAreas : WapiMaxHvarAreas;
        int i = 0;
        while (i < max && !(slots[i] && slots[i]->definition == definition)) i++;
        if (lvars) Log()->Trace("cda=%d (noLvarCDAs=%d)", i, count);
        if (i >= count) {
            if (lvars)
                Log()->Debug("EVENT_LVARS_RECEIVED but id not found:%d of %d: dwObjectID=0, dwDefineID=%d", i, count,
                             (int)definition);
            Log()->Error("Error: CDA with id=%d not found", (int)definition);
            return;
        }
        ClientDataArea* area = slots[i];
        if (lvars)
            Log()->Debug("EVENT_LVARS_RECEIVED:%d of %d: dwDefineID=%d, request=%d", i + 1, count, (int)definition,
                         (int)request);
        else
            Log()->Debug("EVENT_HVARS_RECEIVED: dwDefineID=%d, request=%d", (int)definition, (int)request);
        if (size < area->size)
            Log()->Error("Names of area '%s' cut short: %u bytes of %u - missing names are left empty",
                         area->name.c_str(), (unsigned)size, (unsigned)area->size);
        for (DWORD r = 0; r < area->count; r++) {
            // A record the message does not hold, or a name without its end,
            // keeps its place (empty), so that later indices stay the module's.
            std::string name;
            if ((r + 1) * WapiNameRecordSize <= size) {
                const char* rec = reinterpret_cast<const char*>(data + r * WapiNameRecordSize);
                size_t length = strnlen(rec, WapiNameRecordSize);
                if (length < WapiNameRecordSize)
                    name.assign(rec, length);
                else
                    Log()->Error("Name %u of area '%s' not terminated - skipped", (unsigned)r, area->name.c_str());
            }
            if (lvars) {
                Log()->Trace("LVAR Data: name='%s'", name.c_str());
                Lock l(lvarLock_);
                lvarNames_.push_back(name);
                lvarValues_.push_back(0.0);
                lvarMarks_.push_back(false);
            } else {
                Lock h(hvarLock_);
                Log()->Trace("HVAR Data: ID=%03d, name='%s'", (int)hvarNames_.size(), name.c_str());
                hvarNames_.push_back(name);
            }
        }
        HRESULT hr;
        {
            Lock lock(sendLock_);
            hr = SimConnect_ClearClientDataDefinition(simConnect_, area->definition);
        }
        if (FAILED(hr))
            Log()->Error(lvars ? "Error clearing lvar data definition with id=%d"
                               : "Error clearing hvar data definition with id=%d",
                         (int)area->definition);
        DropArea(slots[i], false);
        (lvars ? lvarAreasReceived_ : hvarAreasReceived_)++;
        if (!namesComplete_ && lvarAreasReceived_ >= lvarAreaCount_ && hvarAreasReceived_ >= hvarAreaCount_)
            loaded = ListsComplete(changed, values);
    }
    RunCallbacks(loaded, changed, values);
}

// Every name area is in: values that came early are applied now; the
// lists-loaded callback runs once every value area has been seen.
bool WASMIF::ListsComplete(std::vector<int>& changed, std::vector<double>& values) {
    namesComplete_ = true;
    if (!listsLoaded_ || valueAreaCount_ == 0) return listsLoaded_ != nullptr;
    valuesPending_ = true;
    valueAreasSeen_ = 0;
    ResetEvent(valuesReady_);
    bool loaded = false;
    for (int k = 0; k < valueAreaCount_; k++) {
        ClientDataArea* a = valueAreas_[k];
        if (!a || a->early.empty()) continue;
        std::string bytes;
        bytes.swap(a->early);
        loaded |= ApplyValues(k, reinterpret_cast<const uint8_t*>(bytes.data()), changed, values);
    }
    return loaded;
}

void WASMIF::OnValues(DWORD k, DWORD definition, const uint8_t* data, DWORD size) {
    bool loaded = false;
    std::vector<int> changed;
    std::vector<double> values;
    {
        Lock config(configLock_);
        ClientDataArea* area = valueAreas_[k];
        if (!area || area->definition != definition) return;
        if (size < area->size) {
            Log()->Error("EVENT_VALUES_RECEIVED+%d dropped: %u bytes of %u", (int)k, (unsigned)size,
                         (unsigned)area->size);
            return;
        }
        if (!namesComplete_) {
            area->early.assign(reinterpret_cast<const char*>(data), area->size);
            return;
        }
        loaded = ApplyValues((int)k, data, changed, values);
    }
    RunCallbacks(loaded, changed, values);
}

// Stores one value area; true when it completes the first values after new
// lists (the lists-loaded callback is then due).
bool WASMIF::ApplyValues(int k, const uint8_t* data, std::vector<int>& changed, std::vector<double>& values) {
    ClientDataArea* area = valueAreas_[k];
    {
        Lock l(lvarLock_);
        size_t first = (size_t)k * WapiValuesPerArea;
        if (first >= lvarNames_.size()) {
            Log()->Debug("EVENT_VALUES_RECEIVED+%d: Ignoring as we only have %llu lvars (dwDefineID=%d)", k,
                         (unsigned long long)lvarNames_.size(), (int)area->definition);
        } else {
            Log()->Trace("EVENT_VALUES_RECEIVED+%d: dwDefineID=%d", k, (int)area->definition);
            for (DWORD i = 0; i < area->count && first + i < lvarNames_.size(); i++) {
                size_t index = first + i;
                double v;
                memcpy(&v, data + 8 * i, 8);
                Log()->Trace("Lvar value: ID=%03d, value=%lf", (int)index, v);
                if (!(lvarValues_[index] == v) && lvarMarks_[index] && changeCallback_) {
                    Log()->Debug("Flagging lvar for callback: id=%d", (int)index);
                    changed.push_back((int)index);
                    values.push_back(v);
                }
                lvarValues_[index] = v;
            }
        }
    }
    if (!valuesPending_) return false;
    valueAreasSeen_ |= 1u << k;
    if (valueAreasSeen_ != (1u << valueAreaCount_) - 1) return false;
    valuesPending_ = false;
    SetEvent(valuesReady_);
    return true;
}

void WASMIF::RunCallbacks(bool listsLoaded, std::vector<int>& changed, std::vector<double>& values) {
    if (listsLoaded && listsLoaded_) {
        Log()->Debug("Calling Lvar CDAs loaded callback function...");
        listsLoaded_();
    }
    if (!changed.empty() && changeCallback_) {
        Log()->Trace("Adding a terminating element for lvarCbFunction");
        changed.push_back(-1);
        values.push_back(-1.0);
        changeCallback_(changed.data(), values.data());
    }
    if (!changed.empty() || listsLoaded) Log()->Trace("Values received event completed");
}

// ---- timers -------------------------------------------------------------------------

void WASMIF::RequestConfigOnce() {
    HRESULT hr;
    {
        Lock lock(sendLock_);
        hr = SimConnect_RequestClientData(simConnect_, WapiConfigArea, WapiConfigRequest, WapiConfigArea,
                                          SIMCONNECT_CLIENT_DATA_PERIOD_ONCE, 0);
    }
    if (FAILED(hr))
        Log()->Error("SimConnect_RequestClientData for config failed!!!!");
    else
        Log()->Trace("Config data requested...");
}

void WASMIF::SendUpdateCdas() {
    if (FAILED(Transmit(WapiEventUpdateCdas, 0))) Log()->Error("SimConnect_RequestClientData for lvars failed!!!!");
}

// ---- reading ------------------------------------------------------------------------

// Once a wait has run out, later readers no longer wait for values that did
// not come; new lists arm the wait again.
bool WASMIF::WaitValuesReady() {
    if (WaitForSingleObject(valuesReady_, ValuesWaitMs) == WAIT_OBJECT_0) return true;
    SetEvent(valuesReady_);
    return false;
}

double WASMIF::GetLvar(int index) {
    WaitValuesReady();
    Lock l(lvarLock_);
    if (index < 0 || (size_t)index >= lvarValues_.size()) return 0.0;
    return lvarValues_[index];
}

void WASMIF::GetLvarValues(std::map<std::string, double>& out) {
    WaitValuesReady();
    Lock l(lvarLock_);
    for (size_t i = 0; i < lvarNames_.size(); i++) out[lvarNames_[i]] = lvarValues_[i];
}

void WASMIF::GetLvarList(std::unordered_map<int, std::string>& out) {
    Lock l(lvarLock_);
    for (size_t i = 0; i < lvarNames_.size(); i++) out[(int)i] = lvarNames_[i];
}

void WASMIF::GetHvarList(std::unordered_map<int, std::string>& out) {
    Lock h(hvarLock_);
    for (size_t i = 0; i < hvarNames_.size(); i++) out[(int)i] = hvarNames_[i];
}

size_t WASMIF::LvarCount() {
    Lock l(lvarLock_);
    return lvarNames_.size();
}

size_t WASMIF::HvarCount() {
    Lock h(hvarLock_);
    return hvarNames_.size();
}

bool WASMIF::NamesEqualNoCase(const char* a, const char* b) {
    size_t n = strlen(a);
    if (n != strlen(b)) return false;
    for (size_t i = 0; i < n; i++)
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
    return true;
}

int WASMIF::GetLvarIdFromName(const char* name) {
    if (!name) return -1;
    Lock l(lvarLock_);
    for (size_t i = 0; i < lvarNames_.size(); i++)
        if (!lvarNames_[i].empty() && NamesEqualNoCase(lvarNames_[i].c_str(), name)) return (int)i;
    return -1;
}

int WASMIF::GetHvarIdFromName(const char* name) {
    if (!name) return -1;
    Lock h(hvarLock_);
    for (size_t i = 0; i < hvarNames_.size(); i++)
        if (!hvarNames_[i].empty() && NamesEqualNoCase(hvarNames_[i].c_str(), name)) return (int)i;
    return -1;
}

bool WASMIF::GetLvarValueByExactName(const char* name, double* value) {
    WaitValuesReady();
    Lock l(lvarLock_);
    for (size_t i = 0; i < lvarNames_.size(); i++)
        if (!lvarNames_[i].empty() && lvarNames_[i] == name) {
            *value = lvarValues_[i];
            return true;
        }
    *value = 0.0;
    return false;
}

bool WASMIF::GetLvarName(int index, char* out, size_t size) {
    if (!size) return false;
    out[0] = 0;
    Lock l(lvarLock_);
    if (index < 0 || (size_t)index >= lvarNames_.size()) return false;
    snprintf(out, size, "%s", lvarNames_[index].c_str());
    return true;
}

void WASMIF::FlagLvarForUpdateCallback(int index) {
    Lock l(lvarLock_);
    if (index < 0)
        lvarMarks_.assign(lvarMarks_.size(), true);
    else if ((size_t)index < lvarMarks_.size())
        lvarMarks_[index] = true;
}

// ---- writing ------------------------------------------------------------------------

HRESULT WASMIF::Transmit(DWORD event, DWORD data) {
    Lock lock(sendLock_);
    return SimConnect_TransmitClientEvent(simConnect_, 0, event, data, SIMCONNECT_GROUP_PRIORITY_HIGHEST,
                                          SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY);
}

HRESULT WASMIF::SetArea(DWORD area, DWORD definition, DWORD size, void* data) {
    Lock lock(sendLock_);
    return SimConnect_SetClientData(simConnect_, area, definition, 0, 0, size, data);
}

bool WASMIF::SetLvar(uint16_t index, double value) {
    Lock config(configLock_);
    Lock set(setLock_);
    uint8_t record[WapiSetLvarSize];
    int32_t id = index;
    memcpy(record, &id, 4);
    memcpy(record + 4, &value, 8);
    if (FAILED(SetArea(WapiSetLvarArea, WapiSetLvarArea, sizeof record, record))) {
        Log()->Error("Error setting Client Data lvar value: %d=%f", (int)index, value);
        return false;
    }
    DWORD sent = 0;
    SimConnect_GetLastSentPacketID(simConnect_, &sent);
    Log()->Trace("Lvar set Client Data Area updated [requestID=%d]", (int)sent);
    id = -1;
    double none = 0.0;
    memcpy(record, &id, 4);
    memcpy(record + 4, &none, 8);
    SetArea(WapiSetLvarArea, WapiSetLvarArea, sizeof record, record);
    Log()->Debug("Lvar update request sent via CDA: id=%d, value=%lf", (int)index, value);
    return true;
}

void WASMIF::SetLvarShort(uint16_t index, int16_t value) {
    DWORD data = (DWORD)(uint16_t)value << 16 | index;
    HRESULT hr = Transmit(WapiEventSetLvarSigned, data);
    Log()->Debug("Control sent to set lvars with parameter %d (%X): lvarId=%u (%X), value=%d (%X)", (int)data,
                 (unsigned)data, (unsigned)index, (unsigned)index, (int)value, (unsigned)(uint16_t)value);
    if (FAILED(hr)) Log()->Error("SimConnect_TransmitClientEvent for EVENT_SET_LVARS failed!!!!");
}

void WASMIF::SetLvarUShort(uint16_t index, uint16_t value) {
    DWORD data = (DWORD)value << 16 | index;
    HRESULT hr = Transmit(WapiEventSetLvar, data);
    Log()->Debug("Control sent to set lvars with parameter %d (%X): lvarId=%u (%X), value=%u (%X)", (int)data,
                 (unsigned)data, (unsigned)index, (unsigned)index, (unsigned)value, (unsigned)value);
    if (FAILED(hr)) Log()->Error("SimConnect_TransmitClientEvent for EVENT_SET_LVAR failed!!!!");
}

void WASMIF::SetLvarFromText(uint16_t index, const char* text) {
    if (!text) text = "";
    char* end = nullptr;
    double v = strtod(text, &end);
    if (end && *end) {
        // Not a number: its first eight bytes travel as the double's bytes.
        char bytes[8] = {};
        strncpy(bytes, text, sizeof bytes);
        double packed;
        memcpy(&packed, bytes, 8);
        Log()->Debug("Setting lvar value as string: %.*s", 8, text);
        SetLvar(index, packed);
        return;
    }
    const char* p = text;
    if (*p == '-' || *p == '+') p++;
    bool integer = *p != 0;
    for (; *p; p++)
        if (!isdigit((unsigned char)*p)) integer = false;
    if (integer) {
        errno = 0;
        long long n = strtoll(text, nullptr, 10);
        if (errno == 0 && n > -32769 && n < 65536) {
            if (n > 0) {
                Log()->Debug("Setting lvar value as unsigned short: %u", (unsigned)n);
                SetLvarUShort(index, (uint16_t)n);
            } else {
                Log()->Debug("Setting lvar value as short: %d", (int)n);
                SetLvarShort(index, (int16_t)n);
            }
            return;
        }
    }
    Log()->Debug("Setting lvar value as double: %lf", v);
    SetLvar(index, v);
}

bool WASMIF::ExecuteCalculatorCode(const char* code) {
    size_t length = code ? strlen(code) : 0;
    if (!code || length >= WapiCalcCodeSize) {
        Log()->Error("Error setting Client Data Calculator Code: code contains %u characters, max allowed is %d",
                     (unsigned)length, (int)WapiCalcCodeSize - 1);
        return false;
    }
    Lock config(configLock_);
    Lock set(setLock_);
    char buffer[WapiCalcCodeSize] = {};
    memcpy(buffer, code, length);
    HRESULT hr = SetArea(WapiCalcCodeArea, WapiCalcCodeArea, sizeof buffer, buffer);
    if (FAILED(hr)) {
        Log()->Error("Error setting Client Data Calculator Code [%d]: '%s'", (int)hr, code);
        return false;
    }
    DWORD sent = 0;
    SimConnect_GetLastSentPacketID(simConnect_, &sent);
    Log()->Trace("Calcultor Code Client Data Area updated [requestID=%d]", (int)sent);
    buffer[0] = '1';
    buffer[1] = 0;
    SetArea(WapiCalcCodeArea, WapiCalcCodeArea, sizeof buffer, buffer);
    Log()->Debug("Calculator code sent: %s", code);
    return true;
}

bool WASMIF::SetLvarByName(const char* name, double value) {
    if (!name || strlen(name) > 56) return false;
    char code[128];
    snprintf(code, sizeof code, "::%s = %lf", name, value);
    return ExecuteCalculatorCode(code);
}

void WASMIF::ActivateHvar(int index) {
    HRESULT hr = Transmit(WapiEventSetHvar, (DWORD)index);
    Log()->Debug("Control sent to set hvar with id=%d (%X)", index, (unsigned)index);
    if (FAILED(hr)) Log()->Error("SimConnect_TransmitClientEvent for EVENT_SET_HVAR failed!!!!");
}

bool WASMIF::Reload() {
    if (FAILED(Transmit(WapiEventReload, 0))) {
        Log()->Error("SimConnect_TransmitClientEvent for EVENT_RELOAD failed!!!!");
        return false;
    }
    return true;
}
