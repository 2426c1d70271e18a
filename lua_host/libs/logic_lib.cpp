#include <cstdint>

extern "C" {
#include <lauxlib.h>
}

#include "lua_host/libs/plugin_libs.h"
#include "lua_host/plugins/plugin_log.h"

// Bitwise operations on 64-bit integers; the widths of the results are part
// of what scripts rely on.
namespace {

int64_t Arg(lua_State* L, int i) { return LuaIntegerArg(L, i); }
uint64_t Low32(int64_t v) { return static_cast<uint64_t>(v) & 0xFFFFFFFFu; }

int Push(lua_State* L, int64_t v) {
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return 1;
}

int And(lua_State* L) { return Push(L, static_cast<int64_t>(Low32(Arg(L, 1) & Arg(L, 2)))); }
int Or(lua_State* L) { return Push(L, static_cast<int64_t>(Low32(Arg(L, 1) | Arg(L, 2)))); }
int Xor(lua_State* L) { return Push(L, static_cast<int64_t>(Low32(Arg(L, 1) ^ Arg(L, 2)))); }
int Nand(lua_State* L) { return Push(L, ~static_cast<int64_t>(Low32(Arg(L, 1) & Arg(L, 2)))); }
int Nor(lua_State* L) { return Push(L, ~(Arg(L, 1) | Arg(L, 2))); }
int Not(lua_State* L) { return Push(L, ~static_cast<int64_t>(Low32(Arg(L, 1)))); }
int Shl(lua_State* L) { return Push(L, static_cast<int64_t>(Low32(Arg(L, 1)) << (Arg(L, 2) & 63))); }
int Shr(lua_State* L) { return Push(L, static_cast<int64_t>(Low32(Arg(L, 1)) >> (Arg(L, 2) & 63))); }

const luaL_Reg LogicFunctions[] = {
    {"And", And}, {"Or", Or}, {"Xor", Xor}, {"Nand", Nand}, {"Nor", Nor},
    {"Not", Not}, {"Shl", Shl}, {"Shr", Shr}, {nullptr, nullptr},
};

}  // namespace

void OpenLogicLibrary(lua_State* L) {
    luaL_register(L, "logic", LogicFunctions);
    lua_pop(L, 1);
}
