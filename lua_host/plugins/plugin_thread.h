// The body of every plug-in thread: its state and libraries, the script, and
// the event loop that calls the plug-in's functions.
#pragma once
#include <windows.h>

DWORD WINAPI LuaThreadProc(void* slot);

// LuaStateLock, around the making of every plug-in state.
void InitPluginStateLock();
void EnterPluginStateLock();
void LeavePluginStateLock();

// The crash handler for plug-in threads, added once.
void InstallPluginCrashHandler();
// The calling plug-in thread is about to free its slot: a fault from here on
// is no longer its plug-in's to report.
void EndPluginCrashCover();
