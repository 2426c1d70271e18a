// Small helpers the benchmark programs share.
#pragma once
#include <windows.h>

#include <string>

// The folder of the running program, with its trailing backslash.
inline std::string ProgramFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    return p.substr(0, p.find_last_of('\\') + 1);
}
