// The plug-ins' wnd library: text and bitmap windows of class "LuaExtWindow"
// made on the GUI thread and driven by their WM_COMMAND requests.
#pragma once
extern "C" {
#include <lua.h>
}

void OpenWndLibrary(lua_State* L);
