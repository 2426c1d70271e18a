#include "core/main_window.h"

#include "core/log.h"

HWND MainWindowHandle;
HINSTANCE ProgramInstance;
char ProgramTitle[100];
char MainWindowClass[100];

namespace {

// The Exit path as far as it exists: close the log and end the message loop.
void ExitProgram(HWND hwnd) {
    WriteLogLine("Exit requested");
    CloseLogFile();
    DestroyWindow(hwnd);
}

}  // namespace

HWND CreateMainWindow(HINSTANCE instance, int showCommand) {
    ProgramInstance = instance;
    HWND hwnd = CreateWindowExA(0, MainWindowClass, ProgramTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 640, 400,
                                nullptr, nullptr, instance, nullptr);
    if (!hwnd) return nullptr;
    MainWindowHandle = hwnd;
    (void)showCommand;  // the window stays hidden until it is asked for
    return hwnd;
}

LRESULT CALLBACK MainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_EXIT) {
            ExitProgram(hwnd);
            return 0;
        }
        break;
    case WM_CLOSE:
        ExitProgram(hwnd);
        return 0;
    case WM_DESTROY:
        MainWindowHandle = nullptr;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK MenuCheckHook(int code, WPARAM wParam, LPARAM lParam) {
    // Seam: menu state checks come with the tray and hot-key handling.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void AddWasmMenu() {}  // seam: the WASM menu comes with the main window's menus

void SetLanMenuText(HWND, const char*) {}  // seam: the LAN server menu
