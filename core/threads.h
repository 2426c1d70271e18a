// Worker threads: every one is started here, named for the log and given the
// configured processor affinity ([General] ThreadAffinityMask).
#pragma once
#include <windows.h>

// Starts routine(context) at once with the default stack; returns the handle,
// or null (logged) when the thread could not be created.
HANDLE CreateNamedThread(LPTHREAD_START_ROUTINE routine, void* context, DWORD* threadId, const char* name);
