// The main window "FS98MAIN": the program's only ordinary top-level window.
// Outside programs find it by its class; messages it does not handle itself go
// to the IPC server window's procedure, so it serves IPC clients alike.
#pragma once
#include <windows.h>
#include <cstddef>

#include "resources/resource_ids.h"

extern HWND MainWindowHandle;
extern HINSTANCE ProgramInstance;
extern char ProgramTitle[100];       // string 182, with status suffixes added later
extern char MainWindowClass[100];    // string 188
extern size_t TitleBaseLength;       // the part of the title that stays
extern HWND WelcomeTextWindow;
extern bool HiddenInTray;
extern bool MainDialogOpen;
extern RECT SavedWindowRect;         // [General] Window, written back at stop
extern bool RememberedLogExtras;     // Log > Extras as the custom log dialog knows it

HWND CreateMainWindow(HINSTANCE instance, int showCommand);
LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
size_t BuildWelcomeText(char* buffer, size_t size);
// Puts a freshly built welcome text into the main window.
void RefreshWelcomeText();
INT_PTR CALLBACK CustomLogDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
HMENU AddonsMenu(HWND window);
void AddWasmMenu();
void EnableWasmMenu();
void DisableWasmMenu();
void SetLanMenuText(HWND window, const char* text);
// Exit (File > Exit and the tray's Exit): the Exit command's steps as far as
// their parts exist; it ends with the window destroyed.
void ExitCommand(HWND window);
