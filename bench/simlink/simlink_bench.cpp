// How fast a change in the simulator reaches a client: the stand-in changes
// the indicated airspeed, and this program polls offset 0x02BC through the IPC
// protocol until the new value shows. Each change is made at a random phase of
// the stand-in's frame (a random wait after the previous value arrived), so the
// delays sample the whole frame. Over many changes it prints the delay against
// one frame period plus one IPC round trip, the goal being a delay within that
// sum, and TAVRIX7's own share: from the stand-in sending the data message
// (it stamps its sends with the performance counter this program reads too)
// to the value being readable here, the goal being 1 ms at the median.
//   simlink_bench [changes, default 200] [frame rate, default 30]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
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

// Waits without giving up the time slice for long, so short phases stay short.
void WaitMs(double ms) {
    double until = NowMs() + ms;
    while (NowMs() < until) Sleep(until - NowMs() > 2 ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
    int changes = argc > 1 ? atoi(argv[1]) : 200;
    int frameRate = argc > 2 ? atoi(argv[2]) : 30;
    double gapMs = argc > 3 ? atof(argv[3]) : 0.25;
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
    std::vector<double> pings;
    for (int i = 0; i < 200; i++) {
        double t0 = NowMs();
        control.Command("ping");
        pings.push_back(NowMs() - t0);
    }
    std::vector<double> delays, shares, lastPolls;
    int missed = 0;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> phase(0.0, 1000.0 / frameRate);
    for (int i = 0; i < changes; i++) {
        WaitMs(phase(random));
        double knots = 100 + (i % 50) + 0.5;
        uint32_t want = uint32_t(knots * 128 + 0.5);
        char cmd[96];
        snprintf(cmd, sizeof cmd, "set user \"AIRSPEED INDICATED\" %.1f knots", knots);
        if (control.Command(cmd).rfind("OK", 0) != 0) break;
        double t0 = NowMs();
        bool seen = false;
        double pollStart = t0, seenAt = t0;
        while (NowMs() - t0 < 2000) {
            // A short pause between polls: requests sent back to back would
            // keep TAVRIX7's window busy before the simulator's notice.
            WaitMs(gapMs);
            pollStart = NowMs();
            if (ReadIas(c) == want) {
                seenAt = NowMs();
                seen = true;
                break;
            }
        }
        if (!seen) {
            missed++;
            continue;
        }
        delays.push_back(seenAt - t0);
        lastPolls.push_back(seenAt - pollStart);
        std::string sent = control.Command("sentat \"AIRSPEED INDICATED\"");
        if (sent.rfind("OK ", 0) == 0) shares.push_back(seenAt - atof(sent.c_str() + 3));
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
    printf("TAVRIX7's share     %8.3f ms median, %.3f ms least, %.3f ms 95th percentile (stand-in's send to\n"
           "                    readable, %zu stamps; the poll that saw it took %.3f ms at the median); goal 1 ms at\n"
           "                    the median; for scale, a command round trip to the stand-in: %.3f ms median\n",
           Percentile(shares, 0.5), Percentile(shares, 0.0), Percentile(shares, 0.95), shares.size(),
           Percentile(lastPolls, 0.5), Percentile(pings, 0.5));
    return missed ? 1 : 0;
}
