// How fast a button press reaches the simulator: a scripted controller (our
// fake dinput8.dll and hid.dll beside the test copy of TAVRIX7.exe) presses a
// button assigned to a control, and the stand-in's journal is watched for the
// control. In the same run an IPC client sends the same control through the
// control offsets. The goal: the press's median within 5 ms (the scan
// interval) of the client's median.
//   buttons_bench [presses, default 100]
// The fakes come from the tests' build (tests/bin/joyfakes); the benchmark
// itself has Wine load them in place of its own DLLs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/bench_joystick.h"
#include "bench/common/bench_tavrix.h"
#include "fakes/fake_devices.h"
#include "ipc_client.h"

namespace {

constexpr uint32_t BenchControl = 65860;

bool WaitForControl(Control& control, size_t& from, double limitMs) {
    return WaitForJournal(control, from, "TransmitClientEvent 0 " + std::to_string(BenchControl) + " ", limitMs);
}

}  // namespace

int main(int argc, char** argv) {
    int presses = argc > 1 ? atoi(argv[1]) : 100;
    if (presses < 1) return 2;
    FakeDevicesArea* area = OpenBenchStick();
    if (!area) return 1;
    BenchRun run;
    if (!StartBenchStickRun(run, "tavrix_buttons_bench",
                            "[General]\r\nShowSplash=No\r\nDetectToConnectDelay=1\r\nAutoExitWithSim=Yes\r\n"
                            "[Buttons]\r\nPollInterval=25\r\n0=P0,5,C65860,0\r\n",
                            area))
        return 1;
    Control& control = run.control;
    IpcClient& c = run.client;
    Sleep(1000);
    size_t from = 0;
    WaitForControl(control, from, 10);   // past everything so far

    std::vector<double> pressDelays, clientDelays;
    int missed = 0;
    uint8_t* button = &area->sticks[0].state[48 + 5];
    for (int i = 0; i < presses; i++) {
        double t0 = NowMs();
        *button = 0x80;
        if (WaitForControl(control, from, 2000))
            pressDelays.push_back(NowMs() - t0);
        else
            missed++;
        *button = 0;
        Sleep(40);   // released across a few scans
        WaitForControl(control, from, 1);
        uint32_t request[2] = {BenchControl, 0};
        t0 = NowMs();
        IpcBegin(c);
        IpcAddWrite(c, 0x3110, sizeof request, request);
        IpcSend(c);
        if (WaitForControl(control, from, 2000))
            clientDelays.push_back(NowMs() - t0);
        else
            missed++;
    }
    run.Stop();
    ForgetBenchStick();

    double press = Percentile(pressDelays, 0.5), client = Percentile(clientDelays, 0.5);
    printf("presses %d (press seen %zu, client seen %zu, missed %d)\n", presses, pressDelays.size(),
           clientDelays.size(), missed);
    printf("press to journal    %8.2f ms median, %.2f ms 95th percentile\n", press, Percentile(pressDelays, 0.95));
    printf("client to journal   %8.2f ms median, %.2f ms 95th percentile\n", client, Percentile(clientDelays, 0.95));
    printf("goal (5 ms + client) %7.2f ms; ratio median/goal %.2f\n", 5 + client, press / (5 + client));
    return missed ? 1 : 0;
}
