// Helicopter trim emulation: for aircraft without a trim of their own, the
// elevator trim at 0x0BBE and the aileron trim at 0x0C06 are subtracted from
// the last raw elevator and aileron before these reach the simulator.
#pragma once
#include <cstdint>

// [JoystickCalibration] ApplyHeloTrim: bit 0 the elevator ("Yes"), bit 1 the
// aileron too ("Both"); set by the calibration settings.
extern int ApplyHeloTrim;

enum HeloAxis { HeloElevator = 0, HeloAileron = 1 };

// raw - trim limited to -16382..16382; a result inside the limits moves one
// step away from zero.
int32_t HeloTrimmedValue(int32_t raw, int32_t trim);
// A client's elevator or aileron value: while the emulation runs for that
// axis it is kept as the raw value, *value becomes the trimmed one and the
// result is true; otherwise nothing changes.
bool HeloTrimAxisValue(HeloAxis axis, int32_t* value);
// A client wrote the trim (0x0BBE or 0x0C06): clamped, and the trimmed axis sent.
void HeloTrimOffsetWrite(HeloAxis axis);
// A trim control: the trim value follows it; control 1 only recomputes the
// axis offset, any other sends the trimmed axis.
void HeloElevatorTrimEvent(uint32_t control, int32_t parameter);
void HeloAileronTrimEvent(uint32_t control, int32_t parameter);
// A trim control the simulator reported: to the emulation when it runs for its axis.
void HeloTrimControlReceived(uint32_t control, int32_t parameter);
