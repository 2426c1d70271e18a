#include "lua_host/libs/plugin_libs.h"

#include "lua_host/libs/event_lib.h"

void OpenPluginLibraries(lua_State* L) {
    OpenIpcLibrary(L);
    OpenLogicLibrary(L);
    OpenEventLibrary(L);
    OpenComLibrary(L);
    // The sound, gfd, ext, wnd and mouse libraries fill these tables as
    // they land; until then scripts find them empty.
    static const char* const Later[] = {"sound", "gfd", "ext", "wnd", "mouse"};
    for (const char* name : Later) {
        lua_newtable(L);
        lua_setglobal(L, name);
    }
}
