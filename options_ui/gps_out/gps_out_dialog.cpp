#include "options_ui/gps_out/gps_out_dialog.h"

#include "options_ui/framework/options_dialogs.h"
#include "options_ui/gps_out/gps_out_page.h"
#include "resources/resource_ids.h"

namespace {

int Output;   // 0 first, 1 second

void Show(HWND dialog, int output) {
    Output = output;
    SetDlgItemTextA(dialog, IDC_GPS_WHICH, output ? "2nd output" : "1st output");
    LoadGpsOutPage(dialog, Output);
}

}  // namespace

INT_PTR CALLBACK GpsOutDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CentreDialog(dialog);
        Show(dialog, 0);
        return TRUE;
    case WM_HSCROLL:
        switch (LOWORD(wParam)) {
        case SB_LINELEFT:
        case SB_PAGELEFT:
        case SB_LEFT:
            SaveGpsOutPage(dialog, Output);
            Show(dialog, 0);
            break;
        case SB_LINERIGHT:
        case SB_PAGERIGHT:
        case SB_RIGHT:
            SaveGpsOutPage(dialog, Output);
            Show(dialog, 1);
            break;
        }
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            SaveGpsOutPage(dialog, Output);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            RestoreOptionsCopy(OptionsGpsOut);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_GPS_ENABLE:
        case IDC_GPS_LAN:
            if (HIWORD(wParam) == BN_CLICKED) SaveGpsOutPage(dialog, Output);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
