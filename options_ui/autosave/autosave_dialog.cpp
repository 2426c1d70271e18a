#include "options_ui/autosave/autosave_dialog.h"

#include <cstdio>
#include <cstdlib>

#include "core/settings/options.h"
#include "offsets/flights/autosave.h"
#include "options_ui/framework/options_dialogs.h"
#include "resources/resource_ids.h"

namespace {

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// A field's number; false when it holds none.
bool FieldNumber(HWND dialog, int id, int* value) {
    char text[16] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (end == text) return false;
    *value = v < 0 ? 0 : v > 1000000 ? 1000000 : int(v);
    return true;
}

void EnableFields(HWND dialog) {
    bool also = Checked(dialog, IDC_AS_ALSO);
    EnableWindow(GetDlgItem(dialog, IDC_AS_ALSONAME), also);
    EnableWindow(GetDlgItem(dialog, IDC_AS_ALSOINTERVAL), also);
}

void LoadPage(HWND dialog) {
    AutoSaveOptions o;
    GetAutoSaveOptions(&o);
    CheckDlgButton(dialog, IDC_AS_ENABLE, o.enabled ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(dialog, IDC_AS_INTERVAL, o.intervalMs / 1000, FALSE);
    SetDlgItemInt(dialog, IDC_AS_FILES, o.files, FALSE);
    CheckDlgButton(dialog, IDC_AS_GROUND, o.saveOnGround ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_AS_ALSO, o.alsoSave[0] ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextA(dialog, IDC_AS_ALSONAME, o.alsoSave);
    SetDlgItemInt(dialog, IDC_AS_ALSOINTERVAL, o.alsoIntervalMs / 1000, FALSE);
    EnableFields(dialog);
}

// OK: the page into the settings; a smaller number to keep deletes and
// renumbers saved flights, so this runs only here, never on a click.
void SavePage(HWND dialog) {
    AutoSaveOptions o;
    GetAutoSaveOptions(&o);
    o.enabled = Checked(dialog, IDC_AS_ENABLE);
    int v;
    if (FieldNumber(dialog, IDC_AS_INTERVAL, &v)) o.intervalMs = uint32_t(v < 10 ? 10 : v) * 1000;
    int files = o.files;
    if (FieldNumber(dialog, IDC_AS_FILES, &v)) files = v;
    o.saveOnGround = Checked(dialog, IDC_AS_GROUND);
    if (Checked(dialog, IDC_AS_ALSO)) {
        GetDlgItemTextA(dialog, IDC_AS_ALSONAME, o.alsoSave, sizeof o.alsoSave);
        if (FieldNumber(dialog, IDC_AS_ALSOINTERVAL, &v)) o.alsoIntervalMs = uint32_t(v > 0 && v < 10 ? 10 : v) * 1000;
    } else {
        o.alsoSave[0] = 0;
    }
    int count = o.files;   // the ring changes only through the renumbering below
    SetAutoSaveOptions(o);
    AutoSaveSwitch = o.enabled;
    if (files != count) RenumberAutoSaves(files);
}

}  // namespace

INT_PTR CALLBACK AutoSaveDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CentreDialog(dialog);
        LoadPage(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            SavePage(dialog);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            RestoreOptionsCopy(OptionsAutoSave);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_AS_ENABLE:
        case IDC_AS_ALSO:
            if (HIWORD(wParam) == BN_CLICKED) EnableFields(dialog);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
