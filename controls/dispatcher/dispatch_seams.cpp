#include "controls/dispatcher/dispatch_seams.h"

#include "core/log.h"

// Seams: each stands for a feature that is not built yet and does nothing but
// leave a trace, so a number that goes nowhere can still be diagnosed.

void ControlNotAvailable(uint32_t control, const char* what) {
    if (LogOn(62)) LogF("Control %d: %s not available in this build", static_cast<int>(control), what);
}

void StartLuaPlugin(uint32_t control, const char*, int32_t, int, int) { ControlNotAvailable(control, "Lua plug-in start"); }
void KillLuaPlugins(uint32_t control, const char*) { ControlNotAvailable(control, "Lua plug-in kill"); }
void SetLuaFlag(uint32_t control, const char*, int, int32_t) { ControlNotAvailable(control, "Lua plug-in flag"); }
void SetLuaParam(uint32_t control, const char*, int32_t) { ControlNotAvailable(control, "Lua plug-in value"); }
const char* LuaFileName(uint32_t) { return nullptr; }
bool MacroFilePresent(uint32_t) { return false; }
void RunMacro(uint32_t control, int32_t, int) { ControlNotAvailable(control, "macro"); }

void ExecuteMacroCommand(const char* text, int32_t parameter, int) {
    if (LogOn(62)) LogF("Macro command \"%s\" (param %d): not available in this build", text, static_cast<int>(parameter));
}

void ExecutePresetByIndex(uint32_t index, int32_t) { ControlNotAvailable(0x400000 | index, "preset execution"); }
