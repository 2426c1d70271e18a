#include "lua_host/libs/event_lib.h"

#include <cstdio>
#include <cstring>
#include <iterator>

extern "C" {
#include <lauxlib.h>
}

#include "controls/buttons/button_scan.h"
#include "core/log.h"
#include "core/memory.h"
#include "lua_host/events/event_nodes.h"
#include "lua_host/libs/plugin_libs.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/plugins/plugin_records.h"
#include "lua_host/libs/ipc_wasm.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"

namespace {

constexpr UINT_PTR TimerIdBase = 0x12345600;

int Args(lua_State* L) { return lua_gettop(L); }

void NeedArgs(lua_State* L, int n) {
    if (lua_gettop(L) < n) luaL_error(L, "Not enough parameters");
}

// Registers a node of the kind for the function (the last argument unless
// given); returns it with LuaEventLock held.
LuaEventNode* NewNode(lua_State* L, int kind, int functionArg = 0) {
    const char* function = GetEventFunctionName(L, functionArg ? functionArg : lua_gettop(L));
    char name[64];
    snprintf(name, sizeof name, "%s", function);
    LuaEventNode* n = AddEventNode(L, kind);
    memcpy(n->function, name, sizeof name);
    return n;
}

int Done() {
    LeaveCriticalSection(&LuaEventLock);
    return 0;
}

int Offset(lua_State* L) { return RegisterOffsetEvent(L, EvOffsetChange, false); }
int OffsetMask(lua_State* L) { return RegisterOffsetEvent(L, EvOffsetChange, true); }
int Intercept(lua_State* L) { return RegisterOffsetEvent(L, EvWriteIntercept, false); }

int Control(lua_State* L) {
    NeedArgs(L, 2);
    uint32_t control = static_cast<uint32_t>(LuaIntegerArg(L, 1));
    int64_t minimum = 0;
    if (Args(L) >= 3) {
        minimum = LuaIntegerArg(L, 2);
        if (minimum < 0) minimum = ~minimum;
        if (minimum > 32767) minimum = 32767;
    }
    LuaEventNode* n = NewNode(L, EvControl);
    n->u.control.control = control;
    n->u.control.minChange = static_cast<uint16_t>(minimum);
    n->u.control.parameter = static_cast<int32_t>(ControlNoneYet);
    return Done();
}

int Button(lua_State* L) {
    NeedArgs(L, 3);
    int32_t joystick = GetJoystickArg(L);
    int64_t button = LuaIntegerArg(L, 2);
    if (button < 0) button = 254;
    bool good = button <= 40 || (button >= 132 && button <= 227) || button == 254 || button == 255;
    if (!good) return luaL_error(L, "Bad button specified");
    int64_t mode = Args(L) >= 4 ? LuaIntegerArg(L, 3) : 1;
    if (mode < 1 || mode > 3) mode = 1;
    LuaEventNode* n = NewNode(L, EvButton);
    auto& b = n->u.button;
    b.joystick = static_cast<uint32_t>(joystick);
    b.button = static_cast<uint8_t>(button);
    b.mode = static_cast<uint8_t>(mode);
    b.word = button >= 132 && button <= 227 ? static_cast<uint8_t>(1 + (button - 132) / 32) : 0;
    b.pov = 255;
    if (joystick >= 0 && joystick < 16)
        for (int w = 0; w < 4; w++)
            memcpy(&b.words[w], OffsetReadImage + 0x7F00 + 0x40 * w + 4 * joystick, 4);
    LeaveCriticalSection(&LuaEventLock);
    if (joystick >= 0 && joystick < 16) ButtonScanJoysticks[joystick] = 255;
    return 0;
}

int Key(lua_State* L) {
    NeedArgs(L, 3);
    int64_t key = LuaIntegerArg(L, 1);
    int64_t shifts = LuaIntegerArg(L, 2);
    int64_t mode = Args(L) >= 4 ? (LuaIntegerArg(L, 3) & 7) : 1;
    if (!(mode & 3)) mode |= 1;
    LuaEventNode* n = NewNode(L, EvKey);
    n->u.key.keyCode = static_cast<uint8_t>(key);
    n->u.key.shifts = static_cast<uint8_t>(shifts & 0x7F);
    n->u.key.keyFlag = static_cast<uint8_t>((shifts >> 9) & 1);
    n->u.key.modes = static_cast<uint8_t>(mode);
    return Done();
}

int Flag(lua_State* L) {
    int32_t flag = Args(L) >= 2 ? LuaInt32Arg(L, 1) : -1;
    LuaEventNode* n = NewNode(L, EvLuaFlag);
    n->u.flag.filter = flag;
    return Done();
}

int Gfd(lua_State* L) {
    if (Args(L) < 1) return luaL_error(L, "Not enough parameters");
    uint32_t model = Args(L) >= 2 ? static_cast<uint32_t>(LuaIntegerArg(L, 1)) : 0;
    int16_t unit = Args(L) >= 3 ? static_cast<int16_t>(LuaIntegerArg(L, 2)) : -1;
    LuaEventNode* n = NewNode(L, EvGfdInput);
    n->u.gfd.modelFilter = model;
    n->u.gfd.unitFilter = unit;
    return Done();
}

// The handle must name an open device of the com library.
uint32_t DeviceHandleArg(lua_State* L, const char* error) {
    int64_t handle = LuaIntegerArg(L, 1);
    if (handle < 1 || handle > 1023 || !HandleOf(static_cast<uint32_t>(handle), 1)) luaL_error(L, "%s", error);
    return static_cast<uint32_t>(handle);
}

int VriRead(lua_State* L) {
    GetEventFunctionName(L, 2);
    uint32_t handle = DeviceHandleArg(L, "Bad VRI com handle");
    if (LogOn(17))
        LogF("### DEBUG_COM: event.VRIread Called, Assigned handle %u, Real handle=%llX", handle,
             (unsigned long long)(uintptr_t)HandleOf(handle, 1));
    LuaEventNode* n = NewNode(L, EvVriRead, 2);
    n->u.vri.handle = handle;
    return Done();
}

int ComConnect(lua_State* L) {
    GetEventFunctionName(L, 2);
    uint32_t handle = DeviceHandleArg(L, "Bad COM handle");
    LuaEventNode* n = NewNode(L, EvHidConnection, 2);
    n->u.hid.handle = handle;
    return Done();
}

int Com(lua_State* L) {
    uint32_t handle = DeviceHandleArg(L, "Bad COM handle");
    int64_t maximum = LuaIntegerArg(L, 2);
    if (maximum > 1024) maximum = 1024;
    if (maximum < 0) maximum = 0;
    int64_t minimum = Args(L) >= 4 ? LuaIntegerArg(L, 3) : 0;
    if (minimum > maximum) minimum = maximum;
    if (minimum < 0) minimum = 0;
    uint16_t terminator = Args(L) >= 5 ? static_cast<uint16_t>(LuaIntegerArg(L, 4)) : 32768;
    LuaEventNode* n = NewNode(L, EvComInput);
    n->u.com = {handle, static_cast<uint32_t>(maximum), static_cast<uint32_t>(minimum), terminator};
    return Done();
}

int Sim(lua_State* L) {
    uint32_t kind = Args(L) >= 2 ? static_cast<uint32_t>(LuaIntegerArg(L, 1)) : 0;
    LuaEventNode* n = NewNode(L, EvSimEvent);
    n->u.sim.filter = kind;
    return Done();
}

int Param(lua_State* L) {
    NewNode(L, EvParam);
    return Done();
}

int Terminate(lua_State* L) {
    NewNode(L, EvTerminate);
    Done();
    if (LogOn(4)) WriteLogLine("**** event_terminate called ****");
    return 0;
}

int MenuSelect(lua_State* L) {
    int32_t filter = -7;
    if (Args(L) >= 2) {
        int64_t v = LuaIntegerArg(L, 1);
        filter = v >= -6 && v <= 9 ? static_cast<int32_t>(v) : -7;
    }
    LuaEventNode* n = NewNode(L, EvMenuResult);
    n->u.menu.filter = filter;
    return Done();
}

int TextMenu(lua_State* L) {
    int64_t mask = Args(L) >= 2 ? LuaIntegerArg(L, 1) : 0;
    if (mask <= 0) mask = 3;
    LuaEventNode* n = NewNode(L, EvTextMenu);
    n->u.textMenu.kindMask = static_cast<uint32_t>(mask);
    return Done();
}

void FillLvar(LuaEventNode* n, lua_State* L, int32_t id, const char* name) {
    int64_t interval = LuaIntegerArg(L, 2);
    n->u.lvar.interval = interval < 100 ? 100 : static_cast<uint32_t>(interval > 0x7FFFFFFF ? 0x7FFFFFFF : interval);
    n->u.lvar.userValue = Args(L) >= 4 && lua_isnumber(L, 4) ? lua_tonumber(L, 4) : 0;
    n->u.lvar.value = 2.2250738585072014e-308;
    n->u.lvar.lastCheck = 0;
    if (name) snprintf(n->u.lvar.name, sizeof n->u.lvar.name, "%s", name);
    n->u.lvar.lvarId = id;
}

int Lvar(lua_State* L) {
    GetEventFunctionName(L, 3);
    if (lua_type(L, 1) != LUA_TSTRING) return 0;
    const char* name = lua_tostring(L, 1);
    if (name[0] && name[1] == ':') name += 2;
    if (!name[0]) return 0;
    char kept[64];
    snprintf(kept, sizeof kept, "%s", name);
    int32_t id = WasmLvarClientPresent() ? WasmLvarId(kept) : -1;
    LuaEventNode* n = NewNode(L, EvLvarChange, 3);
    FillLvar(n, L, id, kept);
    return Done();
}

int LvarById(lua_State* L) {
    GetEventFunctionName(L, 3);
    int64_t id = LuaIntegerArg(L, 1);
    if (id < 0) return 0;
    LuaEventNode* n = NewNode(L, EvLvarById, 3);
    FillLvar(n, L, static_cast<int32_t>(id > 0x7FFFFFFF ? 0x7FFFFFFF : id), nullptr);
    return Done();
}

int Mouse(lua_State* L, int kind) {
    int64_t mode = Args(L) >= 2 ? LuaIntegerArg(L, 1) : 0;
    if (mode < 0) mode = 0;
    if (mode > 2) mode = 2;
    LuaEventNode* n = NewNode(L, kind);
    n->u.mouse.mode = static_cast<uint32_t>(mode);
    return Done();
}

int MouseMove(lua_State* L) { return Mouse(L, EvMouseMove); }
int MouseWheel(lua_State* L) { return Mouse(L, EvMouseWheel); }
int MouseHoriz(lua_State* L) { return Mouse(L, EvMouseHoriz); }
int MouseLeft(lua_State* L) { return Mouse(L, EvMouseLeft); }
int MouseRight(lua_State* L) { return Mouse(L, EvMouseRight); }
int MouseMiddle(lua_State* L) { return Mouse(L, EvMouseMiddle); }

// Timer requests to "AVRXinternal": wParam the slot (or the id to kill),
// lParam the interval, or -1 to kill.
UINT_PTR SendTimerRequest(WPARAM w, LPARAM l) {
    if (!InternalWindowHandle) return 0;
    DWORD_PTR result = 0;
    SendMessageTimeoutA(InternalWindowHandle, WM_LUATIMER, w, l, SMTO_NORMAL, 5000, &result);
    return result;
}

int Timer(lua_State* L) {
    int64_t interval = lua_isnumber(L, 1) ? LuaIntegerArg(L, 1) : 0;
    if (interval < 0) interval = 0;
    if (interval > 0x7FFFFFFF) interval = 0x7FFFFFFF;
    const char* function = GetEventFunctionName(L, 2);
    LuaPluginRecord* r = PluginOf(L);
    if (!r) return 0;
    if (r->timerId) {
        KillPluginTimer(r->timerId);
        r->timerId = 0;
    }
    snprintf(r->timerFunction, sizeof r->timerFunction, "%s", function);
    r->timerDue = 0;
    r->timerId = SendTimerRequest(r->id, static_cast<LPARAM>(interval));
    return 0;
}

int Cancel(lua_State* L) {
    const char* function = GetEventFunctionName(L, 1);
    LuaPluginRecord* r = PluginOf(L);
    if (!r) return 0;
    if (strcmp(r->timerFunction, function) == 0) r->timerFunction[0] = 0;
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode** link = &r->eventList; *link;) {
        LuaEventNode* n = *link;
        if (strcmp(n->function, function) != 0) {
            link = &n->nextInPlugin;
            continue;
        }
        *link = n->nextInPlugin;
        UnlinkFromKind(n);
        MyFree(n);
    }
    r->flags |= PluginEventsCancelled;
    LeaveCriticalSection(&LuaEventLock);
    return 0;
}

const LuaNamedFunction EventFunctions[] = {
    {{"offset", "Offset"}, Offset},
    {{"offsetmask", "OffsetMask"}, OffsetMask},
    {{"intercept", "Intercept"}, Intercept},
    {{"control", "Control"}, Control},
    {{"button", "Button"}, Button},
    {{"key", "Key"}, Key},
    {{"flag", "Flag"}, Flag},
    {{"gfd", "Gfd"}, Gfd},
    {{"vriread", "VRIread"}, VriRead},
    {{"com", "Com"}, Com},
    {{"comconnect", "ComConnect"}, ComConnect},
    {{"sim", "Sim"}, Sim},
    {{"param", "Param"}, Param},
    {{"terminate", "Terminate"}, Terminate},
    {{"menuselect", "MenuSelect"}, MenuSelect},
    {{"textmenu", "TextMenu"}, TextMenu},
    {{"lvar", "Lvar"}, Lvar},
    {{"lvarById", "LvarById"}, LvarById},
    {{"mousemove", "MouseMove", "mousemovetrap", "MouseMoveTrap"}, MouseMove},
    {{"mousewheel", "MouseWheel", "mousewheeltrap", "MouseWheelTrap"}, MouseWheel},
    {{"mousehoriz", "MouseHoriz", "mousehoriztrap", "MouseHorizTrap"}, MouseHoriz},
    {{"mouseleft", "MouseLeft", "mouselefttrap", "MouseLeftTrap"}, MouseLeft},
    {{"mouseright", "MouseRight", "mouserighttrap", "MouseRightTrap"}, MouseRight},
    {{"mousemiddle", "MouseMiddle", "mousemiddletrap", "MouseMiddleTrap"}, MouseMiddle},
    {{"timer", "Timer"}, Timer},
    {{"cancel", "Cancel"}, Cancel},
};

}  // namespace

void OpenEventLibrary(lua_State* L) { OpenNamedLibrary(L, "event", EventFunctions, std::size(EventFunctions)); }

void KillPluginTimer(UINT_PTR id) {
    if (!id || !InternalWindowHandle) return;
    if (GetWindowThreadProcessId(InternalWindowHandle, nullptr) == GetCurrentThreadId())
        KillTimer(InternalWindowHandle, id);
    else
        SendTimerRequest(id, -1);
}

VOID CALLBACK LuaTimerProc(HWND window, UINT, UINT_PTR id, DWORD) {
    for (LuaPluginRecord& r : LuaPluginTable) {
        if (!r.thread || r.timerId != id) continue;
        if (r.timerFunction[0])
            r.timerDue = 1;
        else
            KillTimer(window, id);
        return;
    }
}

LRESULT OnPluginTimerRequest(HWND, WPARAM wParam, LPARAM lParam) {
    if (lParam == -1) return KillTimer(InternalWindowHandle, wParam);
    UINT interval = static_cast<UINT>(lParam);
    return SetTimer(InternalWindowHandle, TimerIdBase + (wParam & 0xFF), interval, LuaTimerProc);
}
