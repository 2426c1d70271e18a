// The scripted controller of the joystick benchmarks (our fake dinput8.dll and
// hid.dll beside the test copy of TAVRIX7.exe): its identity, the registry
// entry DirectInput keeps for it, the DLL overrides that make Wine load the
// fakes, the start of a run, and a wait for a control in the stand-in's journal.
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

// Unless told otherwise, Wine gives the program its own dinput8.dll rather
// than the fake beside it, and the controller is never made. The tests tell it
// in the environment CTest starts them with (WINEDLLOVERRIDES), which a
// benchmark started by hand lacks and cannot hand on: Wine takes that variable
// from the Unix environment, which SetEnvironmentVariable does not change. The
// program's own entry under AppDefaults in the prefix says the same for the
// run; "native,builtin", so that should it ever be left behind, a copy of the
// program without the fakes beside it still gets Wine's DLLs.
const char BenchDllOverrides[] = "Software\\Wine\\AppDefaults\\TAVRIX7.exe\\DllOverrides";
const char* const BenchFakeDlls[] = {"dinput8", "hid"};

inline void PreferFakesInProgram() {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, BenchDllOverrides, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
        return;
    static const char order[] = "native,builtin";
    for (const char* dll : BenchFakeDlls)
        RegSetValueExA(key, dll, 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof order);
    RegCloseKey(key);
}

// Removes the controller's registry entry and the DLL overrides again; the
// override keys go only when nothing else is left in them.
inline void ForgetBenchStick() {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, BenchStickCalibration);
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, BenchDllOverrides, 0, KEY_ALL_ACCESS, &key)) return;
    for (const char* dll : BenchFakeDlls) RegDeleteValueA(key, dll);
    DWORD subkeys = 1, values = 1;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    if (subkeys || values) return;
    RegDeleteKeyA(HKEY_CURRENT_USER, BenchDllOverrides);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\TAVRIX7.exe");   // fails while not empty
}

// Until the fakes have counted a few reads of the controller's state: the
// scan polls it, so a press or a movement from now on is seen.
inline bool WaitForStickPolls(FakeDevicesArea* area, int limitMs) {
    LONG before = area->sticks[0].states;
    for (int waited = 0; waited < limitMs; waited += 50) {
        if (area->sticks[0].states > before + 3) return true;
        Sleep(50);
    }
    return false;
}

// Starts the stand-in and the test copy of TAVRIX7.exe with the fakes beside
// it, and waits until it flies with the controller acquired and polled. The
// waits are long: on a busy machine the start alone can take many seconds, and
// each step is reported on its own when it never comes.
inline bool StartBenchStickRun(BenchRun& run, const char* name, const std::string& ini, FakeDevicesArea* area) {
    std::string fakes = ProgramFolder() + "..\\tests\\bin\\joyfakes\\";
    PreferFakesInProgram();
    const char* why = nullptr;
    if (!run.Start(name, ini, 30, {{"fakehid_0.dev", "x"}},
                   {fakes + "program\\TAVRIX7.exe", fakes + "dinput8.dll", fakes + "hid.dll"}))
        why = "the run did not start";
    else if (!WaitLog(run.folder + "TAVRIX7.log", "Starting everything now", 60000))
        why = "the program never started everything";
    else if (!WaitLog(run.folder + "TAVRIX7.log", "Device acquired for use", 30000))
        why = "the controller was not acquired";
    else if (!WaitForStickPolls(area, 30000))
        why = "the controller is not polled";
    if (!why) return true;
    fprintf(stderr, "%s (devices made %ld, states read %ld; log in %s)\n", why,
            static_cast<long>(area->sticks[0].created), static_cast<long>(area->sticks[0].states), run.folder.c_str());
    run.Stop();
    // Not left behind holding the program's single-instance lock.
    for (HANDLE p : {run.tav.hProcess, run.sim.hProcess})
        if (p && WaitForSingleObject(p, 0) == WAIT_TIMEOUT) TerminateProcess(p, 1);
    ForgetBenchStick();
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
