// The plug-ins' gfd library: GoFlight module counts, names, lights, colours,
// displays, brightness and the unit values of the last read.
#pragma once
extern "C" {
#include <lua.h>
}

void OpenGfdLibrary(lua_State* L);
