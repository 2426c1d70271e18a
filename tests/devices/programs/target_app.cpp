// A windowed program for the launcher and program tests. It logs to the file
// named by its first argument: its command line, folder, show state, priority
// class, the key and close messages it gets and its exit. With the argument
// "ignoreclose" it stays open on WM_CLOSE.
#include <windows.h>

#include <cstdio>
#include <cstring>

static char LogPath[MAX_PATH];
static bool IgnoreClose;

static void Log(const char* format, ...) {
    char line[1200];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    HANDLE f = CreateFileA(LogPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD n = 0;
    WriteFile(f, line, static_cast<DWORD>(strlen(line)), &n, nullptr);
    WriteFile(f, "\r\n", 2, &n, nullptr);
    CloseHandle(f);
}

static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_KEYDOWN: Log("keydown %u %08lX", static_cast<unsigned>(wp), static_cast<unsigned long>(lp)); return 0;
    case WM_KEYUP: Log("keyup %u %08lX", static_cast<unsigned>(wp), static_cast<unsigned long>(lp)); return 0;
    case WM_SYSKEYDOWN: Log("syskeydown %u %08lX", static_cast<unsigned>(wp), static_cast<unsigned long>(lp)); return 0;
    case WM_SYSKEYUP: Log("syskeyup %u %08lX", static_cast<unsigned>(wp), static_cast<unsigned long>(lp)); return 0;
    case WM_CLOSE:
        Log("close");
        if (IgnoreClose) return 0;
        DestroyWindow(w);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) return 2;
    WideCharToMultiByte(CP_ACP, 0, argv[1], -1, LogPath, sizeof LogPath, nullptr, nullptr);
    for (int i = 2; i < argc; i++)
        if (lstrcmpiW(argv[i], L"ignoreclose") == 0) IgnoreClose = true;
    char folder[MAX_PATH];
    GetCurrentDirectoryA(sizeof folder, folder);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    GetStartupInfoA(&si);
    Log("cmd=%s", GetCommandLineA());
    Log("folder=%s", folder);
    Log("show=%d", (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1);
    Log("priority=%lX", static_cast<unsigned long>(GetPriorityClass(GetCurrentProcess())));
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.lpszClassName = "TavrixTarget";
    RegisterClassA(&wc);
    char title[64];
    snprintf(title, sizeof title, "Target %lu", GetCurrentProcessId());
    HWND w = CreateWindowA("TavrixTarget", title, WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr, instance,
                           nullptr);
    ShowWindow(w, show);
    Log("ready");
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    Log("exit");
    return 0;
}
