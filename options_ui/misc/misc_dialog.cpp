#include "options_ui/misc/misc_dialog.h"

#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "core/settings/options.h"
#include "options_ui/framework/options_dialogs.h"
#include "options_ui/misc/zapper_controls.h"
#include "resources/resource_ids.h"

namespace {

const char* const ReloadNames[] = {"Never", "by Menu", "for Autos", "Always"};

struct CheckOption {
    int control;
    bool* option;
};
const CheckOption Checks[] = {
    {IDC_MISC_CLOCKSYNC, &ClockSync},           {IDC_MISC_SYSTEMTIME, &UseSystemTime},
    {IDC_MISC_PAUSECRASH, &PauseAfterCrash},    {IDC_MISC_DISCONTRIM, &DisconnTrimForAP},
    {IDC_MISC_CENTREELEV, &ZeroElevForAPAlt},   {IDC_MISC_REVTRIM, &ReversedElevatorTrim},
    {IDC_MISC_SPIKE_AIL, &AileronSpikeRemoval}, {IDC_MISC_SPIKE_ELEV, &ElevatorSpikeRemoval},
    {IDC_MISC_SPIKE_RUD, &RudderSpikeRemoval},  {IDC_MISC_THROTSYNC, &ThrottleSyncAll},
};

bool Syncing;   // our own SetDlgItemInt raises EN_CHANGE again

int BatteryField(HWND dialog) {
    char text[16] = "";
    GetDlgItemTextA(dialog, IDC_MISC_BATTFACTOR, text, sizeof text);
    int factor = atoi(text);
    return factor < 0 ? 0 : factor > 999 ? 999 : factor;
}

}  // namespace

void SyncBatteryFactorControls(HWND dialog, int control) {
    if (Syncing) return;
    Syncing = true;
    char text[16] = "";
    GetDlgItemTextA(dialog, IDC_MISC_BATTFACTOR, text, sizeof text);
    int factor = BatteryField(dialog);
    if (control == IDC_MISC_BATTERY) {
        factor = IsDlgButtonChecked(dialog, IDC_MISC_BATTERY) == BST_CHECKED ? 0 : 1;
    } else {
        CheckDlgButton(dialog, IDC_MISC_BATTERY, factor != 1 ? BST_CHECKED : BST_UNCHECKED);
    }
    char shown[16];
    snprintf(shown, sizeof shown, "%d", factor);
    // An empty field stays empty while the user types.
    if (text[0] && strcmp(shown, text) != 0) SetDlgItemTextA(dialog, IDC_MISC_BATTFACTOR, shown);
    if (control == IDC_MISC_BATTERY) SetDlgItemTextA(dialog, IDC_MISC_BATTFACTOR, shown);
    Syncing = false;
}

void LoadMiscPage(HWND dialog) {
    for (const CheckOption& c : Checks) CheckDlgButton(dialog, c.control, *c.option ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(dialog, IDC_MISC_CLOCKMINS, ClockSyncMins, TRUE);
    Syncing = true;
    CheckDlgButton(dialog, IDC_MISC_BATTERY, MagicBattery != 1 ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(dialog, IDC_MISC_BATTFACTOR, MagicBattery, FALSE);
    Syncing = false;
    HWND reload = GetDlgItem(dialog, IDC_MISC_RELOAD);
    for (const char* name : ReloadNames) SendMessageA(reload, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendMessageA(reload, CB_SETCURSEL, SaveDataWithFlights >= 0 && SaveDataWithFlights < 4 ? SaveDataWithFlights : 0, 0);
    LoadTcasControls(dialog);
    LoadZapperControls(dialog);
}

void SaveMiscPage(HWND dialog) {
    for (const CheckOption& c : Checks) *c.option = IsDlgButtonChecked(dialog, c.control) == BST_CHECKED;
    SaveTcasControls(dialog);
    char text[32] = "";
    GetDlgItemTextA(dialog, IDC_MISC_RELOAD, text, sizeof text);
    int reload = FindListText(ReloadNames, 4, text);
    SaveDataWithFlights = reload < 0 ? 0 : reload;
    BOOL ok = FALSE;
    int minutes = int(GetDlgItemInt(dialog, IDC_MISC_CLOCKMINS, &ok, TRUE));
    if (ok) ClockSyncMins = minutes;
    MagicBattery = BatteryField(dialog);
    SaveZapperControls(dialog);
    SaveOptions();
}

INT_PTR CALLBACK MiscDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CentreDialog(dialog);
        LoadMiscPage(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            SaveMiscPage(dialog);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            RestoreOptionsCopy(OptionsMisc);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_MISC_BATTERY:
            if (HIWORD(wParam) == BN_CLICKED) SyncBatteryFactorControls(dialog, IDC_MISC_BATTERY);
            return TRUE;
        case IDC_MISC_BATTFACTOR:
            if (HIWORD(wParam) == EN_CHANGE) SyncBatteryFactorControls(dialog, IDC_MISC_BATTFACTOR);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
