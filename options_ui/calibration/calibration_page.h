// The "Joystick Calibration" page: the 44 calibration axes four at a time on
// eleven pages, each set from its live value.
#pragma once
#include <windows.h>

#include <cstdint>

constexpr int CalibrationPages = 11;

INT_PTR CALLBACK CalibrationDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The arrow bitmaps, loaded by the page and deleted after the sheet.
void FreeCalibrationArrows();
// The current page, 0-10 (kept between openings).
int CalibrationPageIndex();

// What the three "Set" buttons do with a live value (what: 0 minimum, 1 centre,
// 2 maximum). False: refused (out of order), nothing changed. highNext says
// which centre end the next centre set takes and is flipped.
bool SetCalibrationValue(int32_t* values /* min, low, high, max */, int what, int32_t live, bool* highNext);
// The built-in values "Reset" restores.
void CalibrationDefaults(int axis, int32_t* values);
