#include "options_ui/key_capture/key_capture.h"

#include <cstdio>
#include <cstring>

#include "controls/keys/key_codes.h"
#include "controls/params.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "core/window/main_window.h"
#include "resources/resource_ids.h"

namespace {

bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

struct Prefix {
    uint8_t bit;
    const char* text;
    UINT stringId;   // the string table holds the Tab and Apps forms
};
const Prefix Prefixes[] = {{0x01, "lalt+", 0},   {0x02, "lctl+", 0}, {0x04, "lshift+", 0}, {0x08, "tab+", 12},
                           {0x10, "ralt+", 0},   {0x20, "mnu+", 129}, {0x40, "rctl+", 0},  {0x80, "rshift+", 0}};

bool EndsCapture(const MSG& m, HWND dialog) {
    switch (m.message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_KILLFOCUS:
        return true;
    case WM_COMMAND:
        return m.hwnd == dialog;
    }
    return false;
}

}  // namespace

uint32_t CurrentModifierBits() {
    uint32_t bits = 0;
    if (Down(VK_LMENU)) bits |= 0x10000;
    if (Down(VK_LCONTROL)) bits |= 0x20000;
    if (Down(VK_LSHIFT)) bits |= 0x40000;
    if (Down(VK_TAB)) bits |= 0x80000;
    if (Down(VK_RMENU)) bits |= 0x100000;
    if (Down(VK_APPS)) bits |= 0x200000;
    if (Down(VK_RCONTROL)) bits |= 0x400000;
    if (Down(VK_RSHIFT)) bits |= 0x800000;
    if (IgnoreAltGrande && (bits & 0x100000)) bits &= ~0x20000u;
    return bits;
}

int32_t CaptureKeyPress(HWND dialog) {
    for (;;) {
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
            Sleep(1);
            continue;
        }
        if (EndsCapture(m, dialog)) return -1;   // left for the dialog
        // Only a message of the kind looked at is taken: a key posted since
        // would be taken first by an unfiltered take and typed into the field.
        if (!PeekMessageA(&m, m.hwnd, m.message, m.message, PM_REMOVE)) continue;
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            uint32_t vk = uint32_t(m.wParam) & 0xFFFF;
            uint32_t bits = CurrentModifierBits();
            if (vk == VK_ESCAPE) return -1;
            if (KeyName(vk)[0]) {
                if (vk == VK_RETURN && (m.lParam & (1 << 24))) vk = 135;
                LogF("**** Setting keystate '%X'", unsigned(bits));
                return int32_t(vk | bits);
            }
        }
        if (m.message == WM_QUIT) {
            PostQuitMessage(int(m.wParam));
            return -1;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void FormatKeyCombo(HWND dialog, int control, uint32_t vk, uint8_t modifiers, char* text, size_t room) {
    char combo[128] = "";
    for (const Prefix& p : Prefixes) {
        if (!(modifiers & p.bit)) continue;
        char s[16];
        if (!p.stringId || !ProgramInstance || !LoadStringA(ProgramInstance, p.stringId, s, sizeof s))
            snprintf(s, sizeof s, "%s", p.text);
        strncat(combo, s, sizeof combo - strlen(combo) - 1);
    }
    strncat(combo, KeyName(vk), sizeof combo - strlen(combo) - 1);
    if (dialog) SetDlgItemTextA(dialog, control, combo);
    if (text && room) strncat(text, combo, room - strlen(text) - 1);
}

INT_PTR CALLBACK CustomValueDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            char text[32] = "";
            GetDlgItemTextA(dialog, IDC_CUSTOM_VALUE, text, sizeof text);
            if (!text[0]) return TRUE;
            int32_t value = ParseParamValue(text);
            if (value >= 0x10000 && value <= 0x1FFFE) {
                EndDialog(dialog, value);
            } else {
                MessageBeep(MB_ICONEXCLAMATION);
                SetDlgItemTextA(dialog, IDC_CUSTOM_VALUE, "");
            }
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
