// The bracket around every options dialog: the settings it edits are copied
// before it opens, put back by Cancel, and only the sections that changed are
// written after it closes. Also the wait popup and dialog centring.
#pragma once
#include <windows.h>

#include <cstdint>

// Open options dialogs; the button, key, axis and device code hold back while non-zero.
extern int fInOptions;
extern HWND hWaitPopup;
// The profile in use at the last Cancel of an options dialog.
extern char SavedProfileName[256];

// What a dialog edits is named by the menu command that opens it.
enum OptionsDialogId : int {
    OptionsAxes = 40009,
    OptionsButtons = 40010,
    OptionsKeys = 40011,
    OptionsAutoSave = 40013,
    OptionsGpsOut = 40014,
    OptionsMisc = 40015,
    OptionsOffsetLogging = 40030,
    OptionsTraffic = 40084,
};

void PrepareOptionsCopy(int id);
void RestoreOptionsCopy(int id);
void SaveChangedOptions(int id);

// Centres the dialog on its parent, kept on the screen; 1 when moved.
int CentreDialog(HWND dialog);
void ShowWaitPopup();
void CloseWaitPopup();

// Runs a dialog of the main window's menu, tray menu or Help menu; false for
// commands that open none.
bool OpenMenuDialog(HWND window, UINT command);

// The working copy of the Miscellaneous dialog's items, for the tests.
uint32_t Offset3302Switch();
void SetOffset3302Switch(uint32_t on);
