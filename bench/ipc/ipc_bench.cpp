// Requests per second of a typical client request (one mapping, 20 reads of
// 1-8 bytes spread over the area, one 4-byte write) against TAVRIX7.exe, and
// against the floor: a bare window in another process that only maps the file
// mapping and answers 1. Both run in the same session, alternating rounds.
//   ipc_bench [requests per round, default 2000]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/common/bench_common.h"
#include "ipc_client.h"

namespace {

bool Start(const std::string& exe, const std::string& folder, PROCESS_INFORMATION& pi) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string cmd = "\"" + exe + "\"";
    return CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi);
}

HWND WaitWindow(const char* cls, DWORD pid) {
    for (int i = 0; i < 600; i++) {
        if (HWND w = IpcFindWindow(cls, pid)) return w;
        Sleep(50);
    }
    return nullptr;
}

void BuildTypicalRequest(IpcClient& c) {
    IpcBegin(c);
    static const uint32_t offsets[20] = {0x0238, 0x0264, 0x02BC, 0x0366, 0x0560, 0x0568, 0x0570, 0x0578,
                                         0x057C, 0x0580, 0x07BC, 0x0B4C, 0x0BC8, 0x0D0C, 0x11C6, 0x3304,
                                         0x3324, 0x3364, 0x6010, 0x8000};
    for (int i = 0; i < 20; i++) IpcAddRead(c, offsets[i], 1 + (i * 7) % 8);
    uint32_t value = 0x12345678;
    IpcAddWrite(c, 0x66C0, 4, &value);
}

// Seconds taken by n requests.
double Round(IpcClient& c, int n) {
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    for (int i = 0; i < n; i++)
        if (IpcSend(c) != 1) {
            fprintf(stderr, "request failed\n");
            exit(2);
        }
    QueryPerformanceCounter(&b);
    return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 2000;
    std::string bin = ProgramFolder();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + "tavrix_ipc_bench\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    CopyFileA((bin + "TAVRIX7.exe").c_str(), (folder + "TAVRIX7.exe").c_str(), FALSE);
    FILE* ini = fopen((folder + "TAVRIX7.ini").c_str(), "w");
    if (ini) {
        fputs("[General]\nShowSplash=No\nInvokeTAVRIXOptionsKey=No\n", ini);
        fclose(ini);
    }

    PROCESS_INFORMATION server{}, floor{};
    if (!Start(folder + "TAVRIX7.exe", folder, server) || !Start(bin + "ipc_bench_floor.exe", bin, floor)) {
        fprintf(stderr, "cannot start the programs\n");
        return 2;
    }
    HWND serverWindow = WaitWindow("FS98MAIN", server.dwProcessId);
    HWND floorWindow = WaitWindow("TavrixBenchFloor", floor.dwProcessId);
    int code = 0;
    if (!serverWindow || !floorWindow) {
        fprintf(stderr, "windows not found\n");
        code = 2;
    } else {
        IpcClient full, bare;
        IpcOpen(full, serverWindow);
        IpcOpen(bare, floorWindow);
        BuildTypicalRequest(full);
        BuildTypicalRequest(bare);
        Round(full, 200);   // warm-up
        Round(bare, 200);
        double fullTime = 0, bareTime = 0;
        for (int r = 0; r < 4; r++) {
            bareTime += Round(bare, n);
            fullTime += Round(full, n);
        }
        double total = 4.0 * n;
        double fullRate = total / fullTime, bareRate = total / bareTime;
        printf("requests per round: %d, rounds: 4 each, alternating\n", n);
        printf("floor (bare window, map only): %.0f requests/s (%.1f us each)\n", bareRate, 1e6 / bareRate);
        printf("TAVRIX7 (20 reads + 1 write):  %.0f requests/s (%.1f us each)\n", fullRate, 1e6 / fullRate);
        printf("ratio (server time / floor time): %.3f  (goal: at most 1.3)\n", fullTime / bareTime);
        IpcClose(full);
        IpcClose(bare);
    }
    if (serverWindow) PostMessageA(serverWindow, WM_COMMAND, 185, 0);
    if (floorWindow) PostMessageA(floorWindow, WM_CLOSE, 0, 0);
    WaitForSingleObject(server.hProcess, 20000);
    WaitForSingleObject(floor.hProcess, 20000);
    TerminateProcess(server.hProcess, 1);
    TerminateProcess(floor.hProcess, 1);
    return code;
}
