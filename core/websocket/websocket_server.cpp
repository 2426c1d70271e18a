#include "core/websocket/websocket_server.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/log.h"
#include "core/window/main_window.h"

namespace {

PROCESS_INFORMATION Server;   // zero while none was started
UINT_PTR WatchTimerId;

void KillWatchTimer() {
    if (WatchTimerId) KillTimer(nullptr, WatchTimerId);
    WatchTimerId = 0;
}

// The folder part of a program path, "" when it has none.
void FolderOf(const char* path, char* folder, size_t size) {
    snprintf(folder, size, "%s", path);
    char* slash = strrchr(folder, '\\');
    if (slash) *slash = 0;
    else folder[0] = 0;
}

}  // namespace

bool WebSocketServerRunning() { return Server.hProcess != nullptr; }

bool StartWebSocketServer() {
    if (WebSocketServerRunning()) {
        LogF("TAVRIX couldn't run: \"%s\" [Already Running]", WebSocketServerPath);
        return false;
    }
    // The path alone, quoted, as its command line: no arguments, and a folder
    // with blanks in it still names the one program.
    char command[MAX_PATH + 3];
    snprintf(command, sizeof command, "\"%s\"", WebSocketServerPath);
    char folder[MAX_PATH];
    FolderOf(WebSocketServerPath, folder, sizeof folder);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(WebSocketServerPath, command, nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr,
                        folder[0] ? folder : nullptr, &si, &pi)) {
        LogF("TAVRIX couldn't run: \"%s\" [Error=%lu]", WebSocketServerPath, GetLastError());
        return false;
    }
    Server = pi;
    LogF("Run: \"%s\"", WebSocketServerPath);
    KillWatchTimer();
    WatchTimerId = SetTimer(nullptr, 0, 1500, WebSocketServerWatchProc);
    return true;
}

bool EndStartedProgram(PROCESS_INFORMATION& pi, const char* path, DWORD waitMs) {
    TerminateProcess(pi.hProcess, 0);
    bool ended = WaitForSingleObject(pi.hProcess, waitMs) == WAIT_OBJECT_0;
    if (ended) LogF("Stopped: \"%s\"", path);
    else LogF("Timed-out stopping: \"%s\"", path);
    CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    pi = PROCESS_INFORMATION{};
    return ended;
}

int StopWebSocketServer() {
    if (Server.hProcess) {
        KillWatchTimer();
        EndStartedProgram(Server, WebSocketServerPath, 500);
    }
    Server = PROCESS_INFORMATION{};
    return 1;
}

VOID CALLBACK WebSocketServerWatchProc(HWND, UINT, UINT_PTR, DWORD) {
    if (!Server.hProcess || WaitForSingleObject(Server.hProcess, 0) != WAIT_OBJECT_0) return;
    WriteLogLine("WebSocket Server no longer running");
    KillWatchTimer();
    if (MainWindowHandle) SendMessageA(MainWindowHandle, WM_COMMAND, 40061, 0);
    else StopWebSocketServer();
}

void OpenWebSocketServerHelp(HWND owner) {
    char address[1024];
    GetPrivateProfileStringA("General", "WebSocketServerHelp", WEBSOCKET_SERVER_HELP_DEFAULT, address, sizeof address,
                             IniFilePath);
    if (!address[0]) {
        WriteLogLine("WebSocket Server help: no address set in [General] WebSocketServerHelp");
        return;
    }
    INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteA(owner, "open", address, nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) LogF("WebSocket Server help couldn't be opened: \"%s\" [Error=%d]", address, int(result));
}
