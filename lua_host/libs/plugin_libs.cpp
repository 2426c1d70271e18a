#include "lua_host/libs/plugin_libs.h"

#include "lua_host/libs/event_lib.h"
#include "lua_host/libs/gfd_lib.h"
#include "lua_host/libs/ext_lib.h"
#include "lua_host/libs/mouse_lib.h"
#include "lua_host/libs/wnd_lib.h"

void OpenPluginLibraries(lua_State* L) {
    OpenIpcLibrary(L);
    OpenLogicLibrary(L);
    OpenEventLibrary(L);
    OpenGfdLibrary(L);
    OpenSoundLibrary(L);
    OpenExtLibrary(L);
    OpenWndLibrary(L);
    OpenMouseLibrary(L);
    OpenComLibrary(L);
}

void OpenNamedLibrary(lua_State* L, const char* library, const LuaNamedFunction* functions, size_t count) {
    lua_newtable(L);
    for (size_t i = 0; i < count; i++)
        for (const char* name : functions[i].names)
            if (name) {
                lua_pushcfunction(L, functions[i].f);
                lua_setfield(L, -2, name);
            }
    lua_setglobal(L, library);
}
