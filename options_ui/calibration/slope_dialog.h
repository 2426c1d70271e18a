// "Flight Control Response": the response curve of one calibration axis,
// picked with a scroll bar from -15 to 15, or a synchronisation curve removed.
#pragma once
#include <windows.h>

#include <cstdint>

INT_PTR CALLBACK SlopeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Opens the dialog modally for axis index 0-43.
void ShowSlopeDialog(HWND owner, int axis);
// The string holding the title of calibration axis index 0-43.
int CalibrationAxisTitleId(int axis);
// The working slope after a scroll bar action (code SB_*), kept in -15..15.
int32_t ScrolledSlope(int32_t slope, int code, int position);
