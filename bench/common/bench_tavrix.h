// TAVRIX7.exe and the stand-in started for a benchmark: a program folder in
// the temporary folder, the stand-in flying, and an IPC client connection.
#pragma once
#include <cstdio>
#include <string>

#include "bench/common/bench_common.h"
#include "ipc_client.h"

struct BenchRun {
    std::string folder;   // with its backslash
    PROCESS_INFORMATION sim{}, tav{};
    Control control;
    HWND main = nullptr;
    IpcClient client{};

    // files: extra files of the program folder, name then text.
    bool Start(const std::string& name, const std::string& settings, int frameRate,
               const std::vector<std::pair<std::string, std::string>>& files = {}) {
        std::string bin = ProgramFolder();
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + name + "\\";
        CreateDirectoryA(folder.c_str(), nullptr);
        DeleteFileA((folder + "TAVRIX7.log").c_str());
        CopyFileA((bin + "TAVRIX7.exe").c_str(), (folder + "TAVRIX7.exe").c_str(), FALSE);
        WriteFileText(folder + "TAVRIX7.ini", settings);
        for (const auto& f : files) WriteFileText(folder + f.first, f.second);
        std::string pipe = name + "_" + std::to_string(GetCurrentProcessId());
        SetEnvironmentVariableA("TAVRIX_SIM_PIPE", pipe.c_str());
        if (!Launch(bin + "SimStandin.exe", "-window -pipe " + pipe + " -framerate " + std::to_string(frameRate),
                    folder, sim))
            return Fail("cannot start SimStandin.exe");
        if (!control.Open(pipe) || control.Command("ping").rfind("OK", 0) != 0) return Fail("no control pipe");
        Sleep(500);
        if (!Launch(folder + "TAVRIX7.exe", "", folder, tav)) return Fail("cannot start TAVRIX7.exe");
        std::string log = folder + "TAVRIX7.log";
        if (!WaitLog(log, "Number of FS control/events registered", 30000)) return Fail("TAVRIX7 did not connect");
        control.Command("scenario flying");
        if (!WaitLog(log, "Requesting user aircraft data", 15000)) return Fail("no data requests");
        for (int i = 0; i < 100 && !(main = IpcFindWindow("FS98MAIN", tav.dwProcessId)); i++) Sleep(100);
        if (!main || !IpcOpen(client, main)) return Fail("no IPC");
        return true;
    }
    void Stop() {
        IpcClose(client);
        if (main) PostMessageA(main, WM_COMMAND, 185, 0);
        WaitForSingleObject(tav.hProcess, 15000);
        control.Command("quit");
        WaitForSingleObject(sim.hProcess, 5000);
    }
    static bool Fail(const char* why) {
        fprintf(stderr, "%s\n", why);
        return false;
    }
};
