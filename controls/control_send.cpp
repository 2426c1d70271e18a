#include "controls/control_send.h"

#include "controls/calibration/axis_output.h"
#include "controls/interception/event_intercept.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/simvars/controls_table.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simvars/simvar_hooks.h"
#include "wasm/custom_events/custom_events.h"

SentEvent SentEventRing[SentEventRingSize];
uint32_t SendPriority[4] = {1, 1899999999, 10000000, 9999999};

namespace {

// Controls that an axis sends in their old form go out in their axis form,
// whose direction is the opposite.
struct AxisForm {
    uint32_t control, axis;
};
const AxisForm AxisForms[] = {
    {0x1009E, 0x100E2},   // ELEVATOR_SET -> AXIS_ELEVATOR_SET
    {0x1009F, 0x100E3},   // AILERON_SET -> AXIS_AILERONS_SET
    {0x100A0, 0x100E4},   // RUDDER_SET -> AXIS_RUDDER_SET
    {0x100AA, 0x100E6},   // ELEVATOR_TRIM_SET -> AXIS_ELEV_TRIM_SET
};

constexpr uint32_t AxisElevatorSet = 0x100E2;
constexpr uint32_t AxisAileronsSet = 0x100E3;
constexpr uint32_t AxisElevTrimSet = 0x100E6;
constexpr uint32_t BrakesLeft = 0x100B8;
constexpr uint32_t BrakesRight = 0x100B9;
constexpr uint32_t Throttle1Set = 0x1011C;
constexpr uint32_t PauseToggle = 0x10019;
constexpr uint32_t PauseSet = 0x10207;
constexpr uint32_t MacroBegin = 100001;
constexpr uint32_t MacroEnd = 100002;
constexpr uint32_t TableSpan = 4096;         // entries the send path looks at
constexpr WPARAM TransmitErrorsReason = 0xDEAFDEFF;

// All three under the send lock.
int RingNext;
int TransmitFailures;    // single-parameter sends failed in a row
int TransmitFailures2;   // two-parameter sends failed in a row

int32_t Negate(int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); }

ControlsRow* TableEntry(uint32_t control) {
    return control - FirstControlNumber < TableSpan ? ControlsTableRow(control) : nullptr;
}

// The rule is made for levers at 0..16383. A negative value already asks for
// reverse; read as unsigned it would scale into nonsense, so it passes.
int32_t ScaleReverseThrottle(int32_t parameter, int16_t limit) {
    if (parameter < 0) return parameter;
    return static_cast<int32_t>(int64_t(limit) * parameter / 16384);
}

// On the ground with a reverse range (negative lower limit), the throttles of
// the engines switched to reverse, all of them (0x0B4A) or each (0x0B4B),
// move over the reverse range. One scaling when both switches apply.
int32_t ReverseThrust(uint32_t control, int32_t parameter) {
    uint32_t engine = control - Throttle1Set;
    if (engine > 3) return parameter;
    int16_t limit = PeekOffset<int16_t>(0x0B00);
    if (PeekOffset<uint16_t>(0x0366) == 0 || limit >= 0) return parameter;
    bool all = PeekOffset<uint8_t>(0x0B4A) != 0;
    bool own = (PeekOffset<uint8_t>(0x0B4B) >> engine) & 1;
    return all || own ? ScaleReverseThrottle(parameter, limit) : parameter;
}

// The axis flag: which group or priority an axis-type send takes.
int AxisFlag(int selector, uint32_t flags) {
    int a = selector == -256 ? -1 : selector;
    bool masked = (flags & (ControlAxisFlag | ControlMaskedFlag)) == (ControlAxisFlag | ControlMaskedFlag);
    if (!AxisIntercepts && a >= -1 && !masked) a = 0;
    return a;
}

int PriorityEntry(int axisFlag) {
    if (!axisFlag) return 0;
    return axisFlag < -1 ? 3 : 2;
}

struct Route {
    uint32_t group, flags;
    bool toGroup;
};

// Axis sends go to their own group while its priority is the one asked for,
// so the program's interception of that group does not see them again.
Route ChooseRoute(int entry) {
    if (entry && SendPriority[entry] == NotificationGroupPriority(entry))
        return {static_cast<uint32_t>(entry), 0, true};
    return {SendPriority[entry], SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY, false};
}

const char* TransmitName(uint32_t control) {
    if (control == MacroBegin) return "macro_begin";
    if (control == MacroEnd) return "macro_end";
    const char* name = ControlName(control);
    return name ? name : "????";
}

// Caller holds the send lock, after a successful transmission.
void RecordSent(uint32_t control, uint32_t parameter) { RecordSentEvent(UserObjectId, control, parameter); }

// Caller holds the send lock. The reconnect itself runs on the GUI thread.
bool TooManyFailures(int* failures, const char* line) {
    if (*failures <= 0 || *failures < TransmitErrorsReconnect) return false;
    KillSimConnectWatchdog();
    WriteLogLine(line);
    *failures = 0;
    SimConnectReady = false;
    if (InternalWindowHandle) PostMessageA(InternalWindowHandle, WM_RESIMCONNECT, TransmitErrorsReason, 0);
    return true;
}

void Transmit(uint32_t control, int32_t parameter, const Route& route) {
    SimSendLock lock;
    if (!SimConnectReady || !control || !SimConnectHandle) return;
    HRESULT hr = SimConnect_TransmitClientEvent(SimConnectHandle, 0, control, static_cast<DWORD>(parameter),
                                                route.group, route.flags);
    if (FAILED(hr)) {
        LogF("TransmitClientEvent failed! (Event=%d, Param=%d, nGroup=%d, fSame=%d", static_cast<int>(control),
             parameter, static_cast<int>(route.group), route.toGroup ? 1 : 0);
        TransmitFailures++;
    } else {
        // Failures count only in a row: a few scattered over hours say nothing
        // about the connection.
        TransmitFailures = 0;
        if (LogOn(8))
            LogF("TransmitClientEvent sent: Event=%d, Param=%d, nGroup=%d, fSame=%d", static_cast<int>(control),
                 parameter, static_cast<int>(route.group), route.toGroup ? 1 : 0);
        // Only what reached the simulator: a failed call has no send id of its
        // own, and the previous call's id would name the wrong control.
        RecordSent(control, static_cast<uint32_t>(parameter));
    }
    if ((LogOn(15) || LogOn(61)) && control >= 0x8000 && control <= 0xFFFF) {
        if (const char* name = CustomEventName(control))
            LogF("*** EVENT (Custom): Cntrl= %d (0x%08x), Param= %d (0x%08x) %s", static_cast<int>(control), control,
                 parameter, static_cast<uint32_t>(parameter), name);
    }
    TooManyFailures(&TransmitFailures,
                    "Too many TransmitClientEvent errors received - 0xDEADBEEF timer killed, posting WM_RESIMCONNECT...");
}

}  // namespace

void RecordSentEvent(uint32_t objectId, uint32_t control, uint32_t parameter) {
    DWORD id = 0;
    SimConnect_GetLastSentPacketID(SimConnectHandle, &id);
    SentEventRing[RingNext] = {id, objectId, control, parameter};
    RingNext = (RingNext + 1) % SentEventRingSize;
}

const SentEvent* FindSentEvent(uint32_t sendId) {
    if (!sendId) return nullptr;
    SimSendLock lock;
    for (int i = 1; i <= SentEventRingSize; i++) {
        const SentEvent& e = SentEventRing[(RingNext - i + SentEventRingSize) % SentEventRingSize];
        if (e.sendId == sendId) return &e;
    }
    return nullptr;
}

void ExSendEvent(DWORD controlNumber, DWORD parameterBits, int selector) {
    uint32_t control = controlNumber;
    auto parameter = static_cast<int32_t>(parameterBits);
    if (CheckControlBlocked(control, parameter)) return;
    // The program's own axis controls are unknown to the simulator: they are
    // carried out here, as the internal window and the legacy message do.
    if (control >= 64101 && control <= 64144) {
        DirectAxisControl(static_cast<int>(control - 64100), parameter, 1);
        return;
    }
    if (control >= 64000 && control <= 64998) {
        SendCustomAxisControl(control, parameter);
        return;
    }
    if (LogOn(15)) {
        LogF("ExSendEvent(%d, %d, %d)", static_cast<int>(control), parameter, selector);
        LogOptions |= LogBit(8);
    }
    if (selector > 0) {
        for (const AxisForm& f : AxisForms)
            if (control == f.control) {
                control = f.axis;
                parameter = Negate(parameter);
                break;
            }
        if (CheckAxisDisconnect(control, parameter, parameter, 0, 0)) return;
    }
    ControlsRow* row = TableEntry(control);
    uint32_t flags = row ? row->flags : 0;
    if (selector != 0 && control == AxisElevTrimSet && ElevatorTrimReversed()) parameter = Negate(parameter);
    if (LogOn(15))
        LogF("... evnum mask=%d, preval=%d", static_cast<int>(flags), row ? static_cast<int>(row->previous) : 0);
    if (fInOptions && EventIntercept(control, static_cast<uint32_t>(parameter), 1, 3)) return;
    parameter = ReverseThrust(control, parameter);
    bool keepsValue = selector <= 0 && selector != -256 && selector != -2;
    if (row && (flags & ControlAxisFlag) && keepsValue && control != BrakesLeft && control != BrakesRight) {
        row->previous = static_cast<uint32_t>(parameter);
        if (parameter == -16383) parameter = -16384;   // the full deflection the simulator expects
    }
    if (LogOn(15)) WriteLogLine("... not intercepted or in options");
    int axisFlag = AxisFlag(selector, flags);
    int entry = PriorityEntry(axisFlag);
    if (LogOn(8) || (LogOn(27) && (control == AxisElevatorSet || control == AxisAileronsSet)))
        LogF("%s \"%s\" %d [0x%05X], Param %d, Priority %d (Axes flag = %d)",
             SimConnectReady ? "Transmitting" : "Cannot transmit", TransmitName(control), static_cast<int>(control),
             control, parameter, static_cast<int>(SendPriority[entry]), axisFlag);
    if (control == PauseToggle) {
        control = PauseSet;
        parameter = (PeekOffset<uint32_t>(0x0264) & 1) ? 0 : 1;
    }
    Transmit(control, parameter, ChooseRoute(entry));
}

void ExGenSendEvent(DWORD control, DWORD parameter, int selector) { ExSendEvent(control, parameter, selector); }

void ExSendEvent2(uint32_t control, int32_t first, int32_t second) {
    if (CheckControlBlocked(control, first)) return;
    if (LogOn(15)) {
        LogF("ExSendEvent2(%d, %ld, %d)", static_cast<int>(control), static_cast<long>(first), second);
        LogOptions |= LogBit(8);
    }
    SimSendLock lock;
    if (!SimConnectReady || !SimConnectHandle) return;
    HRESULT hr = SimConnect_TransmitClientEvent_EX1(SimConnectHandle, 0, control, SendPriority[0], 0,
                                                    static_cast<DWORD>(first), static_cast<DWORD>(second), 0, 0, 0);
    if (FAILED(hr)) {
        LogF("TransmitClientEvent_Ex1 failed! (Event=%d, Param1=%d, Param2=%d", static_cast<int>(control), first,
             second);
        TransmitFailures2++;
    } else {
        TransmitFailures2 = 0;
        if (LogOn(8))
            LogF("TransmitClientEvent sent: Event=%d, Param1=%d, Param2=%d", static_cast<int>(control), first, second);
        RecordSent(control, static_cast<uint32_t>(first));
    }
    TooManyFailures(&TransmitFailures2,
                    "Too many TransmitClientEvent_Wz1 errors received - 0xDEADBEEF timer killed, posting WM_RESIMCONNECT...");
}

void ClearTransmitErrorCount() {
    SimSendLock lock;
    TransmitFailures = 0;
    TransmitFailures2 = 0;
}
