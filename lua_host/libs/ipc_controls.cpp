#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "controls/buttons/button_scan.h"
#include "controls/joysticks/axis_values.h"
#include "controls/keys/key_send.h"
#include "lua_host/libs/ipc_lib.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/plugins/plugin_records.h"
#include "offsets/ipc/ipc_windows.h"

// Controls and key presses handed to the GUI thread, and the joystick state
// as the button and axis scanning see it.
namespace {

constexpr uint32_t KeyPressRelease = 1070, KeyPress = 1071, KeyRelease = 1072;
volatile LONG FocusOptionUsed;

int Control(lua_State* L) {
    auto control = static_cast<WPARAM>(static_cast<uint32_t>(LuaIntegerArg(L, 1)));
    if (lua_gettop(L) >= 3) {
        // Both parameters keep their own 32 bits: a negative second one must
        // not borrow from the first.
        uint64_t first = static_cast<uint32_t>(LuaIntegerArg(L, 2));
        uint64_t second = static_cast<uint32_t>(LuaIntegerArg(L, 3));
        IpcSend(WM_SENDCONTROL2, control, static_cast<LPARAM>((first << 32) | second));
    } else {
        IpcSend(WM_SENDCONTROL, control, static_cast<LPARAM>(static_cast<int32_t>(LuaIntegerArg(L, 2))));
    }
    return 0;
}

void KeyRequest(lua_State* L, uint32_t control) {
    uint32_t key = static_cast<uint32_t>(LuaIntegerArg(L, 1));
    uint32_t shifts = lua_gettop(L) >= 2 ? static_cast<uint32_t>(LuaIntegerArg(L, 2)) : 8;
    IpcSend(WM_SENDCONTROL, control, static_cast<LPARAM>(static_cast<int32_t>((shifts << 8) | key)));
}

int Keypress(lua_State* L) {
    KeyRequest(L, KeyPressRelease);
    return 0;
}

// Brings a window to the front, letting only its own process take the
// foreground from us.
void BringToFront(HWND window) {
    DWORD pid = 0;
    if (window && GetWindowThreadProcessId(window, &pid)) AllowSetForegroundWindow(pid);
    SetForegroundWindow(window);
}

int KeypressPlus(lua_State* L) {
    if (lua_gettop(L) < 3) {
        KeyRequest(L, KeyPressRelease);
        Sleep(150);
        return 0;
    }
    int64_t options = LuaIntegerArg(L, 3);
    LuaPluginRecord* r = PluginOf(L);
    if (!r) options &= 3;
    if (options & 4) {
        r->savedForeground = GetForegroundWindow();
        SetForegroundWindow(SimWindowHandle);
        Sleep(100);
        if (InterlockedExchange(&FocusOptionUsed, 1) == 0) {
            Sleep(100);
            IpcSend(WM_SENDCONTROL, KeyPressRelease, 16);
            Sleep(250);
            BringToFront(r->savedForeground);
            Sleep(100);
            SetForegroundWindow(SimWindowHandle);
            Sleep(100);
        }
    }
    if (options == 1) {
        KeyRequest(L, KeyPress);
        Sleep(150);
        return 0;
    }
    KeyRequest(L, options == 2 ? KeyRelease : KeyPressRelease);
    Sleep(150);
    if ((options & 8) && r && r->savedForeground) {
        for (int waited = 0; KeyQueueCount() > 0 && waited < 10000; waited += 10) {
            ReleasePendingKey();
            Sleep(10);
        }
        BringToFront(r->savedForeground);
        r->savedForeground = nullptr;
        Sleep(500);
    }
    return 0;
}

int AxisArg(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING) {
        const char* s = lua_tostring(L, index);
        if (const char* letter = s[0] ? strchr("XYZRUVST", toupper(static_cast<unsigned char>(s[0]))) : nullptr)
            return static_cast<int>(letter - "XYZRUVST");
        if (isdigit(static_cast<unsigned char>(s[0]))) return static_cast<int>(strtol(s, nullptr, 10) & 0x7FFFFFFF);
        return -1;
    }
    return LuaInt32Arg(L, index);
}

int Axis(lua_State* L) {
    int32_t joystick = GetJoystickArg(L);
    int axis = AxisArg(L, 2);
    int value = 0;
    if (joystick >= 0 && joystick < AxisJoystickSlots && axis >= 0 && axis < AxesPerJoystick)
        value = AxisValueTable[joystick][axis];
    lua_pushnumber(L, value);
    return 1;
}

struct JoystickPlace {
    JoystickStateRecord* main;
    int j;
};

// The joystick's main record (its PC's group 0); main null when unknown.
JoystickPlace FindJoystick(int32_t joystick) {
    JoystickPlace place{nullptr, 0};
    if (joystick < 0) return place;
    uint32_t pc = static_cast<uint32_t>(joystick / 1000);
    place.j = joystick - static_cast<int32_t>(pc) * 1000;
    if (place.j >= 300) return place;
    for (JoystickStateRecord* r = &JoystickStateList; r; r = r->next)
        if (r->pc == pc && r->group == 0) {
            place.main = r;
            break;
        }
    return place;
}

uint8_t PovOf(const JoystickPlace& p) {
    return p.j < static_cast<int>(sizeof p.main->currentHat) ? p.main->currentHat[p.j] : 0;
}

int Buttons(lua_State* L) {
    JoystickPlace p = FindJoystick(GetJoystickArg(L));
    uint32_t words[4] = {};
    int n = 0;
    for (JoystickStateRecord* r = p.main; r && n < 4; r = r->next)
        if (r->pc == 0) words[n++] = r->current[p.j];
    for (uint32_t w : words) lua_pushnumber(L, w);
    return 4;
}

int TestButton(lua_State* L) {
    JoystickPlace p = FindJoystick(GetJoystickArg(L));
    int64_t button = LuaIntegerArg(L, 2);
    bool pressed = false;
    if (p.main && button >= 32 && button <= 39) {
        pressed = PovOf(p) == button;
    } else if (p.main && button >= 0) {
        for (JoystickStateRecord* r = p.main; r; r = r->next) {
            if (r->pc != 0 || button < r->group || button >= static_cast<int64_t>(r->group) + 32) continue;
            uint32_t bit = button < 32 ? static_cast<uint32_t>(button) : static_cast<uint32_t>((button - 132) % 32);
            pressed = (r->current[p.j] >> bit) & 1;
            break;
        }
    }
    lua_pushboolean(L, pressed);
    return 1;
}

int TestButtonFlag(lua_State* L) {
    JoystickPlace p = FindJoystick(GetJoystickArg(L));
    int64_t button = LuaIntegerArg(L, 2);
    lua_pushboolean(L, p.main && button >= 0 && button < 32 && ((p.main->flags[p.j] >> button) & 1));
    return 1;
}

int ReadPov(lua_State* L) {
    JoystickPlace p = FindJoystick(GetJoystickArg(L));
    lua_pushnumber(L, p.main ? PovOf(p) : 0);
    return 1;
}

const luaL_Reg ControlFunctions[] = {
    {"control", Control},
    {"Control", Control},
    {"keypress", Keypress},
    {"Keypress", Keypress},
    {"keypressplus", KeypressPlus},
    {"Keypressplus", KeypressPlus},
    {"axis", Axis},
    {"Axis", Axis},
    {"buttons", Buttons},
    {"Buttons", Buttons},
    {"Testbutton", TestButton},
    {"TestButton", TestButton},
    {"testbutton", TestButton},
    {"Testbuttonflag", TestButtonFlag},
    {"TestButtonflag", TestButtonFlag},
    {"testbuttonflag", TestButtonFlag},
    {"readPOV", ReadPov},
    {"ReadPOV", ReadPov},
    {nullptr, nullptr},
};

}  // namespace

void AddIpcControlFunctions(lua_State* L) { AddIpcFunctions(L, ControlFunctions); }
