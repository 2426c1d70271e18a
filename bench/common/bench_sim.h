// What the benchmarks that run TAVRIX7.exe against the stand-in share: a clock,
// starting programs, waiting for log lines, the stand-in's control pipe and
// percentiles.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ipc_client.h"

namespace {

double NowMs() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(freq.QuadPart);
}

bool Launch(const std::string& exe, const std::string& args, const std::string& folder, PROCESS_INFORMATION& pi) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string cmd = "\"" + exe + "\" " + args;
    return CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi);
}

std::string ReadFileText(const std::string& path) {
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

bool WaitLog(const std::string& log, const char* text, int ms) {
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
    // The last reply line; the lines before it (without their "| ") into lines.
    std::string Command(const std::string& cmd, std::vector<std::string>* lines = nullptr) {
        std::string text = cmd + "\n";
        DWORD n;
        if (!WriteFile(pipe, text.data(), DWORD(text.size()), &n, nullptr)) return "ERR";
        for (;;) {
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (line.rfind("OK", 0) == 0 || line.rfind("ERR", 0) == 0) return line;
                if (lines) lines->push_back(line.rfind("| ", 0) == 0 ? line.substr(2) : line);
            }
            char buf[4096];
            if (!ReadFile(pipe, buf, sizeof buf, &n, nullptr) || !n) return "ERR";
            pending.append(buf, n);
        }
    }
};

// Starts the stand-in on a pipe of its own and TAVRIX7.exe of `folder`, waits
// for the connection and puts the stand-in in flight. false, with a message on
// stderr, when any step fails.
bool StartConnected(const std::string& bin, const std::string& folder, const std::string& pipe,
                    const std::string& simArgs, Control& control, PROCESS_INFORMATION& sim, PROCESS_INFORMATION& tav) {
    SetEnvironmentVariableA("TAVRIX_SIM_PIPE", pipe.c_str());
    if (!Launch(bin + "SimStandin.exe", "-window -pipe " + pipe + simArgs, folder, sim)) {
        fprintf(stderr, "cannot start SimStandin.exe\n");
        return false;
    }
    if (!control.Open(pipe) || control.Command("ping").rfind("OK", 0) != 0) {
        fprintf(stderr, "no control pipe\n");
        return false;
    }
    Sleep(500);
    if (!Launch(folder + "TAVRIX7.exe", "", folder, tav)) {
        fprintf(stderr, "cannot start TAVRIX7.exe\n");
        return false;
    }
    if (!WaitLog(folder + "TAVRIX7.log", "Number of FS control/events registered", 30000)) {
        fprintf(stderr, "TAVRIX7 did not connect\n");
        return false;
    }
    control.Command("scenario flying");
    return true;
}

// Finds the main window of the started TAVRIX7.exe and opens an IPC client on it.
bool OpenClient(const PROCESS_INFORMATION& tav, IpcClient& c, HWND* main) {
    *main = nullptr;
    for (int i = 0; i < 100 && !(*main = IpcFindWindow("FS98MAIN", tav.dwProcessId)); i++) Sleep(100);
    if (!*main || !IpcOpen(c, *main)) {
        fprintf(stderr, "no IPC\n");
        return false;
    }
    Sleep(1000);
    return true;
}

// Closes the client, exits TAVRIX7.exe through its menu and quits the stand-in.
void StopConnected(IpcClient& c, HWND main, const PROCESS_INFORMATION& tav, Control& control,
                   const PROCESS_INFORMATION& sim) {
    IpcClose(c);
    PostMessageA(main, WM_COMMAND, 185, 0);
    WaitForSingleObject(tav.hProcess, 15000);
    control.Command("quit");
    WaitForSingleObject(sim.hProcess, 5000);
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace
