#include "controls/dispatcher/dispatch_seams.h"

#include <windows.h>

#include <cstdio>

#include "core/log.h"

// Seams: each stands for a feature that is not built yet and does nothing but
// leave a trace, so a number that goes nowhere can still be diagnosed.

void ControlNotAvailable(uint32_t control, const char* what) {
    if (LogOn(62)) LogF("Control %d: %s not available in this build", static_cast<int>(control), what);
}

// The plug-in seams name the file, so a command that reached them can be told apart.
static void PluginNotAvailable(uint32_t control, const char* what, const char* name) {
    char text[MAX_PATH + 48];
    snprintf(text, sizeof text, "%s of '%s'", what, name ? name : "");
    ControlNotAvailable(control, text);
}

void StartLuaPlugin(uint32_t control, const char* name, int32_t, int debug, int) {
    PluginNotAvailable(control, debug ? "Lua plug-in debug start" : "Lua plug-in start", name);
}
void KillLuaPlugins(uint32_t control, const char* name) { PluginNotAvailable(control, "Lua plug-in kill", name); }
void SetLuaFlag(uint32_t control, const char* name, int, int32_t) { PluginNotAvailable(control, "Lua plug-in flag", name); }
void SetLuaParam(uint32_t control, const char* name, int32_t) { PluginNotAvailable(control, "Lua plug-in value", name); }
