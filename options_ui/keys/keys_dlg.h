// The "Key Presses" page: capture a key combination, assign controls to its
// press and release, and step through or delete the key assignments.
#pragma once
#include <windows.h>

INT_PTR CALLBACK KeysDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
