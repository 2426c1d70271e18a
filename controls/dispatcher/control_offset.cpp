#include "controls/dispatcher/control_offset.h"

#include "controls/control_send.h"
#include "controls/dispatcher/dispatcher.h"
#include "controls/interception/event_intercept.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"

namespace {

constexpr uint32_t OffsetControlBits = 0x7F000000;
// Lua (bit 31), macro (23), preset (22) and input event (21): the dispatcher's own kinds.
constexpr uint32_t DispatcherFlags = 0x80E00000;

bool SimulatorControl(uint32_t control) { return control > 0x10000 && control <= 0x1FFFF; }

}  // namespace

void ControlOffsetWrite(uint32_t, uint32_t) {
    uint32_t control = PeekWriteImage<uint32_t>(0x3110);
    int32_t parameter = PeekWriteImage<int32_t>(0x3114);
    if (fInOptions) {
        // Only the calibration pages watch controls while a dialog is open.
        if (SimulatorControl(control)) EventIntercept(control, static_cast<uint32_t>(parameter), 1, 2);
        return;
    }
    if (control & OffsetControlBits) {
        // As WM_SENDCONTROL carries them: the target offset in the low 16 bits.
        DispatchControl(control & OffsetControlBits, parameter, parameter, control & 0xFFFF, 1, 0);
    } else if (control <= 0x10000 || (control & DispatcherFlags)) {
        DispatchControl(control, parameter, parameter, 0, 1, 0);
    } else if (SimulatorControl(control)) {
        ExSendEvent(control, static_cast<uint32_t>(parameter), 0);
    }
    // Anything else names no control: sending it could only fail.
}
