#include "dialog_driver.h"

#include <cstring>

#include "test_support.h"

namespace {

struct Search {
    DWORD process;
    const char* caption;
    bool prefix;   // the caption only begins with the text
    HWND found;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM data) {
    Search* s = reinterpret_cast<Search*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char cls[32] = "", title[256] = "";
    GetClassNameA(window, cls, sizeof cls);
    GetWindowTextA(window, title, sizeof title);
    bool named = s->prefix ? strncmp(title, s->caption, strlen(s->caption)) == 0 : strcmp(title, s->caption) == 0;
    if (pid == s->process && strcmp(cls, "#32770") == 0 && named && IsWindowVisible(window)) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

LRESULT DialogDriver::Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, Patience, &result);
    return LRESULT(result);
}

HWND DialogDriver::Find(const char* caption, bool prefix) const {
    Search s{process, caption, prefix, nullptr};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND DialogDriver::Open(UINT command, const char* caption, DWORD ms) const {
    PostMessageA(main, WM_COMMAND, command, 0);
    HWND found = nullptr;
    WaitFor([&] { return (found = Find(caption)) != nullptr; }, ms);
    return found;
}

// A sent message is served before the posted ones waiting in the queue, so
// one round trip only shows that the thread takes messages. The messages
// posted before it are taken in that same turn, so the second round trip is
// served once they have been handled (or have opened a dialog of their own).
bool DialogDriver::Settle(DWORD ms) const {
    DWORD_PTR ignored;
    for (int trip = 0; trip < 2; trip++)
        if (!SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, ms, &ignored)) return false;
    return true;
}

bool DialogDriver::Close(HWND dialog, int button, DWORD ms) const {
    PostMessageA(GetDlgItem(dialog, button), BM_CLICK, 0, 0);
    if (!WaitFor([&] { return !IsWindow(dialog); }, ms)) return false;
    return Settle(ms);
}

void DialogDriver::SetText(HWND dialog, int id, const char* text) {
    Send(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

std::string DialogDriver::Text(HWND dialog, int id) {
    char text[1024] = "";
    Send(GetDlgItem(dialog, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

void DialogDriver::Click(HWND dialog, int id) { Send(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

bool DialogDriver::Checked(HWND dialog, int id) { return Send(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool DialogDriver::Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
bool DialogDriver::Visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != 0; }

bool DialogDriver::Select(HWND dialog, int id, const char* text) {
    HWND box = GetDlgItem(dialog, id);
    if (Send(box, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(text)) == CB_ERR) return false;
    Send(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    return true;
}

void DialogDriver::Scroll(HWND dialog, int id, int code, int position) {
    Send(dialog, WM_HSCROLL, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}
