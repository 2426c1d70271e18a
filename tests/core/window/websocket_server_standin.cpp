// Stands in for the WebSocket server program: a windowless program that
// records each start (its process id, command line and folder) in a file
// beside itself (its own path + ".txt") and then waits to be ended. It ends
// by itself after ten minutes so that a failed test leaves nothing behind.
#include <windows.h>

#include <cstdio>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH + 8];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    snprintf(path + n, 8, ".txt");
    char folder[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof folder, folder);
    FILE* f = fopen(path, "a");
    if (f) {
        fprintf(f, "start %lu|%s|%s\n", GetCurrentProcessId(), GetCommandLineA(), folder);
        fclose(f);
    }
    Sleep(600000);
    return 0;
}
