#include "lua_host/plugins/plugin_seams.h"

// Seams: each stands in for a service of another feature until it lands.

void WatchJoystickButtons(int) {}
void DisplayTextLines(const char*, int32_t, int32_t, int, LuaPluginRecord*) {}
void ClearDisplayOwner() {}
