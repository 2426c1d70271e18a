#include "offsets/simvars/simvar_hooks.h"

#include "controls/control_send.h"
#include "core/settings/options.h"
#include "offsets/flights/aircraft.h"
#include "offsets/actions/flight_controls.h"
#include "offsets/actions/operations.h"
#include "offsets/actions/offset_actions.h"
#include "wasm/input_events.h"
#include "wasm/lvar_offsets/lvar_offsets.h"

// Controls the SimVar table sends take the one send path.
static void SendControl(uint32_t control, int32_t value, int32_t selector) {
    ExSendEvent(control, static_cast<DWORD>(value), selector);
}

void (*AxisOffsetWriteHook)(uint32_t, uint32_t) = ProcessAxisOffsetWrite;
void (*SpecialOffsetWriteHook)(uint32_t, uint32_t) = ProcessSpecialOffsetWrite;
// The offset is an L:var binding's key or an input event's bound offset.
static bool WasmOwnedOffset(uint32_t offset) { return LvarOffsetMapped(offset) || InputEventOffsetBound(offset); }
bool (*WasmOwnedOffsetHook)(uint32_t) = WasmOwnedOffset;
void (*OffsetChangeEventsHook)();
void (*SendControlHook)(uint32_t, int32_t, int32_t) = SendControl;
void (*ToeBrakeHook)(int, int32_t) = SetToeBrakeValue;
void (*SimVarLogHook)(const SimVarEntry*, bool, double);
void (*TitleChangedHook)() = OnAircraftTitleReceived;

int CalibReversedElevatorTrim = -1;

bool ElevatorTrimReversed() {
    if (CalibReversedElevatorTrim >= 0) return CalibReversedElevatorTrim != 0;
    return ReversedElevatorTrim;
}
