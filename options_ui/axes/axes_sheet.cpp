#include "options_ui/axes/axes_sheet.h"

#include <commctrl.h>
#include <prsht.h>

#include "controls/axes/axis_poll.h"
#include "controls/calibration/calibration.h"
#include "controls/slope_curves.h"
#include "core/log.h"
#include "core/window/main_window.h"
#include "options_ui/axes/axes_page.h"
#include "options_ui/calibration/calibration_page.h"
#include "options_ui/framework/axes_copy.h"
#include "options_ui/framework/options_dialogs.h"
#include "options_ui/page_timer/page_timer.h"

int CALLBACK AxesSheetCallback(HWND, UINT message, LPARAM parameter) {
    if (message != PSCB_PRECREATE || !parameter) return 1;
    // No "?" button: the sheet has no context help.
    auto* words = reinterpret_cast<WORD*>(parameter);
    if (words[1] == 0xFFFF) reinterpret_cast<DWORD*>(parameter)[3] &= ~DWORD(DS_CONTEXTHELP);
    else reinterpret_cast<DLGTEMPLATE*>(parameter)->style &= ~DWORD(DS_CONTEXTHELP);
    return 1;
}

void ShowAxesPropertySheet() {
    PROPSHEETPAGEA pages[2] = {};
    const struct {
        int templateId;
        DLGPROC proc;
    } Pages[2] = {{5019, AxesDlg}, {118, CalibrationDlg}};
    for (int i = 0; i < 2; i++) {
        pages[i].dwSize = sizeof pages[i];
        pages[i].hInstance = ProgramInstance;
        pages[i].pszTemplate = MAKEINTRESOURCEA(Pages[i].templateId);
        pages[i].pfnDlgProc = Pages[i].proc;
    }
    pages[0].dwFlags = 0;
    PROPSHEETHEADERA sheet = {};
    sheet.dwSize = sizeof sheet;
    sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_USECALLBACK;
    sheet.hwndParent = MainWindowHandle;
    sheet.hInstance = ProgramInstance;
    sheet.pszCaption = "Axes Assignments & Calibration";
    sheet.nPages = 2;
    sheet.ppsp = pages;
    sheet.pfnCallback = AxesSheetCallback;
    INT_PTR result = PropertySheetA(&sheet);
    if (LogOn(19)) LogF("### MENU: PropertySheet call returned %d [%lu]", int(result), GetLastError());
    StopMyTimer();
    AxisScanHold = false;
    AxisScanInMenu = false;
}

void ShowAxesOptionsSheet() {
    AxesPageChanged = 0;
    if (!CalibrationSpecificName[0]) SpecificCalibration = 0;
    ClearSyncCapture();
    PrepareOptionsCopy(OptionsAxes);
    ShowAxesPropertySheet();
    if (MainWindowHandle) SaveChangedOptions(OptionsAxes);
    else fInOptions -= 1;   // stopped while open: the stop has saved already
}
