// "Axes Assignments & Calibration": the property sheet of the Axes and the
// Joystick Calibration pages, opened by the simulator's menu and "Axes...".
#pragma once
#include <windows.h>

void ShowAxesPropertySheet();
int CALLBACK AxesSheetCallback(HWND window, UINT message, LPARAM parameter);
// The simulator-menu path's part: copy, show the sheet, save what changed
// (which lowers fInOptions).
void ShowAxesOptionsSheet();
