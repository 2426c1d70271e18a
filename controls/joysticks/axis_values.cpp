#include "controls/joysticks/axis_values.h"

volatile int16_t AxisValueTable[AxisJoystickSlots][AxesPerJoystick];
