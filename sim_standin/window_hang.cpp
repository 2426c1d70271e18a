// "hang MS": the "AceApp" window's thread stops serving messages for MS ms, as
// a hung simulator's does; "hang 0" ends it early.
#include "sim_standin/standin.h"

namespace {

constexpr UINT WM_STANDIN_HANG = WM_APP + 0x48;
HANDLE HangEnd = CreateEventA(nullptr, TRUE, FALSE, nullptr);

BOOL CALLBACK FindOwnWindow(HWND w, LPARAM found) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char cls[16] = "";
    GetClassNameA(w, cls, sizeof cls);
    if (pid != GetCurrentProcessId() || strcmp(cls, "AceApp") != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = w;
    return FALSE;
}

}  // namespace

bool HandleHangMessage(UINT msg, WPARAM wParam) {
    if (msg != WM_STANDIN_HANG) return false;
    WaitForSingleObject(HangEnd, static_cast<DWORD>(wParam));
    return true;
}

bool HangWindow(DWORD ms) {
    if (ms == 0) return SetEvent(HangEnd) != 0;
    ResetEvent(HangEnd);
    HWND window = nullptr;
    EnumWindows(FindOwnWindow, reinterpret_cast<LPARAM>(&window));
    return window && PostMessageA(window, WM_STANDIN_HANG, ms, 0);
}
