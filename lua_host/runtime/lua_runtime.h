// The program's changes to the Lua libraries of a plug-in state: output to the
// log, file names relative to the script, loading in small pieces that a stop
// ends, os.exit ending only the plug-in, and the module search.
#pragma once
#include <windows.h>

extern "C" {
#include <lua.h>
}

// The name to open for a name a script gave: relative names lie in the folder
// of the plug-in's script. False when the result would not fit in MAX_PATH.
bool ResolveScriptName(lua_State* L, const char* name, char out[MAX_PATH]);

// luaL_loadfile and luaL_loadbuffer as the plug-ins get them: the compiler
// reads 256 bytes at a time and sees the end of the text once the state stops.
int PluginLoadFile(lua_State* L, const char* name);
int PluginLoadBuffer(lua_State* L, const char* text, size_t size, const char* chunkName);

// Opens the standard libraries in their order and applies every change.
void OpenPluginStandardLibraries(lua_State* L);

// The program folder with its trailing backslash, as the module search uses it.
const char* LuaModuleFolder();
