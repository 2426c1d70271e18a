// Key and mouse messages of the program's windows: the keyboard prompt, the
// plug-ins' key and mouse events, the hot keys clients set at 0x3210-0x32EF,
// and the key assignments, in that order of claim.
#pragma once
#include <windows.h>

#include <cstdint>

// 0: the message was taken; -1: default processing.
LRESULT HandleInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The two encodings of the shift keys held now: the hot keys' and plug-ins'
// (1 LShift, 2 LCtrl, 4 LAlt, 16 Tab, 32 RShift, 64 Apps, 128 RCtrl, 256 RAlt)
// and the key assignments' (1 LAlt, 2 LCtrl, 4 LShift, 8 Tab, 16 RAlt, 32 Apps,
// 64 RCtrl, 128 RShift).
int HotKeyShiftStates();
uint8_t AssignmentModifiers();

// Hot keys waiting for the next key (cleared at a reconnect or in tests).
void ClearWaitingHotKeys();
int WaitingHotKeyCount();
