#include "options_ui/about/about_dialog.h"

#include <cstdio>

#include "core/app.h"
#include "core/settings/options.h"
#include "options_ui/framework/options_dialogs.h"
#include "resources/resource_ids.h"

INT_PTR CALLBACK AboutDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        char text[64];
        snprintf(text, sizeof text, "TAVRIX Version %s", ProgramVersionText);
        SetDlgItemTextA(dialog, IDC_ABOUT_VERSION, text);
        SetDlgItemTextA(dialog, IDC_ABOUT_DATE, "9th November 2025");
        // The user's line is at most 126 characters and always ends in a zero.
        char user[sizeof AboutUserLine];
        snprintf(user, sizeof user, "%.*s", int(sizeof AboutUserLine - 1), AboutUserLine);
        SetDlgItemTextA(dialog, IDC_ABOUT_USER, user);
        CentreDialog(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
