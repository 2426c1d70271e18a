// The button words of the device sources (VRInsight panels, GoFlight modules),
// one per joystick number; written by their threads with single 32-bit stores
// and handed to the button scan through WM_JOYVALUES.
#pragma once
#include <cstdint>

constexpr int DeviceButtonWordCount = 300;
extern volatile uint32_t DeviceButtonWords[DeviceButtonWordCount];
