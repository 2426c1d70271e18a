// The Offset Logging dialog (108): the monitor's four value slots and its display.
#pragma once
#include <windows.h>

INT_PTR CALLBACK OffsetLoggingDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void LoadMonitorPage(HWND dialog);
void SaveMonitorPage(HWND dialog);
void MonitorPageCommand(HWND dialog, WPARAM wParam);
