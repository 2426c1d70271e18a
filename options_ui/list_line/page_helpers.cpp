#include "options_ui/list_line/page_helpers.h"

#include <cstdio>
#include <cstring>

#include "controls/profiles/profiles.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "resources/assignment_ids.h"

namespace {

HHOOK CentreHook;
HWND CentreOver;

// One-shot: the message box is placed over the page as it is activated.
LRESULT CALLBACK CentreOnPage(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wParam);
        RECT p, b;
        if (GetWindowRect(CentreOver, &p) && GetWindowRect(box, &b)) {
            int w = b.right - b.left, h = b.bottom - b.top;
            SetWindowPos(box, nullptr, p.left + (p.right - p.left - w) / 2, p.top + (p.bottom - p.top - h) / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        HHOOK hook = CentreHook;
        CentreHook = nullptr;
        UnhookWindowsHookEx(hook);
        return 0;
    }
    return CallNextHookEx(CentreHook, code, wParam, lParam);
}

}  // namespace

void ShowStringText(HWND dialog, int id, UINT stringId) {
    char text[200] = {};
    LoadStringA(GetModuleHandleA(nullptr), stringId, text, sizeof text);
    SetDlgItemTextA(dialog, id, text);
}

void ShowControls(HWND dialog, const int* ids, int count, bool show) {
    for (int i = 0; i < count; i++) ShowWindow(GetDlgItem(dialog, ids[i]), show ? SW_SHOW : SW_HIDE);
}

void EnableControls(HWND dialog, const int* ids, int count, bool enable) {
    for (int i = 0; i < count; i++) EnableWindow(GetDlgItem(dialog, ids[i]), enable);
}

void SetChecked(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void ShowSpecificTitle(HWND dialog, const char* base, bool specific, int matchPosition) {
    char title[400];
    if (specific && ProfileMode != 0 && CurrentProfileName[0]) {
        snprintf(title, sizeof title, "%s - %s", base, CurrentProfileName);
    } else if (specific && SimConnectConnected()) {
        char aircraft[257] = {};
        memcpy(aircraft, OffsetReadImage + 0x3D00, 256);
        int from = matchPosition > 0 && matchPosition < static_cast<int>(strlen(aircraft)) ? matchPosition : 0;
        snprintf(title, sizeof title, "%s - %s", base, aircraft + from);
    } else {
        snprintf(title, sizeof title, "%s", base);
    }
    SetWindowTextA(dialog, title);
}

void ShowSpecificBox(HWND dialog, bool specific) {
    ShowStringText(dialog, IDC_AS_SPECIFIC, ProfileMode != 0 ? IDS_PROFILE_SPECIFIC : IDS_AIRCRAFT_SPECIFIC);
    SetChecked(dialog, IDC_AS_SPECIFIC, specific);
}

void RefuseProfilesUnconnected(HWND dialog) {
    CentreOver = dialog;
    CentreHook = SetWindowsHookExA(WH_CBT, CentreOnPage, nullptr, GetCurrentThreadId());
    MessageBoxA(dialog, "You cannot currently use Profiles as\nyou are not connected to the FS", "Profiles Restricted",
                MB_OK | MB_ICONEXCLAMATION);
    if (CentreHook) {
        UnhookWindowsHookEx(CentreHook);
        CentreHook = nullptr;
    }
    SetChecked(dialog, IDC_AS_SPECIFIC, false);
}
