// Joystick axis movements turned into actions: the "ScanAxes" thread, the
// offset-fed slots 16-18, the per-axis processing with settling, delay,
// threshold, scale, actions and ranges, the direct-axis list and the search
// for a moved axis.
#pragma once
#include <windows.h>
#include <cstdint>

extern volatile bool AxisPollWhilePaused;
// Set by the option pages: Hold keeps the polling away (the page polls itself),
// InMenu lets axes be processed while the simulator shows a menu.
extern volatile bool AxisScanHold, AxisScanInMenu;
extern int MovedAxisSlot, MovedAxisIndex;

// The thread runs while AxisPollInterval is below 50 ms; the regular actions
// poll inline otherwise.
void StartAxisScanning();
void StopAxisScanning();
void InlineAxisPoll();
// Waits (bounded) until no pass of the polling thread is running.
void WaitForAxisPass();

// Slots 16-18 from their offsets; 0 always.
int PollOffsetAxes(int slot, void* state, int raw);
void ProcessAxisValue(int slot, const void* state, uint32_t mask, int raw, int count);
void FindMovedAxis();
// The value of axis letter 0-11 in a polled state.
int32_t AxisStateValue(const void* state, int axis);
void SetDirectAxisList();
void MarkArbitrationForClearing();

// The internal window's handler of an input-event range action: the record's
// f64 value reaches the dispatcher unchanged.
constexpr UINT WM_AXISRANGEEVENT = 0x531;
LRESULT OnAxisRangeEvent(HWND window, WPARAM wParam, LPARAM lParam);
