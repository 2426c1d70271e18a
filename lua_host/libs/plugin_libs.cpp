#include "lua_host/libs/plugin_libs.h"

#include "lua_host/libs/event_lib.h"

void OpenPluginLibraries(lua_State* L) {
    OpenIpcLibrary(L);
    OpenLogicLibrary(L);
    OpenEventLibrary(L);
    OpenSoundLibrary(L);
    // The gfd, com, ext, wnd and mouse libraries fill these tables as
    // they land; until then scripts find them empty.
    static const char* const Later[] = {"gfd", "com", "ext", "wnd", "mouse"};
    for (const char* name : Later) {
        lua_newtable(L);
        lua_setglobal(L, name);
    }
}
