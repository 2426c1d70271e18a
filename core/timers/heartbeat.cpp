#include "offsets/flights/autosave.h"
#include "offsets/simtext/sim_text.h"
#include "core/timers/heartbeat.h"
#include "controls/axes/axis_poll.h"
#include "controls/buttons/button_scan.h"

#include "controls/added/added_controls.h"
#include "controls/dispatcher/dispatcher.h"
#include "controls/dispatcher/pm_requests.h"
#include "core/addon_dlls.h"
#include "core/log.h"
#include "core/timers/ticks.h"
#include "lan_server/lan_server.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/ipc_server.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "core/settings/options.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_frames.h"
#include "offsets/simlink/sim_link.h"
#include "offsets/simvars/simvar_hooks.h"
#include "offsets/magnetos/magnetos.h"
#include "offsets/client_data/client_data.h"
#include "offsets/received/received_events.h"
#include "offsets/traffic/ai_traffic.h"
#include "offsets/actions/commands.h"
#include "offsets/actions/hotkey_menu.h"
#include "offsets/actions/operations.h"
#include "offsets/actions/sim_clock.h"
#include "options_ui/monitor/monitor.h"
#include "lua_host/libs/ipc_globals.h"
#include "devices/gps_out/gps_out.h"
#include "devices/launcher/launcher.h"
#include "lua_host/sound/sound_player.h"

uint32_t SlotCounter = 0xFFFF;
bool SlotStarted;
int16_t RegularActionsCountdown = 1;
int TicksWithoutFrame;
bool StartEverythingPending = true;
uint32_t StartEverythingCountdownStart;
bool SimWasNotReady;

namespace {

uint32_t SlotTime;            // when SlotCounter last advanced
uint32_t RegularActionsCalls;
uint32_t RememberedReadyFlags = 0xFFFFFFFF;

// The offset takes the tick count, moved on by one when it already held it,
// so that a reader always sees a change.
void StampChanged(uint16_t offset, uint32_t tick) {
    if (PeekOffset<uint32_t>(offset) == tick) tick++;
    PokeOffset<uint32_t>(offset, tick);
}

// The count only rises, so slot differences keep measuring time at any frame
// rate; the calls in between see SlotStarted clear instead of a marker value.
void AdvanceSlot() {
    SlotStarted = TickNow - SlotTime >= 45;
    if (SlotStarted) {
        SlotCounter++;
        SlotTime = TickNow;
    }
}

uint32_t NextProbeTick;   // 0: no connection seen since the last probe series

// Asks for the "Sim" state every 2.5 s, first 27.5 s into a connection; its
// answers keep LastEventTick fresh, so the first probe arms the event stall.
void ProbeSimState() {
    if (!SimConnectHandle) {
        NextProbeTick = 0;
        return;
    }
    if (!NextProbeTick) {
        NextProbeTick = TickNow + 27500;
        if (!NextProbeTick) NextProbeTick = 1;
        return;
    }
    if (static_cast<int32_t>(TickNow - NextProbeTick) < 0) return;
    NextProbeTick = TickNow + 2500;
    if (!NextProbeTick) NextProbeTick = 1;
    SimSendLock lock;
    if (SimConnectHandle) SimConnect_RequestSystemState(SimConnectHandle, 4, "Sim");
    EventWatchdogArmed = true;
}

// The voice program's "SquawkBox Data" area, once per connection when the
// simulator is ready to fly: byte 17 the transponder mode, byte 19 the ident.
void SetUpSquawkBoxArea() {
    if (SquawkBoxAreaState != -1 || !SimConnectHandle || !fStartedSim || OffsetReadImage[0x3364] != 0) return;
    SquawkBoxAreaState = 0;
    if (SB4support) {
        SimSendLock lock;
        bool ok = SUCCEEDED(SimConnect_MapClientDataNameToID(SimConnectHandle, "SquawkBox Data", 0)) &&
                  SUCCEEDED(SimConnect_AddToClientDataDefinition(SimConnectHandle, 2, 17, 1)) &&
                  SUCCEEDED(SimConnect_AddToClientDataDefinition(SimConnectHandle, 4, 19, 1)) &&
                  SUCCEEDED(SimConnect_RequestClientData(SimConnectHandle, 0, 1, 2, SIMCONNECT_CLIENT_DATA_PERIOD_ON_SET,
                                                         SIMCONNECT_CLIENT_DATA_REQUEST_FLAG_CHANGED));
        if (ok) SquawkBoxAreaState = 1;
    }
    SetupPMDGclientdata(nullptr);
}

}  // namespace

uint8_t CheckReadyFlags() {
    if (!fStartedSim) return 0;
    uint16_t word = PeekOffset<uint16_t>(0x3364);
    if (LogOn(4) && word != RememberedReadyFlags) {
        RememberedReadyFlags = word;
        LogF("Ready Flags: Ready-To-Fly=%c, In Menu=%c, In Dlg=%c", (word & 0xFF) ? 'N' : 'Y',
             (word & 0x100) ? 'Y' : 'N', (word & 0x200) ? 'Y' : 'N');
    }
    bool inMenuOrDialog = (word & 0x300) != 0;
    if (!StartEverythingCountdownStart && !inMenuOrDialog && StartEverythingPending) {
        StartEverythingCountdownStart = TickNow ? TickNow : 1;
        if (LogOn(43)) WriteLogLine("### Starting start everything countdown ...");
    }
    if (word) {
        if (inMenuOrDialog && StartEverythingCountdownStart && !StartEverythingPending) {
            StartEverythingCountdownStart = 0;
            if (LogOn(43)) WriteLogLine("### Stopping start everything countdown ...");
        }
        SimWasNotReady = true;
    }
    LanMenuNotice(static_cast<uint8_t>(word >> 8));
    return static_cast<uint8_t>(word >> 8);
}

void StopHeartbeat() {
    if (HeartbeatTimerId) KillTimer(nullptr, HeartbeatTimerId);
    HeartbeatTimerId = 0;
}

VOID CALLBACK TimerTickProc(HWND, UINT, UINT_PTR, DWORD) {
    if (HeartbeatTimerId) TimerTick();
}

void TimerTick() {
    UpdateTickOffsets();
    CheckReadyFlags();
    ProbeSimState();
    uint32_t tick = UpdateTickOffsets();
    uint32_t last = PeekOffset<uint32_t>(0xC824);
    PokeOffset<uint32_t>(0xC824, tick > last ? tick : last + 1);
    if (FlightSavedTick && tick - FlightSavedTick > 40000) FlightSavedTick = 0;
    ChainDriversTick();
    LanHeartbeatTick();
    ReadLuaClientGlobals();
    ChainAddons(0);
    AlsoSaveTick();
    ReleaseSimTextSuppression();
    GpsOutTick();
    SetUpSquawkBoxArea();
    ClearReceivedEventMarks();   // the exit mark of 0x330C and the brake mark of 0x32F9
    LauncherTick();   // the ready stage, delayed entries and the simulator's re-focus
    if (RunningOnClientPC || SimWindowHandle) {
        ScanVirtualButtons();
        RunInitialButton();
    }
    // Held above a floor: hours without a simulator must not wrap it round.
    if (RegularActionsCountdown > -1000) RegularActionsCountdown--;
    AiRequestHeartbeat();   // TCAS range restore and the AI information request
    CountFreezeDown();
    CountWatchDown();
    if (!fInOptions) HotkeyEntriesTick();
    RunEngineAutoStarts();
    if (!fInOptions) ApplyToeBrakes();
    AxisPeriodic();
    ReapSounds();
    RunChangeStamps();
    if (++TicksWithoutFrame >= 4)
        RegularActions();
    else
        SyncSimClock();
}

void RegularActions() {
    UpdateTickOffsets();
    ChainDriversFrame();
    if (Lanvexenabled) KickLanSendCycle();
    ChainAddons(1);
    PokeOffset<uint16_t>(0x336C, PeekOffset<uint16_t>(0x336C) + 1);
    ClearChangeStamp(1);   // the 330 ms mark of 0x0FFC
    StampChanged(0x0FFC, TickNow);
    if (PeekOffset<uint8_t>(0x3541)) ExSendEvent(66832, 1, 0);
    SendPmQueue();
    CheckReadyFlags();
    ScanVirtualButtons();
    AiListStep();
    RegularActionsCalls++;
    TicksWithoutFrame = 0;
    AdvanceSlot();
    if (RegularActionsCountdown <= 0 && fStartedSim) {
        RegularActionsCountdown = 1;
        StartButtonScanning();
        // The parked control runs whether or not buttons are polled: it came
        // from a key or a client, and would otherwise be lost.
        RunDeferredControl();
        StartAxisScanning();
        InlineAxisPoll();
    }
    RunMagnetoEmulation();
    ShowMonitoredValues(0);
    if (OffsetChangeEventsHook) OffsetChangeEventsHook();
    PokeOffset<uint16_t>(0x337E, PeekOffset<uint16_t>(0x337E) + 1);
    SyncSimClock();
}
