// The one road of a control number: DispatchControl decides from the number
// alone whether it is an offset operation, a plug-in command, an input event,
// a preset, a macro, a simulator control, one of the program's added controls,
// a rate hold or a PM request. GUI thread only.
#pragma once
#include <cstdint>

// value: only input events use it; offset: only offset operations; runNow: 0
// parks the traffic-density controls for the next regular-actions step; extra
// goes unchanged to plug-in starts and macro actions.
void DispatchControl(uint32_t control, int32_t parameter, double value, uint32_t offset, int runNow, int extra);

// The new value of an offset operation (control bits 26-30, size from bits
// 24-25: 1, 2 or 4 bytes) on the current value with the parameter. The float
// codes are not handled here.
uint32_t OffsetOperationResult(uint32_t control, uint32_t parameter, uint32_t current);

// A traffic-density control that a key or the legacy message asked for, run on
// the next regular-actions step. One slot: a second request replaces the first.
void DeferControl(uint32_t control, int32_t parameter);
// Runs and clears the parked control, if any (RegularActions).
void RunDeferredControl();
