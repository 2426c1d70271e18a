// Finding the simulator: the search timer looks for its main window, the
// connect timer opens the link a few seconds after it was found (and retries),
// the monitor timer notices the window going away. All are thread timers, so
// their procedures run on the GUI thread.
#pragma once
#include <windows.h>
#include <cstdint>

extern UINT_PTR SimSearchTimerId;     // search timer or, once found, the connect timer
extern UINT_PTR SimMonitorTimerId;
extern int ConnectAttemptCount;
extern char SimWindowClass[256];      // the simulator's class name as found
extern char SimWindowTitle[257];      // its own title, given back at Exit

// Arms the search timer (3000 ms at start, 500 ms after the simulator went).
void ArmSimSearchTimer(uint32_t ms);
// Arms the connect timer in place of the search timer.
void ArmConnectTimer(uint32_t ms);
// A reopen of the link failed: the connect timer retries it at the retry
// period with the title saying so, as after a failed first connect. Arming
// replaces any timer running, so there is one retry chain at a time.
void RetryConnectLater();
// The retry period after a failed connect: |InitialStallTime| seconds, 10 when 0.
uint32_t ConnectRetryMs(int initialStallTime);
// The first connect delay: the "-auto" one when started by the simulator.
uint32_t DetectToConnectMs(int startMode, int delay, int delayAuto);

VOID CALLBACK SimSearchTimerProc(HWND, UINT, UINT_PTR, DWORD);
VOID CALLBACK SimConnectTimerWindow(HWND, UINT, UINT_PTR, DWORD);
VOID CALLBACK SimMonitorTimerProc(HWND, UINT, UINT_PTR, DWORD);
BOOL CALLBACK FindSimWindowCallback(HWND window, LPARAM);
BOOL CALLBACK FindAceAppCallback(HWND window, LPARAM result);
