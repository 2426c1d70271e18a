// How fast a change in the simulator reaches a client: the stand-in changes
// the indicated airspeed, and this program polls offset 0x02BC through the IPC
// protocol until the new value shows. Over many changes it prints the delay
// against one frame period at the stand-in's frame rate plus one IPC round
// trip, the goal being a delay within that sum.
//   simlink_bench [changes, default 200] [frame rate, default 30]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "ipc_client.h"

namespace {

uint32_t ReadIas(IpcClient& c) {
    IpcBegin(c);
    uint8_t* area = IpcAddRead(c, 0x02BC, 4);
    uint32_t v = 0;
    if (area && IpcSend(c) == 1) memcpy(&v, area, 4);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    int changes = argc > 1 ? atoi(argv[1]) : 200;
    int frameRate = argc > 2 ? atoi(argv[2]) : 30;
    if (changes < 1 || frameRate < 1) return 2;
    std::string bin = ProgramFolder();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + "tavrix_simlink_bench\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    DeleteFileA((folder + "TAVRIX7.log").c_str());
    CopyFileA((bin + "TAVRIX7.exe").c_str(), (folder + "TAVRIX7.exe").c_str(), FALSE);
    HANDLE ini = CreateFileA((folder + "TAVRIX7.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const char* settings = "[General]\r\nShowSplash=No\r\nDetectToConnectDelay=1\r\nAutoExitWithSim=Yes\r\n";
    DWORD n;
    WriteFile(ini, settings, DWORD(strlen(settings)), &n, nullptr);
    CloseHandle(ini);

    std::string pipe = "simlink_bench_" + std::to_string(GetCurrentProcessId());
    SetEnvironmentVariableA("TAVRIX_SIM_PIPE", pipe.c_str());
    PROCESS_INFORMATION sim{}, tav{};
    if (!Launch(bin + "SimStandin.exe", "-window -pipe " + pipe + " -framerate " + std::to_string(frameRate), folder,
                sim)) {
        fprintf(stderr, "cannot start SimStandin.exe\n");
        return 1;
    }
    Control control;
    if (!control.Open(pipe) || control.Command("ping").rfind("OK", 0) != 0) {
        fprintf(stderr, "no control pipe\n");
        return 1;
    }
    Sleep(500);
    if (!Launch(folder + "TAVRIX7.exe", "", folder, tav)) {
        fprintf(stderr, "cannot start TAVRIX7.exe\n");
        return 1;
    }
    std::string log = folder + "TAVRIX7.log";
    if (!WaitLog(log, "Number of FS control/events registered", 30000)) {
        fprintf(stderr, "TAVRIX7 did not connect\n");
        return 1;
    }
    control.Command("scenario flying");
    if (!WaitLog(log, "Requesting user aircraft data", 15000)) {
        fprintf(stderr, "no data requests\n");
        return 1;
    }
    HWND main = nullptr;
    for (int i = 0; i < 100 && !(main = IpcFindWindow("FS98MAIN", tav.dwProcessId)); i++) Sleep(100);
    IpcClient c;
    if (!main || !IpcOpen(c, main)) {
        fprintf(stderr, "no IPC\n");
        return 1;
    }
    Sleep(1000);

    std::vector<double> trips;
    for (int i = 0; i < 500; i++) {
        double t0 = NowMs();
        ReadIas(c);
        trips.push_back(NowMs() - t0);
    }
    std::vector<double> delays;
    int missed = 0;
    for (int i = 0; i < changes; i++) {
        double knots = 100 + (i % 50) + 0.5;
        uint32_t want = uint32_t(knots * 128 + 0.5);
        char cmd[96];
        snprintf(cmd, sizeof cmd, "set user \"AIRSPEED INDICATED\" %.1f knots", knots);
        if (control.Command(cmd).rfind("OK", 0) != 0) break;
        double t0 = NowMs();
        bool seen = false;
        while (NowMs() - t0 < 2000)
            if (ReadIas(c) == want) {
                seen = true;
                break;
            }
        if (seen)
            delays.push_back(NowMs() - t0);
        else
            missed++;
    }
    IpcClose(c);
    PostMessageA(main, WM_COMMAND, 185, 0);
    WaitForSingleObject(tav.hProcess, 15000);
    control.Command("quit");
    WaitForSingleObject(sim.hProcess, 5000);

    double frame = 1000.0 / frameRate, trip = Percentile(trips, 0.5);
    double median = Percentile(delays, 0.5), p95 = Percentile(delays, 0.95);
    double mean = 0;
    for (double d : delays) mean += d;
    mean = delays.empty() ? 0 : mean / double(delays.size());
    printf("changes %d (seen %zu, missed %d), stand-in frame rate %d fps\n", changes, delays.size(), missed,
           frameRate);
    printf("frame period        %8.2f ms\n", frame);
    printf("IPC round trip      %8.3f ms (median of %zu)\n", trip, trips.size());
    printf("change to client    %8.2f ms median, %.2f ms mean, %.2f ms 95th percentile\n", median, mean, p95);
    printf("goal (frame + trip) %8.2f ms; ratio median/goal %.2f, 95th/goal %.2f\n", frame + trip,
           median / (frame + trip), p95 / (frame + trip));
    return missed ? 1 : 0;
}
