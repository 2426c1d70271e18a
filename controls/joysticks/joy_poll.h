// Reading joysticks 0-15 through DirectInput: the state of one device, its
// button words for the button scan and the offsets 0x7F00-0x7FFF.
#pragma once
#include <cstdint>

struct IDirectInputDevice8A;

constexpr int JoystickStateSize = 272;

extern IDirectInputDevice8A* JoystickDevice[16];
extern uint8_t JoystickButtonCount[16];
extern uint32_t JoystickButtonWords[16];
extern uint32_t JoystickPovValues[16];
extern volatile long AxisPollSuspendCount;

// slot 0-18, state of 272 bytes; 0 state read, 166 none.
int PollJoystick(int slot, void* state, int raw);

// Held by every poll and by the scan while it releases or acquires devices,
// so that no poll uses a device being released.
void LockJoystickDevices();
void UnlockJoystickDevices();
// Unacquires and releases every device (caller holds the lock).
void ReleaseAllJoystickDevices();
// The DirectInput result names of the log lines.
const char* DirectInputErrorName(long result);
