// How fast an L:var change in the simulator reaches a client: the stand-in's
// module changes an L:var (control channel), and the bench's add-on DLL reads
// it through request 0x50A until the new value shows; then an IPC client reads
// another L:var through the offset it is bound to ([LvarOffsets]). Over many
// changes each path prints its delay against one frame period at the
// stand-in's frame rate plus one round trip of the same read, measured in the
// same run; the goal is a median within that floor.
//   wasm_bench [changes, default 200] [frame rate, default 30]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/bench_tavrix.h"
#include "bench/wasm/wasm_bench_shared.h"

int main(int argc, char** argv) {
    int changes = argc > 1 ? atoi(argv[1]) : 200;
    int frameRate = argc > 2 ? atoi(argv[2]) : 30;
    if (changes < 1 || frameRate < 1) return 2;
    HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(WasmBenchShared),
                                    WasmBenchMapping);
    auto* shared = static_cast<WasmBenchShared*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(WasmBenchShared)));
    if (!shared) return 1;
    snprintf(shared->name, sizeof shared->name, "BENCH_LVAR_0003");

    // The simulator's UserCfg.opt in this run's own APPDATA names the stand-in's
    // packages folder, which holds the module's marker.
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string user = std::string(temp) + "tavrix_wasm_bench_user\\";
    std::string appData = std::string(temp) + "tavrix_wasm_bench_appdata";
    std::string cfgFolder = appData + "\\Microsoft Flight Simulator 2024\\";
    CreateDirectoryA(appData.c_str(), nullptr);
    CreateDirectoryA(cfgFolder.c_str(), nullptr);
    HANDLE cfg = CreateFileA((cfgFolder + "UserCfg.opt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::string line = "InstalledPackagesPath \"" + user + "Packages\"\r\n";
    DWORD n;
    WriteFile(cfg, line.data(), DWORD(line.size()), &n, nullptr);
    CloseHandle(cfg);
    SetEnvironmentVariableA("APPDATA", appData.c_str());

    BenchRun run;
    run.standinArgs = "-userfolder \"" + user.substr(0, user.size() - 1) + "\"";
    run.copies = {"wasm_bench_addon.dll"};
    run.beforeProgram = [](Control& c) { c.Command("wasm lvars 10 BENCH_LVAR"); };
    if (!run.Start("tavrix_wasm_bench",
                   "[General]\r\nShowSplash=No\r\nDetectToConnectDelay=1\r\nAutoExitWithSim=Yes\r\n"
                   "[LvarOffsets]\r\n0=BENCH_LVAR_0005=x66C8\r\n", frameRate))
        return 1;
    Control& control = run.control;
    if (!WaitLog(run.folder + "TAVRIX7.log", "Lvars received: 10 L:vars", 30000)) {
        fprintf(stderr, "the WASM client did not load the lists\n");
        return 1;
    }
    for (int i = 0; i < 200 && shared->tripMedianMs == 0; i++) Sleep(50);

    std::vector<double> delays;
    int missed = 0;
    for (int i = 0; i < changes; i++) {
        double value = 1000.5 + i;
        char cmd[96];
        snprintf(cmd, sizeof cmd, "wasm lvar BENCH_LVAR_0003 %.1f", value);
        if (control.Command(cmd).rfind("OK", 0) != 0) break;
        double t0 = NowMs();
        bool seen = false;
        while (NowMs() - t0 < 2000) {
            if (shared->value == value) {
                seen = true;
                break;
            }
            Sleep(0);
        }
        if (seen)
            delays.push_back(NowMs() - t0);
        else
            missed++;
    }

    // The offset path: the bound offset read through the IPC client.
    auto readOffset = [&run]() {
        double v = 0;
        IpcBegin(run.client);
        uint8_t* at = IpcAddRead(run.client, 0x66C8, 8);
        if (at && IpcSend(run.client) == 1) memcpy(&v, at, 8);
        return v;
    };
    std::vector<double> trips, offsetDelays;
    for (int i = 0; i < 500; i++) {
        double t0 = NowMs();
        readOffset();
        trips.push_back(NowMs() - t0);
    }
    int offsetMissed = 0;
    for (int i = 0; i < changes; i++) {
        double value = 2000.5 + i;
        char cmd[96];
        snprintf(cmd, sizeof cmd, "wasm lvar BENCH_LVAR_0005 %.1f", value);
        if (control.Command(cmd).rfind("OK", 0) != 0) break;
        double t0 = NowMs();
        bool seen = false;
        while (NowMs() - t0 < 2000 && !(seen = readOffset() == value)) {}
        if (seen)
            offsetDelays.push_back(NowMs() - t0);
        else
            offsetMissed++;
    }
    run.Stop();

    double frame = 1000.0 / frameRate, trip = shared->tripMedianMs;
    double median = Percentile(delays, 0.5), p95 = Percentile(delays, 0.95);
    printf("changes %d (seen %zu, missed %d), stand-in frame rate %d fps\n", changes, delays.size(), missed, frameRate);
    printf("frame period        %8.2f ms\n", frame);
    printf("0x50A round trip    %8.3f ms (median of 500)\n", trip);
    printf("change to add-on    %8.2f ms median, %.2f ms 95th percentile\n", median, p95);
    printf("goal (frame + trip) %8.2f ms; ratio median/goal %.2f, 95th/goal %.2f\n", frame + trip,
           median / (frame + trip), p95 / (frame + trip));
    double offsetTrip = Percentile(trips, 0.5);
    double offsetMedian = Percentile(offsetDelays, 0.5), offsetP95 = Percentile(offsetDelays, 0.95);
    printf("offset path: changes %d (seen %zu, missed %d)\n", changes, offsetDelays.size(), offsetMissed);
    printf("IPC round trip      %8.3f ms (median of 500)\n", offsetTrip);
    printf("change to offset    %8.2f ms median, %.2f ms 95th percentile\n", offsetMedian, offsetP95);
    printf("goal (frame + trip) %8.2f ms; ratio median/goal %.2f, 95th/goal %.2f\n", frame + offsetTrip,
           offsetMedian / (frame + offsetTrip), offsetP95 / (frame + offsetTrip));
    return missed || offsetMissed ? 1 : 0;
}
