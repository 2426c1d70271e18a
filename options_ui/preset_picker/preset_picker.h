// "Find Preset": a tree of the presets' folders, built from their category
// paths, from which the user picks one preset for a button, key or axis.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

// The name the calling page puts in before opening the picker (its list
// text); emptied when the picker closes.
extern char PresetPreselectName[64];
// The display name of the preset chosen last; kept for the program's life.
extern char PresetLastChoice[64];

// The dialog procedure of template 206: the result is the preset's index |
// PresetControlFlag, or -1.
INT_PTR CALLBACK FindPresetDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Builds the image list and the tree in the dialog.
void FillPresetTree(HWND dialog);
// The folder of that name under the parent (0 for the top level), inserted
// when new; 0 when memory runs out.
HTREEITEM AddPresetFolderNode(HWND dialog, const char* name, HTREEITEM parent);

// A list text as the pages hand it over: at most 63 characters, cut at the
// first CR and LF, trailing blanks removed.
void SetPresetPreselection(const char* listText);
// The name the tree shows for a preset: its list line's name part.
void PresetDisplayName(int32_t index, char (&name)[64]);
// Sets the pre-selection name and runs the picker over the owner; the
// dialog's result.
INT_PTR RunPresetPicker(HWND owner, const char* listText);
