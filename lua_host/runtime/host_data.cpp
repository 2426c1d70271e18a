#include "lua_host/runtime/host_data.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <lauxlib.h>
}

#include "lua_host/plugins/plugin_records.h"

namespace {

// One host data per plug-in slot, and one for the state without a record.
LuaHostData HostTable[LuaSlotCount + 1];
constexpr int GlobalHostIndex = LuaSlotCount;

// The private error value of a stop or exit: its address is the marker.
const char StopMarker = 's';
// Registry key of the script hooks, one entry per thread.
const char ScriptHookKey = 'h';

void* LuaAlloc(void* ud, void* block, size_t, size_t size) {
    HANDLE heap = static_cast<LuaHostData*>(ud)->heap;
    if (size == 0) {
        if (block) HeapFree(heap, 0, block);
        return nullptr;
    }
    return block ? HeapReAlloc(heap, 0, block, size) : HeapAlloc(heap, 0, size);
}

// A plug-in's state panics only when host code calls the API unprotected:
// the plug-in's thread ends, not the program.
int LuaPanic(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\r\n", text ? text : "?");
    fflush(stderr);
    LuaHostData* host = LuaHostOf(L);
    if (host->hostrecord && host->hostrecord->exitHook) host->hostrecord->exitHook(L, 1);
    return 0;   // no record: the library ends the process
}

[[noreturn]] void RaiseStop(lua_State* L) {
    // From now on every instruction of this thread unwinds again, so a
    // script's own pcall can't keep it running.
    lua_sethook(L, lua_gethook(L), lua_gethookmask(L) | LUA_MASKCOUNT, 1);
    lua_pushlightuserdata(L, const_cast<char*>(&StopMarker));
    lua_error(L);
    abort();   // lua_error does not return
}

// The script's hook entry of this thread: {function, mask, count, done}.
bool PushScriptHook(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&ScriptHookKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushthread(L);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_istable(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

int FieldInt(lua_State* L, int table, const char* name) {
    lua_getfield(L, table, name);
    int v = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return v;
}

const char* const HookNames[] = {"call", "return", "line", "count", "tail return"};

// One hook for every plug-in thread: the stop check, then the script's own hook.
void HostHook(lua_State* L, lua_Debug* ar) {
    LuaHostData* host = LuaHostOf(L);
    if (host->stopflag || host->exiting) RaiseStop(L);
    if (!PushScriptHook(L)) return;
    int entry = lua_gettop(L);
    int mask = FieldInt(L, entry, "mask");
    bool call = false;
    if (ar->event == LUA_HOOKCOUNT) {
        int count = FieldInt(L, entry, "count");
        if ((mask & LUA_MASKCOUNT) && count > 0) {
            int done = FieldInt(L, entry, "done") + lua_gethookcount(L);
            if (done >= count) {
                done = 0;
                call = true;
            }
            lua_pushinteger(L, done);
            lua_setfield(L, entry, "done");
        }
    } else {
        int bit = ar->event == LUA_HOOKTAILRET ? LUA_MASKRET : 1 << ar->event;
        call = (mask & bit) != 0;
    }
    if (call) {
        lua_getfield(L, entry, "func");
        lua_pushstring(L, HookNames[ar->event]);
        if (ar->currentline >= 0 && ar->event == LUA_HOOKLINE)
            lua_pushinteger(L, ar->currentline);
        else
            lua_pushnil(L);
        lua_call(L, 2, 0);
    }
    lua_settop(L, entry - 1);
}

// The hook settings of a thread: the stop check always counts.
void ApplyHook(lua_State* L1, int scriptMask, int scriptCount) {
    int count = StopCheckInstructions;
    if ((scriptMask & LUA_MASKCOUNT) && scriptCount > 0 && scriptCount < count) count = scriptCount;
    LuaHostData* host = LuaHostOf(L1);
    if (host->stopflag || host->exiting) count = 1;
    lua_sethook(L1, HostHook, (scriptMask & ~LUA_MASKCOUNT) | LUA_MASKCOUNT, count);
}

int MakeMask(const char* s, int count) {
    int mask = 0;
    if (strchr(s, 'c')) mask |= LUA_MASKCALL;
    if (strchr(s, 'r')) mask |= LUA_MASKRET;
    if (strchr(s, 'l')) mask |= LUA_MASKLINE;
    if (count > 0) mask |= LUA_MASKCOUNT;
    return mask;
}

lua_State* ThreadArg(lua_State* L, int* arg) {
    if (lua_isthread(L, 1)) {
        *arg = 1;
        return lua_tothread(L, 1);
    }
    *arg = 0;
    return L;
}

int DebugSetHook(lua_State* L) {
    int arg;
    lua_State* L1 = ThreadArg(L, &arg);
    int mask = 0, count = 0;
    bool clear = lua_isnoneornil(L, arg + 1);
    if (!clear) {
        const char* smask = luaL_checkstring(L, arg + 2);
        luaL_checktype(L, arg + 1, LUA_TFUNCTION);
        count = luaL_optint(L, arg + 3, 0);
        mask = MakeMask(smask, count);
    }
    lua_pushlightuserdata(L, const_cast<char*>(&ScriptHookKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, const_cast<char*>(&ScriptHookKey));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushthread(L1);
    lua_xmove(L1, L, 1);
    if (clear) {
        lua_pushnil(L);
    } else {
        lua_createtable(L, 0, 4);
        lua_pushvalue(L, arg + 1);
        lua_setfield(L, -2, "func");
        lua_pushinteger(L, mask);
        lua_setfield(L, -2, "mask");
        lua_pushinteger(L, count);
        lua_setfield(L, -2, "count");
    }
    lua_rawset(L, -3);
    ApplyHook(L1, mask, count);
    return 0;
}

int DebugGetHook(lua_State* L) {
    int arg;
    lua_State* L1 = ThreadArg(L, &arg);
    lua_pushthread(L1);
    lua_xmove(L1, L, 1);
    lua_pushlightuserdata(L, const_cast<char*>(&ScriptHookKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pushnil(L);
        return 1;
    }
    int entry = lua_gettop(L);
    int mask = FieldInt(L, entry, "mask");
    char smask[5];
    int i = 0;
    if (mask & LUA_MASKCALL) smask[i++] = 'c';
    if (mask & LUA_MASKRET) smask[i++] = 'r';
    if (mask & LUA_MASKLINE) smask[i++] = 'l';
    smask[i] = 0;
    lua_getfield(L, entry, "func");
    lua_pushstring(L, smask);
    lua_pushinteger(L, FieldInt(L, entry, "count"));
    return 3;
}

// The script's error handler runs only while the plug-in is not stopping.
int StopAwareHandler(lua_State* L) {
    if (LuaStopping(L)) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int XPCall(lua_State* L) {
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushcclosure(L, StopAwareHandler, 1);   // the handler becomes its upvalue
    lua_insert(L, 1);
    int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

}  // namespace

LuaHostData* LuaHostOf(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<LuaHostData*>(ud);
}

lua_State* NewPluginState(LuaPluginRecord* record) {
    int index = record ? static_cast<int>(record->id % LuaSlotCount) : GlobalHostIndex;
    LuaHostData* host = &HostTable[index];
    memset(host, 0, sizeof *host);
    host->hostrecord = record;
    host->heap = HeapCreate(0, 0, 0);
    if (!host->heap) return nullptr;
    lua_State* L = lua_newstate(LuaAlloc, host);
    if (!L) {
        HeapDestroy(host->heap);
        host->heap = nullptr;
        return nullptr;
    }
    lua_atpanic(L, LuaPanic);
    ApplyHook(L, 0, 0);
    return L;
}

bool LuaStopping(lua_State* L) {
    LuaHostData* host = LuaHostOf(L);
    if (host->stopflag || host->exiting) return true;
    return lua_gettop(L) > 0 && lua_touserdata(L, -1) == &StopMarker;
}

void LuaStopNowIfAsked(lua_State* L) {
    LuaHostData* host = LuaHostOf(L);
    if (host && (host->stopflag || host->exiting)) RaiseStop(L);
}

int LuaRaiseExit(lua_State* L) {
    LuaHostOf(L)->exiting = 1;
    RaiseStop(L);
}

void InstallStopAwareFunctions(lua_State* L) {
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, DebugSetHook);
        lua_setfield(L, -2, "sethook");
        lua_pushcfunction(L, DebugGetHook);
        lua_setfield(L, -2, "gethook");
    }
    lua_pop(L, 1);
    lua_pushcfunction(L, XPCall);
    lua_setglobal(L, "xpcall");
}

void ClosePluginState(lua_State* L) {
    LuaHostData* host = LuaHostOf(L);
    HANDLE heap = host->heap;
    lua_close(L);
    host->heap = nullptr;
    if (heap) HeapDestroy(heap);
}

void FreeAbandonedHeap(void* heap) {
    if (heap) HeapDestroy(heap);
}
