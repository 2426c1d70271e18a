#include "lua_host/plugins/plugin_seams.h"

// Seams: each stands in for a service of another feature until it lands.

void PluginClearSimText() {}
void AttachVriPanel(LuaPluginRecord*, int) {}
bool WasmLvarClientPresent() { return false; }
int32_t WasmLvarId(const char*) { return -1; }
double WasmLvarValue(int32_t) { return 0; }
void ReadLuaClientGlobalsSeam() {}
void WatchJoystickButtons(int) {}
