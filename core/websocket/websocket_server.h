// The WebSocket server: an outside program at Utils\TAVRIXWebSocketServer.exe
// that the program only starts, watches and ends (what it serves is its own).
// All of it runs on the GUI thread.
#pragma once
#include <windows.h>

// The help page opened by Add-ons > WebSocket Server > Online Help when
// [General] WebSocketServerHelp is missing.
#define WEBSOCKET_SERVER_HELP_DEFAULT "https://www.tavrix.example/websocket-server"

// True while a process handle of the server is held.
bool WebSocketServerRunning();
// Starts the server and its 1500 ms watch timer. False, with the log line that
// says why, when it already runs or could not be created.
bool StartWebSocketServer();
// Ends the server when one was started and clears its state; returns 1.
int StopWebSocketServer();
// The watch timer: a server that ended by itself is tidied up through the
// main window's Stop command.
VOID CALLBACK WebSocketServerWatchProc(HWND, UINT, UINT_PTR, DWORD);

// Terminates a started program, waits up to waitMs for it, logs "Stopped" or
// "Timed-out stopping" with its path, closes both handles and clears pi.
// True when it ended within the wait.
bool EndStartedProgram(PROCESS_INFORMATION& pi, const char* path, DWORD waitMs);

// Opens the server's help page ([General] WebSocketServerHelp); an empty
// setting opens nothing and says so in the log.
void OpenWebSocketServerHelp(HWND owner);
