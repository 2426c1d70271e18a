// The Lua chain the plug-in host stands on: a state, a chunk, lfs and LuaSocket.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
int luaopen_lfs(lua_State* L);
int luaopen_socket_core(lua_State* L);
}

namespace {

struct LuaState {
    lua_State* L = luaL_newstate();
    LuaState() { luaL_openlibs(L); }
    ~LuaState() { lua_close(L); }
    std::string Run(const char* chunk) {
        if (luaL_dostring(L, chunk) != 0) return std::string("error: ") + lua_tostring(L, -1);
        std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        return out;
    }
};

TEST(LuaDeps, ChunkRunsWithTheStandardLibraries) {
    LuaState s;
    EXPECT_EQ(s.Run("local t = {} for i = 1, 10 do t[#t + 1] = i * i end "
                    "return _VERSION .. ' ' .. table.concat(t, ',', 8) .. ' ' .. string.format('%05.1f', math.pi)"),
              "Lua 5.1 64,81,100 003.1");
    EXPECT_EQ(s.Run("error('boom')"), "error: [string \"error('boom')\"]:1: boom");
}

TEST(LuaDeps, LfsListsAndStatsAFolder) {
    LuaState s;
    luaopen_lfs(s.L);
    lua_settop(s.L, 0);
    EXPECT_EQ(s.Run("local dir = lfs.currentdir() "
                    "assert(lfs.attributes(dir, 'mode') == 'directory') "
                    "local n = 0 for f in lfs.dir(dir) do n = n + 1 end "
                    "return n >= 2 and 'ok' or 'few'"),
              "ok");
}

TEST(LuaDeps, SocketCoreLoadsThroughPreload) {
    LuaState s;
    lua_getglobal(s.L, "package");
    lua_getfield(s.L, -1, "preload");
    lua_pushcfunction(s.L, luaopen_socket_core);
    lua_setfield(s.L, -2, "socket.core");
    lua_settop(s.L, 0);
    EXPECT_EQ(s.Run("local core = require('socket.core') "
                    "local t = core.gettime() "
                    "return type(core.tcp) .. ' ' .. tostring(t > 0)"),
              "function true");
}

}  // namespace
