// The WASM menu's tools: set an L:var, activate an H:var, run calculator
// code; and the log of every L:var of the loaded panel.
#pragma once
#include <windows.h>

INT_PTR CALLBACK SetLvarDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ActivateHvarDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ExecuteCalcCodeDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

void LogPanelLvars();
