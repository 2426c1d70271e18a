#include "options_ui/monitor/offset_logging_dialog.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "lan_server/server/lan_state.h"
#include "options_ui/framework/options_dialogs.h"
#include "options_ui/monitor/monitor.h"
#include "resources/resource_ids.h"

namespace {

const struct {
    int control, bit;
} DisplayBoxes[] = {{IDC_MON_LOGFILE, 1}, {IDC_MON_FSWINDOW, 2}, {IDC_MON_TITLEBAR, 4}, {IDC_MON_DEBUG, 8}};

char LastText[MonitorValueSlots][8];
bool Filtering;

int OffsetField(int slot) { return IDC_MON_OFFSET0 + slot; }
int TypeList(int slot) { return IDC_MON_TYPE0 + slot; }
int HexBox(int slot) { return IDC_MON_HEX0 + slot; }

// The type number stands at position 16 of a list entry.
int SelectedType(HWND dialog, int slot) {
    char text[64] = "";
    HWND list = GetDlgItem(dialog, TypeList(slot));
    LRESULT at = SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR || SendMessageA(list, CB_GETLBTEXTLEN, at, 0) >= LRESULT(sizeof text)) return 0;
    SendMessageA(list, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
    int type = strlen(text) > 16 ? atoi(text + 16) : 0;
    return type >= 0 && type < MonitorTypeCount ? type : 0;
}

void EnableHex(HWND dialog, int slot, int type) {
    bool integer = type <= 5;
    EnableWindow(GetDlgItem(dialog, HexBox(slot)), integer);
    if (!integer) CheckDlgButton(dialog, HexBox(slot), BST_UNCHECKED);
}

// Keeps only hexadecimal digits in an offset field, the caret where it was.
void FilterOffsetField(HWND dialog, int slot) {
    if (Filtering) return;
    HWND field = GetDlgItem(dialog, OffsetField(slot));
    char text[32] = "", kept[32];
    GetWindowTextA(field, text, sizeof text);
    int n = 0;
    DWORD caret = 0;
    SendMessageA(field, EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
    DWORD newCaret = caret;
    for (int i = 0; text[i]; i++) {
        if (isxdigit(static_cast<unsigned char>(text[i]))) kept[n++] = text[i];
        else if (DWORD(i) < caret) newCaret--;
    }
    kept[n] = 0;
    if (strcmp(kept, text) != 0) {
        Filtering = true;
        SetWindowTextA(field, kept);
        SendMessageA(field, EM_SETSEL, newCaret, newCaret);
        Filtering = false;
    }
    snprintf(LastText[slot], sizeof LastText[slot], "%s", kept);
}

}  // namespace

void LoadMonitorPage(HWND dialog) {
    ReadMonitorSettings();
    for (int slot = 0; slot < MonitorValueSlots; slot++) {
        MonitorSlot& s = MonitorSlots[slot];
        if (s.area != 0) s.area = 0;
        HWND list = GetDlgItem(dialog, TypeList(slot));
        SendMessageA(list, CB_RESETCONTENT, 0, 0);
        for (int t = 0; t < MonitorTypeCount; t++) {
            char item[32];
            snprintf(item, sizeof item, "%-16s%d", MonitorTypeName(t), t);
            SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        }
        SendMessageA(list, CB_SETCURSEL, s.type, 0);
        char offset[8] = "";
        if (s.active) snprintf(offset, sizeof offset, "%04X", unsigned(s.offset));
        SendDlgItemMessageA(dialog, OffsetField(slot), EM_LIMITTEXT, 5, 0);
        Filtering = true;
        SetDlgItemTextA(dialog, OffsetField(slot), offset);
        Filtering = false;
        snprintf(LastText[slot], sizeof LastText[slot], "%s", offset);
        if (s.type > 5) s.hex = false;
        CheckDlgButton(dialog, HexBox(slot), s.hex ? BST_CHECKED : BST_UNCHECKED);
        EnableHex(dialog, slot, s.type);
    }
    for (const auto& b : DisplayBoxes)
        CheckDlgButton(dialog, b.control, (MonitorDisplay & b.bit) ? BST_CHECKED : BST_UNCHECKED);
}

void MonitorPageCommand(HWND dialog, WPARAM wParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    for (int slot = 0; slot < MonitorValueSlots; slot++) {
        if (id == OffsetField(slot) && code == EN_CHANGE) FilterOffsetField(dialog, slot);
        if (id == TypeList(slot) && code == CBN_SELCHANGE) EnableHex(dialog, slot, SelectedType(dialog, slot));
    }
}

void SaveMonitorPage(HWND dialog) {
    MonitorDisplay = 0;
    for (const auto& b : DisplayBoxes)
        if (IsDlgButtonChecked(dialog, b.control) == BST_CHECKED) MonitorDisplay |= b.bit;
    for (int slot = 0; slot < MonitorValueSlots; slot++) {
        MonitorSlot s{};
        char text[32] = "";
        GetDlgItemTextA(dialog, OffsetField(slot), text, sizeof text);
        if (text[0]) {
            unsigned long offset = strtoul(text, nullptr, 16);
            int type = SelectedType(dialog, slot);
            // The five-digit field can name a value that would pass the end of the offsets.
            if (offset + unsigned(MonitorTypeSize(type)) > 0x10000) {
                LogF("Offsets monitor: slot %d at %s (%s) refused: offset and size pass the end of the offsets",
                     slot, text, MonitorTypeName(type));
            } else {
                s.offset = uint32_t(offset);
                s.type = type;
                s.hex = IsDlgButtonChecked(dialog, HexBox(slot)) == BST_CHECKED;
                s.active = true;
            }
        }
        MonitorSlots[slot] = s;
    }
    LanRefreshTitle();
    ShowMonitoredValues(1);
}

INT_PTR CALLBACK OffsetLoggingDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CentreDialog(dialog);
        LoadMonitorPage(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            SaveMonitorPage(dialog);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            RestoreOptionsCopy(OptionsOffsetLogging);
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        MonitorPageCommand(dialog, wParam);
        return TRUE;
    }
    return FALSE;
}
