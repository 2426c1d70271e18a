// Registers the program's libraries in a plug-in state, in their order.
#pragma once
#include <cstddef>

extern "C" {
#include <lua.h>
}

void OpenPluginLibraries(lua_State* L);

// A library function under each of its names (up to four).
struct LuaNamedFunction {
    const char* names[4];
    lua_CFunction f;
};
// Sets the global table `library` holding every function under all its names.
void OpenNamedLibrary(lua_State* L, const char* library, const LuaNamedFunction* functions, size_t count);
void OpenLogicLibrary(lua_State* L);
void OpenIpcLibrary(lua_State* L);
void OpenSoundLibrary(lua_State* L);
void OpenComLibrary(lua_State* L);
