// Plug-in commands from outside the plug-ins: control numbers with the Lua
// flag, macro-file and text commands ("Lua name", "LuaKill name", ...), and
// the "LuaKillAll" control.
#pragma once
#include <cstdint>

enum PluginCommand { RunPlugin, DebugPlugin, KillPlugin, SetPluginFlag, ClearPluginFlag, TogglePluginFlag, SetPluginValue };

// name is the script's file name with ".lua". autoGroup puts a started
// plug-in into the automatic group; stopOnly makes a repeated run only tell
// a running copy to stop (repeated button and key presses).
void RunPluginCommand(PluginCommand command, const char* name, int32_t parameter, int32_t autoGroup,
                      int32_t stopOnly);
void KillAllPlugins();
