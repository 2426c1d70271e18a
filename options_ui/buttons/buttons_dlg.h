// The "Buttons & Switches" page: press a joystick button, then assign a key
// press or a control to its press and its release.
#pragma once
#include <windows.h>

INT_PTR CALLBACK ButtonsDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
