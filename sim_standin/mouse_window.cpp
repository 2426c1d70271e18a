// The "AceApp" window as a target for synthesised mouse input: created at a
// known place, it journals each mouse message with client coordinates and
// the message's time, so tests can see where a click landed and how long a
// button was held.
#include <windowsx.h>

#include <cstdio>

#include "sim_standin/standin.h"

namespace {

const struct {
    UINT message;
    const char* name;
} MouseMessages[] = {
    {WM_MOUSEMOVE, "WM_MOUSEMOVE"},     {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},
    {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"}, {WM_MBUTTONUP, "WM_MBUTTONUP"},     {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
    {WM_RBUTTONUP, "WM_RBUTTONUP"},     {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},   {WM_MOUSEHWHEEL, "WM_MOUSEHWHEEL"},
};

}  // namespace

bool AceAppMouseMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        SetWindowPos(hwnd, nullptr, AceAppLeft, AceAppTop, AceAppWidth, AceAppHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        return false;
    }
    for (const auto& m : MouseMessages) {
        if (msg != m.message) continue;
        POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int delta = 0;
        if (msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL) {
            ScreenToClient(hwnd, &p);   // wheel messages carry screen coordinates
            delta = GET_WHEEL_DELTA_WPARAM(wParam);
        }
        char line[128];
        snprintf(line, sizeof line, "mouse %s x=%ld y=%ld delta=%d ms=%ld", m.name, static_cast<long>(p.x),
                 static_cast<long>(p.y), delta, static_cast<long>(GetMessageTime()));
        Journal(line);
        return true;
    }
    return false;
}
