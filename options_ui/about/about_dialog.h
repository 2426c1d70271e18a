// The About dialog (104).
#pragma once
#include <windows.h>

INT_PTR CALLBACK AboutDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
