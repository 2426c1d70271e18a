// The plug-ins' mouse library: pointer moves, clicks and wheel turns in
// screen coordinates or relative to the simulator's window.
#pragma once
extern "C" {
#include <lua.h>
}

void OpenMouseLibrary(lua_State* L);
