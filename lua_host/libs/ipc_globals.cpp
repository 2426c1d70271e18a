#include "lua_host/libs/ipc_globals.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/settings/options.h"
#include "lan_server/broadcast/lan_mailslots.h"
#include "lan_server/lan_server.h"
#include "lua_host/events/event_nodes.h"
#include "lua_host/libs/ipc_lib.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/plugins/plugin_records.h"

namespace {

HANDLE ClientMailslot = INVALID_HANDLE_VALUE;
DWORD LastClientRead;

void PushClientGlobal(lua_State* G, const ClientGlobal& g) {
    switch (g.type) {
        case 4: lua_pushstring(G, g.text); break;
        case 3: lua_pushnumber(G, g.number); break;
        case 1: lua_pushboolean(G, g.truth); break;
        default: lua_pushnil(G); break;
    }
}

int Get(lua_State* L) {
    lua_settop(L, 1);
    if (!GlobalLuaState || !IpcEnterLock(L, &GlobalValuesLock)) {
        lua_pushnil(L);
        return 1;
    }
    ReadLuaClientGlobals();
    const char* name = IpcTextArg(L, 1);
    lua_State* G = GlobalLuaState;
    if (G && name) {
        lua_getglobal(G, name);
        switch (lua_type(G, -1)) {
            case LUA_TNUMBER: lua_pushnumber(L, lua_tonumber(G, -1)); break;
            case LUA_TBOOLEAN: lua_pushnumber(L, lua_toboolean(G, -1) ? 1 : 0); break;
            case LUA_TSTRING: lua_pushstring(L, lua_tostring(G, -1)); break;
            default: lua_pushnil(L); break;
        }
        lua_pop(G, 1);
    } else {
        lua_pushnil(L);
    }
    LeaveCriticalSection(&GlobalValuesLock);
    Sleep(1);
    return 1;
}

int Set(lua_State* L) {
    const char* name = IpcTextArg(L, 1);
    if (!GlobalLuaState || !name || !IpcEnterLock(L, &GlobalValuesLock)) {
        Sleep(1);
        return 0;
    }
    lua_State* G = GlobalLuaState;
    if (G) {
        int type = lua_type(L, 2);
        const void* payload = nullptr;
        uint32_t size = 0, truth;
        double number;
        const char* text;
        switch (type) {
            case LUA_TSTRING:
                text = lua_tostring(L, 2);
                lua_pushstring(G, text);
                payload = text;
                size = static_cast<uint32_t>(strlen(text) + 1);
                type = 4;
                break;
            case LUA_TNUMBER:
                number = lua_tonumber(L, 2);
                lua_pushnumber(G, number);
                payload = &number;
                size = 8;
                type = 3;
                break;
            case LUA_TBOOLEAN:
                truth = lua_toboolean(L, 2) ? 1 : 0;
                lua_pushboolean(G, truth);
                payload = &truth;
                size = 4;
                type = 1;
                break;
            default:
                lua_pushnil(G);
                if (type == LUA_TNONE) type = 255;
                break;
        }
        SendLuaGlobal(name, payload, type, size);
        lua_setglobal(G, name);
    }
    LeaveCriticalSection(&GlobalValuesLock);
    Sleep(1);
    return 0;
}

enum FlagOperation { TestFlag, SetFlag, ClearFlag, ToggleFlag };

// Raises the first Flag node of the plug-in that waits for this flag.
void RaiseFlagEvent(lua_State* owner, uint32_t flag) {
    if (!LuaEventTypeUsed[EvLuaFlag]) return;
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode* n = LuaEventLists[EvLuaFlag]; n; n = n->nextOfKind) {
        if (n->owner != owner || (n->u.flag.filter >= 0 && static_cast<uint32_t>(n->u.flag.filter) != flag)) continue;
        n->u.flag.flag = flag;
        n->pending |= 1;
        break;
    }
    LeaveCriticalSection(&LuaEventLock);
}

int Flag(lua_State* L) {
    auto operation = static_cast<FlagOperation>(lua_tointeger(L, lua_upvalueindex(1)));
    LuaPluginRecord* r = PluginOf(L);
    int64_t flag = LuaIntegerArg(L, 1);
    if (!r || flag < 0 || flag > 255) {
        if (operation != TestFlag) return 0;
        lua_pushboolean(L, 0);
        return 1;
    }
    uint32_t& word = r->luaFlags[flag / 32];
    uint32_t bit = 1u << (flag % 32);
    switch (operation) {
        case TestFlag: lua_pushboolean(L, (word & bit) != 0); return 1;
        case SetFlag: word |= bit; break;
        case ClearFlag: word &= ~bit; break;
        case ToggleFlag: word ^= bit; break;
    }
    RaiseFlagEvent(r->state, static_cast<uint32_t>(flag));
    return 0;
}

const luaL_Reg GlobalFunctions[] = {{"get", Get}, {"Get", Get}, {"set", Set}, {"Set", Set}, {nullptr, nullptr}};

struct FlagName {
    const char* name;
    FlagOperation operation;
};
const FlagName FlagNames[] = {
    {"testflag", TestFlag},     {"TestFlag", TestFlag},     {"testFlag", TestFlag},
    {"setflag", SetFlag},       {"SetFlag", SetFlag},       {"setFlag", SetFlag},
    {"clearflag", ClearFlag},   {"ClearFlag", ClearFlag},   {"clearFlag", ClearFlag},
    {"toggleflag", ToggleFlag}, {"ToggleFlag", ToggleFlag}, {"toggleFlag", ToggleFlag},
};

}  // namespace

bool ParseClientGlobal(const uint8_t* message, uint32_t length, ClientGlobal* out) {
    if (length < 36 || length > ClientGlobalMaxSize || length != 36u + message[33]) return false;
    memset(out, 0, sizeof *out);
    memcpy(out->name, message, 32);
    out->type = message[34];
    uint8_t value[ClientGlobalMaxSize + 8] = {};
    memcpy(value, message + 36, length - 36);
    memcpy(out->text, value, std::min<size_t>(length - 36, sizeof out->text - 1));
    memcpy(&out->number, value, 8);
    out->truth = value[0] || value[1] || value[2] || value[3];
    return true;
}

void TakeClientGlobal() {
    DWORD now = GetTickCount();
    if (!GlobalLuaState || (LastClientRead != 0 && now - LastClientRead < 250)) return;
    LastClientRead = now ? now : 1;
    if (ClientMailslot == INVALID_HANDLE_VALUE)
        ClientMailslot = CreateMailslotA("\\\\.\\MAILSLOT\\LuaClientGlobal", 0, 0, nullptr);
    // A message too long for the buffer would stay at the head of the slot
    // for ever: it is read whole and dropped.
    DWORD next = MAILSLOT_NO_MESSAGE, read = 0;
    if (ClientMailslot == INVALID_HANDLE_VALUE || !GetMailslotInfo(ClientMailslot, nullptr, &next, nullptr, nullptr) ||
        next == MAILSLOT_NO_MESSAGE)
        return;
    std::vector<uint8_t> message(std::max<DWORD>(next, 1));
    ClientGlobal g;
    if (!ReadFile(ClientMailslot, message.data(), static_cast<DWORD>(message.size()), &read, nullptr) ||
        !ParseClientGlobal(message.data(), read, &g))
        return;
    PushClientGlobal(GlobalLuaState, g);
    lua_setglobal(GlobalLuaState, g.name);
}

void ReadLuaClientGlobals() {
    // Never waits: a killer holds the lock while it ends a plug-in, and the
    // next call comes soon enough.
    if (!PluginLocksReady() || !TryEnterCriticalSection(&GlobalValuesLock)) return;
    if (LanServerRunning() && LanvexLuaGlobals) TakeClientGlobal();
    LeaveCriticalSection(&GlobalValuesLock);
}

void AddIpcGlobalFunctions(lua_State* L) {
    AddIpcFunctions(L, GlobalFunctions);
    for (const FlagName& f : FlagNames) {
        lua_pushinteger(L, f.operation);
        lua_pushcclosure(L, Flag, 1);
        lua_setfield(L, -2, f.name);
    }
}
