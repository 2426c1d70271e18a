#include "core/window/tray.h"

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/settings/ini_cache.h"
#include "core/log.h"
#include "core/window/main_window.h"
#include "core/settings/options.h"
#include "resources/resource_ids.h"

HHOOK CenterHookHandle;

namespace {

HICON TrayIcon;
UINT_PTR TrayClickTimer;
bool HotKeyRegistered;
HHOOK MenuFilterHook;
UINT LastMenuItem;
HMENU LastMenu;

// Check-mark items that flip in place and leave the menu open.
const UINT CheckItems[] = {40017, 40018, 40019, 40020, 40021, 40022, 40023, 40024, 40031, 40032,
                           40055, 40056, 40057, 40074, 40076, 40077, 40078, 40079, 40082};

struct ShiftModifier {
    uint32_t shift, modifier;
};
const ShiftModifier ShiftModifiers[] = {{1, MOD_SHIFT}, {2, MOD_CONTROL}, {4, MOD_ALT},
                                        {16, MOD_WIN},  {32, 0x10},       {64, 0x20}};

void KeyName(uint32_t key, char* name, int size) {
    name[0] = 0;
    LONG scan = static_cast<LONG>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC)) << 16;
    if (!GetKeyNameTextA(scan, name, size)) snprintf(name, size, "0x%X", key);
}

void TrayRecord(HWND window, NOTIFYICONDATAA& data) {
    memset(&data, 0, sizeof data);
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = TrayIconId;
}

}  // namespace

void AddTrayIcon(HWND window) {
    NOTIFYICONDATAA data;
    TrayRecord(window, data);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_TRAYNOTIFY;
    if (TrayIcon) DestroyIcon(TrayIcon);
    TrayIcon = static_cast<HICON>(LoadImageA(ProgramInstance, MAKEINTRESOURCEA(IDI_TAVRIX), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    data.hIcon = TrayIcon;
    LoadStringA(ProgramInstance, IDS_TITLE, data.szTip, sizeof data.szTip);
    Shell_NotifyIconA(NIM_DELETE, &data);
    Shell_NotifyIconA(NIM_ADD, &data);
}

void RemoveTrayIcon(HWND window) {
    NOTIFYICONDATAA data;
    TrayRecord(window, data);
    Shell_NotifyIconA(NIM_DELETE, &data);
    if (TrayIcon) DestroyIcon(TrayIcon);
    TrayIcon = nullptr;
}

void ShowTrayMenu(HWND window) {
    POINT at;
    GetCursorPos(&at);
    HMENU menu = LoadMenuA(ProgramInstance, MAKEINTRESOURCEA(IDM_TRAY));
    if (!menu) return;
    HMENU popup = GetSubMenu(menu, 0);
    SetMenuDefaultItem(popup, ID_TRAY_SHOW, FALSE);
    if (MainDialogOpen)
        for (UINT id : {40052u, 40051u, 40050u, 40048u}) DeleteMenu(popup, id, MF_BYCOMMAND);
    if (!HiddenInTray) DeleteMenu(popup, ID_TRAY_SHOW, MF_BYCOMMAND);
    SetForegroundWindow(window);
    UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    TrackPopupMenu(popup, align | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr);
    DestroyMenu(menu);
}

VOID CALLBACK TrayClickTimerProc(HWND window, UINT, UINT_PTR, DWORD) {
    KillTimer(window, TrayClickTimerId);
    TrayClickTimer = 0;
    ShowTrayMenu(window);
}

void OnTrayNotify(HWND window, WPARAM wParam, LPARAM lParam) {
    switch (lParam) {
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        TrayClickTimer = SetTimer(window, TrayClickTimerId, GetDoubleClickTime() + 10, TrayClickTimerProc);
        break;
    case WM_LBUTTONDBLCLK:
        KillTimer(window, TrayClickTimerId);
        TrayClickTimer = 0;
        RemoveTrayIcon(window);
        ShowWindow(window, SW_SHOW);
        HiddenInTray = false;
        break;
    case WM_RBUTTONDOWN:
        ShowTrayMenu(window);
        break;
    default:
        DefWindowProcA(window, WM_TRAYNOTIFY, wParam, lParam);
    }
}

void OnHotKey(HWND window, WPARAM id) {
    if (id != HotKeyId) {
        LogF("***** Unknown Hot Key received: %d", static_cast<int>(id));
        return;
    }
    if (IsIconic(window)) {
        ShowWindow(window, SW_RESTORE);
        BringWindowToTop(window);
        SetForegroundWindow(window);
    } else if (IsWindowVisible(window)) {
        AddTrayIcon(window);
        ShowWindow(window, SW_HIDE);
        HiddenInTray = true;
    } else {
        RemoveTrayIcon(window);
        ShowWindow(window, SW_SHOW);
        HiddenInTray = false;
        BringWindowToTop(window);
        SetForegroundWindow(window);
    }
}

uint32_t ShiftCodeToModifiers(uint32_t shiftCode) {
    uint32_t modifiers = 0;
    for (const ShiftModifier& s : ShiftModifiers)
        if (shiftCode & s.shift) modifiers |= s.modifier;
    return modifiers;
}

bool ParseHotKeySetting(const char* value, uint32_t* key, uint32_t* modifiers) {
    *key = *modifiers = 0;
    if (!value || ValueIsNo(value)) return false;
    if (!value[0]) {
        *key = 'F';
        *modifiers = MOD_ALT;
        return true;
    }
    *key = static_cast<uint32_t>(strtoul(value, nullptr, 10));
    const char* comma = strchr(value, ',');
    if (comma) *modifiers = ShiftCodeToModifiers(static_cast<uint32_t>(strtoul(comma + 1, nullptr, 10)));
    if (*key == 0) *modifiers = 0;
    return *key != 0;
}

void RegisterShowHotKey(HWND window) {
    char value[255] = "";
    ReadIniKey("General", "InvokeTAVRIXOptionsKey", "", value, sizeof value, IniFilePath);
    if (ValueIsNo(value)) {
        WriteLogLine("No hot key defined to open TAVRIX main window - this is ok");
        return;
    }
    bool isDefault = value[0] == 0;
    uint32_t key, modifiers;
    if (!ParseHotKeySetting(value, &key, &modifiers)) return;
    char name[64];
    KeyName(key, name, sizeof name);
    if (RegisterHotKey(window, HotKeyId, modifiers, key)) {
        HotKeyVirtualKey = key;
        HotKeyModifiers = modifiers;
        HotKeyRegistered = true;
        LogF(isDefault ? "Registered default HotKey '%s' (key=0x%X, modifier=0x%X)"
                       : "Registered HotKey '%s' (key=0x%X, modifier=0x%X)",
             name, key, modifiers);
    } else {
        HotKeyVirtualKey = HotKeyModifiers = 0;
        LogF(isDefault ? "****** Failed to register default HotKey '%s' (key=0x%X, modifier=0x%X)"
                       : "****** Failed to register HotKey '%s' (key=0x%X, modifier=0x%X)",
             name, key, modifiers);
    }
}

void UnregisterShowHotKey(HWND window) {
    if (!HotKeyRegistered) return;
    HotKeyRegistered = false;
    WriteLogLine(UnregisterHotKey(window, HotKeyId) ? "=== Hot key unregistered" : "=== Unregistering Hot Key failed");
}

LRESULT CALLBACK CenterMessageBoxHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        UnhookWindowsHookEx(CenterHookHandle);
        HWND box = reinterpret_cast<HWND>(wParam);
        HWND owner = GetWindow(box, GW_OWNER);
        RECT b, o;
        if (owner && GetWindowRect(box, &b) && GetWindowRect(owner, &o)) {
            int w = b.right - b.left, h = b.bottom - b.top;
            int x = (o.left + o.right - w) / 2, y = (o.top + o.bottom - h) / 2;
            SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

int CenteredMessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
    CenterHookHandle = SetWindowsHookExA(WH_CBT, CenterMessageBoxHook, nullptr, GetCurrentThreadId());
    int answer = MessageBoxA(owner, text, caption, flags);
    if (CenterHookHandle) UnhookWindowsHookEx(CenterHookHandle);   // harmless when the hook already removed itself
    CenterHookHandle = nullptr;
    return answer;
}

LRESULT CALLBACK MenuCheckHook(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_MENU && msg) {
        if (msg->message == WM_MENUSELECT) {
            LastMenuItem = LOWORD(msg->wParam);
            LastMenu = reinterpret_cast<HMENU>(msg->lParam);
        } else if (msg->message == WM_LBUTTONUP) {
            for (UINT id : CheckItems)
                if (id == LastMenuItem && LastMenu) {
                    UINT state = GetMenuState(LastMenu, id, MF_BYCOMMAND);
                    CheckMenuItem(LastMenu, id, MF_BYCOMMAND | ((state & MF_CHECKED) ? MF_UNCHECKED : MF_CHECKED));
                    SendMessageA(MainWindowHandle, WM_COMMAND, id, 0);
                    msg->message = WM_NULL;
                    break;
                }
        } else if (msg->message == WM_LBUTTONDBLCLK) {
            msg->message = WM_NULL;
        }
    }
    return CallNextHookEx(MenuFilterHook, code, wParam, lParam);
}

void InstallMenuCheckHook() {
    MenuFilterHook = SetWindowsHookExA(WH_MSGFILTER, MenuCheckHook, nullptr, GetCurrentThreadId());
}

void RemoveMenuCheckHook() {
    if (MenuFilterHook) UnhookWindowsHookEx(MenuFilterHook);
    MenuFilterHook = nullptr;
}
