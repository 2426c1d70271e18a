// Small pieces both assignment pages use: prompts from the string table, the
// window title of the specific mode, the specific box and its refusal.
#pragma once
#include <windows.h>

void ShowStringText(HWND dialog, int id, UINT stringId);
void ShowControls(HWND dialog, const int* ids, int count, bool show);
void EnableControls(HWND dialog, const int* ids, int count, bool enable);
void SetChecked(HWND dialog, int id, bool on);
bool IsChecked(HWND dialog, int id);
// "<base> - <profile or aircraft>" in specific mode, else base; the aircraft
// title is taken from its matched part on.
void ShowSpecificTitle(HWND dialog, const char* base, bool specific, int matchPosition);
// Caption (aircraft or profile) and check of the specific box.
void ShowSpecificBox(HWND dialog, bool specific);
// The message box of a profile choice while no simulator is connected, centred
// on the page.
void RefuseProfilesUnconnected(HWND dialog);
