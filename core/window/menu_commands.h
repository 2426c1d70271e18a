// The commands of the main menu, the tray menu, the Add-ons menu and the
// accelerator: the WM_COMMAND branch of the main window. Other parts of the
// program send these commands too, to get work done on the GUI thread.
#pragma once
#include <windows.h>

// True when the command is one of the program's; false sends it to DefWindowProc.
bool RunMenuCommand(HWND window, UINT id, LPARAM lParam);

// The main window's title: the fixed part plus a status suffix.
void SetTitleSuffix(const char* suffix);
