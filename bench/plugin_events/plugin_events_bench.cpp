// How fast a plug-in answers an offset change: the IPC client writes a scratch
// offset, and ipcInit.lua, watching it with event.offset, answers each change
// by a loopback UDP datagram. With 1 and with 64 watchers (the time until the
// last one answered) it prints the delays against two floors measured in the
// same run, the IPC round trip and a real Sleep(1). Goals: the median within
// one Sleep(1) plus two round trips; 64 watchers within four Sleep(1).
//   plugin_events_bench [changes, default 1000]
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/bench_tavrix.h"

namespace {

constexpr uint32_t Scratch = 0x66C0;
constexpr u_short Port = 47393;

std::string Plugin(int watchers) {
    std::string s = "require('socket.core')\nlocal u = socket.udp() u:setpeername('127.0.0.1', " +
                    std::to_string(Port) + ")\n";
    for (int i = 1; i <= watchers; i++) {
        s += "function w" + std::to_string(i) + "(o, v) u:send('" + std::to_string(i) + " ' .. v) end\n";
        s += "event.offset(0x66C0, 'UD', 'w" + std::to_string(i) + "')\n";
    }
    return s + "ipc.log('bench ready')\n";
}

bool WriteScratch(IpcClient& c, uint32_t v) {
    IpcBegin(c);
    return IpcAddWrite(c, Scratch, 4, &v) && IpcSend(c) == 1;
}

// Waits until every watcher has answered with the value; false on time-out.
bool AwaitAnswers(SOCKET s, int watchers, uint32_t value) {
    std::vector<bool> seen(size_t(watchers) + 1, false);
    int left = watchers;
    double t0 = NowMs();
    while (left > 0 && NowMs() - t0 < 2000) {
        char buf[64];
        int n = recv(s, buf, sizeof buf - 1, 0);
        if (n <= 0) continue;
        buf[n] = 0;
        int who = 0;
        unsigned long v = 0;
        if (sscanf(buf, "%d %lu", &who, &v) == 2 && who >= 1 && who <= watchers && v == value && !seen[size_t(who)]) {
            seen[size_t(who)] = true;
            left--;
        }
    }
    return left == 0;
}

struct Result {
    std::vector<double> delays;
    int missed = 0;
};

bool Measure(int watchers, int changes, double* trip, Result* out) {
    BenchRun run;
    std::vector<std::pair<std::string, std::string>> files = {{"ipcInit.lua", Plugin(watchers)}};
    if (!run.Start("tavrix_plugin_bench" + std::to_string(watchers), "[General]\r\nShowSplash=No\r\nDetectToConnectDelay=1\r\n", 30, files))
        return false;
    if (!WaitLog(run.folder + "TAVRIX7.log", "bench ready", 15000)) return BenchRun::Fail("no plug-in");
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(Port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    DWORD timeout = 100;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return BenchRun::Fail("cannot bind the port");
    std::vector<double> trips;
    for (int i = 0; i < 300; i++) {
        double t0 = NowMs();
        IpcBegin(run.client);
        IpcAddRead(run.client, Scratch, 4);
        IpcSend(run.client);
        trips.push_back(NowMs() - t0);
    }
    *trip = Percentile(trips, 0.5);
    for (int i = 1; i <= changes; i++) {
        uint32_t value = uint32_t(i) + 1000u * uint32_t(watchers);
        double t0 = NowMs();
        if (!WriteScratch(run.client, value)) break;
        if (AwaitAnswers(s, watchers, value))
            out->delays.push_back(NowMs() - t0);
        else
            out->missed++;
    }
    closesocket(s);
    run.Stop();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int changes = argc > 1 ? atoi(argv[1]) : 1000;
    if (changes < 1) return 2;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    std::vector<double> sleeps;
    for (int i = 0; i < 200; i++) {
        double t0 = NowMs();
        Sleep(1);
        sleeps.push_back(NowMs() - t0);
    }
    double sleep1 = Percentile(sleeps, 0.5);
    // What the answers themselves cost here: 64 loopback datagrams in a row.
    std::vector<double> sends;
    {
        SOCKET u = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(Port + 1);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 50; i++) {
            double t0 = NowMs();
            for (int k = 0; k < 64; k++) sendto(u, "1 1", 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            sends.push_back(NowMs() - t0);
        }
        closesocket(u);
    }
    double send64 = Percentile(sends, 0.5);
    int failed = 0;
    for (int watchers : {1, 64}) {
        double trip = 0;
        Result r;
        if (!Measure(watchers, changes, &trip, &r)) return 1;
        double median = Percentile(r.delays, 0.5), p95 = Percentile(r.delays, 0.95);
        double goal = watchers == 1 ? sleep1 + 2 * trip : 4 * sleep1;
        printf("%d watcher(s): %d changes (answered %zu, missed %d)\n", watchers, changes, r.delays.size(), r.missed);
        printf("  Sleep(1)            %8.3f ms (median of %zu)\n", sleep1, sleeps.size());
        printf("  IPC round trip      %8.3f ms (median)\n", trip);
        printf("  64 UDP sends        %8.3f ms (median, this process)\n", send64);
        printf("  write to answer     %8.3f ms median, %.3f ms 95th percentile\n", median, p95);
        printf("  ratio median/trip   %8.2f\n", trip > 0 ? median / trip : 0);
        printf("  goal                %8.3f ms; ratio median/goal %.2f\n", goal, goal > 0 ? median / goal : 0);
        failed += r.missed;
        fflush(stdout);
    }
    WSACleanup();
    return failed ? 1 : 0;
}
