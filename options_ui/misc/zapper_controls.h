// The TCAS and traffic-zapper controls that the Miscellaneous and Traffic
// dialogs share.
#pragma once
#include <windows.h>

void LoadTcasControls(HWND dialog);
void SaveTcasControls(HWND dialog);
void LoadZapperControls(HWND dialog);
void SaveZapperControls(HWND dialog);

// A combo box entry chosen by its text, compared without case; -1 when none.
int FindListText(const char* const* names, int count, const char* text);
