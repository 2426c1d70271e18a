#include <windows.h>

extern "C" {
#include <lauxlib.h>
}

#include "lua_host/libs/plugin_libs.h"
#include "lua_host/plugins/plugin_log.h"

// The ipc library's log line; the rest of the library registers beside it.
namespace {

int Log(lua_State* L) {
    LuaLogLine(L, lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr);
    Sleep(1);
    return 0;
}

const luaL_Reg IpcLogFunctions[] = {{"log", Log}, {"Log", Log}, {nullptr, nullptr}};

}  // namespace

void OpenIpcLibrary(lua_State* L) {
    luaL_register(L, "ipc", IpcLogFunctions);
    lua_pop(L, 1);
}
