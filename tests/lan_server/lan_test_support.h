// The LAN server run in the test's own process: settings written first, the
// service opened at once (as the restart key does), and one loop that pumps
// the server window's messages, runs the frame's send kick and the core's
// timer messages, and takes what the lan_client connections received.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/options.h"
#include "lan_client.h"
#include "lan_port.h"
#include "lan_server/lan_server.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_link.h"
#include "program_log.h"

struct LanRun {
    std::string folder;
    uint16_t port = 0;
    std::vector<LanClientConn*> clients;
    DWORD lastTimer = 0, lastSlowTimer = 0;

    // Starts the server with [Corvane] lines (Port added) and opens the service now.
    void Start(const std::string& corvane, bool openNow = true) {
        folder = StartTestLog("lan_");
        port = FreeLanPort();
        WriteTextFile(folder + "TAVRIX7.ini", "[Corvane]\r\nPort=" + std::to_string(port) + "\r\n" + corvane);
        Lanvexenabled = true;
        fStartedSim = true;   // client writes reach the read image as with a simulator
        StartLanServer();
        ASSERT_TRUE(LanWindowHandle != nullptr);
        if (openNow) SendMessageA(LanWindowHandle, WM_RESTARTSERVICE, 1455, 3);
    }
    ~LanRun() {
        if (LanServerRunning() || LanWindowHandle) Stop();
    }
    void Stop(int wait = 0) {
        StopLanServer(wait);
        for (LanClientConn* c : clients) LcClose(*c);
        clients.clear();
    }
    std::string LanLog() const { return ReadTextFile(folder + "Corvane.log"); }

    LanClientConn& Connect(LanClientConn& c, bool udp = false) {
        EXPECT_TRUE(LcConnect(c, port, udp));
        clients.push_back(&c);
        return c;
    }

    // A client that connects now is served: it reads the server version.
    bool NewClientServed(DWORD ms = Patience) {
        LanClientConn fresh;
        if (!LcConnect(fresh, port, false)) return false;
        clients.push_back(&fresh);
        std::vector<uint8_t> r;
        LcPutRead(r, 0x1001, 0x3322, 2);
        fresh.records = r;
        bool served = LcSend(fresh) && Until([&] { return LcMirror16(fresh, 0x3322) == 0x7076; }, ms);
        clients.pop_back();
        LcClose(fresh);
        return served;
    }

    // One turn of the loop: messages, a send kick, the 165 ms timer, receiving.
    void Turn() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        KickLanSendCycle();
        if (LanWindowHandle && GetTickCount() - lastTimer >= 165) {
            lastTimer = GetTickCount();
            SendMessageA(LanWindowHandle, WM_LANTIMER, 1405, 0);
        }
        if (LanWindowHandle && GetTickCount() - lastSlowTimer >= 5000) {
            lastSlowTimer = GetTickCount();
            SendMessageA(LanWindowHandle, WM_LANTIMER, 1406, 0);
        }
        for (LanClientConn* c : clients)
            if (c->socket != INVALID_SOCKET) LcPoll(*c, 0);
        Sleep(5);
    }
    // Runs the loop until pred() holds; a shorter bound is for a check that
    // something does not happen.
    template <typename Pred>
    bool Until(Pred pred, DWORD ms = Patience) {
        DWORD start = GetTickCount();
        while (!pred()) {
            if (GetTickCount() - start > ms) return false;
            Turn();
        }
        return true;
    }
    void Run(DWORD ms) {
        Until([] { return false; }, ms);
    }
};

// Every record the client received for offset, in order.
inline std::vector<LcRecord> RecordsAt(const LanClientConn& c, uint32_t offset, size_t fromBlock = 0) {
    std::vector<LcRecord> out;
    for (size_t b = fromBlock; b < c.blocks.size(); b++)
        for (const LcRecord& r : c.blocks[b].records)
            if (r.offset == offset) out.push_back(r);
    return out;
}

inline void SendRecords(LanClientConn& c, const std::vector<uint8_t>& records) {
    c.records = records;
    ASSERT_TRUE(LcSend(c));
}
