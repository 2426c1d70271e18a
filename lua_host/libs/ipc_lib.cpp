#include "lua_host/libs/ipc_lib.h"

#include <cmath>

#include "lua_host/libs/plugin_libs.h"
#include "lua_host/runtime/host_data.h"
#include "offsets/ipc/ipc_windows.h"

double IpcNumberArg(lua_State* L, int index) {
    if (!lua_isnumber(L, index)) return 0;
    return lua_tonumber(L, index);
}

const char* IpcTextArg(lua_State* L, int index, size_t* length) {
    if (length) *length = 0;
    int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return nullptr;
    return lua_tolstring(L, index, length);
}

bool IpcIsNumeric(lua_State* L, int index) {
    int type = lua_type(L, index);
    return (type == LUA_TNUMBER || type == LUA_TSTRING) && lua_isnumber(L, index);
}

void IpcWriteNotice(uint32_t offset, uint32_t size) {
    IpcSend(WM_OFFSETSWRITTEN, offset, size);
}

LRESULT IpcSend(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!InternalWindowHandle) return 0;
    return SendMessageA(InternalWindowHandle, message, wParam, lParam);
}

bool IpcEnterLock(lua_State* L, CRITICAL_SECTION* lock) {
    LuaHostData* host = LuaHostOf(L);
    // A killer holds the lock while it ends this thread: the stop flag ends the wait.
    while (!TryEnterCriticalSection(lock)) {
        if (host && host->stopflag) {
            LuaStopNowIfAsked(L);
            return false;
        }
        Sleep(1);
    }
    return true;
}

void AddIpcFunctions(lua_State* L, const luaL_Reg* functions) {
    for (; functions->name; functions++) {
        lua_pushcfunction(L, functions->func);
        lua_setfield(L, -2, functions->name);
    }
}

void OpenIpcLibrary(lua_State* L) {
    lua_newtable(L);
    AddIpcOffsetFunctions(L);
    AddIpcGlobalFunctions(L);
    AddIpcWasmFunctions(L);
    AddIpcControlFunctions(L);
    AddIpcDisplayFunctions(L);
    AddIpcServiceFunctions(L);
    lua_setglobal(L, "ipc");
}
