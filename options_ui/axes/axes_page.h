// The "Axes Assignments" page: move a lever, then send it direct to the
// calibration, as controls or an offset or a preset, with up to ten ranges.
#pragma once
#include <windows.h>

#include <cstdint>

INT_PTR CALLBACK AxesDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Selects (adding it first when absent) the list line of a number;
// calibrationMode > 0 names 1-48 from the calibration axes. Returns the number.
uint32_t SelectControlInList(HWND list, uint32_t number, int calibrationMode);
// A range control read from list text: presets and input events must exist.
bool RangeControlKnown(uint32_t control, const char* name);
// The delta a slot's axis gets when none is stored.
int32_t DefaultAxisDelta(int slot, int axis, bool raw);
// A range's bounds and directions as the page stores them: From <= To, and a
// range with neither direction gets both.
void NormaliseAxisRange(int32_t* from, int32_t* to, uint32_t* kind);
