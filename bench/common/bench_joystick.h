// The scripted controller of the joystick benchmarks (our fake dinput8.dll and
// hid.dll beside the test copy of TAVRIX7.exe): its identity, the registry
// entry DirectInput keeps for it, and a wait for a control in the stand-in's journal.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"

const GUID BenchStickGuid = {0x7C000001, 0x5555, 0x6666, {1, 3, 5, 7, 9, 11, 13, 15}};
const char BenchStickCalibration[] =
    "SYSTEM\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\DirectInput\\VID_1E30&PID_0030";

inline void SeedBenchStickRegistry() {
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(BenchStickCalibration) + "\\Calibration\\0").c_str(), 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
        return;
    RegSetValueExA(key, "GUID", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&BenchStickGuid), sizeof BenchStickGuid);
    DWORD id = 0;
    RegSetValueExA(key, "Joystick Id", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&id), sizeof id);
    RegCloseKey(key);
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
