// The Miscellaneous dialog (110): flight-model, clock, TCAS and zapper options.
#pragma once
#include <windows.h>

INT_PTR CALLBACK MiscDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void LoadMiscPage(HWND dialog);
void SaveMiscPage(HWND dialog);
// The battery box and factor field kept in step after a click or an edit of either.
void SyncBatteryFactorControls(HWND dialog, int control);
