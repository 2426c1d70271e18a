// The scripted controller of the joystick benchmarks (our fake dinput8.dll and
// hid.dll beside the test copy of TAVRIX7.exe): its identity, the registry
// entry DirectInput keeps for it, and a wait for a control in the stand-in's journal.
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "bench/common/bench_tavrix.h"
#include "fakes/fake_devices.h"

const GUID BenchStickGuid = {0x7C000001, 0x5555, 0x6666, {1, 3, 5, 7, 9, 11, 13, 15}};
const char BenchStickCalibration[] =
    "SYSTEM\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\DirectInput\\VID_1E30&PID_0030";

inline void SeedBenchStickRegistry() { RegisterFakeJoystick(BenchStickCalibration, BenchStickGuid, 0); }

// The shared area of the fakes, cleared, holding the one scripted controller
// with its registry entry; null when the area cannot be made.
inline FakeDevicesArea* OpenBenchStick() {
    FakeDevicesArea* area = OpenFakeDevices(true);
    if (!area) return nullptr;
    memset(area, 0, sizeof *area);
    AddFakeJoystick(area, BenchStickGuid, 0x1E30, 0x0030, L"Bench Stick", 16);
    SeedBenchStickRegistry();
    return area;
}

// Starts the stand-in and the test copy of TAVRIX7.exe with the fakes beside
// it, and waits until it flies with the controller acquired.
inline bool StartBenchStickRun(BenchRun& run, const char* name, const std::string& ini, FakeDevicesArea* area) {
    std::string fakes = ProgramFolder() + "..\\tests\\bin\\joyfakes\\";
    if (!run.Start(name, ini, 30, {{"fakehid_0.dev", "x"}},
                   {fakes + "program\\TAVRIX7.exe", fakes + "dinput8.dll", fakes + "hid.dll"}))
        return false;
    std::string log = run.folder + "TAVRIX7.log";
    if (WaitLog(log, "Starting everything now", 30000) && WaitLog(log, "(Registry okay)", 1000)) return true;
    fprintf(stderr, "the simulator did not start, or the controller was not acquired (devices made %ld)\n",
            static_cast<long>(area->sticks[0].created));
    run.Stop();
    return false;
}

// Waits until the journal from `from` on holds a line with `text`; moves
// `from` past what it read.
inline bool WaitForJournal(Control& control, size_t& from, const std::string& text, double limitMs) {
    double start = NowMs();
    while (NowMs() - start < limitMs) {
        std::vector<std::string> lines;
        std::string last = control.Command("journal " + std::to_string(from), &lines);
        size_t next = from;
        sscanf(last.c_str(), "OK %zu", &next);
        bool seen = false;
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) seen = true;
        from = next;
        if (seen) return true;
    }
    return false;
}
