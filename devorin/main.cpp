// Process entry of Devorin.exe: log, scan, then log device changes until closed.
#include <windows.h>

#include "devorin/devorin_log.h"
#include "devorin/scanner.h"

namespace {

void StartLog() {
    char program[MAX_PATH * 4];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program) return;   // a cut path would name the wrong file
    if (!OpenDevorinLog(LogPathForProgram(program))) return;
    OpenDevorinConsole();
    WriteBanner();
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    StartLog();
    HWND window = CreateScannerWindow(instance);
    if (!window) ErrorLine(GetLastError(), "CreateWindowEx", "");
    ScanHidDevices();
    int exitCode = 1;
    if (window) {
        RegisterHidNotification();
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        exitCode = static_cast<int>(msg.wParam);
        UnregisterHidNotification();
    }
    CloseDevorinLog();
    return exitCode;
}
