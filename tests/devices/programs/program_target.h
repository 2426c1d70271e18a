// The target program of these tests, copied under a name of the test's choice.
#pragma once
#include <windows.h>

#include <string>

#include "devices/programs/ext_programs.h"
#include "test_support.h"

// Ends every running copy of a target left by an earlier, interrupted run.
inline void KillCopies(const char* name) {
    uint32_t pid = 0;
    for (int i = 0; i < 20 && FindProcessByName(name, &pid, nullptr); i++) {
        HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (!h) break;
        TerminateProcess(h, 0);
        WaitForSingleObject(h, Patience);
        CloseHandle(h);
    }
}

inline std::string TargetCopy(const std::string& folder, const std::string& name) {
    std::string to = folder + name;
    CopyFileA(BuiltProgram("tests\\bin\\devices_target.exe").c_str(), to.c_str(), FALSE);
    return to;
}

inline bool LogHas(const std::string& log, const std::string& what) {
    return ReadTextFile(log).find(what) != std::string::npos;
}

inline bool WaitLog(const std::string& log, const std::string& what, DWORD ms = Patience) {
    return WaitFor([&] { return LogHas(log, what); }, ms);
}
