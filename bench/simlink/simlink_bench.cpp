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

#include "bench/common/bench_common.h"
#include "ipc_client.h"

namespace {

double NowMs() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(freq.QuadPart);
}

bool Launch(const std::string& exe, const std::string& args, const std::string& folder, PROCESS_INFORMATION& pi) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string cmd = "\"" + exe + "\" " + args;
    return CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi);
}

std::string ReadFileText(const std::string& path) {
    std::string text;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return text;
    char buf[65536];
    DWORD n;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) text.append(buf, n);
    CloseHandle(h);
    return text;
}

bool WaitLog(const std::string& log, const char* text, int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
        if (ReadFileText(log).find(text) != std::string::npos) return true;
        Sleep(100);
    }
    return false;
}

// The stand-in's control pipe: one command a line, answered by lines ending in "OK..." or "ERR...".
struct Control {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    std::string pending;
    bool Open(const std::string& name) {
        for (int i = 0; i < 100 && pipe == INVALID_HANDLE_VALUE; i++) {
            pipe = CreateFileA(("\\\\.\\pipe\\" + name + ".ctl").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
            if (pipe == INVALID_HANDLE_VALUE) Sleep(100);
        }
        return pipe != INVALID_HANDLE_VALUE;
    }
    std::string Command(const std::string& cmd) {
        std::string text = cmd + "\n";
        DWORD n;
        if (!WriteFile(pipe, text.data(), DWORD(text.size()), &n, nullptr)) return "ERR";
        for (;;) {
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (line.rfind("OK", 0) == 0 || line.rfind("ERR", 0) == 0) return line;
            }
            char buf[4096];
            if (!ReadFile(pipe, buf, sizeof buf, &n, nullptr) || !n) return "ERR";
            pending.append(buf, n);
        }
    }
};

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

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    int changes = argc > 1 ? atoi(argv[1]) : 200;
    int frameRate = argc > 2 ? atoi(argv[2]) : 30;
    double gapMs = argc > 3 ? atof(argv[3]) : 0.25;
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
    printf("TAVRIX7's share     %8.3f ms median, %.3f ms least, %.3f ms 95th percentile (stand-in's send to\n"
           "                    readable, %zu stamps; the poll that saw it took %.3f ms at the median); goal 1 ms at\n"
           "                    the median; for scale, a command round trip to the stand-in: %.3f ms median\n",
           Percentile(shares, 0.5), Percentile(shares, 0.0), Percentile(shares, 0.95), shares.size(),
           Percentile(lastPolls, 0.5), Percentile(pings, 0.5));
    return missed ? 1 : 0;
}
