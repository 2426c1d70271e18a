// The Traffic dialog (212): the AI traffic limiter, applied live as the bars move.
#pragma once
#include <windows.h>

INT_PTR CALLBACK TrafficDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void LoadTrafficPage(HWND dialog);
void SaveTrafficPage(HWND dialog);
// The value a bar moves to for one scroll request (SB_* code, thumb position).
int TrafficScrollValue(int value, int code, int thumb);
