// Plug-in logs (their own files or the program log), the handle table of the
// com and ext libraries, and the argument readers every library shares.
#pragma once
#include <windows.h>

#include <cstdint>

extern "C" {
#include <lua.h>
}

struct LuaPluginRecord;

void OpenLuaLog(LuaPluginRecord* record);
void WriteLuaLogLine(HANDLE file, const char* text);
void PluginLogLine(LuaPluginRecord* record, const char* text);
void CloseLuaLog(HANDLE file);
// One log line for the state's plug-in (text null: "<bad string>").
void LuaLogLine(lua_State* L, const char* text);

void InitHandleTableLock();
// For a killer, as the ext handle owners above.
void EnterHandleTableLock();
void LeaveHandleTableLock();
uint32_t AddHandle(void* handle, uint8_t type);
void FreeHandle(void* handle);
// Frees entry `number` while it holds a handle of `type` (0: any type) and,
// when `handle` is given, that very handle.
void FreeHandleNumber(uint32_t number, uint8_t type, void* handle = nullptr);
// The real handle of a number (null when free or of another type).
void* HandleOf(uint32_t number, uint8_t type);

int32_t GetJoystickArg(lua_State* L);
int32_t GetOffsetArg(lua_State* L, int32_t size, int32_t index);
// A number argument (or numeric text) as an integer: truncated, NaN as 0,
// values out of range held at the limits; anything else 0.
int64_t LuaIntegerArg(lua_State* L, int index);
int32_t LuaInt32Arg(lua_State* L, int index);
// Joystick letters A-Z (the assignments' letter table; -1 none).
extern int32_t (*JoystickLetterHook)(char letter);
