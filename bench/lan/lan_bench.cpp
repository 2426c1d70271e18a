// The LAN server under load: the stand-in runs at 30 fps while this program
// animates 20 of its variables; 32 lan_client connections (31 TCP and one
// UDP, as the server keeps one UDP entry per PC address; plain, packed and
// compact forms) each keep 30 areas. Per client it prints
// the bytes received per block against a floor taken from the same run (11
// header bytes per block plus each changed run with its record header; goal
// 1.3 times), and the time from a change in the stand-in to its arrival
// against one frame period plus one loopback round trip (goal: 95% within).
//   lan_bench [seconds, default 20] [frame rate, default 30]
// LAN_BENCH_LOG (for example "Log=DEBUGSEND") adds a [Corvane] line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/bench_tavrix.h"
#include "ipc_client.h"
#include "lan_client.h"

namespace {

// Twenty animated variables; the first is timed through offset 0x02BC.
const char* Variables[20] = {"AIRSPEED INDICATED", "PLANE ALTITUDE", "PLANE HEADING DEGREES MAGNETIC",
                             "VERTICAL SPEED", "PLANE PITCH DEGREES", "PLANE BANK DEGREES", "GROUND VELOCITY",
                             "AIRSPEED TRUE", "PLANE LATITUDE", "PLANE LONGITUDE", "GENERAL ENG THROTTLE LEVER POSITION:1",
                             "GENERAL ENG THROTTLE LEVER POSITION:2", "ELEVATOR POSITION", "AILERON POSITION",
                             "RUDDER POSITION", "ELEVATOR TRIM POSITION", "FLAPS HANDLE INDEX", "BRAKE PARKING POSITION",
                             "KOHLSMAN SETTING MB", "AMBIENT TEMPERATURE"};

// Thirty areas a cockpit client typically keeps.
const uint32_t Areas[30][2] = {
    {0x02B4, 4}, {0x02B8, 4}, {0x02BC, 4}, {0x02C8, 4}, {0x0560, 8}, {0x0568, 8}, {0x0570, 8}, {0x0578, 4},
    {0x057C, 4}, {0x0580, 4}, {0x0238, 3}, {0x023B, 3}, {0x0264, 2}, {0x0274, 2}, {0x0330, 2}, {0x0366, 2},
    {0x036C, 1}, {0x0BC0, 2}, {0x0BC8, 2}, {0x0BDC, 4}, {0x0BE0, 8}, {0x0C4E, 2}, {0x0C5E, 2}, {0x088C, 2},
    {0x0924, 2}, {0x0E90, 2}, {0x0E92, 2}, {0x11C6, 2}, {0x3304, 4}, {0x3320, 32}};

struct Client {
    LanClientConn conn;
    size_t parsed = 0;
    uint64_t bytes = 0, floor = 0, blocks = 0;
    std::vector<uint8_t> view = std::vector<uint8_t>(0x10000);   // what it held before each block
    int form = 0;   // 0 plain, 1 packed, 2 compact
};

void Account(Client& c) {
    for (; c.parsed < c.conn.blocks.size(); c.parsed++) {
        const LcBlock& b = c.conn.blocks[c.parsed];
        c.bytes += b.length;
        c.blocks++;
        uint64_t floor = 11;
        for (const LcRecord& r : b.records) {
            if (r.offset >= 0x10000 || r.type == 0xED) continue;
            // The changed run: from the first to the last byte that differs.
            size_t first = r.data.size(), last = 0;
            for (size_t i = 0; i < r.data.size() && r.offset + i < 0x10000; i++)
                if (r.data[i] != c.view[r.offset + i]) {
                    first = std::min(first, i);
                    last = i;
                }
            size_t run = first < r.data.size() ? last - first + 1 : r.data.size();
            floor += (c.form == 2 ? 6 : 16) + run;
            for (size_t i = 0; i < r.data.size() && r.offset + i < 0x10000; i++) c.view[r.offset + i] = r.data[i];
        }
        c.floor += floor;
    }
}


}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? atoi(argv[1]) : 20;
    int frameRate = argc > 2 ? atoi(argv[2]) : 30;
    if (seconds < 1 || frameRate < 1) return 2;
    LcStartup();
    uint16_t port = 8002 + uint16_t(GetCurrentProcessId() % 1000);
    BenchRun run;
    if (!run.Start("lan_bench",
                   "[General]\r\nShowSplash=No\r\nDetectToConnectDelay=1\r\nAutoExitWithSim=Yes\r\n"
                   "[Corvane]\r\nStartEarly=Yes\r\nPort=" + std::to_string(port) + "\r\n" +
                       (getenv("LAN_BENCH_LOG") ? getenv("LAN_BENCH_LOG") : "") + "\r\n",
                   frameRate))
        return 1;
    Control& control = run.control;
    PROCESS_INFORMATION& tav = run.tav;
    std::string& folder = run.folder;
    HWND lan = nullptr;
    for (int i = 0; i < 100 && !(lan = IpcFindWindow("REVI98duz", tav.dwProcessId)); i++) Sleep(100);
    if (!lan) {
        fprintf(stderr, "no LAN server window\n");
        return 1;
    }
    PostMessageA(lan, WM_HOTKEY, 1455, 0);   // serve now, not after the start delay
    if (!WaitLog(folder + "Corvane.log", "Restart requested by hotkey!", 10000)) return 1;

    std::vector<Client> clients(32);
    for (size_t i = 0; i < clients.size(); i++) {
        Client& c = clients[i];
        c.form = int(i % 3);
        // UDP entries are one per PC address: one UDP client, the rest TCP.
        if (!LcConnect(c.conn, port, i == 1)) {
            fprintf(stderr, "client %zu cannot connect\n", i);
            return 1;
        }
        uint32_t type = c.form == 0 ? 0x1001 : c.form == 1 ? 0x3001 : 0x7001;
        LcPutIdentity(c.conn.records, ("BENCH" + std::to_string(i)).c_str(), 0, 0x6900);
        for (const auto& a : Areas) LcPutRead(c.conn.records, type, a[0], a[1]);
        LcSend(c.conn);
    }
    // Loopback round trip of this machine, on a socket pair of our own.
    double trip;
    {
        SOCKET s = socket(AF_INET, SOCK_DGRAM, 0), r = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(r, reinterpret_cast<sockaddr*>(&a), sizeof a);
        int len = sizeof a;
        getsockname(r, reinterpret_cast<sockaddr*>(&a), &len);
        std::vector<double> trips;
        char b[64] = "ping";
        for (int i = 0; i < 200; i++) {
            double t0 = NowMs();
            sendto(s, b, 64, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
            recv(r, b, sizeof b, 0);
            trips.push_back(NowMs() - t0);
        }
        trip = Percentile(trips, 0.5);
        closesocket(s);
        closesocket(r);
    }
    auto pollAll = [&] {
        for (Client& c : clients) LcPoll(c.conn, 0);
    };
    for (double t0 = NowMs(); NowMs() - t0 < 2000;) {
        pollAll();
        Sleep(5);
    }
    for (Client& c : clients) Account(c);
    for (Client& c : clients) c.bytes = c.floor = c.blocks = 0;

    std::vector<std::vector<double>> delays(clients.size());
    // The same change seen by a local IPC client: how much of the delay is the
    // simulator link's rather than the LAN server's.
    std::vector<double> ipcDelays;
    // Where the time goes, from the stand-in's send of the changed variable:
    // to the local IPC client (the simulator link) and to each LAN client.
    std::vector<double> standinShares, linkShares, lanShares, afterLocal;
    IpcClient& ipc = run.client;
    int changes = 0;
    double end = NowMs() + seconds * 1000.0;
    while (NowMs() < end) {
        changes++;
        for (int v = 1; v < 20; v++) {
            char cmd[128];
            snprintf(cmd, sizeof cmd, "set user \"%s\" %d", Variables[v], (changes * 7 + v) % 90);
            control.Command(cmd);
        }
        double knots = 100 + (changes % 50) + 0.5;
        uint32_t want = uint32_t(knots * 128 + 0.5);
        char cmd[96];
        snprintf(cmd, sizeof cmd, "set user \"AIRSPEED INDICATED\" %.1f knots", knots);
        if (control.Command(cmd).rfind("OK", 0) != 0) break;
        double t0 = NowMs();
        std::vector<bool> seen(clients.size());
        std::vector<double> seenAt(clients.size());
        size_t left = clients.size();
        bool local = false;
        double localAt = 0;
        while ((left || !local) && NowMs() - t0 < 2000) {
            uint32_t ias = 0;
            IpcBegin(ipc);
            uint8_t* area = local ? nullptr : IpcAddRead(ipc, 0x02BC, 4);
            if (area && IpcSend(ipc) == 1) memcpy(&ias, area, 4);
            if (!local && ias == want) {
                local = true;
                localAt = NowMs();
                ipcDelays.push_back(localAt - t0);
            }
            // One wait over every socket still waiting, so that the bench's own
            // polling adds little to the times it measures.
            fd_set ready;
            FD_ZERO(&ready);
            for (size_t i = 0; i < clients.size(); i++)
                if (!seen[i]) FD_SET(clients[i].conn.socket, &ready);
            timeval wait{0, local ? 2000 : 500};
            if (left && select(0, &ready, nullptr, nullptr, &wait) <= 0) continue;
            for (size_t i = 0; i < clients.size(); i++) {
                if (seen[i] || !FD_ISSET(clients[i].conn.socket, &ready)) continue;
                LcPoll(clients[i].conn, 0);
                if (LcMirror32(clients[i].conn, 0x02BC) == want) {
                    seen[i] = true;
                    left--;
                    seenAt[i] = NowMs();
                    delays[i].push_back(seenAt[i] - t0);
                }
            }
        }
        std::string sent = control.Command("sentat \"AIRSPEED INDICATED\"");
        if (sent.rfind("OK ", 0) != 0 || !local) continue;
        double sentAt = atof(sent.c_str() + 3);
        standinShares.push_back(sentAt - t0);
        linkShares.push_back(localAt - sentAt);
        for (size_t i = 0; i < clients.size(); i++)
            if (seen[i]) {
                lanShares.push_back(seenAt[i] - sentAt);
                afterLocal.push_back(seenAt[i] - localAt);
            }
    }
    for (Client& c : clients) {
        LcPoll(c.conn, 50);
        Account(c);
    }
    run.Stop();

    double frame = 1000.0 / frameRate, goal = frame + trip;
    printf("%d changes of 20 variables at %d fps; frame %.2f ms, loopback round trip %.3f ms\n", changes, frameRate,
           frame, trip);
    printf("local IPC client: change seen after %.2f ms median, %.2f ms 95th percentile\n",
           Percentile(ipcDelays, 0.5), Percentile(ipcDelays, 0.95));
    printf("from the change: stand-in sends it after %.2f ms median (%.2f 95th); from that send, the local IPC\n"
           "client has it after %.2f ms median (%.2f 95th), the LAN clients after %.2f ms median (%.2f 95th)\n",
           Percentile(standinShares, 0.5), Percentile(standinShares, 0.95), Percentile(linkShares, 0.5),
           Percentile(linkShares, 0.95), Percentile(lanShares, 0.5), Percentile(lanShares, 0.95));
    printf("LAN clients after the local IPC client: %.2f ms median, %.2f ms 95th percentile\n",
           Percentile(afterLocal, 0.5), Percentile(afterLocal, 0.95));
    printf("client form  kind  blocks  bytes/block  floor/block  ratio  within-goal  median ms  p95 ms\n");
    const char* forms[3] = {"plain", "packed", "compact"};
    int good = 0;
    for (size_t i = 0; i < clients.size(); i++) {
        const Client& c = clients[i];
        double ratio = c.floor ? double(c.bytes) / double(c.floor) : 0;
        size_t within = 0;
        for (double d : delays[i]) within += d <= goal;
        double share = delays[i].empty() ? 0 : double(within) / double(delays[i].size());
        printf("%6zu %-7s %-4s %7llu %11.1f %12.1f %6.2f %11.0f%% %10.2f %7.2f\n", i, forms[c.form],
               i == 1 ? "UDP" : "TCP", static_cast<unsigned long long>(c.blocks),
               c.blocks ? double(c.bytes) / double(c.blocks) : 0, c.blocks ? double(c.floor) / double(c.blocks) : 0,
               ratio, share * 100, Percentile(delays[i], 0.5), Percentile(delays[i], 0.95));
        good += ratio <= 1.3 && share >= 0.95;
    }
    printf("%d of %zu clients meet both goals (bytes <= 1.3 x floor, 95%% within frame + round trip)\n", good,
           clients.size());
    return 0;
}
