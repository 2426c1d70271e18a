#include "controls/interception/event_intercept.h"

#include <windows.h>

#include "controls/calibration/axis_calibration.h"
#include "controls/calibration/axis_output.h"
#include "controls/control_send.h"
#include "controls/interception/axis_recognition.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simvars/controls_table.h"

namespace {

constexpr uint32_t Engine = 65554, AircraftExit = 66389, Pushback = 66483, Select1 = 65538, Select4 = 65541;
constexpr uint32_t MacroBegin = 100001, MacroEnd = 100002;
constexpr uint32_t AtcMenu1 = 66172, AtcMenu0 = 66181;

const char* const SourceNames[4] = {"<unknown>", "SimC EV", "3110 offset", "SendEvent elim check"};

// A selection key sequence: ENGINE or TOGGLE_AIRCRAFT_EXIT and the SELECT_n since.
struct PendingKeySequence {
    uint32_t control;   // 0: none
    uint32_t parameter;
    uint32_t tick;
    uint8_t selections;
} Pending;

void Send(uint32_t control, uint32_t parameter) { ExSendEvent(control, parameter, -2); }

int KeySequence(uint32_t c, uint32_t p) {
    UpdateTickOffsets();
    if (Pending.control && TickNow - Pending.tick >= 4000) Pending = {};
    if (c == Pushback || c == Engine || c == AircraftExit) {
        Pending = {};
        if (c != Pushback) {
            UpdateTickOffsets();
            Pending = {c, p, TickNow, 0};
        }
        Send(c, p);
        return 1;
    }
    if (c < Select1 || c > Select4) {
        if (FixATCselect && c >= AtcMenu1 && c <= AtcMenu0) {
            // The digit key goes through the program's own "key press & release".
            WPARAM digit = c == AtcMenu0 ? '0' : '1' + (c - AtcMenu1);
            if (IpcWindowHandle) PostMessageA(IpcWindowHandle, WM_CONTROL, 1070, static_cast<LPARAM>(digit));
        }
        Send(c, p);
        return 1;
    }
    int n = static_cast<int>(c - Select1);
    if (Pending.control) {
        Pending.selections |= static_cast<uint8_t>(1u << n);
        Send(MacroBegin, 0);
        Send(Pending.control, Pending.parameter);
        for (int s = 0; s < 4; s++)
            if ((Pending.selections >> s) & 1) Send(Select1 + s, 0);
        Send(MacroEnd, 0);
        return 1;
    }
    if (c >= Select1 + 2 || PeekOffset<uint32_t>(0x31F0) == 3) {
        Send(c, p);
        return 1;
    }
    Send(MacroBegin, 0);
    Send(Pushback, 0);
    Send(Pushback, 0);
    Send(c, 0);
    Send(MacroEnd, 0);
    return 1;
}

bool Spike(uint32_t c, int32_t p) {
    if (p != 16383 && p != -16383) return false;
    if ((c == 65696 || c == 65764) && RudderSpikeRemoval) return true;
    if ((c == 65694 || c == 65762) && ElevatorSpikeRemoval) return true;
    return (c == 65695 || c == 65763) && AileronSpikeRemoval;
}

}  // namespace

int EventIntercept(uint32_t c, uint32_t parameter, int mode, int source) {
    if (LogOn(8)) {
        const char* name = ControlsTableName(c);
        LogF("*** Event from %s: Cntrl= %d (0x%08x), Param= %d (0x%08x) %s (CalibOnly=%d)",
             SourceNames[source >= 0 && source < 4 ? source : 0], static_cast<int>(c), c, static_cast<int>(parameter),
             parameter, name ? name : "<unknown>", mode);
    }
    if (mode == 0) return 1;
    if (mode == 2) return KeySequence(c, parameter);
    if (mode != 1 && mode != 3) return 0;
    auto p = static_cast<int32_t>(parameter);
    if (LogOn(8)) WriteLogLine("**** EventIntercept: nCalibOnly event (axes group 1)");
    if (Spike(c, p)) return 0;
    int index = -1;
    int r = CheckJoystickControls(&c, &p, &index, 0);
    if (LogOn(8)) LogF("**** EventIntercept: CheckJoystickControls returned %d (<0 = return, >0 = break)", r);
    if (r < 0) return 0;
    if (CheckAxisDisconnect(c, p, p, index >= 0 ? 1 : -1, index) || fInScanJoy || fInOptions) return 0;
    if (c >= 65820 && c <= 65823 && ((OffsetReadImage[0x32F8] >> (4 + (c - 65820))) & 1) && (p & 0x8000)) {
        PokeOffset<uint16_t>(0x3410, static_cast<uint16_t>(PeekOffset<uint16_t>(0x3410) | (1u << (4 + (c - 65820)))));
        return 0;
    }
    if (c == 65764 || c == 65696) p = SteeringBlend(p, 1);
    if (c >= 64000 && c <= 64998) {
        SendCustomAxisControl(c, p);
        return 1;
    }
    ControlsRow* row = ControlsTableRow(c);
    if (!row || (row->flags & 3) != 3) {
        if (LogOn(8)) WriteLogLine("**** EventIntercept: not sending event on (event blocked!)");
        return 1;
    }
    if (LogOn(8)) WriteLogLine("**** EventIntercept: sending event on...");
    ExSendEvent(c, static_cast<DWORD>(p), -1);
    return 1;
}
