// Small helpers the benchmark programs share.
#pragma once
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

// The folder of the running program, with its trailing backslash.
inline std::string ProgramFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    return p.substr(0, p.find_last_of('\\') + 1);
}

inline double NowMs() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(freq.QuadPart);
}

inline bool Launch(const std::string& exe, const std::string& args, const std::string& folder,
                   PROCESS_INFORMATION& pi) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string cmd = "\"" + exe + "\" " + args;
    return CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi);
}

inline std::string ReadFileText(const std::string& path) {
    std::string text;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return text;
    char buf[65536];
    DWORD n;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) text.append(buf, n);
    CloseHandle(h);
    return text;
}

inline bool WaitLog(const std::string& log, const char* text, int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
        if (ReadFileText(log).find(text) != std::string::npos) return true;
        Sleep(100);
    }
    return false;
}

inline bool WriteFileText(const std::string& path, const std::string& text) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n;
    bool ok = WriteFile(h, text.data(), DWORD(text.size()), &n, nullptr) && n == text.size();
    CloseHandle(h);
    return ok;
}

// The stand-in's control pipe: one command a line, answered by lines ending in "OK..." or "ERR...".
struct Control {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    std::string pending;
    bool Open(const std::string& name) {
        for (int i = 0; i < 100 && pipe == INVALID_HANDLE_VALUE; i++) {
            pipe = CreateFileA(("\\\\.\\pipe\\" + name + ".ctl").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
            if (pipe == INVALID_HANDLE_VALUE) Sleep(100);
        }
        return pipe != INVALID_HANDLE_VALUE;
    }
    std::string Command(const std::string& cmd) {
        std::string text = cmd + "\n";
        DWORD n;
        if (!WriteFile(pipe, text.data(), DWORD(text.size()), &n, nullptr)) return "ERR";
        for (;;) {
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (line.rfind("OK", 0) == 0 || line.rfind("ERR", 0) == 0) return line;
            }
            char buf[4096];
            if (!ReadFile(pipe, buf, sizeof buf, &n, nullptr) || !n) return "ERR";
            pending.append(buf, n);
        }
    }
};

inline double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}
