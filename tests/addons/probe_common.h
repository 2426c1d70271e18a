// Shared by the probe DLLs: each records what it receives in a text file
// beside itself (its own path + ".txt"), one line per event.
#pragma once
#include <windows.h>
#include <cstdarg>
#include <cstdio>

inline void ProbeRecord(const char* format, ...) {
    static char path[MAX_PATH + 8];
    if (!path[0]) {
        HMODULE self = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&ProbeRecord), &self);
        DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
        snprintf(path + n, 8, ".txt");
    }
    FILE* f = fopen(path, "a");
    if (!f) return;
    va_list args;
    va_start(args, format);
    vfprintf(f, format, args);
    va_end(args);
    fputc('\n', f);
    fclose(f);
}

// A function exported by the program itself.
template <typename T>
T ProgramExport(const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name)));
}
