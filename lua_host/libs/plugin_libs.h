// Registers the program's libraries in a plug-in state, in their order.
#pragma once
extern "C" {
#include <lua.h>
}

void OpenPluginLibraries(lua_State* L);
void OpenLogicLibrary(lua_State* L);
void OpenIpcLibrary(lua_State* L);
void OpenComLibrary(lua_State* L);
