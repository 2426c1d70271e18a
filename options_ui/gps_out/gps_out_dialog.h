// The GPS Out dialog (129): two outputs on one page, switched by a scroll bar.
#pragma once
#include <windows.h>

INT_PTR CALLBACK GpsOutDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
