// LuaSocket and LuaFileSystem as plug-ins know them: "socket" and "mime" leave
// their globals, socket.tcp and socket.udp make an IPv4 socket at once, failed
// options carry their error number, and a waiting accept leaves its socket
// where the plug-in killer can close it.
#pragma once
extern "C" {
#include <lua.h>
}

// Puts the openers of "socket.core" and "mime.core" into the package.preload
// table at the given stack index.
void PreloadSocketModules(lua_State* L, int preloadIndex);
// Opens lfs as the global table and as the loaded module "lfs".
void OpenLfsLibrary(lua_State* L);
// Closes a listening socket left by a thread that was ended inside accept.
void CloseAcceptSocket(uintptr_t socket);
