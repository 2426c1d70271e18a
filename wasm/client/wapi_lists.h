// The WASM menu's lists: L:vars and H:vars into the WAPI log and the main
// window's text, and the module reload.
#pragma once
#include <windows.h>

void ListLvarsCommand(HWND window, UINT id, LPARAM lParam);        // 40066
void ListHvarsCommand(HWND window, UINT id, LPARAM lParam);        // 40067
void ReloadWasmCommand(HWND window, UINT id, LPARAM lParam);       // 40071
void ReloadAndListLvarsCommand(HWND window, UINT id, LPARAM lParam);   // 40073
