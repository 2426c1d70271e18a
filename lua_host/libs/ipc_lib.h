// The ipc library: what its groups share (argument readers, the write
// notice, pauses) and the registration of each group into the ipc table.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

extern "C" {
#include <lua.h>
#include <lauxlib.h>
}

// A Lua number or numeric text as a double; anything else 0.
double IpcNumberArg(lua_State* L, int index);
// A Lua string, or a number in its text form; null for anything else.
const char* IpcTextArg(lua_State* L, int index, size_t* length = nullptr);
// True for a number or a text Lua reads as one.
bool IpcIsNumeric(lua_State* L, int index);
// Tells the GUI thread that [offset, offset + size) of the write image was written.
void IpcWriteNotice(uint32_t offset, uint32_t size);
// Waits for a lock without blocking the plug-in's stop: false when the
// state was told to stop first.
bool IpcEnterLock(lua_State* L, CRITICAL_SECTION* lock);
// Sends a request to "AVRXinternal" and waits for it; 0 when there is no window.
LRESULT IpcSend(UINT message, WPARAM wParam, LPARAM lParam);

// Each group adds its functions into the ipc table on the top of the stack.
void AddIpcFunctions(lua_State* L, const luaL_Reg* functions);
void AddIpcOffsetFunctions(lua_State* L);
void AddIpcGlobalFunctions(lua_State* L);
void AddIpcWasmFunctions(lua_State* L);
void AddIpcControlFunctions(lua_State* L);
void AddIpcDisplayFunctions(lua_State* L);
void AddIpcServiceFunctions(lua_State* L);
