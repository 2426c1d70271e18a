#include "lua_host/libs/mouse_lib.h"

#include <windows.h>

extern "C" {
#include <lauxlib.h>
}

#include "lua_host/plugins/plugin_log.h"
#include "offsets/ipc/ipc_windows.h"

namespace {

// The simulator window's client size; false while there is no such window.
bool SimClient(HWND* sim, int* width, int* height) {
    *sim = SimWindowHandle;
    RECT r;
    if (!*sim || !IsWindow(*sim) || !GetClientRect(*sim, &r)) return false;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return true;
}

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

int MouseMove(lua_State* L) {
    int x = LuaInt32Arg(L, 1), y = LuaInt32Arg(L, 2);
    int64_t mode = LuaIntegerArg(L, 3);
    if (mode == 1 || mode == 2) {
        // Relative to a simulator window that is not there: nothing to aim at.
        HWND sim;
        int width, height;
        if (!SimClient(&sim, &width, &height)) return 0;
        if (mode == 2) {
            int64_t w = width < 1 ? 1 : width, h = height < 1 ? 1 : height;
            x = static_cast<int>((w * Clamp(x, 0, 100) + 50) / 100);
            y = static_cast<int>((h * Clamp(y, 0, 100) + 50) / 100);
        }
        POINT p = {x, y};
        ClientToScreen(sim, &p);
        x = p.x;
        y = p.y;
    }
    SetCursorPos(x, y);
    return 0;
}

const struct {
    DWORD down, up;
} Buttons[] = {
    {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP},
    {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP},
    {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP},
};

int MouseClick(lua_State* L) {
    int64_t button = LuaIntegerArg(L, 1), mode = LuaIntegerArg(L, 2);
    if (button < 0 || button > 2) return 0;
    if (mode <= 1) mouse_event(Buttons[button].down, 0, 0, 0, 0);
    if (mode == 0) Sleep(200);
    if (mode == 0 || mode >= 2) mouse_event(Buttons[button].up, 0, 0, 0, 0);
    return 0;
}

// Notches times one wheel delta, held where the product fits a 32-bit value.
void Turn(lua_State* L, DWORD how) {
    int64_t notches = LuaIntegerArg(L, 1);
    const int64_t most = 0x7FFFFFFF / WHEEL_DELTA;
    if (notches > most) notches = most;
    if (notches < -most) notches = -most;
    mouse_event(how, 0, 0, static_cast<DWORD>(static_cast<int32_t>(notches * WHEEL_DELTA)), 0);
}

int MouseWheel(lua_State* L) {
    Turn(L, MOUSEEVENTF_WHEEL);
    return 0;
}

int MouseHWheel(lua_State* L) {
    Turn(L, MOUSEEVENTF_HWHEEL);
    return 0;
}

int PerCent(int coordinate, int size) { return size ? (size / 2 + coordinate * 100) / size : 0; }

int MouseGetPos(lua_State* L) {
    POINT screen = {};
    GetCursorPos(&screen);
    int values[6] = {screen.x, screen.y, 0, 0, 0, 0};
    HWND sim;
    int width, height;
    if (SimClient(&sim, &width, &height)) {
        POINT client = screen;
        ScreenToClient(sim, &client);
        values[2] = client.x;
        values[3] = client.y;
        if (width && height) {
            values[4] = PerCent(client.x, width);
            values[5] = PerCent(client.y, height);
        }
    }
    for (int v : values) lua_pushnumber(L, v);
    return 6;
}

const luaL_Reg MouseFunctions[] = {
    {"move", MouseMove}, {"Move", MouseMove}, {"click", MouseClick}, {"Click", MouseClick},
    {"wheel", MouseWheel}, {"Wheel", MouseWheel}, {"hwheel", MouseHWheel}, {"HWheel", MouseHWheel},
    {"GetPos", MouseGetPos}, {"getpos", MouseGetPos}, {nullptr, nullptr},
};

}  // namespace

void OpenMouseLibrary(lua_State* L) {
    luaL_register(L, "mouse", MouseFunctions);
    lua_pop(L, 1);
}
