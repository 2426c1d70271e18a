// Rate holds: four small controllers that keep pitch, bank, speed or Mach at
// a client's target by moving a control offset a little on every frame.
// Records of 24 bytes at 0x0700 (pitch), 0x0718 (bank), 0x0730 (speed), 0x0748 (Mach).
#pragma once
#include <cstdint>

// One step; tick is the step's time in ms (TickNow in the program).
void RunAttitudeHold(int hold, double measured, uint32_t tick);   // hold 0 or 1
void RunThrottleHold(int hold, double measured, uint32_t tick);   // hold 2 or 3
// Forgets the last steps: the next step of each hold is a first step.
void ResetRateHolds();
// The frame actions' part: each enabled hold steps with its measured value.
void RunRateHolds();

// What a step decided, for tests: the adjustment and the control's new value.
struct HoldStep {
    int32_t adjustment;
    int32_t value;
};
extern HoldStep LastHoldStep;
