// TAVRIX7.exe with the simulator stand-in, its test add-on and PFC driver
// double, served to lan_client connections over TCP and UDP on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ipc_client.h"
#include "lan_client.h"
#include "lan_port.h"
#include "tests/offsets/sim_session.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Title(HWND w) {
    char text[512] = "";
    GetWindowTextA(w, text, sizeof text);
    return text;
}

class LanE2E : public SimSession {
protected:
    uint16_t port = 0;
    std::vector<LanClientConn*> clients;
    DWORD lastKeepAlive = GetTickCount();

    // The add-on and the PFC driver double go into the program folder before
    // the program starts. ready: also ready to fly (weather requests run).
    void Start(const std::string& name, const std::string& corvane, bool ready = false) {
        port = FreeLanPort();
        folder = std::make_unique<TavrixFolder>(
            name, Ini("", "[Corvane]\r\nStartEarly=Yes\r\nPort=" + std::to_string(port) + "\r\n" + corvane));
        std::string probes = BuildDir() + "\\tests\\probes\\";
        ASSERT_TRUE(CopyFileA((probes + "test_addon.dll").c_str(), (folder->folder + "test_addon.dll").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA((probes + "pfc_double.dll").c_str(), (folder->folder + "Dralvix64.DLL").c_str(), FALSE));
        ASSERT_TRUE(sim.Start(name + "_" + std::to_string(GetCurrentProcessId()), "-window"));
        ASSERT_NE(nullptr, FindProcessWindow("AceApp", sim.Proc().Id(), Patience));
        ASSERT_TRUE(StartTavrix(tavrix, *folder));
        main = FindProcessWindow("FS98MAIN", tavrix.Id(), Patience);
        ASSERT_NE(nullptr, main);
        if (ready) {
            ASSERT_NO_FATAL_FAILURE(SimSession::Connect());
        } else {
            ASSERT_NO_FATAL_FAILURE(Fly());
        }
        ASSERT_TRUE(LogHas("Starting Corvane now ...", Patience)) << folder->Log();
    }
    HWND LanWindow() { return IpcFindWindow("REVI98duz", tavrix.Id()); }
    std::string LanLog() { return ReadTextFile(folder->folder + "Corvane.log"); }
    // The service may still be opening its sockets: tries until it takes.
    LanClientConn& Connect(LanClientConn& c, bool udp) {
        EXPECT_TRUE(WaitFor([&] {
            if (LcConnect(c, port, udp)) return true;
            LcClose(c);
            return false;
        }));
        clients.push_back(&c);
        return c;
    }
    // Polls the clients until pred() holds. Meanwhile each client writes a
    // word now and then, as a cockpit does: a server that hears no block for
    // 10 s restarts and forgets every client and its read areas.
    template <typename Pred>
    bool Until(Pred pred, DWORD ms = Patience) {
        DWORD start = GetTickCount();
        while (!pred()) {
            if (GetTickCount() - start > ms) return false;
            if (GetTickCount() - lastKeepAlive > 2000) {
                lastKeepAlive = GetTickCount();
                for (LanClientConn* c : clients) {
                    if (c->closed || c->socket == INVALID_SOCKET) continue;
                    Bytes w;
                    LcPutWrite(w, 0x66FC, &lastKeepAlive, 4);
                    c->records = w;
                    LcSend(*c);
                }
            }
            for (LanClientConn* c : clients) LcPoll(*c, 0);
            Sleep(20);
        }
        return true;
    }
    void Send(LanClientConn& c, const Bytes& records) {
        c.records = records;
        ASSERT_TRUE(LcSend(c));
    }
    uint32_t Read32(uint32_t offset) { return Read<uint32_t>(offset); }
    void TearDown() override {
        EXPECT_EQ(FindWindowA(nullptr, "Corvane Error"), nullptr) << "an unexpected error box";
        for (LanClientConn* c : clients) LcClose(*c);
        SimSession::TearDown();
    }
};

int ExtraRecords(const LanClientConn& c, Bytes* data = nullptr) {
    int n = 0;
    for (const LcBlock& b : c.blocks)
        for (const LcRecord& r : b.records)
            if (r.type == 0xED) {
                n++;
                if (data) *data = r.data;
            }
    return n;
}

TEST_F(LanE2E, ServesClientsFromStartToAShutdownRequest) {
    ASSERT_NO_FATAL_FAILURE(Start("lan_e2e", "AllowShutdown=APP\r\n"));
    EXPECT_TRUE(WaitFor([&] { return Has(Title(main), " with Corvane: getting ready ..."); })) << Title(main);
    // The sockets open after the 15 s start delay.
    ASSERT_TRUE(WaitFor([&] { return Has(Title(main), " with Corvane: waiting for clients"); }, 15000 + Patience))
        << Title(main);

    LanClientConn tcp, udp;
    Connect(tcp, false);
    Connect(udp, true);
    Bytes r;
    LcPutIdentity(r, "PC2", 0x0C, 0x6900);
    LcPutRead(r, 0x1001, 0x3320, 0x20);
    LcPutRead(r, 0x1001, 0x330C, 0x14);
    LcPutRead(r, 0x1001, 0x3520, 2);
    LcPutRead(r, 0x3001, 0x66C0, 4);
    LcPutRead(r, 0x1001, 0xB000, 0x20);
    Send(tcp, r);
    Bytes u;
    LcPutIdentity(u, "PC3", 0, 0x6900);
    LcPutRead(u, 0x7001, 0x3320, 0x20);
    LcPutRead(u, 0x1001, 0x66C0, 4);
    Send(udp, u);
    ASSERT_TRUE(Until([&] { return LcMirror16(tcp, 0x3322) == 0x7076 && LcMirror16(udp, 0x3322) == 0x7076; }))
        << LanLog();
    EXPECT_TRUE(Until([&] { return (LcMirror16(tcp, 0x333C) & 3) == 3 && LcMirror16(tcp, 0x3520) == 0x6900; }));
    EXPECT_TRUE(WaitFor([&] { return Has(Title(main), " with Corvane: 2 connected"); })) << Title(main);
    EXPECT_TRUE(Has(LanLog(), "Connected to computer \"PC2\" running Mirelan version 6.900"));
    EXPECT_TRUE(Has(LanLog(), "Client capabilities: 0C (GPSout, remote PFC)"));
    std::string ini = ReadTextFile(folder->folder + "TAVRIX7.ini");
    EXPECT_TRUE(Has(ini, "[ClientNames]\r\n1=PC") && Has(ini, "=PC2\r\n") && Has(ini, "=PC3\r\n")) << ini;

    // A client's write is read back by an IPC client and reaches the other client.
    uint32_t value = 0x12345678;
    Bytes w;
    LcPutWrite(w, 0x66C0, &value, 4);
    Send(udp, w);
    EXPECT_TRUE(Until([&] { return Read32(0x66C0) == value && LcMirror32(tcp, 0x66C0) == value; }));

    // Extra data from the add-on (channel 1, 82 bytes) reaches only the GPS client.
    uint32_t request[2] = {1, 82};
    ASSERT_TRUE(Write(0x66E0, request, sizeof request));
    Bytes extra;
    EXPECT_TRUE(Until([&] { return ExtraRecords(tcp, &extra) == 1; }));
    EXPECT_EQ(extra.size(), 82u);
    EXPECT_EQ(ExtraRecords(udp), 0);
    // Channel 2 from a client reaches the PFC driver's remote entry.
    Bytes pfc;
    LcPutExtra(pfc, 2, "abc", 3);
    Send(tcp, pfc);
    EXPECT_TRUE(WaitFor([&] { return Has(ReadTextFile(folder->folder + "Dralvix64.DLL.txt"), "remote 3 61 62 63"); }));
    // The driver was told of the connection with the program's "Running in" line.
    std::string driver = ReadTextFile(folder->folder + "Dralvix64.DLL.txt");
    EXPECT_TRUE(Has(driver, "dispatch 0 Running in \"")) << driver;
    EXPECT_TRUE(Has(driver, "(SimConnect: ")) << driver;

    // A simulator text that goes away is published for the clients at 0xB000.
    ASSERT_TRUE(sim.Ok("simtext \"Stand-in says hello\" 257 1"));
    // Its removal leaves an empty record of its type.
    EXPECT_TRUE(Until([&] {
        return LcMirror32(tcp, 0xB004) == 257 && LcMirror32(tcp, 0xB010) == 0 && LcMirror32(tcp, 0xB000) != 0;
    }));

    // Keys for the clients, and the stop and restart hot keys.
    HWND lan = LanWindow();
    ASSERT_NE(lan, nullptr);
    uint8_t counter = tcp.mirror[0x330F];
    PostMessageA(lan, 1154, 5, 0);
    EXPECT_TRUE(Until([&] { return tcp.mirror[0x3310 + ((counter + 1) & 15)] == 5; }));
    PostMessageA(lan, WM_HOTKEY, 1456, 0);
    EXPECT_TRUE(WaitFor([&] { return Has(LanLog(), "Stop requested by hotkey!"); }));
    EXPECT_TRUE(WaitFor([&] {
        LanClientConn refused;
        bool connected = LcConnect(refused, port, false);
        LcClose(refused);
        return !connected;
    }));
    PostMessageA(lan, WM_HOTKEY, 1455, 0);
    EXPECT_TRUE(WaitFor([&] { return Has(LanLog(), "Restart requested by hotkey!"); }));
    LanClientConn again;
    Connect(again, false);
    Bytes ra;
    LcPutRead(ra, 0x1001, 0x3320, 0x20);
    Send(again, ra);
    ASSERT_TRUE(Until([&] { return LcMirror16(again, 0x3322) == 0x7076; }));

    // A close-applications request: every client is told, and 8 s later the
    // program ends through Exit.
    uint16_t close = 0xDCBA;
    Bytes c;
    LcPutWrite(c, 0x3320, &close, 2);
    Send(again, c);
    EXPECT_TRUE(Until([&] { return LcMirror16(again, 0x330C) == 16 && LcMirror16(again, 0x3320) == 0xDCBA; }));
    EXPECT_EQ(tavrix.Wait(8000 + Patience), 0);
    EXPECT_TRUE(Has(LanLog(), "Shutdown request received!"));
    EXPECT_TRUE(Has(folder->Log(), "=== Stopping Corvane ..."));
}

TEST_F(LanE2E, NetworkThreadServesAndStopTellsTheClients) {
    ASSERT_NO_FATAL_FAILURE(Start("lan_e2e_thread", "ThreadForNetwork=Yes\r\nAutoShutdown=Yes\r\n"));
    HWND lan = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (lan = LanWindow()) != nullptr; }));
    PostMessageA(lan, WM_HOTKEY, 1455, 0);   // no need to wait out the start delay
    ASSERT_TRUE(WaitFor([&] { return Has(LanLog(), "Restart requested by hotkey!"); }));
    LanClientConn tcp;
    Connect(tcp, false);
    Bytes r;
    LcPutRead(r, 0x1001, 0x3320, 0x20);
    LcPutRead(r, 0x1001, 0x66C0, 4);
    Send(tcp, r);
    ASSERT_TRUE(Until([&] { return LcMirror16(tcp, 0x3322) == 0x7076; }));
    uint32_t value = 0xCAFE0001;
    for (int i = 0; i < 20; i++) {
        value++;
        Bytes w;
        LcPutWrite(w, 0x66C0, &value, 4);
        Send(tcp, w);
    }
    EXPECT_TRUE(Until([&] { return Read32(0x66C0) == value; }));   // in order: the last one stays
    EXPECT_EQ(StopTavrix(tavrix), 0);
    LcPoll(tcp, 500);
    int notices = 0;
    for (const LcBlock& b : tcp.blocks)
        for (const LcRecord& rec : b.records)
            if (rec.offset == 0x3320 && rec.data == Bytes{0xCD, 0xAB}) notices++;
    EXPECT_GE(notices, 6);
    EXPECT_TRUE(Has(LanLog(), "Lan thread starting"));
    EXPECT_TRUE(Has(LanLog(), "Auto-shutdown broadcast!"));
}

TEST_F(LanE2E, WeatherAnswersFollowTheSimulatorsWeather) {
    ASSERT_NO_FATAL_FAILURE(Start("lan_e2e_weather", "", true));
    ASSERT_TRUE(sim.Ok("metar position \"???? 141200Z 27010KT 9999 SCT030 12/06 Q1005\""));
    // The first observation at the aircraft enables the weather requests.
    ASSERT_TRUE(LogHas("Advanced Weather Interface Enabled", Patience)) << folder->Log();
    HWND lan = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (lan = LanWindow()) != nullptr; }));
    PostMessageA(lan, WM_HOTKEY, 1455, 0);
    ASSERT_TRUE(WaitFor([&] { return Has(LanLog(), "Restart requested by hotkey!"); }));
    // All temperature layers (kind 3, action 4) and the pressure (kind 2).
    const uint32_t temperatures = 0x340000, pressure = 0x240000;
    LanClientConn tcp;
    Connect(tcp, false);
    Bytes r;
    LcPutRead(r, 0x1001, temperatures, 64);
    LcPutRead(r, 0x1001, pressure, 8);
    Send(tcp, r);
    // An entry: size, index, then altitude, day, night variation, dew point.
    auto word = [&](uint32_t request, size_t index) {
        auto it = tcp.beyond.find(request);
        if (it == tcp.beyond.end() || it->second.size() < 2 * index + 2) return -1000;
        return int(int16_t(it->second[2 * index] | it->second[2 * index + 1] << 8));
    };
    // The client writes now and then, as a cockpit does: a server that hears
    // nothing for 10 s restarts.
    DWORD lastWrite = GetTickCount();
    auto temperature = [&](int day, int dew) {
        if (GetTickCount() - lastWrite > 2000) {
            lastWrite = GetTickCount();
            Bytes w;
            LcPutWrite(w, 0x66C0, &lastWrite, 4);
            Send(tcp, w);
        }
        return word(temperatures, 3) == day && word(temperatures, 5) == dew;
    };
    ASSERT_TRUE(Until([&] { return temperature(12, 6); })) << word(temperatures, 3);
    EXPECT_EQ(word(pressure, 2), 1005 * 16);
    // The simulator's weather changes: the next observation is passed on.
    ASSERT_TRUE(sim.Ok("metar position \"???? 141200Z 27010KT 9999 SCT030 21/09 Q1005\""));
    EXPECT_TRUE(Until([&] { return temperature(21, 9); })) << word(temperatures, 3) << LanLog();
    EXPECT_EQ(tcp.badBlocks, 0u);
}

}  // namespace
