// Opening the dialogs of the main window: the menu and tray commands, the
// busy flag that keeps a second one from opening, and the wait popup.
#include <cstdio>

#include "core/window/main_window.h"
#include "core/window/tray.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "options_ui/about/about_dialog.h"
#include "options_ui/autosave/autosave_dialog.h"
#include "options_ui/framework/options_dialogs.h"
#include "options_ui/gps_out/gps_out_dialog.h"
#include "options_ui/misc/misc_dialog.h"
#include "options_ui/monitor/offset_logging_dialog.h"
#include "options_ui/traffic/traffic_dialog.h"
#include "options_ui/wasm_tools/wasm_tools.h"
#include "resources/resource_ids.h"

HWND hWaitPopup;

namespace {

struct MenuDialog {
    UINT command;
    int id;          // the options group it edits; 0 for none
    int templateId;
    DLGPROC proc;
    bool tray;
};

const MenuDialog MenuDialogs[] = {
    {40013, OptionsAutoSave, IDD_AUTOSAVE, AutoSaveDlg, false},
    {40048, OptionsAutoSave, IDD_AUTOSAVE, AutoSaveDlg, true},
    {40014, OptionsGpsOut, IDD_GPSOUT, GpsOutDlg, false},
    {40015, OptionsMisc, IDD_MISC, MiscDlg, false},
    {40030, OptionsOffsetLogging, IDD_OFFSET_LOGGING, OffsetLoggingDlg, false},
    {40084, OptionsTraffic, IDD_TRAFFIC, TrafficDlg, false},
    {184, 0, IDD_ABOUT, AboutDlg, false},
    {40068, 0, IDD_SET_LVAR, SetLvarDlg, false},
    {40069, 0, IDD_ACTIVATE_HVAR, ActivateHvarDlg, false},
    {40070, 0, IDD_CALC_CODE, ExecuteCalcCodeDlg, false},
};

INT_PTR CALLBACK WaitPopupDlg(HWND dialog, UINT message, WPARAM, LPARAM) {
    static HBRUSH brush;
    switch (message) {
    case WM_INITDIALOG: {
        brush = CreateSolidBrush(GetSysColor(COLOR_3DFACE));
        HWND over = MainWindowHandle;
        RECT o, d;
        if (over && GetWindowRect(over, &o) && GetWindowRect(dialog, &d)) {
            int w = d.right - d.left, h = d.bottom - d.top;
            SetWindowPos(dialog, nullptr, o.left + (o.right - o.left - w) / 2, o.top + (o.bottom - o.top - h) / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // FALSE: no focus to a control, so the popup never takes the
        // activation from the window the user is in.
        return FALSE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<INT_PTR>(brush);
    case WM_DESTROY:
        if (brush) DeleteObject(brush);
        brush = nullptr;
        return TRUE;
    }
    return FALSE;
}

void RunDialog(HWND window, const MenuDialog& d) {
    HWND owner = d.tray ? MainWindowHandle : window;
    if (d.tray) RemoveTrayIcon(window);
    MainDialogOpen = true;
    if (d.id) {
        fInOptions += 1;
        if (d.id == OptionsMisc) SetOffset3302Switch(PeekOffset<uint16_t>(0x3302) & 1);
        PrepareOptionsCopy(d.id);
    }
    DialogBoxParamA(ProgramInstance, MAKEINTRESOURCEA(d.templateId), owner, d.proc, 0);
    if (d.id) {
        if (MainWindowHandle) {
            SaveChangedOptions(d.id);
        } else {
            // The program was stopped while the dialog was open: the stop has
            // saved the options already and only the count goes back.
            fInOptions -= 1;
        }
    }
    if (owner && IsWindow(owner)) {
        SetForegroundWindow(owner);
        BringWindowToTop(owner);
    }
    MainDialogOpen = false;
    if (d.tray && MainWindowHandle) {
        if (HiddenInTray) AddTrayIcon(window);
        if (SimWindowHandle && IsWindow(SimWindowHandle)) BringWindowToTop(SimWindowHandle);
    }
}

}  // namespace

int CentreDialog(HWND dialog) {
    HWND parent = GetParent(dialog);
    if (!parent) parent = GetWindow(dialog, GW_OWNER);
    if (!parent) return 0;
    RECT p, d;
    GetWindowRect(parent, &p);
    GetWindowRect(dialog, &d);
    int w = d.right - d.left, h = d.bottom - d.top;
    int x = p.left + (p.right - p.left - w) / 2, y = p.top + (p.bottom - p.top - h) / 2;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    if (x + w > sw) x = sw - w;
    if (y + h > sh) y = sh - h;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return 1;
}

// The popup is owned by our own main window: with another process's window as
// owner, our GUI thread would wait on that process whenever it hangs.
void ShowWaitPopup() {
    if (!hWaitPopup)
        hWaitPopup = CreateDialogParamA(ProgramInstance, MAKEINTRESOURCEA(IDD_WAIT_POPUP), MainWindowHandle,
                                        WaitPopupDlg, 0);
    if (!hWaitPopup) return;
    ShowWindow(hWaitPopup, SW_SHOWNOACTIVATE);
    SetWindowPos(hWaitPopup, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CloseWaitPopup() {
    if (!hWaitPopup) return;
    DestroyWindow(hWaitPopup);
    hWaitPopup = nullptr;
}

bool OpenMenuDialog(HWND window, UINT command) {
    for (const MenuDialog& d : MenuDialogs) {
        if (d.command != command) continue;
        // One dialog at a time, whichever road the command came by.
        if (!MainDialogOpen) RunDialog(window, d);
        return true;
    }
    return false;
}
