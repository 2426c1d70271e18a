// Targets of the dispatcher whose features are not built yet: the plug-in host,
// macros, presets, button flags, key presses, throttle disconnection and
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
// The Lua file list and macro files: null until the macro files are read.
const char* LuaFileName(uint32_t file);
bool MacroFilePresent(uint32_t file);
void RunMacro(uint32_t control, int32_t parameter, int extra);
// [Auto] and the special offsets: a macro or plug-in command given as text.
void ExecuteMacroCommand(const char* text, int32_t parameter, int fromAuto);
// Presets through the WASM client.
void ExecutePresetByIndex(uint32_t index, int32_t parameter);
