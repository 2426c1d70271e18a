#include "offsets/simvar_hooks.h"

#include "core/options.h"

void (*AxisOffsetWriteHook)(uint32_t, uint32_t);
void (*SpecialOffsetWriteHook)(uint32_t, uint32_t);
bool (*WasmOwnedOffsetHook)(uint32_t);
void (*OffsetChangeEventsHook)();
void (*SendControlHook)(uint32_t, int32_t, int32_t);
void (*ToeBrakeHook)(int, int32_t);
void (*SimVarLogHook)(const SimVarEntry*, bool, double);
bool (*LogSimCRangeHook)(uint32_t);
void (*TitleChangedHook)();

int CalibReversedElevatorTrim = -1;

bool ElevatorTrimReversed() {
    if (CalibReversedElevatorTrim >= 0) return CalibReversedElevatorTrim != 0;
    return ReversedElevatorTrim;
}
