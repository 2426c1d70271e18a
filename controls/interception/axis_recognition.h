// Which of the 44 calibration axes a control stands for, its calibration on
// the way through, and the masking that keeps the simulator from acting on an
// axis event the program sends on itself.
#pragma once
#include <cstdint>

// 0 go on (control, value and index written back), -1 consumed. index -1 when
// unknown; direct 1 when DirectAxisControl calls with the axis number as control.
int CheckJoystickControls(uint32_t* control, int32_t* value, int* index, int direct);
// 1 when the control was re-mapped as maskable. Any thread: the SimConnect
// calls run under the send lock.
int CheckMasking(uint32_t control, int index);
// Re-masks the axes that clients disconnected through 0x310A and 0x341A.
void MaskDisconnectedAxes();
// The axis of a bit of the disconnect word 0x310A, -1 for none.
int DisconnectBitAxis(int bit);
