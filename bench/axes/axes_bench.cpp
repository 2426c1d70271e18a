// How fast an axis movement reaches the simulator calibrated: a scripted
// controller (our fake dinput8.dll and hid.dll beside the test copy of
// TAVRIX7.exe) moves an axis assigned directly to the aileron, and the
// stand-in's journal is watched for the calibrated value. In the same run an
// IPC client sends a control through the control offsets. The goal: the
// movement's median within the axis poll interval (10 ms) plus the client's
// median, its 95th percentile within twice that, and every movement's last
// value arriving.
//   axes_bench [movements, default 100]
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

constexpr uint32_t ClientControl = 65860;

// A transmission of the control, with this value when one is given.
bool WaitForControl(Control& control, size_t& from, uint32_t number, const char* value, double limitMs) {
    std::string key = "TransmitClientEvent 0 " + std::to_string(number) + " " + (value ? std::string(value) + " " : "");
    return WaitForJournal(control, from, key, limitMs);
}

}  // namespace

int main(int argc, char** argv) {
    int moves = argc > 1 ? atoi(argv[1]) : 100;
    if (moves < 1) return 2;
    FakeDevicesArea* area = OpenBenchStick();
    if (!area) return 1;
    int32_t* axisX = reinterpret_cast<int32_t*>(area->sticks[0].state);
    *axisX = 32767;
    BenchRun run;
    if (!StartBenchStickRun(run, "tavrix_axes_bench",
                            "[General]\r\nShowSplash=No\r\nDetectToConnectDelay=1\r\nAutoExitWithSim=Yes\r\n"
                            "AxisIntercepts=Yes\r\n[JoystickCalibration]\r\nAileron=-16384,0,0,16384\r\n"
                            "[Axes]\r\nPollInterval=10\r\n0=0X,256,D,1,0,0,0\r\n",
                            area))
        return 1;
    Control& control = run.control;
    IpcClient& c = run.client;
    Sleep(1000);
    size_t from = 0;
    WaitForControl(control, from, ClientControl, nullptr, 10);   // past everything so far

    std::vector<double> axisDelays, clientDelays;
    int missed = 0;
    for (int i = 0; i < moves; i++) {
        // The aileron is calibrated straight through: the value sent is the axis value.
        int32_t value = 1000 + (i % 2) * 4000 + (i % 7) * 300;   // each step well past the delta
        char text[16];
        snprintf(text, sizeof text, "%d", value);
        double t0 = NowMs();
        *axisX = 32767 - 2 * value;
        if (WaitForControl(control, from, 65763, text, 2000))
            axisDelays.push_back(NowMs() - t0);
        else
            missed++;
        uint32_t request[2] = {ClientControl, 0};
        t0 = NowMs();
        IpcBegin(c);
        IpcAddWrite(c, 0x3110, sizeof request, request);
        IpcSend(c);
        if (WaitForControl(control, from, ClientControl, nullptr, 2000))
            clientDelays.push_back(NowMs() - t0);
        else
            missed++;
    }
    run.Stop();
    ForgetBenchStick();

    double axis = Percentile(axisDelays, 0.5), client = Percentile(clientDelays, 0.5);
    double floor = 10 + client;
    printf("moves %d (axis seen %zu, client seen %zu, missed %d)\n", moves, axisDelays.size(), clientDelays.size(),
           missed);
    printf("axis to journal     %8.2f ms median, %.2f ms 95th percentile\n", axis, Percentile(axisDelays, 0.95));
    printf("client to journal   %8.2f ms median, %.2f ms 95th percentile\n", client, Percentile(clientDelays, 0.95));
    printf("floor (10 ms poll + client) %.2f ms; median/floor %.2f, 95th/floor %.2f\n", floor, axis / floor,
           Percentile(axisDelays, 0.95) / floor);
    return missed ? 1 : 0;
}
