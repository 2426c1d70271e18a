#include "lua_host/plugins/plugin_host.h"
#include "offsets/simlink/sim_dispatch.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/buttons/button_table.h"
#include "controls/control_send.h"
#include "controls/interception/event_intercept.h"
#include "controls/keys/key_table.h"
#include "core/timers/heartbeat.h"
#include "core/log.h"
#include "core/window/main_window.h"
#include "core/memory.h"
#include "core/settings/options.h"
#include "core/timers/sim_search.h"
#include "core/timers/ticks.h"
#include "core/window/tray.h"
#include "core/control_lists.h"
#include "offsets/simvars/controls_table.h"
#include "offsets/airports/nearest_airports.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/memory_access.h"
#include "offsets/ipc/offset_images.h"
#include "lan_server/broadcast/lan_display.h"
#include "offsets/received/received_events.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_frames.h"
#include "offsets/simlink/sim_link.h"
#include "offsets/simlink/simvar_log.h"
#include "offsets/simvars/simvar_table.h"
#include "offsets/simlink/user_aircraft.h"
#include "offsets/flights/aircraft.h"
#include "offsets/traffic/ai_traffic.h"
#include "offsets/flights/autosave.h"
#include "offsets/flights/flight_files.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/keys/key_events.h"
#include "offsets/simtext/sim_menu.h"
#include "offsets/simtext/sim_text.h"
#include "weather/commands/nwi_commands.h"
#include "weather/observations/observations.h"
#include "options_ui/monitor/monitor.h"
#include "controls/profiles/profiles.h"
#include "wasm/input_events.h"

InputEventRecord* InputEventTable;
uint32_t InputEventTableCount;
SRWLOCK InputEventTableLock = SRWLOCK_INIT;
int PauseToggleState;
uint32_t SimRunningStateTick;

namespace {

bool VersionMismatchShown;
bool InputEventsAsked;
uint32_t LastSimState = 0xFFFFFFFF;
uint32_t LastWeatherMode = 0xFFFFFFFF;
uint32_t WeatherWritesAtPeriodStart;
uint8_t* AirportBuffer;            // entries of 33 bytes
uint32_t AirportCapacity, AirportCount;

// ---- reading fields of a message whose size was checked --------------------------

uint32_t U32(const uint8_t* m, uint32_t at) {
    uint32_t v;
    memcpy(&v, m + at, 4);
    return v;
}
uint64_t U64(const uint8_t* m, uint32_t at) {
    uint64_t v;
    memcpy(&v, m + at, 8);
    return v;
}
double F64(const uint8_t* m, uint32_t at) {
    double v;
    memcpy(&v, m + at, 8);
    return v;
}

// Copies the text at `at` (at most `field` bytes, never past the message) and
// terminates it: a sender may leave a fixed field unterminated or cut it short.
void Text(const uint8_t* m, uint32_t size, uint32_t at, uint32_t field, char* out, size_t outSize) {
    size_t n = 0;
    if (at < size) {
        size_t avail = size - at;
        if (avail > field) avail = field;
        while (n < avail && n + 1 < outSize && m[at + n]) n++;
        memcpy(out, m + at, n);
    }
    out[n] = 0;
}

bool LogRecv() { return LogOn(14) || LogOn(18); }

void SendPauseSet(uint32_t value) { ExSendEvent(0x10207, value, 0); }

// ---- kind 1: exceptions ------------------------------------------------------------

bool ExplainSimVarRow(const uint8_t* m, uint32_t sendId) {
    for (int32_t i = 0; i < SimVarRowCount; i++) {
        SimVarEntry& row = SimVarTable[i];
        bool read = row.definitionSendId == sendId;
        bool write = !read && (row.flags & SvSimWrite) &&
                     (row.secondDefinitionSendId == sendId || row.lastSendId == sendId);
        if (!read && !write) continue;
        char text[300];
        snprintf(text, sizeof text, "%s %s for \"%s\"", read ? "read" : "write", read ? "AddData" : "SetData",
                 row.name ? row.name : "");
        bool quiet = (row.flags & SvQuiet) != 0;
        if (LogOn(36) || (LogOn(4) && !(write && (row.flags & SvRotorBrake))) || !quiet)
            LogSimConnectException(m, text);
        if (read || quiet) {
            if (row.definitionId <= SimVarDefinitionCount && DefinitionRowCount[row.definitionId] > 0)
                DefinitionRowCount[row.definitionId]--;
        } else {
            row.flags |= SvWriteBlocked;
        }
        return true;
    }
    return false;
}

bool ExplainOtherSends(const uint8_t* m, uint32_t sendId) {
    char text[300];
    for (uint32_t d = 0; d <= SimVarDefinitionCount; d++) {
        if (DefinitionRequestSendId[d] && DefinitionRequestSendId[d] == sendId) {
            snprintf(text, sizeof text, "RequestDataOnSimObject for DDEF %u", unsigned(d));
            LogSimConnectException(m, text);
            return true;
        }
    }
    uint32_t control = 0;
    if (const ControlSendIds* ids = FindControlSendIds(sendId, &control)) {
        const char* name = ControlsTableName(control);
        if (ids->map == sendId)
            snprintf(text, sizeof text, "MapClientEventToSimEvent for \"%s\", id=%u [0x%05X]", name ? name : "",
                     unsigned(control), unsigned(control));
        else
            snprintf(text, sizeof text, "Group %d AddClientEventToNotificationGroup for \"%s\", id=%u [0x%05X]",
                     ids->group1 == sendId ? 1 : 2, name ? name : "", unsigned(control), unsigned(control));
        LogSimConnectException(m, text);
        return true;
    }
    if (uint32_t object = AiObjectOfSendId(sendId)) {
        snprintf(text, sizeof text, "RequestDataOnSimObject for AI Aircraft id=%u [0x%05X]", unsigned(object),
                 unsigned(object));
        LogSimConnectException(m, text);
        RemoveAiObject(object, false, false);
        return true;
    }
    if (const SentEvent* e = FindSentEvent(sendId)) {
        const char* name = ControlsTableName(e->control);
        snprintf(text, sizeof text, "TransmitClientEvent, object=%u, id=%u (%s), data=%d", unsigned(e->objectId),
                 unsigned(e->control), name ? name : "????", int(e->parameter));
        LogSimConnectException(m, text);
        return true;
    }
    if (const char* variable = AiVariableOfSendId(sendId)) {
        snprintf(text, sizeof text, "AddData for AI, \"%s\"", variable);
        LogSimConnectException(m, text);
        return true;
    }
    if (const WeatherRequestEntry* w = FindWeatherRequest(sendId)) {
        snprintf(text, sizeof text, "Weather request type %d", int(w->type));
        LogSimConnectException(m, text);
        WeatherRequestException(sendId, U32(m, 12));
        return true;
    }
    return false;
}

void OnException(const uint8_t* m, uint32_t) {
    if (LogRecv()) WriteLogLine("Exception recvd");
    uint32_t code = U32(m, 12), sendId = U32(m, 16);
    if (code == SIMCONNECT_EXCEPTION_VERSION_MISMATCH) {
        if (VersionMismatchShown) return;
        VersionMismatchShown = true;
        LogSimConnectException(m, "Open: SimConnect Version incorrect!");
        WriteLogLine("Cannot operate: something wrong with SimConnect library");
        char caption[64] = "TAVRIX Error";
        LoadStringA(GetModuleHandleA(nullptr), 2, caption, sizeof caption);
        HWND owner = RunningOnClientPC ? MainWindowHandle : SimWindowHandle;
        CenteredMessageBox(owner, "Cannot operate!\rSomething wrong with SimConnect library", caption,
                           MB_ICONEXCLAMATION | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
        return;
    }
    if (code == SIMCONNECT_EXCEPTION_SIZE_MISMATCH && LogOn(4)) LogOptions |= LogBit(8);
    if (sendId && AutoSaveSendFailed(sendId)) {
        LogSimConnectException(m, "FlightSave for an autosave");
        return;
    }
    if (sendId && (ExplainSimVarRow(m, sendId) || ExplainOtherSends(m, sendId))) return;
    LogSimConnectException(m, nullptr);
}

// ---- kind 3: quit ------------------------------------------------------------------------

void OnQuit(const uint8_t*, uint32_t) {
    if (LogOn(14)) WriteLogLine("Received SimConnect Quit notification ...");
    SignalSimCloseAndWait();
    if (!DisableMSFSMonitor) return;   // the monitor timer handles the simulator's end
    if (AutoExitWithSim) {
        WriteLogLine("SimConnect Quit received - exiting");
        if (MainWindowHandle) SendMessageA(MainWindowHandle, WM_COMMAND, 185, 0);
    } else if (AutoConnectToSim) {
        WriteLogLine("SimConnect Quit received - setting auto-connection timer");
        if (MainWindowHandle) SendMessageA(MainWindowHandle, WM_COMMAND, 40064, 0);
        ArmSimSearchTimer(500);
    } else {
        WriteLogLine("SimConnect Quit received!");
    }
}

// ---- kind 4: events, with the start and stop steps ----------------------------------------

bool StartLogs() { return mainftmStart && LogOn(43); }

void CommonSteps(uint32_t eventId) {
    PokeWriteImage<uint16_t>(0x0262, 0xF00D);
    PokeWriteImage<uint16_t>(0x05DC, 0xF00D);
    if (SimRunningStateTick != TickNow) {
        if (eventId == 5) {
            if (PeekOffset<uint8_t>(0x062B) == 0) PokeOffset<uint8_t>(0x3365, 0);
        } else if (PeekOffset<uint8_t>(0x062B) != 0) {
            PokeOffset<uint8_t>(0x3365, 3);
        }
    }
    PokeOffset<uint16_t>(0x11D4, PeekOffset<uint16_t>(0x3364) == 0 ? 0xFADE : 0);
    CheckReadyFlags();
    if (eventId != 6 && eventId != 30) return;
    if (unsigned((FlyingTimeSum + 500) / 1000) > 19) {
        if (!mainftmStart && FlyingTimeSum > 0)
            LogF("Sim stopped: average frame rate for last %d secs = %.1f fps", int((FlyingTimeSum + 500) / 1000),
                 FlyingFrameSum / FlyingTimeSum);
        if (ProvideAIdata) EndAiTrafficPeriod(true);
        if (WeatherWriteCount != WeatherWritesAtPeriodStart)
            LogF("Average weather filter write interval in that time = %.1f msecs\r\n",
                 FlyingTimeSum / (WeatherWriteCount - WeatherWritesAtPeriodStart));
        WriteLogLine("-------------------------------------------------------------------");
        if (KillLuasOnSimStop) KillAircraftAutosOnSimStop();
    }
    if (!ProvideAIdata) EndAiTrafficPeriod(false);
    WeatherWritesAtPeriodStart = WeatherWriteCount;
    FlyingPeriodTick = 0;
}

void StartSteps() {
    FlyingPeriodTick = TickNow;
    FlyingFrameSum = FlyingTimeSum = 0;
    if (ftmSimStart) {
        ftmSimStart = false;
        if (fStartNow < 1) {
            if (LogOn(43)) WriteLogLine("## WHYSTART: calling InitialiseSimC in EV_STARTHERE...");
            InitialiseSimC(1);
        }
        if (LogOn(43)) WriteLogLine("## WHYSTART: Requesting data on User Object...");
        RequestUserAircraftId();
        UserAircraftRequestTick = TickNow;
    }
    if (PositionAirspeedPending && TickNow - PositionSetTick > 999) {
        PositionAirspeedPending = false;
        int32_t speed = int32_t(PositionAirspeed * 128);
        WriteOffsetsInternal(0x02BC, 4, &speed, 128);
    }
    uint16_t pause = PeekWriteImage<uint16_t>(0x0262);
    if (pause != 0xF00D && pause != PeekOffset<uint16_t>(0x0264)) SendPauseSet(pause != 0);
    uint16_t slew = PeekWriteImage<uint16_t>(0x05DC);
    if (slew != 0xF00D && slew != PeekOffset<uint16_t>(0x05DC)) ExSendEvent(slew ? 0x100C3 : 0x100C2, 0, 0);
    CommonSteps(5);
}

void OnPauseEvent() {
    WriteLogLine("'PAUSE' Event...");
    if (PauseToggleState == 1) {
        PauseToggleState = 2;
    } else if (PauseToggleState == 2) {
        PauseToggleState = 0;
        PokeOffset<uint16_t>(0x0264, PeekOffset<uint16_t>(0x0264) & ~0x10);
    }
}

void OnPauseEx1(uint32_t data) {
    WriteLogLine("'PAUSE_EX1' Event...");
    if (PauseToggleState == 0)
        PokeOffset<uint16_t>(0x0264, uint16_t(data));
    else
        PokeOffset<uint16_t>(0x0264, PeekOffset<uint16_t>(0x0264) | 0x10);
}

void OnViewEvent(uint32_t data) {
    WriteLogLine("'VIEW' Event");
    static const uint8_t views[5] = {4, 1, 2, 0, 5};
    PokeOffset<uint8_t>(0x8320, data < 5 ? views[data] : 0);
}

// A selection in a simulator menu that a client defined through the hot-key table.
void OnHotKeyMenu(uint32_t eventId) {
    uint32_t slot = eventId & 0x7F;
    if (slot >= 56) return;   // the table at 0x3210 has 56 entries
    uint16_t at = uint16_t(0x3210 + 4 * slot);
    uint32_t entry = PeekOffset<uint32_t>(at);
    if ((entry & 0xFF) != 0xFF) return;
    bool sub = (eventId & 0x80) != 0;
    uint32_t item = sub ? (eventId >> 16) & 0xFF : 1;
    PokeOffset<uint32_t>(at, entry | (item << 24));
    if (entry & (1u << 17)) SendPauseSet(1);
    if (LogOn(4)) LogF("User has selected %smenu entry: %u in hotkey entry #%u", sub ? "sub" : "", unsigned(item),
                       unsigned(slot));
}

// Any other event: the interception decides, and what it lets through from
// the log-events groups (group 1 or 5, index 0) keeps its offsets in step.
void HandOverEvent(uint32_t group, uint32_t eventId, const uint32_t p[5], int fiveWords) {
    int32_t number = static_cast<int32_t>(group);
    int index = number <= 4 ? number - 1 : 0;
    if (EventIntercept(eventId, p[0], index, 1) && index == 0)
        LogReceivedEvent(eventId, p[0], p[1], p[2], p[3], p[4], fiveWords);
}

void OnEvent(const uint8_t* m, uint32_t) {
    uint32_t eventId = U32(m, 16), data = U32(m, 20);
    LastEventTick = TickNow;
    bool logs = LogRecv();
    switch (eventId) {
        case 100003:
            OnKeyDownReport(data);
            return;
        case 100004:
            OnKeyUpReport(data);
            return;
        case 0xFADE1818:
            OnSimMenuAnswer(data);
            return;
        case 0x10019:
            if (logs) WriteLogLine("'PAUSE_TOGGLE' Event");
            PauseToggleState = 1;
            if (SimVersion == 2020) SendPauseSet((PeekOffset<uint32_t>(0x0264) & 1) ? 0 : 1);
            return;
        case 3:
            OnOneSecondEvent();
            return;
        case 4:
            OnSixHzEvent();
            return;
        case 5:
            if (logs) WriteLogLine("'START' Event");
            if (StartLogs()) WriteLogLine("## EV_START");
            StartSteps();
            return;
        case 7:
            if (logs) WriteLogLine("'SIM' Event");
            if (StartLogs()) WriteLogLine(data ? "## EV_SIM=start" : "## EV_SIM=stop");
            if (data)
                StartSteps();
            else
                CommonSteps(7);
            return;
        case 6:
            if (StartLogs() || LogOn(14)) WriteLogLine("## EV_STOP");
            CommonSteps(6);
            return;
        case 28:
        case 29:
        case 30:
            if (StartLogs() || LogOn(14)) WriteLogLine("## EV_MP starting or stopping");
            CommonSteps(30);
            return;
        case 10:
            OnPauseEvent();
            return;
        case 33:
            OnPauseEx1(data);
            return;
        case 11:
            WriteLogLine("'CRASHED' Event");
            PokeOffset<uint16_t>(0x0840, 1);
            WriteLogLine("User aircraft crashed!");
            return;
        case 20:
            WriteLogLine("'CRASHRESET' Event");
            PokeOffset<uint16_t>(0x0840, 0);
            if (PauseAfterCrash) SendPauseSet(1);
            return;
        case 17:
            OnViewEvent(data);
            return;
        case 19:
            WriteLogLine("'SOUND' Event");
            PokeOffset<uint16_t>(0x0B20, data == 1);
            PokeOffset<uint16_t>(0x0B24, data == 1);
            return;
        case 21:
            WriteLogLine("'POSCHANGED' Event received");
            PositionChangeMark = true;
            return;
        case 14:
        case 15:
        case 16:
        case 25:
            WriteLogLine("'MENU ...' Event");
            OnSimMenuEvent(eventId);
            return;
    }
    if (((eventId >> 8) & 0xFF) == 0xF9 && (eventId >> 24) == 0) {
        OnHotKeyMenu(eventId);
        return;
    }
    const uint32_t p[5] = {data, 0, 0, 0, 0};
    HandOverEvent(U32(m, 12), eventId, p, 0);
}

void OnEventEx1(const uint8_t* m, uint32_t) {
    LastEventTick = TickNow;
    const uint32_t p[5] = {U32(m, 20), U32(m, 24), U32(m, 28), U32(m, 32), U32(m, 36)};
    HandOverEvent(U32(m, 12), U32(m, 16), p, 1);
}

// ---- kinds 5, 6, 8, 9 ------------------------------------------------------------------

void OnObjectAddRemove(const uint8_t* m, uint32_t) {
    if (LogRecv()) WriteLogLine("ObjectAddRemove recvd");
    LastEventTick = TickNow;
    uint32_t eventId = U32(m, 16), object = U32(m, 20), type = U32(m, 24);
    if (object == UserObjectId || (type != 2 && type != 3)) return;
    if (eventId == 12) {
        AiScanTick = 0;
        RequestAiObjectData(object, type == 2 ? -2 : -3);
    } else if (eventId == 13) {
        RemoveAiObject(object, false, false);
    }
}

void OnFileEvent(const uint8_t* m, uint32_t size) {
    if (LogOn(14)) WriteLogLine("EventFilename Rcvd");
    LastEventTick = TickNow;
    char name[MAX_PATH];
    Text(m, size, 24, MAX_PATH, name, sizeof name);
    uint32_t eventId = U32(m, 16);
    if (LogOn(18))
        LogF("#SIMC FILENAME EVENT: EV=%u, Strlen=%u, Name=\"%s\"", unsigned(eventId), unsigned(strlen(name)), name);
    switch (eventId) {
        case 8: OnFlightLoadedEvent(name); break;
        case 9: OnFlightSaved(name); break;
        case 18: OnAircraftLoadedEvent(name); break;
        case 23: OnPlanActivatedEvent(name); break;
        case 24: OnPlanDeactivated(); break;
    }
}

void OnObjectData(const uint8_t* m, uint32_t size) {
    if (LogRecv()) WriteLogLine("SimObjectData recvd");
    uint32_t definition = U32(m, 20);
    if (definition == AiTrafficDefinition || definition == AiTrafficDefinition2) {
        LastAiDataTick = TickNow;
        ReceiveAiObjectData(m, size);
        return;
    }
    ReceiveUserAircraftData(m, size, true);
}

const char* ObjectKind(int32_t request) {
    return request == -2 ? "Aircraft" : request == -3 ? "Helicopter" : "Ground";
}

void OnObjectByType(const uint8_t* m, uint32_t) {
    if (LogRecv()) WriteLogLine("SimObjectDataByType recvd");
    int32_t request = int32_t(U32(m, 12));
    uint32_t object = U32(m, 16), isUser = U32(m, 40);
    if (request >= -4 && request <= -2) {
        if (!object || isUser) return;
        if (LogOn(20)) LogF("%s Object ID %u supplied", ObjectKind(request), unsigned(object));
        if (object == UserObjectId)
            LogF("**** Not adding AI '%s' Object with ID %u as is User Object ID", ObjectKind(request),
                 unsigned(object));
        else
            RequestAiObjectData(object, request);
        return;
    }
    if (request != -1) return;
    LogF("User Aircraft ID %u supplied, now being used (myftm=%d)", unsigned(object), int(myftm));
    UserObjectId = object;
    if (myftm) {
        myftm = false;
        StartUserAircraftRequests();
        fStartedSim |= 1;
    }
}

// ---- kinds 10, 15, 16, 17, 18, 29 -----------------------------------------------------

void OnWeatherObservation(const uint8_t* m, uint32_t size) {
    if (LogRecv()) WriteLogLine("WeatherObservation Recvd");
    uint32_t request = U32(m, 12);
    if (!(request & 0x80000000u)) return;
    static char metar[2001];
    Text(m, size, 16, 2000, metar, sizeof metar);
    if (LogOn(1) || LogOn(14) || LogOn(40)) {
        static const char* kinds[3] = {"AtStation", "Nearest", "Interpolated"};
        const WeatherRequestEntry* entry = WeatherRequestAt(int(request & 0xFF));
        int kind = entry ? entry->kind : -1;
        LogF("Weather Received (type %u request, %s): \"%s\"", unsigned((request >> 28) - 8),
             kind >= 0 && kind < 3 ? kinds[kind] : "?", metar);
    }
    ReceiveWeatherObservation(request, metar);
}

void OnSimState(uint32_t value) {
    if (LogRecv()) WriteLogLine(value ? "State = SimStart" : "State = SimStop");
    LastEventTick = TickNow;
    // A state seen while the ready flags still said "not ready" is taken again:
    // connected to a simulator already flying, the first answer comes before
    // the parking state, and only a later answer can make it ready to fly.
    if (value == LastSimState && PeekOffset<uint8_t>(0x3365) == 0 && !SimWasNotReady) return;
    LastSimState = value;
    SimWasNotReady = false;   // set again by CheckReadyFlags below while not ready
    uint8_t parked = PeekOffset<uint8_t>(0x062B);
    if (!parked && value) {
        PokeOffset<uint8_t>(0x3365, 0);
        readyToStart = true;
        PokeOffset<uint16_t>(0x3364, 0);
    } else if (parked && !value) {
        PokeOffset<uint8_t>(0x3365, 3);
    }
    if (StartLogs()) WriteLogLine(value ? "## WHYSTART: ST_SIM=start" : "##: ST_SIM=stop");
    if (value) SimRunningStateTick = TickNow;
    PokeOffset<uint16_t>(0x11D4, PeekOffset<uint16_t>(0x3364) == 0 ? 0xFADE : 0);
    CheckReadyFlags();
}

void OnSystemState(const uint8_t* m, uint32_t size) {
    if (LogRecv()) WriteLogLine("SystemState recvd");
    char text[MAX_PATH];
    Text(m, size, 24, MAX_PATH, text, sizeof text);
    switch (U32(m, 12)) {
        case 1:
        case 2:
            WriteLogLine("**** 'PFC' state received");
            break;
        case 5:
            WriteLogLine("**** 'DlgMode' state received");
            break;
        case 4:
            OnSimState(U32(m, 16));
            break;
        case 3:
            OnFlightLoadedState(text);
            break;
        case 6:
            OnAircraftLoadedState(text);
            break;
        case 7:
            OnPlanState(text);
            break;
    }
}

void OnClientData(const uint8_t* m, uint32_t size) {
    if (LogOn(14)) WriteLogLine("ClientData recvd");
    uint32_t request = U32(m, 12);
    uint32_t first = size >= 44 ? U32(m, 40) : 0;
    if (LogOn(18)) LogF("Client Data Received: ID=%u, Size=%u, FirstDataDW=%d", unsigned(request), unsigned(size),
                        int(first));
    if (request == 1 && size >= 41) {
        SquawkBoxReceivedMode = m[40];
        SquawkBoxExchange();
    }
}

void OnWeatherMode(const uint8_t* m, uint32_t) {
    if (LogRecv()) WriteLogLine("WeatherMode Event");
    uint32_t mode = U32(m, 20);
    NoteSimWeatherMode(mode, mode != LastWeatherMode);
    if (mode == LastWeatherMode) return;
    static const char* names[4] = {"Theme", "Real World", "Custom", "Global"};
    LogF("Weather Mode now = %s", mode < 4 ? names[mode] : "???");
    LastWeatherMode = mode;
}

constexpr uint32_t AirportEntrySize = 33;
constexpr uint32_t MaxAirportEntries = 100000;   // far beyond any real list

void OnAirportList(const uint8_t* m, uint32_t size) {
    if (LogRecv()) WriteLogLine("AirportList Rcvd");
    uint32_t count = U32(m, 16), number = U32(m, 20), outOf = U32(m, 24);
    // Entries actually present in this message, whatever its count claims.
    uint32_t present = (size - 28) / AirportEntrySize;
    if (count > present) count = present;
    if (number == 0) {
        uint64_t wanted = uint64_t(U32(m, 16)) * (outOf ? outOf : 1);
        if (wanted > MaxAirportEntries) wanted = MaxAirportEntries;
        if (!AirportBuffer || AirportCapacity < wanted) {
            if (AirportBuffer) MyFree(AirportBuffer);
            AirportBuffer = static_cast<uint8_t*>(MyAllocMem(uint32_t(wanted * AirportEntrySize) + 1));
            AirportCapacity = AirportBuffer ? uint32_t(wanted) : 0;
        }
        AirportCount = 0;
    }
    if (!AirportBuffer) return;
    uint32_t room = AirportCapacity - AirportCount;
    uint32_t n = count < room ? count : room;
    memcpy(AirportBuffer + size_t(AirportCount) * AirportEntrySize, m + 28, size_t(n) * AirportEntrySize);
    AirportCount += n;
    if (number + 1 == outOf) {
        UpdateNearestAirports(AirportBuffer, AirportCount);
    }
}

void OnTextRemoved(const uint8_t* m, uint32_t) {
    uint32_t type = U32(m, 24);
    if (LogOn(47)) {
        const char* name = type < 256 ? "Scroll" : type < 512 ? "Static" : type == 512 ? "Menu" : "?";
        LogF("### TEXT_DESTROY: %u (%s) Result: %u, Flags %08X", unsigned(type), name, unsigned(U32(m, 28)),
             unsigned(U32(m, 32)));
    }
    SimTextRecordData empty{};
    empty.type = type;
    BroadcastDisplayText(&empty, 0, 1);
}

// The record from byte 20 on: type, source, duration, flags, length, text.
void OnTextShown(const uint8_t* m, uint32_t size) { OnSimTextEvent(m + 20, size - 20); }

// ---- kinds 34-37: input events ---------------------------------------------------------

InputEventRecord* FindInputEvent(uint64_t hash) {
    for (uint32_t i = 0; i < InputEventTableCount; i++)
        if (InputEventTable[i].hash == hash) return &InputEventTable[i];
    return nullptr;
}

// Stores the value at the record's offset by its size code.
void StoreInputEventValue(const InputEventRecord& r, double v) {
    if (r.offset < 0) return;
    uint32_t o = uint32_t(r.offset);
    switch (r.sizeCode) {
        case 1:
        case -1:
            if (o < OffsetAreaSize) OffsetReadImage[o] = uint8_t(int32_t(v));
            break;
        case 2:
        case -2:
            if ((o & ~1u) + 2 <= OffsetAreaSize) PokeOffset<uint16_t>(uint16_t(o & ~1u), uint16_t(int32_t(v)));
            break;
        case 4:
            if ((o & ~3u) + 4 <= OffsetAreaSize) PokeOffset<int32_t>(uint16_t(o & ~3u), int32_t(v));
            break;
        case -4:
            if ((o & ~3u) + 4 <= OffsetAreaSize) PokeOffset<int32_t>(uint16_t(o & ~3u), int32_t(int64_t(v)));
            break;
        case 8:
            if ((o & ~7u) + 8 <= OffsetAreaSize) PokeOffset<double>(uint16_t(o & ~7u), v);
            break;
        case 16:
            if ((o & ~3u) + 4 <= OffsetAreaSize) PokeOffset<float>(uint16_t(o & ~3u), float(v));
            break;
    }
    ShowMonitoredValues(0);
}

// Names listed in DontLogTheseIE are not logged; `exact` compares case-sensitively.
bool InputEventLogged(const char* name, bool exact) {
    if (!LogOn(38)) return false;
    for (int i = 0; i < DontLogTheseIEList.count && i < ControlListSize; i++) {
        const char* listed = DontLogTheseIEList.names[i];
        if (exact ? strcmp(listed, name) == 0 : _stricmp(listed, name) == 0) return false;
    }
    return true;
}

void OnInputEventList(const uint8_t* m, uint32_t size) {
    uint32_t count = U32(m, 16);
    uint32_t present = (size - 28) / 76;
    if (count > present) count = present;
    if (count == 0) {
        WriteLogLine(InputEventTableCount ? "**** Empty enumeration page of Input Events received - no input events available ****"
                                          : "**** Empty enumeration of Input Events received - no input events available ****");
        return;
    }
    uint32_t old = InputEventTableCount;
    if (old + count > 65536) count = old > 65536 ? 0 : 65536 - old;   // a sane ceiling for a malformed page
    AcquireSRWLockExclusive(&InputEventTableLock);
    auto* table = static_cast<InputEventRecord*>(realloc(InputEventTable, sizeof(InputEventRecord) * (old + count)));
    if (table) InputEventTable = table;
    ReleaseSRWLockExclusive(&InputEventTableLock);
    if (!table) return;
    SimSendLock lock;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* d = m + 28 + 76 * i;
        InputEventRecord& r = table[old + i];
        memset(&r, 0, sizeof r);
        r.index = old + i + 1;
        memcpy(r.name, d, 63);
        r.name[63] = 0;
        r.hash = U64(d, 64);
        r.type = U32(d, 72);
        strcpy(r.params, "Unknown");
        r.offset = -1;
        if (LogOn(38)) LogF("InputEvent found: '%s' with hash=%llu [type=%u]", r.name, (unsigned long long)r.hash,
                            unsigned(r.type));
        if (SimConnectHandle) {
            SimConnect_EnumerateInputEventParams(SimConnectHandle, r.hash);
            SimConnect_SubscribeInputEvent(SimConnectHandle, r.hash);
        }
    }
    AcquireSRWLockExclusive(&InputEventTableLock);
    InputEventTableCount = old + count;
    ReleaseSRWLockExclusive(&InputEventTableLock);
    if (old == 0) {
        if (LogOn(38)) LogF("Subscribed to InputEvents (%u found)", unsigned(count));
    } else {
        LogF("Additional %u InputEvents received - now have %u", unsigned(count), unsigned(InputEventTableCount));
    }
    LoadInputEventOffsets(nullptr);
    char aircraft[256];
    LoadedAircraftName(aircraft, sizeof aircraft);
    if (aircraft[0]) LoadInputEventOffsets(aircraft);
    // Assignments that name input events could not be resolved before the list came.
    if (LogOn(38)) WriteLogLine("Reloading assignments now Input Events are available....");
    ReadKeysSection(nullptr, 0);
    ReadButtonsSection(nullptr, 0);
    ReadLoadedAircraftAssignments();
    RefreshWelcomeText();
}

void OnInputEventValue(const uint8_t* m, uint32_t size) {
    uint32_t request = U32(m, 12), type = U32(m, 16);
    if (request >= InputEventTableCount) {
        if (LogOn(38)) LogF("**** InputEvent value received but request not known: %u", unsigned(request));
        return;
    }
    InputEventRecord& r = InputEventTable[request];
    if (type == SIMCONNECT_INPUT_EVENT_TYPE_STRING) {
        char text[260];
        Text(m, size, 20, 256, text, sizeof text);
        if (LogOn(38)) LogF("InputEvent value received for '%s' = '%s'", r.name, text);
        return;
    }
    if (type != SIMCONNECT_INPUT_EVENT_TYPE_DOUBLE || size < 28) return;
    r.value = F64(m, 20);
    if (r.offset < 0) {
        if (LogOn(38)) LogF("InputEvent value received for '%s' = %lf", r.name, r.value);
        return;
    }
    StoreInputEventValue(r, r.value);
    if (LogOn(38)) LogF("InputEvent value received for '%s' = %lf, offset 0x%4X updated", r.name, r.value,
                        unsigned(r.offset));
}

void OnInputEventChanged(const uint8_t* m, uint32_t size) {
    uint64_t hash = U64(m, 12);
    uint32_t type = U32(m, 20);
    InputEventRecord* r = FindInputEvent(hash);
    if (!r) {
        LogF("**** InputEvent received but not known: %llu", (unsigned long long)hash);
        return;
    }
    if (type == SIMCONNECT_INPUT_EVENT_TYPE_STRING) {
        char text[260];
        Text(m, size, 24, 256, text, sizeof text);
        if (InputEventLogged(r->name, false)) LogF("InputEvent received: %s='%s' (param='%s')", r->name, text,
                                                   r->params);
        return;
    }
    if (size < 32) return;
    r->value = F64(m, 24);
    if (r->offset < 0) {
        if (InputEventLogged(r->name, false))
            LogF("InputEvent received: %s=%lf (param='%s')", r->name, r->value, r->params);
        return;
    }
    StoreInputEventValue(*r, r->value);
    if (InputEventLogged(r->name, true))
        LogF("InputEvent received, offset 0x%4X updated: %s=%lf (param='%s')", unsigned(r->offset), r->name,
             r->value, r->params);
}

void OnInputEventParams(const uint8_t* m, uint32_t size) {
    uint64_t hash = U64(m, 12);
    InputEventRecord* r = FindInputEvent(hash);
    if (!r) {
        LogF("**** InputEvent parameters received but InputEvent not known: %llu", (unsigned long long)hash);
        return;
    }
    char text[260];
    Text(m, size, 20, 256, text, sizeof text);
    const char* p = text[0] == ';' ? text + 1 : text;
    snprintf(r->params, sizeof r->params, "%s", *p ? p : "Unknown");
    if (LogOn(38)) LogF("InputEvent parameter received for '%s': '%s' (Requesting current value...)", r->name,
                        r->params);
    SimSendLock lock;
    if (SimConnectHandle) SimConnect_GetInputEvent(SimConnectHandle, r->index - 1, r->hash);
}

// ---- the table of kinds ------------------------------------------------------------------

typedef void (*Handler)(const uint8_t* message, uint32_t size);
struct KindEntry {
    uint32_t kind;
    uint32_t minSize;   // bytes a handler reads at most from fixed positions
    Handler handler;
};

void OnOpen(const uint8_t* m, uint32_t) {
    SIMCONNECT_RECV_OPEN open;
    memcpy(&open, m, sizeof open);
    HandleOpenReply(open);
}
void OnFrame(const uint8_t* m, uint32_t size) { OnFrameMessage(m, size); }

const KindEntry MainKinds[] = {
    {1, 24, OnException},
    {2, sizeof(SIMCONNECT_RECV_OPEN), OnOpen},
    {3, 12, OnQuit},
    {4, 24, OnEvent},
    {5, 28, OnObjectAddRemove},
    {6, 24, OnFileEvent},
    {7, 32, OnFrame},
    {8, 40, OnObjectData},
    {9, 44, OnObjectByType},
    {10, 16, OnWeatherObservation},
    {15, 24, OnSystemState},
    {16, 40, OnClientData},
    {17, 24, OnWeatherMode},
    {18, 28, OnAirportList},
    {27, 40, OnEventEx1},
    {28, 40, OnTextShown},
    {29, 36, OnTextRemoved},
    {34, 28, OnInputEventList},
    {35, 20, OnInputEventValue},
    {36, 24, OnInputEventChanged},
    {37, 20, OnInputEventParams},
};

const KindEntry* FindKind(const KindEntry* table, size_t n, uint32_t kind) {
    for (size_t i = 0; i < n; i++)
        if (table[i].kind == kind) return &table[i];
    return nullptr;
}

// The size the message may be read to: what arrived, and no more than it says.
bool CheckedMessage(const SIMCONNECT_RECV* message, DWORD size, const KindEntry* entry, uint32_t* usable) {
    const uint8_t* m = reinterpret_cast<const uint8_t*>(message);
    uint32_t said = U32(m, 0);
    *usable = said < size ? said : size;
    if (*usable < entry->minSize) {
        LogF("**** SimConnect message kind %u dropped: %u bytes, %u needed", unsigned(entry->kind), unsigned(*usable),
             unsigned(entry->minSize));
        return false;
    }
    return true;
}

// AI connection: kinds 5, 8 and 9 only.
void OnAiObjectData(const uint8_t* m, uint32_t size) {
    uint32_t definition = U32(m, 20);
    if (definition == AiTrafficDefinition || definition == AiTrafficDefinition2) {
        LastAiDataTick = TickNow;
        ReceiveAiObjectData(m, size);
        return;
    }
    ReceiveUserAircraftData(m, size, false);
}

void OnAiObjectByType(const uint8_t* m, uint32_t) {
    int32_t request = int32_t(U32(m, 12));
    uint32_t object = U32(m, 16), isUser = U32(m, 40);
    if (request == -2 || request == -3) {
        if (!object || isUser) return;
        if (LogOn(20)) LogF("%s Object ID %u supplied", ObjectKind(request), unsigned(object));
        if (object != UserObjectId) RequestAiObjectData(object, request);
    } else if (request == -1) {
        UserObjectId = object;
        LogF("User Aircraft ID %u supplied, now being used", unsigned(object));
        WriteLogLine("### Should not log this!!!!!");
    } else {
        LogF("### Should not log this either: request=%d, object=%u", int(request), unsigned(object));
    }
}

const KindEntry AiKinds[] = {
    {5, 28, OnObjectAddRemove},
    {8, 40, OnAiObjectData},
    {9, 44, OnAiObjectByType},
};

// Hands a message to its kind's handler once it is known to hold every byte
// the handler reads; `tag` starts the received-message log line.
void DispatchFrom(const KindEntry* table, size_t n, const char* tag, const SIMCONNECT_RECV* message, DWORD size) {
    if (!message || size < 12) {
        LogF("**** SimConnect message of %u bytes dropped: too short for its header", unsigned(size));
        return;
    }
    uint32_t kind = message->dwID;
    if (LogOn(18)) LogF("%s RECV: ID=%u, Size=%u", tag, unsigned(kind), unsigned(size));
    const KindEntry* entry = FindKind(table, n, kind);
    uint32_t usable = 0;
    if (!entry || !CheckedMessage(message, size, entry, &usable)) return;
    entry->handler(reinterpret_cast<const uint8_t*>(message), usable);
}

}  // namespace

void CALLBACK ProcessSimConnectMessage(SIMCONNECT_RECV* message, DWORD size, void*) {
    DispatchFrom(MainKinds, sizeof MainKinds / sizeof MainKinds[0], "#SIMC", message, size);
}

void CALLBACK ProcessAiConnectionMessage(SIMCONNECT_RECV* message, DWORD size, void*) {
    DispatchFrom(AiKinds, sizeof AiKinds / sizeof AiKinds[0], "#SIMCAI", message, size);
}

bool InputEventsRequested() { return InputEventsAsked; }

void RequestInputEventList() {
    SimSendLock lock;
    if (!SimConnectHandle) return;
    if (SUCCEEDED(SimConnect_EnumerateInputEvents(SimConnectHandle, 0xDEADDEAD))) {
        InputEventsAsked = true;
        WriteLogLine("Requesting Input Events....");
    } else {
        WriteLogLine("**** Error requesting Input Events ***");
    }
}

void DropInputEvents() {
    if (!InputEventsAsked) return;
    {
        SimSendLock lock;
        if (SimConnectHandle && SUCCEEDED(SimConnect_UnsubscribeInputEvent(SimConnectHandle, SIMCONNECT_INPUT_EVENT_HASH_ALL)))
            WriteLogLine("Unsubscribed to aircraft Input Events");
        else
            WriteLogLine("**** Error unsubscribing from aircraft Input Events ****");
    }
    FreeInputEventTable();
}

void FreeInputEventTable() {
    AcquireSRWLockExclusive(&InputEventTableLock);
    free(InputEventTable);
    InputEventTable = nullptr;
    InputEventTableCount = 0;
    ReleaseSRWLockExclusive(&InputEventTableLock);
    InputEventsAsked = false;
}
