#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/log.h"
#include "core/timers/ticks.h"
#include "lua_host/libs/ipc_lib.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/plugins/plugin_records.h"
#include "lua_host/runtime/host_data.h"

// Logging, waiting, run time, starting plug-ins, ending the own one, thread
// priority, folders and the ground-friction pair.
namespace {

int Log(lua_State* L) {
    LuaLogLine(L, IpcTextArg(L, 1));
    Sleep(1);
    return 0;
}

int Debug(lua_State* L) {
    const char* text = IpcTextArg(L, 1);
    char line[520];
    snprintf(line, sizeof line, "LUA: %.500s\n", text ? text : "<bad string>");
    OutputDebugStringA(line);
    Sleep(1);
    return 0;
}

int SleepFor(lua_State* L) {
    LuaHostData* host = LuaHostOf(L);
    int64_t remaining = LuaIntegerArg(L, 1);
    DWORD before = GetTickCount();
    while (remaining >= 0 && !(host && host->stopflag)) {
        Sleep(remaining < 10 ? static_cast<DWORD>(remaining) : 9);
        DWORD now = GetTickCount();
        remaining -= now - before;
        before = now;
    }
    LuaStopNowIfAsked(L);
    LuaPluginRecord* r = PluginOf(L);
    lua_pushnumber(L, r ? r->ipcParam : 0);
    lua_setglobal(L, "ipcPARAM");
    return 0;
}

int ElapsedTime(lua_State* L) {
    UpdateTickOffsets();
    lua_pushnumber(L, ElapsedMs);
    return 1;
}

int RunLua(lua_State* L) {
    size_t length = 0;
    const char* name = IpcTextArg(L, 1, &length);
    if (!name || !length) return 0;
    // The name may be this plug-in's own: the start kills and restarts it,
    // so keep a copy beyond this state's life.
    char kept[MAX_PATH];
    snprintf(kept, sizeof kept, "%s", name);
    int32_t parameter = lua_gettop(L) >= 2 ? LuaInt32Arg(L, 2) : 0;
    int32_t logFlag = (LogOn(5) || LogOn(62)) ? 1 : 0;
    Sleep(50);
    StartLuaPlugin(kept, logFlag, parameter, 0, 0, 0);
    LuaStopNowIfAsked(L);   // it was this plug-in: the new one runs instead
    return 0;
}

int Exit(lua_State* L) {
    LuaExitHook(L, 0);
    return 0;
}

int SetPriority(lua_State* L) {
    int64_t level = LuaIntegerArg(L, 1);
    int priority = level >= 1 ? THREAD_PRIORITY_ABOVE_NORMAL : level == 0 ? THREAD_PRIORITY_NORMAL
                                                                           : THREAD_PRIORITY_BELOW_NORMAL;
    SetThreadPriority(GetCurrentThread(), priority);
    return 0;
}

int GetLuaPath(lua_State* L) {
    const char* path = LuaPathSetting();
    if (path && path[0])
        lua_pushstring(L, path);
    else
        lua_pushnil(L);
    Sleep(1);
    return 1;
}

int GetInstallationFolder(lua_State* L) {
    const char* slash = strrchr(ModulePath, '\\');
    if (ModulePath[0] && slash)
        lua_pushlstring(L, ModulePath, static_cast<size_t>(slash - ModulePath + 1));
    else if (ModulePath[0])
        lua_pushstring(L, ModulePath);
    else
        lua_pushnil(L);
    Sleep(1);
    return 1;
}

// No ground friction table of the simulator is reachable.
int SetFriction(lua_State* L) {
    lua_pushboolean(L, 0);
    return 1;
}

int RestoreFriction(lua_State*) { return 0; }

const luaL_Reg ServiceFunctions[] = {
    {"log", Log},
    {"Log", Log},
    {"debug", Debug},
    {"Debug", Debug},
    {"sleep", SleepFor},
    {"Sleep", SleepFor},
    {"elapsedtime", ElapsedTime},
    {"elapsedTime", ElapsedTime},
    {"ElapsedTime", ElapsedTime},
    {"runlua", RunLua},
    {"runLua", RunLua},
    {"Runlua", RunLua},
    {"RunLua", RunLua},
    {"exit", Exit},
    {"Exit", Exit},
    {"setpriority", SetPriority},
    {"SetPriority", SetPriority},
    {"getLuaPath", GetLuaPath},
    {"getLuapath", GetLuaPath},
    {"getluapath", GetLuaPath},
    {"getInstallationFolder", GetInstallationFolder},
    {"getinstallationfolder", GetInstallationFolder},
    {"getInstallationfolder", GetInstallationFolder},
    {"SetFriction", SetFriction},
    {"setfriction", SetFriction},
    {"RestoreFriction", RestoreFriction},
    {"restorefriction", RestoreFriction},
    {nullptr, nullptr},
};

}  // namespace

void AddIpcServiceFunctions(lua_State* L) { AddIpcFunctions(L, ServiceFunctions); }
