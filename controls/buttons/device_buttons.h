// Button words that device threads set directly (VRInsight commands, module
// switches): one word per joystick number, bit n = button n, each changed
// with a single 32-bit store. The button scan takes joysticks 73 and up.
#pragma once
#include <cstdint>

constexpr int DeviceButtonJoysticks = 300;
constexpr int FirstDeviceButtonJoystick = 73;

extern volatile uint32_t DeviceButtonWords[DeviceButtonJoysticks];
