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

#include "bench/common/bench_tavrix.h"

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
    BenchRun run;
    if (!run.Start("tavrix_simlink_bench",
                   "[General]\r\nShowSplash=No\r\nDetectToConnectDelay=1\r\nAutoExitWithSim=Yes\r\n", frameRate))
        return 1;
    IpcClient& c = run.client;
    Control& control = run.control;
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
    run.Stop();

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
