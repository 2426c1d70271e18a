// The added controls that take the throttles from the axes (1065-1067) and
// that keep the engines' levers together (1140-1142).
#include "controls/added/added_controls.h"
#include "controls/added/added_handlers.h"

#include "controls/calibration/axis_output.h"
#include "controls/interception/axis_recognition.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/actions/commands.h"

namespace {

bool ThrottlesDisconnected;

}  // namespace

bool ThrottlesDisconnectedByControls() { return ThrottlesDisconnected; }

void ThrottleDisconnectControl(uint32_t number, int32_t, int) {
    if (number == 1065) ThrottlesDisconnected = true;
    else if (number == 1066) ThrottlesDisconnected = false;
    else ThrottlesDisconnected = !ThrottlesDisconnected;
    uint16_t word = PeekOffset<uint16_t>(0x310A);
    if (ThrottlesDisconnected) word |= 8;
    else if (!ClientThrottleDisconnectHeld()) word &= ~8;
    PokeOffset<uint16_t>(0x310A, word);
    PokeWriteImage<uint16_t>(0x310A, word);
    MaskDisconnectedAxes();
}

void ThrottleSyncControl(uint32_t number, int32_t, int) {
    if (number == 1140) ThrottleSyncOn = false;
    else if (number == 1141) ThrottleSyncOn = true;
    else ThrottleSyncOn = !ThrottleSyncOn;
    uint16_t mirror = PeekOffset<uint16_t>(0x330C);
    PokeOffset<uint16_t>(0x330C, static_cast<uint16_t>(ThrottleSyncOn ? mirror | 0x10 : mirror & ~0x10));
    SetEngineLeverOffsets(0, 1, PeekOffset<int16_t>(0x088C));
}
