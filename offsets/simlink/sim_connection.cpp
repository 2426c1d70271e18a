#include "offsets/flights/autosave.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/client_data/client_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "controls/joysticks/joy_scan.h"
#include "core/settings/ini_cache.h"
#include "core/addon_dlls.h"
#include "core/log.h"
#include "core/window/main_window.h"
#include "core/settings/options.h"
#include "core/share_paths/share_paths.h"
#include "core/timers/sim_search.h"
#include "core/timers/ticks.h"
#include "core/app.h"
#include "offsets/simvars/controls_table.h"
#include "offsets/ipc/ipc_server.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/link_loss.h"
#include "offsets/simlink/sim_dispatch.h"
#include "offsets/simlink/sim_frames.h"
#include "offsets/simlink/sim_link.h"
#include "offsets/simvars/simvar_table.h"
#include "offsets/simlink/user_aircraft.h"
#include "offsets/simvars/user_offsets.h"
#include "wasm/client/wapi_start.h"
#include "offsets/traffic/ai_traffic.h"
#include "simconnect/sim_library.h"
#include "wasm/packages.h"
#include "wasm/custom_events/custom_events.h"
#include "lan_server/lan_server.h"
#include "weather/observations/observations.h"

HANDLE SimConnectHandle;
HANDLE AiSimConnectHandle;
HWND SimConnectWindow;
volatile bool SimConnectReady;
bool fOpenDone;
bool ftmSimStart = true;
int fStartNow = -1;
bool myftm = true;
bool readyToStart;
bool mainftmStart = true;
int RunInitialStallTime = 20;
int StallCountdown = 30;
uint32_t UserAircraftRequestTick, LastEventTick, AiScanTick;
bool SimConnectEnding;
int32_t DefinitionRowCount[25];
uint32_t UserObjectId;
int SimVersion;
int OpenCount;

namespace {

// Created before any thread can send.
struct SendLockHolder {
    CRITICAL_SECTION cs;
    SendLockHolder() { InitializeCriticalSection(&cs); }
} SendLock;

bool StallTimeTaken;                  // the run copy was taken from the settings
uint32_t GroupPriorities[6];          // by group number; 0 = no member
uint32_t DefinitionPeriods[25];       // request period of each SimVar definition
std::vector<ControlSendIds> ControlIds;   // by controls-table row

struct SystemEvent {
    DWORD id;
    const char* name;
};
// Subscribed once InitialiseSimC runs, in this order; the AI object events
// (12, 13) go between the first and the second part.
const SystemEvent EventsFirst[] = {{2, "Frame"}, {3, "1sec"},   {4, "6Hz"},        {8, "FlightLoaded"},
                                   {9, "FlightSaved"}, {10, "Pause"}, {33, "Pause_Ex1"}, {11, "Crashed"}};
const SystemEvent EventsSecond[] = {{17, "View"},
                                    {18, "AircraftLoaded"},
                                    {19, "Sound"},
                                    {20, "CrashReset"},
                                    {22, "WeatherModeChanged"},
                                    {21, "PositionChanged"},
                                    {23, "FlightPlanActivated"},
                                    {24, "FlightPlanDeactivated"},
                                    {28, "MultiplayerClientStarted"},
                                    {29, "MultiplayerServerStarted"},
                                    {30, "MultiplayerSessionEnded"}};

// Fuel pump n (1-16): its two rows sit at P and P + 1.
const uint32_t FuelPumpOffsets[16] = {0x0B02, 0x0B04, 0x0B06, 0x0B08, 0x0B0A, 0x0B10, 0x0B12, 0x0B14,
                                      0x0B16, 0x0AEE, 0x0AA8, 0x0AF2, 0x0AF6, 0x0AFA, 0x0AFC, 0x0AFE};

uint32_t WatchdogMs() {
    int t = abs(RunInitialStallTime);
    return t ? uint32_t(t) * 1000 : 10000;
}

// The data-stall countdown starts from the magnitude: a negative setting only
// means "wait instead of reconnecting" to the watchdog, not a stall already due.
int StallStart() { return abs(RunInitialStallTime); }

void TakeStallTime() {
    if (StallTimeTaken) return;
    StallTimeTaken = true;
    RunInitialStallTime = InitialStallTime;
}

uint32_t LastSendId(HANDLE h) {
    DWORD id = 0;
    if (h) SimConnect_GetLastSentPacketID(h, &id);
    return id;
}

// Closes a connection under the send lock, so no other thread transmits on it
// while it goes. Logs `failure` when the close fails.
void CloseConnection(HANDLE& handle, const char* failure) {
    SimSendLock lock;
    if (!handle) return;
    if (FAILED(SimConnect_Close(handle))) WriteLogLine(failure);
    handle = nullptr;
}

void CloseAllConnections() {
    CloseConnection(SimConnectHandle, "**** Error closing main Simconnect connection.");
    CloseConnection(AiSimConnectHandle, "**** Error closing AI Simconnect connection.");
    ClosePMDGConnections();
}

void CreateSimConnectWindow() {
    if (SimConnectWindow) return;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = SimConnectWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TAVRIX7.SimConnect.byQZR";
    RegisterClassA(&wc);
    SimConnectWindow = CreateWindowExA(0, wc.lpszClassName, "TAVRIX7.SimConnect", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, wc.hInstance, nullptr);
}

void Subscribe(HANDLE h, const SystemEvent& e) { SimConnect_SubscribeToSystemEvent(h, e.id, e.name); }

}  // namespace

void LockSimSend() { EnterCriticalSection(&SendLock.cs); }
void UnlockSimSend() { LeaveCriticalSection(&SendLock.cs); }

uint32_t NotificationGroupPriority(int group) {
    return group >= 0 && group < 6 ? GroupPriorities[group] : 0;
}

uint32_t DefinitionPeriod(uint32_t definition) {
    if (definition == 0 || definition > SimVarDefinitionCount) return 0;
    return DefinitionPeriods[definition] ? DefinitionPeriods[definition] : SimVarDefinitions[definition].period;
}

const ControlSendIds* FindControlSendIds(uint32_t sendId, uint32_t* control) {
    if (!sendId) return nullptr;
    for (size_t i = 0; i < ControlIds.size(); i++) {
        const ControlSendIds& c = ControlIds[i];
        if (c.map == sendId || c.group1 == sendId || c.group2 == sendId) {
            *control = FirstControlNumber + uint32_t(i);
            return &c;
        }
    }
    return nullptr;
}

bool SimConnectConnected() { return SimConnectHandle != nullptr; }

void KillSimConnectWatchdog() {
    if (SimConnectWindow) KillTimer(SimConnectWindow, SimConnectWatchdogTimer);
}

void ArmSimConnectWatchdog() {
    if (SimConnectWindow) SetTimer(SimConnectWindow, SimConnectWatchdogTimer, WatchdogMs(), nullptr);
}

bool SimConnectStart(int createWindow) {
    TakeStallTime();
    InStopSequence = false;
    SimConnectReady = false;
    if (createWindow) CreateSimConnectWindow();
    CloseConnection(SimConnectHandle, "**** Error closing main Simconnect connection.");
    ScLibraryLogTo(WriteLogLine);   // the seam says which library it chose
    WriteLogLine("Trying to connect...");
    HANDLE h = nullptr;
    HRESULT hr = SimConnect_Open(&h, RunningOnClientPC ? "TAVRIX7-Client" : "TAVRIX7", SimConnectWindow,
                                 WM_SIMDATAREADY, nullptr, DWORD(UseSimConnection));
    if (FAILED(hr)) {
        if (LogOn(43)) {
            char line[128];
            snprintf(line, sizeof line, "Failed on SimConnect_Open, return = 0x%0XL ...", unsigned(hr));
            WriteLogLine(line);
        }
        SimConnectHandle = nullptr;
        return false;
    }
    {
        SimSendLock lock;
        SimConnectHandle = h;
    }
    PokeOffset<uint8_t>(0x060C, 1);
    if (LogOn(14) || LogOn(43))
        LogF("## WHYSTART: SimConnect_Open called succeeded - 0xDEADBEEF timer set for %d seconds",
             int(WatchdogMs() / 1000));
    ArmSimConnectWatchdog();
    StallCountdown = StallStart();
    AiScanTick = UserAircraftRequestTick = LastEventTick = 0;
    if (UseAIClient) OpenAiConnection();
    return true;
}

bool OpenAiConnection() {
    CloseConnection(AiSimConnectHandle, "**** Error closing AI Simconnect connection.");
    SimConnectReady = false;
    HANDLE h = nullptr;
    HRESULT hr = SimConnect_Open(&h, RunningOnClientPC ? "TAVRIX7_AItraffic-Client" : "TAVRIX7_AItraffic",
                                 SimConnectWindow, WM_SIMAIDATAREADY, nullptr, DWORD(UseSimConnection));
    if (SUCCEEDED(hr)) {
        {
            SimSendLock lock;
            AiSimConnectHandle = h;
        }
        hr = SimConnect_CallDispatch(h, ProcessAiConnectionMessage, nullptr);
        if (SUCCEEDED(hr)) {
            if (LogOn(14)) WriteLogLine("Opened separate AI Traffic client okay");
            return true;
        }
    }
    char line[128];
    snprintf(line, sizeof line, "Failed on SimConnect_Open for AI Traffic Client, return = 0x%0X", unsigned(hr));
    WriteLogLine(line);
    CloseConnection(AiSimConnectHandle, "**** Error closing AI Simconnect connection.");
    UseAIClient = false;   // AI data travels on the main connection for the rest of the run
    return false;
}

void CloseAiConnection() { CloseConnection(AiSimConnectHandle, "**** Error closing AI Simconnect connection."); }

namespace {

void DispatchConnection(bool ai) {
    HANDLE h = ai ? AiSimConnectHandle : SimConnectHandle;
    if (SimConnectEnding) {
        WriteLogLine("=== SimConnect WndProc called during SimConnectEnd!");
        return;
    }
    if (!h) return;
    HRESULT hr = DispatchSimLink(ai, h);
    if (FAILED(hr) && hr != SC_RESULT_PIPE_GONE)
        LogF("Failed on SimConnect_CallDispatch for %sMessage, return = 0x%0X", ai ? "Traffic " : "",
             unsigned(hr));
}

// A wait from 1 to 29 s grows by 5 for the next time, a negative one shrinks by 5.
void LengthenStallTime() {
    if (RunInitialStallTime >= 1 && RunInitialStallTime <= 29)
        RunInitialStallTime += 5;
    else if (RunInitialStallTime <= -1 && RunInitialStallTime >= -29)
        RunInitialStallTime -= 5;
}

void Watchdog() {
    KillSimConnectWatchdog();
    if (!fOpenDone) {
        SimConnectReady = false;
        if (RunInitialStallTime <= 0) {
            if (LogOn(43)) WriteLogLine("## WHYSTART: Simconnect_Open still not completed: waiting....");
            ArmSimConnectWatchdog();
            return;
        }
        if (LogOn(43)) WriteLogLine("0xDEADBEEF timer received and  killed - calling ReSimConnect...");
        ReSimConnect("**** SimConnect open event not received in required time limit: Re-connecting now...");
        if (StartUpTuningActive) StartUpOpenFailures++;
        return;
    }
    if (LogOn(43))
        LogF("## WHYSTART: DEADBEEF timer received and killed as fOpenDone: ftmSimStart=%d, fStartNow=%d, "
             "myftm=%d, fStartedSim=%d, readyToStart=%d, mainftmStart=%d",
             int(ftmSimStart), fStartNow, int(myftm), int(fStartedSim), int(readyToStart), int(mainftmStart));
    if (fStartedSim) return;
    if (RunInitialStallTime > 0) {
        char reason[128];
        snprintf(reason, sizeof reason, "**** Data not received in required time limit (%d): Re-connecting now...",
                 RunInitialStallTime);
        DataStallReconnects++;
        ReSimConnect(reason);
    } else if (RunInitialStallTime < 0) {
        LogF("**** Data not received in required time limit (%d): Waiting...", -RunInitialStallTime);
        ArmSimConnectWatchdog();
    } else {
        ArmSimConnectWatchdog();
    }
    LengthenStallTime();
}

}  // namespace

LRESULT CALLBACK SimConnectWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIMDATAREADY:
            DispatchConnection(false);
            return 0;
        case WM_SIMAIDATAREADY:
            DispatchConnection(true);
            return 0;
        case WM_FLUSHWRITES:
            FlushQueuedWrites();
            return 0;
        case WM_TIMER:
            if (wParam == SimConnectWatchdogTimer) {
                Watchdog();
                return 0;
            }
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void RequestUserAircraftId() {
    SimSendLock lock;
    if (SimConnectHandle)
        SimConnect_RequestDataOnSimObjectType(SimConnectHandle, UserAircraftRequest, UserObjectDefinition, 0,
                                              SIMCONNECT_SIMOBJECT_TYPE_USER);
}

int ReSimConnect(const char* reason) {
    fOpenDone = false;
    AiScanTick = UserAircraftRequestTick = LastEventTick = 0;
    SimConnectReady = false;
    myftm = true;
    StallCountdown = StallStart();
    if (reason) WriteLogLine(reason);
    CloseAllConnections();
    // A new connection has no input-event subscriptions: forget the old list so
    // the events are listed and subscribed again once the aircraft is flying.
    FreeInputEventTable();
    if (LogOn(43)) WriteLogLine("## WHYSTART: Calling SimConnectStart in ReSimConnect...");
    if (SimConnectStart(0)) {
        if (LogOn(43)) WriteLogLine("## WHYSTART: SimConnectStart (SimConnect_Open) succeeded in ReSimConnect...");
        // The request goes out with the OPEN reply: on a new connection the
        // "IS USER SIM" definition it names exists only from then on.
        if (fStartNow > 0 || !ftmSimStart) UserAircraftRequestTick = TickNow;
        if (UseAIClient) OpenAiConnection();
        return 1;
    }
    if (LogOn(43)) WriteLogLine("## WHYSTART: SimConnectStart (SimConnect_Open) failed in ReSimConnect...");
    // Nothing else would ever try again (no watchdog runs without a
    // connection). The AI connection waits for the main one: a refused open
    // of it would move AI data to the main connection for good.
    RetryConnectLater();
    return 1;
}

// ---- the OPEN reply -----------------------------------------------------------

namespace {

void StoreUserFolder() {
    char folder[MAX_PATH] = {};
    if (!RunningOnClientPC) {
        ReadAutoSaveSwitch();
        char packages[FsPathMax + 1];
        FindFsPath(packages, sizeof packages);
        snprintf(folder, sizeof folder, "%s", FsUserFolder());
    }
    char* area = reinterpret_cast<char*>(&OffsetReadImage[0x1000]);
    snprintf(area, 256, "%s", folder);
    area[255] = 0;
    if (!area[0]) return;
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s", area);
    MakeSharePath(path, 0);
    snprintf(area, 256, "%s", path);
    area[255] = 0;
    LogF("FLT %spath = \"%s\"", strncmp(area, "\\\\", 2) == 0 ? "UNC " : "", area);
}

void SetUpWasmMenu() {
    bool added = false;
    if (WasmModuleInstalled()) {
        if (EnableWAPI && !RunningOnClientPC) {
            AddWasmMenu();
            added = true;
            if (MainWindowHandle)
                ModifyMenuA(GetMenu(MainWindowHandle), 40065, MF_BYCOMMAND | MF_STRING, 40065, "Disable");
        }
    } else {
        EnableWAPI = false;
    }
    if (!added) WriteLogLine("*** TAVRIX WASM module not detected - not adding WASM menu");
    if (EnableWAPI) StartWapiOnConnect();
}

}  // namespace

void HandleOpenReply(const SIMCONNECT_RECV_OPEN& open) {
    OpenCount++;
    WeatherWriteCount = 0;
    ResetWeatherRequests();
    WriteLogLine("SimConnect_Open succeeded");
    PokeOffset<uint8_t>(0x062B, 1);
    char name[257];
    memcpy(name, open.szApplicationName, 256);
    name[256] = 0;
    char value[400];
    snprintf(value, sizeof value, "\"%s\",%u.%u.%u.%u", name, unsigned(open.dwApplicationVersionMajor),
             unsigned(open.dwApplicationVersionMinor), unsigned(open.dwApplicationBuildMajor),
             unsigned(open.dwApplicationBuildMinor));
    WriteGeneralNow("FSVersionUsed", value);
    snprintf(value, sizeof value, "%u.%u.%u.%u", unsigned(open.dwSimConnectVersionMajor),
             unsigned(open.dwSimConnectVersionMinor), unsigned(open.dwSimConnectBuildMajor),
             unsigned(open.dwSimConnectBuildMinor));
    WriteGeneralNow("SimConnectUsed", value);
    char runningIn[400];
    snprintf(runningIn, sizeof runningIn, "Running in \"%s\", Version: %u.%u.%u.%u (SimConnect: %u.%u.%u.%u)", name,
             unsigned(open.dwApplicationVersionMajor), unsigned(open.dwApplicationVersionMinor),
             unsigned(open.dwApplicationBuildMajor), unsigned(open.dwApplicationBuildMinor),
             unsigned(open.dwSimConnectVersionMajor), unsigned(open.dwSimConnectVersionMinor),
             unsigned(open.dwSimConnectBuildMajor), unsigned(open.dwSimConnectBuildMinor));
    WriteLogLine(runningIn);
    {
        SimSendLock lock;
        SimConnect_AddToDataDefinition(SimConnectHandle, UserObjectDefinition, "IS USER SIM", "Bool",
                                       SIMCONNECT_DATATYPE_INT32, 0, 0);
    }
    PfcConnected(runningIn);
    LogF("MSFS version = %u.%u.%u.%u", unsigned(open.dwApplicationVersionMajor),
         unsigned(open.dwApplicationVersionMinor), unsigned(open.dwApplicationBuildMajor),
         unsigned(open.dwApplicationBuildMinor));
    uint8_t versionByte = uint8_t(10 * open.dwApplicationVersionMajor + open.dwApplicationVersionMinor);
    PokeOffset<uint8_t>(0x3124, versionByte);
    if (open.dwApplicationVersionMajor == 11) {
        PokeOffset<uint16_t>(0x3308, 13);
        SimVersion = 2020;
    } else if (open.dwApplicationVersionMajor == 12) {
        PokeOffset<uint16_t>(0x3308, 14);
        SimVersion = 2024;
    } else {
        LogF("**** Cannot determine version of MSFS: %u ****", unsigned(open.dwApplicationVersionMajor));
    }
    StoreUserFolder();
    SetUpWasmMenu();
    WriteControlsListFile(open.dwApplicationBuildMajor);
    if (!RunningOnClientPC) ReadAutoSaveConfig();
    PokeOffset<uint16_t>(0x3BF6, PeekOffset<uint16_t>(0x3BF6) + 1);
    fOpenDone = true;
    if (fStartNow < 0) fStartNow = 1;
    for (uint32_t d : {11u, 12u, 13u, 14u, 24u}) DefinitionPeriods[d] = SIMCONNECT_PERIOD_SIM_FRAME;
    {
        SimSendLock lock;
        SimConnect_SubscribeToSystemEvent(SimConnectHandle, 5, "SimStart");
        SimConnect_SubscribeToSystemEvent(SimConnectHandle, 6, "SimStop");
        SimConnect_SubscribeToSystemEvent(SimConnectHandle, 7, "Sim");
    }
    if (fStartNow > 0 || !ftmSimStart) {
        if (LogOn(43)) WriteLogLine("## WHYSTART: calling InitialiseSimC in Open event...");
        InitialiseSimC(0);
        // A simulator already flying sends no SimStart: ask for the user
        // aircraft now, as after a reconnect.
        RequestUserAircraftId();
        UserAircraftRequestTick = TickNow;
        if (LogOn(43)) WriteLogLine("## WHYSTART: User aircraft requested in Open event...");
    }
    StallCountdown = StallStart();
    char scan[128] = {};
    ReadIniKey("General", "AxisScanOnSimConnectOpen", "", scan, 127, IniFilePath);
    if (_strnicmp(scan, "YES", 3) == 0) {
        InitAxisScanning(1, "MSFSConnected");
    }
    if (WebSocketServerPath[0] && WebSocketServerAutoStart && MainWindowHandle)
        SendMessageA(MainWindowHandle, WM_COMMAND, 40059, 0);
    if (OpenCount > 1) RedoAxisMasking();
}

// ---- registration ---------------------------------------------------------------

namespace {

bool SkipSimVarRow(const SimVarEntry& row) {
    if ((row.flags & SvNotDefined) || (row.flags & SimVarBit(42)) || !row.definitionId ||
        row.definitionId > SimVarDefinitionCount)
        return true;
    if (LogOn(45) && row.offset >= 0x1400 && row.offset <= 0x1F7F) return true;
    if ((row.flags & SvOnly2024) && SimVersion != 2024) return true;
    for (int n = 1; n <= 16; n++) {
        uint32_t p = FuelPumpOffsets[n - 1];
        if ((row.offset == p || row.offset == p + 1) && NumberOfPumps < n) return true;
    }
    return false;
}

void AddSimVarDefinitions(HANDLE h) {
    memset(DefinitionRowCount, 0, sizeof DefinitionRowCount);
    int32_t first = 0;
    while (first < SimVarRowCount && SimVarTable[first].offset == 0) first++;
    for (int32_t i = first; i < SimVarRowCount && SimVarTable[i].offset != 0; i++) {
        SimVarEntry& row = SimVarTable[i];
        if (SkipSimVarRow(row) || !row.name) continue;
        const SimVarDefinition& def = SimVarDefinitions[row.definitionId];
        SimConnect_AddToDataDefinition(h, row.definitionId, row.name, row.units, def.dataType,
                                       UseEpsilon ? row.epsilon : 0.0f, DWORD(i));
        row.definitionSendId = LastSendId(h);
        DefinitionRowCount[row.definitionId]++;
    }
}

void AddGroupMember(HANDLE h, int group, uint32_t control, bool maskable, uint32_t& sendId) {
    SimConnect_AddClientEventToNotificationGroup(h, group, control, maskable);
    sendId = LastSendId(h);
    if (!GroupPriorities[group]) GroupPriorities[group] = 1;   // marks the group as used
}

int MapControls(HANDLE h) {
    ControlIds.assign(ControlsTableRows > 0 ? size_t(ControlsTableRows) : 0, ControlSendIds{});
    memset(GroupPriorities, 0, sizeof GroupPriorities);
    int count = 0;
    for (int32_t i = 0; i < ControlsTableRows; i++) {
        ControlsRow& row = ControlsTable[i];
        if (!row.name) continue;
        if (row.msfs2024Only && SimVersion != 2024) continue;
        if (row.flags & (8 | 16)) continue;
        ControlSendIds& ids = ControlIds[size_t(i)];
        SimConnect_MapClientEventToSimEvent(h, row.number, row.name);
        ids.map = LastSendId(h);
        AddGroupMember(h, count < 1000 ? 1 : 5, row.number, false, ids.group1);
        count++;
        if (row.flags & ControlAxisFlag) {
            AddGroupMember(h, 2, row.number, AxisIntercepts, ids.group2);
            if (AxisIntercepts) row.flags |= ControlMaskedFlag;
        } else if (row.flags & (4 | 32)) {
            AddGroupMember(h, 3, row.number, true, ids.group2);
        }
    }
    return count;
}

void SetGroupPriorities(HANDLE h) {
    const uint32_t priorities[6] = {0, LogEventsPriority, AxesInputPriority, 9999999, 0, LogEventsPriority - 1};
    for (int g : {1, 5, 2, 3}) {
        if (!GroupPriorities[g]) continue;
        GroupPriorities[g] = priorities[g];
        SimConnect_SetNotificationGroupPriority(h, g, priorities[g]);
    }
}

void MapCustomControlNumbers(HANDLE h) {
    char value[64] = {};
    int maximum = 84232;
    if (ReadIniKey("General", "MaxCustomControlNumber", "", value, sizeof value, IniFilePath) > 0 && value[0])
        maximum = atoi(value);
    if (maximum < 69632) {
        WriteLogLine("Not mapping any custom control numbers (ini parameter MaxCustomControlNumber has a value < "
                     "69632)");
        return;
    }
    LogF("Mapping custom control numbers %d - %d (maximum defined by ini parameter MaxCustomControlNumber, "
         "defaults to 84232 when not present)",
         69632, maximum);
    for (int n = 69632; n <= maximum; n++) {
        char name[16];
        snprintf(name, sizeof name, "#%d", n);
        if (SimConnect_MapClientEventToSimEvent(h, DWORD(n), name) == E_FAIL)
            LogF("**** Failed mapping custom control '%s'", name);
    }
}

}  // namespace

void InitialiseSimC(int forSimStart) {
    WriteLogLine(forSimStart ? "SimStart Event: Initialising SimConnect data requests"
                             : "Initialising SimConnect data requests now");
    SimSendLock lock;
    HANDLE h = SimConnectHandle;
    if (!h) return;
    for (const SystemEvent& e : EventsFirst) Subscribe(h, e);
    SubscribeAiObjectEvents();
    for (const SystemEvent& e : EventsSecond) Subscribe(h, e);
    SimConnect_RequestSystemState(h, 3, "FlightLoaded");
    SimConnect_RequestSystemState(h, 7, "FlightPlan");
    SimConnect_RequestSystemState(h, 4, "Sim");
    LoadMyOffsets();
    AddSimVarDefinitions(h);
    if (ProvideAIdata) {
        AddAiTrafficDefinitions(h);
        if (UseAIClient && AiSimConnectHandle) AddAiTrafficDefinitions(AiSimConnectHandle);
    }
    SimConnect_AddToDataDefinition(h, InitialPositionDefinition, "Initial Position", "degrees",
                                   SIMCONNECT_DATATYPE_INITPOSITION, 0, 0xFFFFFFFF);
    int count = MapControls(h);
    LogF("Number of FS control/events registered : %d", count);
    SimConnect_MapClientEventToSimEvent(h, 100001, "macro_begin");
    SimConnect_MapClientEventToSimEvent(h, 100002, "macro_end");
    SetGroupPriorities(h);
    MapCustomControlNumbers(h);
    SimConnectReady = true;
    CustomEventsReset = true;
    LoadCustomEventFiles();
    if (Lanvexenabled && CorvaneStartEarly && !LanServerRunning() && !RunningOnClientPC) StartLanServer();
}

void SubscribeAiObjectEvents() {
    if (!ProvideAIdata) return;
    // The slots start empty and the object events are asked for again on the connection that serves AI.
    RestartAiTraffic(UseAIClient && AiSimConnectHandle ? AiSimConnectHandle : SimConnectHandle);
}

void RedoAxisMasking() {
    if (AxisIntercepts) return;
    if (LogOn(7)) WriteLogLine("Unmasking all maskable axis events ...");
    SimSendLock lock;
    HANDLE h = SimConnectHandle;
    for (int32_t i = 0; i < ControlsTableRows; i++) {
        ControlsRow& row = ControlsTable[i];
        if (!(row.flags & ControlMaskedFlag)) continue;
        row.flags &= ~ControlMaskedFlag;
        if (!h) continue;
        SimConnect_RemoveClientEvent(h, 2, row.number);
        if (SU10ReleaseClientEventFix && SimConnect_MapClientEventToSimEvent(h, row.number, row.name) == E_FAIL)
            LogF("**** Failed re-mapping control '%s' (%u)", row.name ? row.name : "", unsigned(row.number));
        SimConnect_AddClientEventToNotificationGroup(h, 2, row.number, FALSE);
        if (LogOn(7))
            LogF("**** RedoAxisMasking: event '%s' [%u] re-mapped and flagged as not-maskable",
                 row.name ? row.name : "", unsigned(row.number));
    }
}

// ---- closing --------------------------------------------------------------------

namespace {

void LogSimVarStatistics() {
    bool all = LogOn(14), writes = LogOn(36), written = LogOn(40);
    if (!all && !writes && !written) return;
    for (int32_t i = 0; i < SimVarRowCount; i++) {
        const SimVarEntry& row = SimVarTable[i];
        if (!row.definitionId || !row.name || !row.receptionCount) continue;
        bool simWrite = (row.flags & SvSimWrite) != 0, failed = (row.flags & SvWriteBlocked) != 0;
        if (!all && !(simWrite && !failed)) continue;
        bool withWrite = (!writes && written && (row.flags & (SvWrOk | SvWrtOk))) ||
                         (writes && simWrite && !(row.flags & SvReadOnly));
        if (withWrite)
            LogF("Write %s, \"%s\", RX count %u", failed ? "failed" : "okay!", row.name,
                 unsigned(row.receptionCount));
        else
            LogF("\"%s\", RX count %u", row.name, unsigned(row.receptionCount));
    }
    if (!all && !writes) return;
    for (int32_t i = 0; i < SimVarRowCount; i++) {
        const SimVarEntry& row = SimVarTable[i];
        if (row.definitionId && row.name && !row.receptionCount)
            LogF("SimVar \"%s\" never received!", row.name);
    }
}

}  // namespace

void SimConnectEnd() {
    // The WASM client ends with the main link, so the next connection starts it afresh.
    StopWapiClient();
    if (LanServerRunning()) {
        StopLanServer(0);
        SetLanMenuText(MainWindowHandle, "Enable");
    }
    if (SimConnectHandle) {
        if (LogOn(0)) WriteLogLine("=== Calling SimConnect_Close ...");
        SimConnectEnding = true;
        KillSimConnectWatchdog();
        CloseAllConnections();
        SimConnectEnding = false;
        if (LogOn(0)) WriteLogLine("=== SimConnect_Close done!");
    }
    FreeAiTraffic();
    if (LogOn(0)) WriteLogLine("=== AI slots deleted!");
    LogSimVarStatistics();
    SimConnectReady = false;
    fStartedSim = 0;
    AircraftDataFlowing = false;
    EventWatchdogArmed = false;
    LastEventTick = 0;
    mainftmStart = true;
    StallCountdown = 30;
    FreeInputEventTable();
}
