#include "lua_host/libs/plugin_libs.h"

#include "lua_host/libs/event_lib.h"
#include "lua_host/libs/gfd_lib.h"

void OpenPluginLibraries(lua_State* L) {
    OpenIpcLibrary(L);
    OpenLogicLibrary(L);
    OpenEventLibrary(L);
    OpenGfdLibrary(L);
    OpenSoundLibrary(L);
    // The com, ext, wnd and mouse libraries fill these tables as
    // they land; until then scripts find them empty.
    static const char* const Later[] = {"com", "ext", "wnd", "mouse"};
    for (const char* name : Later) {
        lua_newtable(L);
        lua_setglobal(L, name);
    }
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
