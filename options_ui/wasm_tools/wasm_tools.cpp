#include "options_ui/wasm_tools/wasm_tools.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#include "core/log.h"
#include "options_ui/framework/options_dialogs.h"
#include "resources/resource_ids.h"
#include "wasm/client/wasm_client.h"

namespace {

using ListFetch = void (WASMIF::*)(std::unordered_map<int, std::string>&);

// Each entry carries its index as item data, so a long name cut in the text
// still finds its own variable.
void FillList(HWND dialog, int id, ListFetch fetch, const char* format) {
    if (!WapiInstance) return;
    std::unordered_map<int, std::string> names;
    (WapiInstance->*fetch)(names);
    std::map<int, std::string> ordered(names.begin(), names.end());
    HWND list = GetDlgItem(dialog, id);
    for (const auto& [index, name] : ordered) {
        char item[300];
        snprintf(item, sizeof item, format, name.c_str(), index);
        LRESULT at = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        if (at >= 0) SendMessageA(list, CB_SETITEMDATA, at, index);
    }
    SendMessageA(list, CB_SETCURSEL, 0, 0);
}

// The index of the entry the box shows: the selection when its text is what
// the box holds, else an entry typed in full; -1 for text that is no entry.
int ChosenIndex(HWND dialog, int id) {
    HWND list = GetDlgItem(dialog, id);
    char typed[300] = "";
    GetWindowTextA(list, typed, sizeof typed);
    LRESULT at = SendMessageA(list, CB_GETCURSEL, 0, 0);
    if (at != CB_ERR) {
        char item[300] = "";
        if (SendMessageA(list, CB_GETLBTEXTLEN, at, 0) < LRESULT(sizeof item))
            SendMessageA(list, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(item));
        if (strcmp(item, typed) != 0) at = CB_ERR;
    }
    if (at == CB_ERR) at = SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(typed));
    if (at == CB_ERR) return -1;
    return int(SendMessageA(list, CB_GETITEMDATA, at, 0));
}

bool Done(HWND dialog, WPARAM wParam, int doneId) {
    if (LOWORD(wParam) != doneId && LOWORD(wParam) != IDCANCEL) return false;
    EndDialog(dialog, 0);
    return true;
}

}  // namespace

INT_PTR CALLBACK SetLvarDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CentreDialog(dialog);
        FillList(dialog, IDC_LVAR_LIST, &WASMIF::GetLvarList, "%s %04d");
        return TRUE;
    case WM_COMMAND:
        if (Done(dialog, wParam, IDC_LVAR_DONE)) return TRUE;
        if (LOWORD(wParam) == IDC_LVAR_SET && WapiInstance) {
            int index = ChosenIndex(dialog, IDC_LVAR_LIST);
            char value[64] = "";
            GetDlgItemTextA(dialog, IDC_LVAR_VALUE, value, sizeof value);
            if (index >= 0 && index <= 0xFFFF) WapiInstance->SetLvarFromText(uint16_t(index), value);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK ActivateHvarDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CentreDialog(dialog);
        FillList(dialog, IDC_HVAR_LIST, &WASMIF::GetHvarList, "%s - %04d");
        return TRUE;
    case WM_COMMAND:
        if (Done(dialog, wParam, IDC_HVAR_DONE)) return TRUE;
        if (LOWORD(wParam) == IDC_HVAR_ACTIVATE && WapiInstance) {
            int index = ChosenIndex(dialog, IDC_HVAR_LIST);
            if (index >= 0) WapiInstance->ActivateHvar(index);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK ExecuteCalcCodeDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CentreDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        if (Done(dialog, wParam, IDC_CALC_DONE)) return TRUE;
        if (LOWORD(wParam) == IDC_CALC_EXECUTE && WapiInstance) {
            char code[1024] = "";
            GetDlgItemTextA(dialog, IDC_CALC_EDIT, code, sizeof code);
            WapiInstance->ExecuteCalculatorCode(code);
            SetDlgItemTextA(dialog, IDC_CALC_EDIT, "");
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void LogPanelLvars() {
    if (!WapiInstance) return;
    std::map<std::string, double> values;
    WapiInstance->GetLvarValues(values);
    WriteLogLine("   Panel includes these local variables:");
    for (const auto& [name, value] : values) {
        char line[400];
        snprintf(line, sizeof line, "      L:%.300s = %f", name.c_str(), value);
        WriteLogLine(line);
    }
}
