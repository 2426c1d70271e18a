// The main window "FS98MAIN": created by WinMain after StartUp.
#pragma once
#include <windows.h>

#include "resources/resource_ids.h"

extern HWND MainWindowHandle;
extern HINSTANCE ProgramInstance;
extern char ProgramTitle[100];       // string 182, with status suffixes added later
extern char MainWindowClass[100];    // string 188

HWND CreateMainWindow(HINSTANCE instance, int showCommand);
LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MenuCheckHook(int code, WPARAM wParam, LPARAM lParam);
void AddWasmMenu();
void SetLanMenuText(HWND window, const char* text);
