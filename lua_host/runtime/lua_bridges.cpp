#include "lua_host/runtime/lua_bridges.h"

#include <winsock2.h>

#include <cstdint>

extern "C" {
#include <lauxlib.h>
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
int luaopen_lfs(lua_State* L);
}

#include "lua_host/runtime/host_data.h"

namespace {

// The library's method is upvalue 1.
int SetOptionWithError(lua_State* L) {
    int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, LUA_MULTRET);
    int error = WSAGetLastError();
    int results = lua_gettop(L);
    if (results >= 2 && lua_isnil(L, 1)) {
        lua_pushfstring(L, "setsockopt failed, error %d", error);
        lua_replace(L, 2);
    }
    return results;
}

// The listening socket is noted while accept waits (method getfd gives it).
int AcceptNoted(lua_State* L) {
    LuaHostData* host = LuaHostOf(L);
    lua_getfield(L, 1, "getfd");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    host->acceptsocket = static_cast<uintptr_t>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    // A kill asked before the socket was noted would not know to close it:
    // such a plug-in stops here instead of waiting in accept.
    LuaStopNowIfAsked(L);
    int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, LUA_MULTRET);
    host->acceptsocket = 0;
    return lua_gettop(L);
}

void WrapMethod(lua_State* L, const char* className, const char* method, lua_CFunction wrapper) {
    luaL_getmetatable(L, className);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "__index");
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, method);
            if (lua_isfunction(L, -1)) {
                lua_pushcclosure(L, wrapper, 1);
                lua_setfield(L, -2, method);
            } else {
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

int OpenSocketCore(lua_State* L) {
    luaopen_socket_core(L);
    int core = lua_gettop(L);
    // Plug-ins written for the older library expect IPv4 sockets made at once.
    lua_getfield(L, core, "tcp4");
    if (lua_isfunction(L, -1)) lua_setfield(L, core, "tcp"); else lua_pop(L, 1);
    lua_getfield(L, core, "udp4");
    if (lua_isfunction(L, -1)) lua_setfield(L, core, "udp"); else lua_pop(L, 1);
    static const char* const Classes[] = {"tcp{master}", "tcp{client}", "tcp{server}", "udp{connected}",
                                          "udp{unconnected}"};
    for (const char* c : Classes) WrapMethod(L, c, "setoption", SetOptionWithError);
    WrapMethod(L, "tcp{server}", "accept", AcceptNoted);
    lua_pushvalue(L, core);
    lua_setglobal(L, "socket");
    lua_settop(L, core);
    return 1;
}

int OpenMimeCore(lua_State* L) {
    luaopen_mime_core(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "mime");
    return 1;
}

}  // namespace

void PreloadSocketModules(lua_State* L, int preloadIndex) {
    lua_pushcfunction(L, OpenMimeCore);
    lua_setfield(L, preloadIndex, "mime.core");
    lua_pushcfunction(L, OpenSocketCore);
    lua_setfield(L, preloadIndex, "socket.core");
}

void OpenLfsLibrary(lua_State* L) {
    lua_pushcfunction(L, luaopen_lfs);
    lua_call(L, 0, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "lfs");
    lua_pop(L, 3);
}

void CloseAcceptSocket(uintptr_t socket) {
    if (!socket) return;
    u_long blocking = 0;
    ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &blocking);
    closesocket(static_cast<SOCKET>(socket));
}
