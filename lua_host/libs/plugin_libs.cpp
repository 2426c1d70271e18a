#include "lua_host/libs/plugin_libs.h"

#include "lua_host/libs/event_lib.h"
#include "lua_host/libs/ext_lib.h"
#include "lua_host/libs/mouse_lib.h"
#include "lua_host/libs/wnd_lib.h"

void OpenPluginLibraries(lua_State* L) {
    OpenIpcLibrary(L);
    OpenLogicLibrary(L);
    OpenEventLibrary(L);
    OpenExtLibrary(L);
    OpenWndLibrary(L);
    OpenMouseLibrary(L);
    // The sound, gfd and com libraries fill these tables as they land; until
    // then scripts find them empty.
    static const char* const Later[] = {"sound", "gfd", "com"};
    for (const char* name : Later) {
        lua_newtable(L);
        lua_setglobal(L, name);
    }
}
