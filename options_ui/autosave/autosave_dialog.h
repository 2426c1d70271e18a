// The AutoSave dialog (191).
#pragma once
#include <windows.h>

INT_PTR CALLBACK AutoSaveDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
