// The event library of the plug-ins, with the plug-in timer.
#pragma once
#include <windows.h>

extern "C" {
#include <lua.h>
}

void OpenEventLibrary(lua_State* L);
// Kills a plug-in timer on the GUI thread (Windows refuses it elsewhere).
void KillPluginTimer(UINT_PTR id);
VOID CALLBACK LuaTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
// Serves the timer requests that plug-in threads send to "AVRXinternal".
LRESULT OnPluginTimerRequest(HWND, WPARAM wParam, LPARAM lParam);
