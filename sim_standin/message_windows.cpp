// The simulator's own text windows: the "SimConnect Message Window", which
// comes up while a text or menu is shown, and a "LUA display" window. Each is
// docked (class "FS98CHILD", a child of "AceApp") or floating ("FS98FLOAT",
// top-level), chosen by control command; "clientsize" sets the size of the
// AceApp window's client area. The windows live on the window's thread: the
// other threads ask it by message.
//
//   msgwindow docked|floating|off    made hidden at once; shown while texts are
//   luadisplay docked|floating|off   made and shown at once
//   clientsize WIDTH HEIGHT
#include <cstdlib>

#include "sim_standin/standin.h"

namespace {

enum WindowRequest : UINT { RequestMessageWindow = WM_APP + 0x40, RequestLuaDisplay, RequestClientSize, TextsShown };
enum Placement { Off, Docked, Floating };

const char* const MessageWindowTitle = "SimConnect Message Window";
const char* const LuaDisplayTitle = "LUA display";

HWND MessageWindow, LuaDisplayWindow;

LRESULT CALLBACK TextWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The AceApp window of this process.
HWND AceWindow() {
    for (HWND w = nullptr; (w = FindWindowExA(nullptr, w, "AceApp", nullptr)) != nullptr;) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == GetCurrentProcessId()) return w;
    }
    return nullptr;
}

HWND MakeTextWindow(HWND ace, Placement where, const char* title, bool visible) {
    static bool registered;
    if (!registered) {
        for (const char* name : {"FS98CHILD", "FS98FLOAT"}) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = TextWindowProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.hbrBackground = (HBRUSH)(COLOR_INFOBK + 1);
            wc.lpszClassName = name;
            RegisterClassA(&wc);
        }
        registered = true;
    }
    DWORD show = visible ? WS_VISIBLE : 0;
    if (where == Docked)
        return CreateWindowA("FS98CHILD", title, WS_CHILD | WS_BORDER | show, 10, 10, 300, 80, ace, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    return CreateWindowA("FS98FLOAT", title, WS_POPUP | WS_BORDER | show, 40, 40, 300, 80, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

void Replace(HWND& window, HWND ace, Placement where, const char* title, bool visible) {
    if (window) DestroyWindow(window);
    window = where == Off ? nullptr : MakeTextWindow(ace, where, title, visible);
}

Placement PlacementOf(const std::string& word, bool* ok) {
    *ok = true;
    if (word == "docked") return Docked;
    if (word == "floating") return Floating;
    *ok = word == "off";
    return Off;
}

}  // namespace

bool MessageWindowsRequest(HWND ace, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case RequestMessageWindow: Replace(MessageWindow, ace, Placement(wParam), MessageWindowTitle, false); return true;
        case RequestLuaDisplay: Replace(LuaDisplayWindow, ace, Placement(wParam), LuaDisplayTitle, true); return true;
        case RequestClientSize: {
            RECT r = {0, 0, LONG(wParam), LONG(lParam)};
            AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrA(ace, GWL_STYLE)), FALSE,
                               DWORD(GetWindowLongPtrA(ace, GWL_EXSTYLE)));
            SetWindowPos(ace, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            return true;
        }
        case TextsShown:
            if (MessageWindow) ShowWindow(MessageWindow, wParam ? SW_SHOWNA : SW_HIDE);
            return true;
    }
    return false;
}

void NoteTextsShown(bool any) {
    if (HWND ace = MessageWindow ? AceWindow() : nullptr) PostMessageA(ace, TextsShown, any, 0);
}

std::string RunMessageWindowCommand(const std::vector<std::string>& words) {
    HWND ace = AceWindow();
    if (!ace) return "ERR no AceApp window\n";
    DWORD_PTR done = 0;
    auto ask = [&](UINT request, WPARAM wParam, LPARAM lParam) {
        return SendMessageTimeoutA(ace, request, wParam, lParam, SMTO_NORMAL, 10000, &done) != 0;
    };
    bool ok = false;
    if (words[0] == "clientsize" && words.size() >= 3) {
        int width = atoi(words[1].c_str()), height = atoi(words[2].c_str());
        if (width <= 0 || height <= 0 || width > 10000 || height > 10000) return "ERR bad size\n";
        ok = ask(RequestClientSize, WPARAM(width), height);
    } else if (words.size() >= 2) {
        bool known = false;
        Placement where = PlacementOf(words[1], &known);
        if (!known) return "ERR docked, floating or off\n";
        ok = ask(words[0] == "msgwindow" ? RequestMessageWindow : RequestLuaDisplay, where, 0);
    } else {
        return "ERR missing arguments\n";
    }
    return ok ? "OK\n" : "ERR the window did not answer\n";
}
