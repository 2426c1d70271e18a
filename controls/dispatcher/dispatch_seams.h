// Targets of the dispatcher whose features are not built yet: the plug-in host,
// button flags, key presses, throttle disconnection and
// synchronisation, traffic removal, freeze and antipodal moves, the panel L:var
// log, the LAN display broadcast and the weather plan file. Each does nothing
// but say so: with LogButtonsKeys, "Control %d: %s not available in this build".
#pragma once
#include <cstdint>

void ControlNotAvailable(uint32_t control, const char* what);

// Plug-in host.
void StartLuaPlugin(uint32_t control, const char* name, int32_t parameter, int debug, int extra);
void KillLuaPlugins(uint32_t control, const char* name);
void SetLuaFlag(uint32_t control, const char* name, int flag, int32_t parameter);
void SetLuaParam(uint32_t control, const char* name, int32_t parameter);
