// LuaSocket and LuaFileSystem as plug-ins know them: "socket" and "mime" leave
// their globals, socket.tcp and socket.udp make an IPv4 socket at once, failed
// options carry their error number, and every socket a plug-in opens is noted
// under its owner, so that whatever way the plug-in ends, none stays open.
#pragma once
extern "C" {
#include <lua.h>
}

// Puts the openers of "socket.core" and "mime.core" into the package.preload
// table at the given stack index.
void PreloadSocketModules(lua_State* L, int preloadIndex);
// Opens lfs as the global table and as the loaded module "lfs".
void OpenLfsLibrary(lua_State* L);
// Sockets LuaSocket opens on the calling thread from now on belong to owner
// (a plug-in's record); null: not noted.
void NoteSocketsOf(const void* owner);
// Closes every socket of the owner still open. A killed plug-in's sockets may
// have been left mid-use: they close without lingering.
void CloseOwnedSockets(const void* owner);
// Held by a killer while it terminates a plug-in thread, so the thread never
// dies halfway through noting a socket.
void HoldSocketNotes();
void ReleaseSocketNotes();
