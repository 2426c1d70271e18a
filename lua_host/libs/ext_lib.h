// The plug-ins' ext library: other programs started, found, placed, keyed and
// closed through the program records of devices/programs.
#pragma once
extern "C" {
#include <lua.h>
}

void OpenExtLibrary(lua_State* L);
// Gives back the program handles a plug-in got; the records stay listed, so
// the program's exit still closes or kills them by their flags.
void FreeExtHandles(lua_State* owner);
// Held by a killer while it terminates a plug-in thread, so the thread never
// dies halfway through noting or freeing a handle.
void HoldExtHandleOwners();
void ReleaseExtHandleOwners();
