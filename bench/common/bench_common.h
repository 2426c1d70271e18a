// Small helpers the benchmark programs share.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

inline bool Launch(const std::string& exe, const std::string& args, const std::string& folder, PROCESS_INFORMATION& pi) {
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


// One run of TAVRIX7 against the stand-in: a fresh folder under the temporary
// folder with the program, its settings and any listed files of the build, the
// stand-in on a pipe of its own, and TAVRIX7 connected to it.
struct BenchRun {
    std::string folder, log;
    PROCESS_INFORMATION sim{}, tav{};
    Control control;
};

inline bool Fail(const char* why) {
    fprintf(stderr, "%s\n", why);
    return false;
}

// ready(run) runs once the stand-in answers and before TAVRIX7 starts.
template <typename Ready>
bool StartBenchRun(BenchRun& r, const std::string& name, const std::string& standinArgs,
                   const std::vector<std::string>& copies, Ready ready) {
    std::string bin = ProgramFolder();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    r.folder = std::string(temp) + name + "\\";
    CreateDirectoryA(r.folder.c_str(), nullptr);
    DeleteFileA((r.folder + "TAVRIX7.log").c_str());
    for (const std::string& file : copies) CopyFileA((bin + file).c_str(), (r.folder + file).c_str(), FALSE);
    CopyFileA((bin + "TAVRIX7.exe").c_str(), (r.folder + "TAVRIX7.exe").c_str(), FALSE);
    HANDLE ini = CreateFileA((r.folder + "TAVRIX7.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const char* settings = "[General]\r\nShowSplash=No\r\nDetectToConnectDelay=1\r\nAutoExitWithSim=Yes\r\n";
    DWORD n;
    WriteFile(ini, settings, DWORD(strlen(settings)), &n, nullptr);
    CloseHandle(ini);

    std::string pipe = name + "_" + std::to_string(GetCurrentProcessId());
    SetEnvironmentVariableA("TAVRIX_SIM_PIPE", pipe.c_str());
    if (!Launch(bin + "SimStandin.exe", "-window -pipe " + pipe + " " + standinArgs, r.folder, r.sim))
        return Fail("cannot start SimStandin.exe");
    if (!r.control.Open(pipe) || r.control.Command("ping").rfind("OK", 0) != 0) return Fail("no control pipe");
    ready(r);
    Sleep(500);
    if (!Launch(r.folder + "TAVRIX7.exe", "", r.folder, r.tav)) return Fail("cannot start TAVRIX7.exe");
    r.log = r.folder + "TAVRIX7.log";
    if (!WaitLog(r.log, "Number of FS control/events registered", 30000)) return Fail("TAVRIX7 did not connect");
    r.control.Command("scenario flying");
    return true;
}

// Asks TAVRIX7 to exit and the stand-in to quit.
inline void EndBenchRun(BenchRun& r, HWND main) {
    if (main) PostMessageA(main, WM_COMMAND, 185, 0);
    WaitForSingleObject(r.tav.hProcess, 15000);
    r.control.Command("quit");
    WaitForSingleObject(r.sim.hProcess, 5000);
}
