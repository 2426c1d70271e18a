// The latest raw value of every axis of joystick slots 0-18, as the axis
// scanning reads them (twelve axes each).
#pragma once
#include <cstdint>

constexpr int AxisJoystickSlots = 19;
constexpr int AxesPerJoystick = 12;
extern volatile int16_t AxisValueTable[AxisJoystickSlots][AxesPerJoystick];
