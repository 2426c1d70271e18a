// The stop sequence: everything the program started is ended in a fixed
// order before the main window is destroyed, and the log is closed last.
#pragma once
#include <windows.h>

// Once per process, on the GUI thread, by the Exit command (after it closed
// the simulator connection; a second close here finds nothing open).
void Stop();

// Ends a worker thread whose run flag was already cleared: waits up to waitMs
// for it to return, else terminates it while holding the settings-cache lock
// and the log lock, so that it cannot die inside either and leave it held for
// the rest of the sequence. Closes the handle. True when the thread ended by
// itself (or was already gone).
bool EndWorkerThread(HANDLE thread, DWORD waitMs);

// The button and axis scanning threads end (the IPC window was closed: Stop
// is to follow). Stop ends them again, finding them gone.
void TerminateWorkerThreads();
