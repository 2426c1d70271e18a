// Drives the dialogs of another process as a user would: the menu command
// posted to its main window, the dialog found by its caption, controls set
// and clicked by id with messages that cross the process boundary.
#pragma once
#include <windows.h>

#include <string>

#include "test_support.h"

struct DialogDriver {
    HWND main = nullptr;   // the program's "FS98MAIN"
    DWORD process = 0;

    // Posts the command and waits for a dialog with that caption; null on time-out.
    HWND Open(UINT command, const char* caption, DWORD ms = Patience) const;
    // A visible dialog of the process by its caption, or by how the caption
    // begins when `prefix` is set (titles that carry a name after them).
    HWND Find(const char* caption, bool prefix = false) const;
    // Clicks OK or Cancel (or any button) and waits until the dialog is gone and
    // the program's GUI thread has finished what follows it.
    bool Close(HWND dialog, int button, DWORD ms = Patience) const;
    // Returns once the GUI thread has served everything before this call,
    // messages posted to it included.
    bool Settle(DWORD ms = Patience) const;

    // A message served by the window's thread; given up (0) after Patience,
    // so that a program that hangs fails the test instead of stopping it.
    static LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void SetText(HWND dialog, int id, const char* text);
    static std::string Text(HWND dialog, int id);
    static void Click(HWND dialog, int id);          // BM_CLICK, served before returning
    static bool Checked(HWND dialog, int id);
    static bool Enabled(HWND dialog, int id);
    static bool Visible(HWND dialog, int id);
    // CB_SELECTSTRING followed by the CBN_SELCHANGE a user's choice sends.
    static bool Select(HWND dialog, int id, const char* text);
    static void Scroll(HWND dialog, int id, int code, int position = 0);
};
