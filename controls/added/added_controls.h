// The program's added controls 1001-1157: the cockpit controls that act on the
// aircraft's offsets, and the controls that act on the program itself, on other
// programs and on traffic. Reached only through DispatchControl.
#pragma once
#include <cstdint>

void RunAddedControl(uint32_t number, int32_t parameter, int runNow);

// Radio steppers on BCD values; up: the "inc" control.
uint8_t ComWholeStep(uint8_t mhz, bool up);      // 118-136 (high byte)
uint8_t ComFractionStep(uint8_t khz, bool up);   // .00 .02 .05 .07 ... .97
uint8_t NavWholeStep(uint8_t mhz, bool up);      // 108-117
uint8_t NavFractionStep(uint8_t khz, bool up);   // .00 .05 ... .95
// ADF kHz as four digits 0100-1799 (BCD, e.g. 0x1799).
uint16_t AdfWholeStep(uint16_t khz, bool up);
uint8_t TransponderPairStep(uint8_t pair, bool up);   // two octal digits

// Spoiler handle steps: the new handle position and the arm controls to send
// first (0, SPOILERS_ARM_ON or SPOILERS_ARM_OFF); false when nothing is sent.
struct SpoilerStep {
    int32_t handle;
    uint32_t armControl;
    uint32_t firstControl;   // SPOILERS_OFF before the set, or 0
};
bool SpoilerIncrementStep(int32_t position, bool armed, int32_t step, SpoilerStep* out);
bool SpoilerDecrementStep(int32_t position, bool armed, bool onGround, int32_t step, SpoilerStep* out);

// One step of an engine's auto-start sequence (engine 0-3); returns the next step.
int EngineAutoStartStep(int engine, int step);
// The steps due for every engine whose sequence runs (the heartbeat).
void RunEngineAutoStarts();

// Controls 1065-1067 took the throttles from the axes (0x310A bit 3 is theirs).
bool ThrottlesDisconnectedByControls();

// The position freeze of the added controls: 2 while held, 0 otherwise.
extern int FreezePositionMode;

// The steering speed below which the rudder blends into the tiller, set by
// control 1153: knots, metres per second, and whether the other blend is used.
extern int32_t MaxSteerSpeed;
extern int32_t MaxSteerSpeedMps;
extern bool AlternativeSteerBlend;
