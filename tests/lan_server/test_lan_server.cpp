// The LAN server in this process on loopback, against lan_client connections:
// identities and status offsets, the blocks of changed bytes, packing and
// compact headers, writes, closing notices, hot keys, refused peers, settings,
// the log, the QNH lookup, mailslots, the display area and extra data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/log.h"
#include "core/window/main_window.h"
#include "lan_server/block/lan_block.h"
#include "lan_server/broadcast/extra_data.h"
#include "lan_server/broadcast/lan_display.h"
#include "offsets/simtext/sim_text.h"
#include "lan_server/broadcast/lan_mailslots.h"
#include "lan_server/settings/lan_settings.h"
#include "lan_server/writes/lan_client_write.h"
#include "lan_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Poke(uint32_t offset, const Bytes& b) { memcpy(OffsetReadImage + offset, b.data(), b.size()); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LanServer, IdentityStatusOffsetsAndClientNames) {
    LanRun run;
    run.Start("");
    PokeOffset<uint16_t>(0x3520, 0);
    LanClientConn a, b;
    run.Connect(a);
    Bytes r;
    LcPutIdentity(r, "PC2", 0x04, 0x6900);
    LcPutRead(r, 0x1001, 0x3320, 0x20);
    LcPutRead(r, 0x1001, 0x3520, 2);
    SendRecords(a, r);
    ASSERT_TRUE(run.Until([&] { return LcMirror16(a, 0x3520) == 0x6900 && LcMirror16(a, 0x3322) == 0x7076; }));
    EXPECT_EQ(LcMirror16(a, 0x333C) & 3, 3);   // serving, clients connected
    // A second client of an older version lowers 0x3520; its name gets key 2.
    run.Connect(b, true);
    Bytes r2;
    LcPutIdentity(r2, "PC[3]=\r\n;x", 0, 0x6476);
    LcPutRead(r2, 0x1001, 0x3520, 2);
    SendRecords(b, r2);
    ASSERT_TRUE(run.Until([&] { return LcMirror16(b, 0x3520) == 0x6476; }));
    std::string ini = ReadTextFile(run.folder + "TAVRIX7.ini");
    EXPECT_TRUE(Has(ini, "[ClientNames]\r\n1=PC2\r\n2=PC3x")) << ini;
    std::string log = run.LanLog();
    EXPECT_TRUE(Has(log, "Connected to computer \"PC2\" running Mirelan version 6.900 (skt=")) << log;
    EXPECT_TRUE(Has(log, "Client capabilities: 04 (GPSout)"));
    EXPECT_TRUE(Has(log, "Connected to computer \"PC3x\" running Mirelan version 6.476 (IP=127.0.0.1) UDP"));
    run.Stop();
    EXPECT_TRUE(Has(run.LanLog(), "********* Log file closed *********"));
}

TEST(LanServer, FirstBlockWholeThenOnlyChangedBytes) {
    for (bool udp : {false, true}) {
        SCOPED_TRACE(udp ? "UDP" : "TCP");
        LanRun run;
        run.Start("");
        Poke(0x66C0, Bytes(4, 0x11));
        Poke(0x6200, Bytes(100, 0x22));
        LanClientConn reader, writer;
        run.Connect(reader, udp);
        run.Connect(writer);
        Bytes r;
        LcPutRead(r, 0x1001, 0x66C0, 4);
        LcPutRead(r, 0x1001, 0x6200, 100);
        SendRecords(reader, r);
        ASSERT_TRUE(run.Until([&] { return RecordsAt(reader, 0x6200).size() == 1; }));
        EXPECT_EQ(RecordsAt(reader, 0x66C0)[0].data, Bytes(4, 0x11));
        EXPECT_EQ(RecordsAt(reader, 0x6200)[0].data, Bytes(100, 0x22));

        struct Change {
            const char* name;
            std::vector<std::pair<uint32_t, uint8_t>> bytes;
            std::vector<std::pair<uint32_t, uint32_t>> records;   // offset, size
        } changes[] = {
            {"last byte of a 4-byte area", {{0x66C3, 0x99}}, {{0x66C0, 4}}},
            {"bytes 10 and 60 of 100", {{0x620A, 1}, {0x623C, 2}}, {{0x620A, 1}, {0x623C, 1}}},
            {"bytes 10 and 20 of 100", {{0x620A, 3}, {0x6214, 4}}, {{0x620A, 11}}},
        };
        for (const Change& ch : changes) {
            size_t from = reader.blocks.size();
            Bytes w;
            for (auto [offset, value] : ch.bytes) LcPutWrite(w, offset, &value, 1);
            SendRecords(writer, w);
            ASSERT_TRUE(run.Until([&] { return reader.blocks.size() > from; })) << ch.name;
            run.Run(150);   // nothing more follows
            std::vector<std::pair<uint32_t, uint32_t>> got;
            for (size_t b = from; b < reader.blocks.size(); b++)
                for (const LcRecord& rec : reader.blocks[b].records) got.push_back({rec.offset, uint32_t(rec.data.size())});
            EXPECT_EQ(got, ch.records) << ch.name;
            for (auto [offset, value] : ch.bytes) EXPECT_EQ(reader.mirror[offset], value) << ch.name;
        }
        // The writer's own bytes at 0x4000 and above are not sent back to it.
        Bytes wr;
        LcPutRead(wr, 0x1001, 0x6300, 8);
        SendRecords(writer, wr);
        ASSERT_TRUE(run.Until([&] { return RecordsAt(writer, 0x6300).size() == 1; }));
        size_t before = writer.blocks.size();
        Bytes ww;
        LcPutWrite(ww, 0x6300, "\x05\x06", 2);
        SendRecords(writer, ww);
        ASSERT_TRUE(run.Until([&] { return PeekOffset<uint16_t>(0x6300) == 0x0605; }));
        run.Run(200);
        EXPECT_TRUE(RecordsAt(writer, 0x6300, before).empty());
        EXPECT_EQ(reader.badBlocks + writer.badBlocks, 0u);
        run.Stop();
    }
}

TEST(LanServer, PackedAndCompactFormsOnlyForClientsThatAsked) {
    LanRun run;
    run.Start("");
    Poke(0x6500, Bytes(64, 0));
    struct Case {
        const char* name;
        uint32_t readType;
        uint32_t type;
        bool compact;
    } cases[] = {{"plain", 0x1001, 1, false}, {"plain with space", 1, 1, false}, {"packing", 0x3001, 3, false},
                 {"compact", 0x7001, 1, true}};
    LanClientConn conns[4];
    for (int i = 0; i < 4; i++) {
        run.Connect(conns[i], i == 3);
        Bytes r;
        LcPutRead(r, cases[i].readType, 0x6500, 64);
        SendRecords(conns[i], r);
    }
    ASSERT_TRUE(run.Until([&] {
        for (auto& c : conns)
            if (RecordsAt(c, 0x6500).empty()) return false;
        return true;
    }));
    for (int i = 0; i < 4; i++) {
        LcRecord rec = RecordsAt(conns[i], 0x6500)[0];
        EXPECT_EQ(rec.type, cases[i].type) << cases[i].name;
        EXPECT_EQ(rec.compact, cases[i].compact) << cases[i].name;
        EXPECT_EQ(rec.data, Bytes(64, 0)) << cases[i].name;
    }
    EXPECT_EQ(RecordsAt(conns[2], 0x6500)[0].wireSize, 3u);   // AA 00 3F
    run.Stop();
}

TEST(LanServer, ClosingNoticesAtStop) {
    struct Case {
        const char* setting;
        uint16_t notice;
    } cases[] = {{"", 0xADBC}, {"AutoShutdown=Yes\r\n", 0xABCD}};
    for (const Case& c : cases) {
        LanRun run;
        run.Start(c.setting);
        LanClientConn tcp, udp;
        run.Connect(tcp);
        run.Connect(udp, true);
        for (LanClientConn* k : {&tcp, &udp}) {
            Bytes r;
            LcPutIdentity(r, "PCN", 0, 0x6900);
            LcPutRead(r, 0x1001, 0x66C0, 4);
            SendRecords(*k, r);
        }
        ASSERT_TRUE(run.Until([&] { return !RecordsAt(tcp, 0x66C0).empty() && !RecordsAt(udp, 0x66C0).empty(); }));
        StopLanServer(0);
        for (LanClientConn* k : {&tcp, &udp}) {
            WaitFor([&] {
                LcPoll(*k, 0);
                return RecordsAt(*k, 0x3320).size() >= 6;
            });
            std::vector<LcRecord> word = RecordsAt(*k, 0x3320), mark = RecordsAt(*k, 0x330C);
            EXPECT_GE(word.size(), 6u) << c.setting;
            ASSERT_FALSE(word.empty());
            EXPECT_EQ(word[0].data, (Bytes{uint8_t(c.notice), uint8_t(c.notice >> 8)})) << c.setting;
            ASSERT_FALSE(mark.empty());
            EXPECT_EQ(mark[0].data, (Bytes{8, 0}));
        }
        EXPECT_TRUE(Has(run.LanLog(), c.setting[0] ? "Auto-shutdown broadcast!" : "Close signalled to clients"));
        run.Stop();
    }
}

TEST(LanServer, HotKeysAndTheSendKeyRing) {
    LanRun run;
    run.Start("");
    LanClientConn a;
    run.Connect(a);
    Bytes r;
    LcPutRead(r, 0x1001, 0x330C, 0x14);
    SendRecords(a, r);
    ASSERT_TRUE(run.Until([&] { return !a.blocks.empty(); }));
    uint8_t counter = PeekOffset<uint8_t>(0x330F);
    PostMessageA(LanWindowHandle, WM_SENDKEY, 3, 0);
    PostMessageA(LanWindowHandle, WM_SENDKEY, 17, 0);   // not a key: ignored
    ASSERT_TRUE(run.Until([&] { return a.mirror[0x330F] == uint8_t(counter + 2); }));
    EXPECT_EQ(a.mirror[0x3310 + ((counter + 1) & 15)], 3);
    EXPECT_EQ(a.mirror[0x3310 + (counter & 15)], 0);

    // 1456 stops serving: new clients are not accepted, also after upkeep ticks.
    PostMessageA(LanWindowHandle, WM_HOTKEY, 1456, 0);
    run.Run(100);
    for (int i = 0; i < 3; i++) SendMessageA(LanWindowHandle, WM_LANTIMER, 1404, 0);
    LanClientConn refused;
    EXPECT_FALSE(LcConnect(refused, run.port, false));
    LcClose(refused);
    // 1455 restarts it.
    PostMessageA(LanWindowHandle, WM_HOTKEY, 1455, 0);
    run.Run(100);
    EXPECT_TRUE(run.NewClientServed());
    LanClientConn b;
    run.Connect(b);
    // 1458: the shutdown broadcast passes 0xABCD to the clients.
    Bytes rn;
    LcPutRead(rn, 0x1001, 0x3320, 2);
    SendRecords(b, rn);
    PostMessageA(LanWindowHandle, WM_HOTKEY, 1458, 0);
    ASSERT_TRUE(run.Until([&] { return LcMirror16(b, 0x3320) == 0xABCD && LcMirror16(b, 0x330C) == 16; }));
    EXPECT_TRUE(Has(run.LanLog(), "Shutdown broadcast requested by hotkey!"));
    std::string log = run.LanLog();
    EXPECT_TRUE(Has(log, "Stop requested by hotkey!"));
    EXPECT_TRUE(Has(log, "Restart requested by hotkey!"));
    run.Stop();
}

TEST(LanServer, ATakenPortThenTheRestartKey) {
    LanRun run;
    uint16_t port = FreeLanPort();
    SOCKET taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(taken, 1);
    // The port is chosen by the test here, so the run's own is replaced.
    run.folder = StartTestLog("lan_");
    run.port = port;
    WriteTextFile(run.folder + "TAVRIX7.ini", "[Corvane]\r\nPort=" + std::to_string(port) + "\r\n");
    StartLanServer();
    SendMessageA(LanWindowHandle, WM_RESTARTSERVICE, 1455, 3);
    EXPECT_TRUE(Has(run.LanLog(), "Server bind() failed [Error=100")) << run.LanLog();
    EXPECT_TRUE(Has(run.LanLog(), "Failed to restart TCP/IP Server!"));
    closesocket(taken);
    PostMessageA(LanWindowHandle, WM_HOTKEY, 1455, 0);
    run.Run(100);
    EXPECT_TRUE(run.NewClientServed());
    run.Stop();
}

TEST(LanServer, AllowedClientsWithoutLoopbackRefusesIt) {
    LanRun run;
    run.Start("AllowedClients=10.1.0.0/16, 192.168.7.7\r\n");
    for (bool udp : {false, true}) {
        LanClientConn c;
        run.Connect(c, udp);
        Bytes r;
        LcPutRead(r, 0x1001, 0x3322, 2);
        SendRecords(c, r);
        // A refused connection is closed; a refused datagram is only not answered.
        if (udp) run.Run(1000);
        else EXPECT_TRUE(run.Until([&] { return c.closed; }));
        EXPECT_TRUE(c.blocks.empty());
    }
    std::string log = run.LanLog();
    size_t first = log.find("Refused client IP=127.0.0.1 (not in AllowedClients)");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("Refused client", first + 1), std::string::npos);   // once a minute
    run.Stop();

    struct Case {
        const char* list;
        const char* address;
        bool allowed;
    } cases[] = {{"All", "8.8.8.8", true},          {"", "127.0.0.1", true},         {"", "192.168.1.9", true},
                 {"", "172.31.0.1", true},          {"", "172.32.0.1", false},       {"", "8.8.8.8", false},
                 {"10.1.0.0/16", "10.1.200.1", true}, {"10.1.0.0/16", "10.2.0.1", false}, {"1.2.3.4", "1.2.3.4", true},
                 {"1.2.3.4", "1.2.3.5", false},     {"bad, 300.1.1.1/8", "127.0.0.1", false}};
    for (const Case& c : cases) {
        ParseAllowedClients(c.list);
        in_addr addr;
        inet_pton(AF_INET, c.address, &addr);
        EXPECT_EQ(LanPeerAllowed(addr.s_addr), c.allowed) << c.list << " " << c.address;
    }
}

TEST(LanServer, SettingsAndTheLogFile) {
    struct Case {
        const char* lines;
        const char* inLog;
        const char* inIni;
    } cases[] = {
        {"MaximumBlock=100\r\n", "Blocksize guide = 512 (double allowed)", nullptr},
        {"AdvertiseService=30\r\n", nullptr, "AdvertiseService=10"},
        {"AdvertiseService=No\r\n", nullptr, "AdvertiseService=No"},
        {"Monitor=3300,16,0x2E0,8\r\n", "Monitoring 3300,16,02E0,8", nullptr},
        {"", "Blocksize guide = 8192 (double allowed)", "Port2=9002"},
    };
    for (const Case& c : cases) {
        LanRun run;
        run.Start(c.lines, false);
        if (c.inLog) {
            EXPECT_TRUE(Has(run.LanLog(), c.inLog)) << c.lines << run.LanLog();
        }
        if (c.inIni) {
            EXPECT_TRUE(Has(ReadTextFile(run.folder + "TAVRIX7.ini"), c.inIni)) << c.lines;
        }
        run.Stop();
    }
    EXPECT_EQ(LanOptions.maximumBlock, 8192u);
    // The previous log is kept as Corvane0.log.
    LanRun twice;
    twice.Start("", false);
    twice.Stop();
    std::string folder = twice.folder;
    StartLanServer();
    StopLanServer(0);
    EXPECT_TRUE(Has(ReadTextFile(folder + "Corvane0.log"), "Log file closed"));
    // A LogPath that cannot be used falls back to the program folder.
    LanRun fallback;
    fallback.Start("LogPath=Q:\\no\\such\\folder\r\n", false);
    std::string log = fallback.LanLog();
    EXPECT_TRUE(Has(log, "NOTE: Log re-started here because of LogPath failure")) << log;
    EXPECT_TRUE(Has(log, "LogPath=Q:\\no\\such\\folder"));
    fallback.Stop();

    struct LogCase {
        const char* value;
        uint32_t level;
        bool debug, mailslot;
    } logs[] = {{"Yes", 8, false, false},   {"RXERRORS", 34, false, false}, {"TXDATA", 4, false, false},
                {"RXDATA", 16, false, false}, {"No", 0, false, false},     {"ERRORS+", 3, false, false},
                {"ERRORS", 2, false, false}, {"ALL", 28, false, false},    {"DEBUG", 28, true, false},
                {"MAILSLOT", 3, false, true}};
    for (const LogCase& l : logs) {
        ParseLanLogValue(l.value);
        EXPECT_EQ(LanOptions.logValue, l.level) << l.value;
        EXPECT_EQ(LanOptions.logDebug, l.debug) << l.value;
        EXPECT_EQ(LanOptions.logMailslot, l.mailslot) << l.value;
    }
}

TEST(LanServer, RxErrorsDumpsBadBlocksButNotGoodOnes) {
    LanRun run;
    run.Start("Log=RXERRORS\r\n");
    LanClientConn c;
    run.Connect(c);
    Bytes r;
    LcPutRead(r, 0x1001, 0x3322, 2);
    SendRecords(c, r);
    ASSERT_TRUE(run.Until([&] { return LcMirror16(c, 0x3322) == 0x7076; }));
    EXPECT_FALSE(Has(run.LanLog(), "LAN Data Received"));
    Bytes bad = LcWrapBlock({1, 0x10, 0, 0, 0x22, 0x33, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 1);
    bad[8] ^= 1;
    LcSendRaw(c, bad.data(), bad.size());
    ASSERT_TRUE(run.Until([&] { return Has(run.LanLog(), "Suspect PREQ ulSize=16"); }));
    EXPECT_TRUE(Has(run.LanLog(), "**** ERROR! Sumcheck or length fails on received block (skt="));
    run.Stop();
}

TEST(LanServer, StationQnhFromTheSnapshotFile) {
    LanRun run;
    std::string folder = FreshFolder("lan_qnh");
    std::string snap = folder + "snap.txt";
    WriteTextFile(snap, "EGLL::EGLL 141250Z 24010KT 9999 A2992\r\nXXXX\r\nKJFK::KJFK 141251Z Q1009 BKN020\r\n"
                        "LOWW::LOWW 141251Z Q0700\r\nEDDF::EDDF 141251Z NOSIG\r\n");
    run.Start("ASwxSnapPath=" + snap + "\r\n");
    LanClientConn c;
    run.Connect(c);
    // A mark written after the request tells when the server has acted on it.
    uint32_t mark = 0;
    auto ask = [&](const char* code) {
        PokeOffset<uint16_t>(0x032E, 1);
        Bytes w;
        LcPutWrite(w, 0xCC08, code, 4);
        LcPutWrite(w, 0xCC04, "\x01\0\0\0", 4);
        ++mark;
        LcPutWrite(w, 0x66C0, &mark, 4);
        SendRecords(c, w);
        EXPECT_TRUE(run.Until([&] { return PeekOffset<uint32_t>(0x66C0) == mark; })) << code;
        return PeekOffset<uint16_t>(0x032E);
    };
    struct Case {
        const char* code;
        uint16_t qnh;   // 1: left unchanged
    } cases[] = {{"EGLL", 16212}, {"KJFK", 16144}, {"LOWW", 1}, {"EDDF", 1}, {"ZZZZ", 1}};
    for (const Case& k : cases) EXPECT_EQ(ask(k.code), k.qnh) << k.code;
    // Remembered for 20 s: the same code again needs no file.
    EXPECT_EQ(ask("KJFK"), 16144);
    DeleteFileA(snap.c_str());
    EXPECT_EQ(ask("KJFK"), 16144);
    EXPECT_EQ(ask("EGLL"), 1);
    run.Stop();

    const char start[] = "EGLL::EGLL Q1013";
    EXPECT_EQ(SnapshotQnh(start, sizeof start - 1, "EGLL"), 1013 * 16);
}

TEST(LanServer, MailslotMessagesAndTheWriter) {
    const char* path = "\\\\.\\mailslot\\tavrix_lan_test";
    HANDLE slot = CreateMailslotA(path, 0, 0, nullptr);
    ASSERT_NE(slot, INVALID_HANDLE_VALUE);
    uint8_t advert[28];
    BuildServerAdvert(advert, "SIMPC", 3);
    uint8_t closer[8];
    BuildCloserMessage(closer);
    uint8_t global[36 + 8];
    double value = 2.5;
    ASSERT_EQ(BuildLuaGlobal(global, sizeof global, "Gear", &value, 3, 8), 44u);
    for (auto [message, size] : {std::pair<uint8_t*, uint32_t>{advert, 28}, {closer, 8}, {global, 44}}) {
        DWORD error, written;
        ASSERT_EQ(WriteMailslot(path, message, size, &error, &written), 1);
        uint8_t got[512];
        DWORD n = 0;
        ASSERT_TRUE(ReadFile(slot, got, sizeof got, &n, nullptr));
        EXPECT_EQ(Bytes(got, got + n), Bytes(message, message + size));
    }
    Bytes expectedAdvert(28, 0);
    memcpy(expectedAdvert.data() + 10, "SIMPC", 5);
    expectedAdvert[26] = 3;
    EXPECT_EQ(Bytes(advert, advert + 28), expectedAdvert);
    EXPECT_EQ(Bytes(closer, closer + 8), (Bytes{'C', 'L', 'O', 'S', 'E', 'R', 0, 0}));
    EXPECT_EQ(global[33], 8);
    EXPECT_EQ(global[34], 3);
    EXPECT_EQ(memcmp(global + 36, &value, 8), 0);
    CloseHandle(slot);
    DWORD error, written;
    EXPECT_EQ(WriteMailslot(path, advert, 28, &error, &written), 0);

    uint8_t big[36 + 400];
    std::string name33(33, 'n');
    EXPECT_EQ(BuildLuaGlobal(big, sizeof big, name33.c_str(), "", 4, 1), 0u);
    EXPECT_EQ(BuildLuaGlobal(big, sizeof big, "n", big, 4, 385), 0u);

    // Domain mailslots do not exist here: the failure is logged once, serving
    // goes on, and plug-in global values stop being sent.
    LanRun run;
    run.Start("Log=MAILSLOT\r\n");
    SendServerAdvert();
    SendServerAdvert();
    std::string log = run.LanLog();
    size_t at = log.find("CreateMailslot(\"\\\\*\\MAILSLOT\\MS_Corvane\") failed, Error=");
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("CreateMailslot", at + 1), std::string::npos);
    LanvexLuaGlobals = true;
    SendLuaGlobal(name33.c_str(), "", 4, 1);
    EXPECT_TRUE(LuaGlobalSendingEnabled());
    SendLuaGlobal("Gear", &value, 3, 8);
    EXPECT_FALSE(LuaGlobalSendingEnabled());
    EXPECT_TRUE(run.NewClientServed());
    run.Stop();
}

TEST(LanServer, DisplayAreaAndExtraData) {
    LanRun run;
    run.Start("");
    LanClientConn gps, plain;
    run.Connect(gps);
    run.Connect(plain, true);
    Bytes r;
    LcPutIdentity(r, "GPSPC", 0x04, 0x6900);
    LcPutRead(r, 0x1001, 0xB000, 0x40);
    SendRecords(gps, r);
    Bytes r2;
    LcPutIdentity(r2, "PLAINPC", 0x00, 0x6900);
    LcPutRead(r2, 0x1001, 0xB000, 0x40);
    SendRecords(plain, r2);
    ASSERT_TRUE(run.Until([&] { return !gps.blocks.empty() && !plain.blocks.empty(); }));

    // A text record of length 12 fills the whole area from the record.
    static SimTextRecordData record;
    memset(&record, 0x5A, sizeof record);
    record.type = 1;
    record.duration = 0;
    record.flags = 0;
    record.length = 12;
    memcpy(record.text, "Hello there!", 12);
    LogOptions |= LogBit(9);
    BroadcastDisplayText(&record, 0, 0);
    EXPECT_EQ(OffsetReadImage[0xB7FF], 0x5A);
    EXPECT_TRUE(DisplayKindShown(1));
    ASSERT_TRUE(run.Until([&] { return memcmp(&gps.mirror[0xB014], "Hello", 5) == 0; }));
    static SimTextRecordData blank;
    blank = {};
    blank.type = 1;
    blank.length = 2;
    memcpy(blank.text, " \n", 3);
    BroadcastDisplayText(&blank, 0, 0);
    EXPECT_FALSE(DisplayKindShown(1));
    std::string log = ReadTextFile(run.folder + "TAVRIX7.log");
    EXPECT_TRUE(Has(log, "***DISP*** Text/menu type 1 broadcast"));
    EXPECT_TRUE(Has(log, "***DISP*** Text/menu type 1 clear broadcast"));

    // Extra data of channel 1 reaches only the client that asked for it.
    Bytes sentence(82);
    for (size_t i = 0; i < sentence.size(); i++) sentence[i] = uint8_t('A' + i % 26);
    size_t plainBlocks = plain.blocks.size();
    for (uint32_t channel : {0u, 31u, 7u}) ExSendExtraData(channel, sentence.data(), 82);
    ExSendExtraData(1, sentence.data(), 82);
    ASSERT_TRUE(run.Until([&] {
        for (const LcBlock& b : gps.blocks)
            for (const LcRecord& rec : b.records)
                if (rec.type == 0xED) return true;
        return false;
    }));
    run.Run(200);
    int extra = 0;
    for (const LcBlock& b : gps.blocks)
        for (const LcRecord& rec : b.records)
            if (rec.type == 0xED) {
                extra++;
                EXPECT_EQ(rec.offset, 1u);
                EXPECT_EQ(rec.data, sentence);
            }
    EXPECT_EQ(extra, 1);
    for (size_t b = plainBlocks; b < plain.blocks.size(); b++)
        for (const LcRecord& rec : plain.blocks[b].records) EXPECT_NE(rec.type, 0xEDu);
    run.Stop();
}

TEST(LanServer, AClientThatStopsReadingIsRemovedAnotherIsNot) {
    LanRun run;
    run.Start("SendTimeout=2\r\nLog=ALL\r\n");
    LanClientConn live;
    run.Connect(live);
    Bytes r;
    LcPutRead(r, 0x1001, 0x66C0, 4);
    SendRecords(live, r);
    // The stalled client: a small receive window, then never reads.
    SOCKET stalled = socket(AF_INET, SOCK_STREAM, 0);
    int small = 2048;
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(run.port);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(connect(stalled, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    Bytes big;
    LcPutRead(big, 0x1001, 0x0000, 0x4000);
    Bytes block = LcWrapBlock(big, 0);
    send(stalled, reinterpret_cast<const char*>(block.data()), int(block.size()), 0);
    uint32_t n = 0;
    bool removed = run.Until([&] {
        n++;
        for (uint32_t i = 0; i < 0x4000; i += 64) OffsetReadImage[i] = uint8_t(n);
        PokeOffset<uint32_t>(0x66C0, n);
        return Has(run.LanLog(), "sends blocked for too long! Removing client");
    }, 60000);
    EXPECT_TRUE(removed) << run.LanLog();
    uint32_t last = n;
    EXPECT_TRUE(run.Until([&] { return LcMirror32(live, 0x66C0) == last; }));
    closesocket(stalled);
    run.Stop();
}

TEST(LanServer, ShutdownRequestWithAllowShutdownYes) {
    static bool poweredOff;
    poweredOff = false;
    LanPowerOff = [] { poweredOff = true; };
    LanRun run;
    run.Start("AllowShutdown=Yes\r\n");
    LanClientConn asker, other;
    run.Connect(asker);
    run.Connect(other, true);
    Bytes r;
    LcPutRead(r, 0x1001, 0x3320, 2);
    SendRecords(other, r);
    ASSERT_TRUE(run.Until([&] { return !other.blocks.empty(); }));
    uint16_t word = 0xABCD;
    Bytes w;
    LcPutWrite(w, 0x3320, &word, 2);
    SendRecords(asker, w);
    ASSERT_TRUE(run.Until([&] { return Has(run.LanLog(), "Shutdown request received!"); }));
    // Every client gets the notice: the request word, then 16 at 0x330C.
    ASSERT_TRUE(run.Until([&] { return LcMirror16(other, 0x330C) == 16; }));
    // 8 s later the request is acted on and 0x3320 cleared.
    ASSERT_TRUE(run.Until([] { return PeekOffset<uint16_t>(0x3320) == 0; }, 8000 + Patience));
    run.Stop(1);
    std::string log = run.LanLog();
    EXPECT_TRUE(Has(log, "Need to set shutdown privilege ...")) << log;
    EXPECT_TRUE(poweredOff);
}

TEST(LanServer, BroadcastModeServesNewUdpClientsByBroadcast) {
    // The broadcasts go to a listening socket of the test at 127.0.0.2 instead
    // of leaving this PC; the client sends from 127.0.0.1.
    struct Case {
        uint16_t version;
        bool broadcasts;
        const char* note;
    } cases[] = {{0x6900, true, "   Broadcasts will be used for this UDP Client"},
                 {0x6800, false, "   Note: No broadcasts for this UDP Client (Mirelan is earlier than 6.90)"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        LanRun run;
        run.Start("BroadcastMode=Yes\r\n");
        LanClientConn udp, listener;
        run.Connect(udp, true);
        listener.udp = true;
        listener.socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in own{};
        own.sin_family = AF_INET;
        ASSERT_EQ(bind(listener.socket, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
        int length = sizeof own;
        getsockname(listener.socket, reinterpret_cast<sockaddr*>(&own), &length);
        run.clients.push_back(&listener);
        inet_pton(AF_INET, "127.0.0.2", &LanBroadcastAddress);
        LanBroadcastPort = ntohs(own.sin_port);
        Bytes r;
        LcPutIdentity(r, "UDPPC", 0, k.version);
        LcPutRead(r, 0x1001, 0x66C0, 4);
        SendRecords(udp, r);

        // The values change all the time; each block is noted with its arrival.
        struct Arrival {
            DWORD time;
            uint8_t used;
            bool hasNewArea;
        };
        std::vector<Arrival> direct, broadcast;
        auto note = [](const LanClientConn& c, std::vector<Arrival>& out) {
            for (size_t b = out.size(); b < c.blocks.size(); b++) {
                bool hasNew = false;
                for (const LcRecord& rec : c.blocks[b].records) hasNew |= rec.offset == 0x66D0;
                out.push_back({GetTickCount(), c.blocks[b].used, hasNew});
            }
        };
        uint32_t value = 0;
        bool askedMore = false;
        bool done = run.Until([&] {
            PokeOffset<uint32_t>(0x66C0, ++value);
            PokeOffset<uint32_t>(0x66D0, value);
            note(udp, direct);
            note(listener, broadcast);
            // After its first two blocks the client's new areas go to the broadcasts only.
            if (!askedMore && direct.size() >= 2) {
                askedMore = true;
                Bytes more;
                LcPutRead(more, 0x1001, 0x66D0, 4);
                SendRecords(udp, more);
            }
            if (k.broadcasts) return direct.size() >= 3;
            return direct.size() >= 5 && direct.back().hasNewArea;
        }, 5000 + Patience);
        LanBroadcastAddress = INADDR_BROADCAST;
        LanBroadcastPort = 0;
        ASSERT_TRUE(done) << run.LanLog();
        for (const Arrival& a : direct) EXPECT_EQ(a.used, 0);
        if (k.broadcasts) {
            // Two direct blocks at once, then broadcasts, and directly again after 5 s.
            EXPECT_GE(direct[2].time - direct[1].time, 4500u);
            EXPECT_FALSE(direct[2].hasNewArea);
            size_t between = 0, withNewArea = 0;
            for (const Arrival& a : broadcast) {
                EXPECT_EQ(a.used, 128);
                between += a.time > direct[1].time && a.time <= direct[2].time;
                withNewArea += a.hasNewArea;
            }
            EXPECT_GE(between, 10u);
            EXPECT_GE(withNewArea, 1u);
        } else {
            EXPECT_TRUE(broadcast.empty());
        }
        EXPECT_EQ(udp.badBlocks + listener.badBlocks, 0u);
        EXPECT_TRUE(Has(run.LanLog(), k.note)) << run.LanLog();
        run.Stop();
    }
}

TEST(LanServer, AClientPassedOverForItsIntervalIsServedWhenDue) {
    LanRun run;
    run.Start("");
    LanClientConn c;
    run.Connect(c);
    Bytes r;
    LcPutRead(r, 0x1001, 0x66C0, 4);
    SendRecords(c, r);
    ASSERT_TRUE(run.Until([&] { return !RecordsAt(c, 0x66C0).empty(); }));
    // A change right after a block: the kick passes the client over, and no
    // further kick comes; the window alone must send it once the interval is up.
    for (int attempt = 0; attempt < 5; attempt++) {
        uint32_t value = 0xA0000 + attempt;
        PokeOffset<uint32_t>(0x66C0, value - 1);
        KickLanSendCycle();
        PokeOffset<uint32_t>(0x66C0, value);
        KickLanSendCycle();
        DWORD start = GetTickCount();
        MSG msg;
        while (LcMirror32(c, 0x66C0) != value && GetTickCount() - start < Patience) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            LcPoll(c, 5);
        }
        EXPECT_EQ(LcMirror32(c, 0x66C0), value) << attempt;
    }
    run.Stop();
}

TEST(LanServer, TheSecondMessageAreaIsSentForTheFirstOnceUsed) {
    LanRun run;
    run.Start("");
    Poke(0x3300, Bytes(0x200, 0x11));
    Poke(0x8380, Bytes(0x200, 0x22));
    struct Case {
        uint32_t offset, size;
        bool second;   // sent from offset + 0x5080 once the second area is used
    } cases[] = {{0x3380, 128, true}, {0x3300, 256, true},  {0x33FF, 1, true},
                 {0x3380, 257, false}, {0x3370, 16, false}, {0x3400, 16, false}};
    LanClientConn readers[6], writer;
    for (int i = 0; i < 6; i++) {
        run.Connect(readers[i]);
        Bytes r;
        LcPutRead(r, 0x1001, cases[i].offset, cases[i].size);
        SendRecords(readers[i], r);
    }
    run.Connect(writer);
    // The clock words at 0x3374-0x337F change all the time: not compared.
    auto holds = [&](int i, uint32_t from) {
        const Case& k = cases[i];
        for (uint32_t j = 0; j < k.size; j++)
            if (!(from + j >= 0x3374 && from + j < 0x3380) && readers[i].mirror[k.offset + j] != OffsetReadImage[from + j])
                return false;
        return true;
    };
    auto all = [&](bool used) {
        for (int i = 0; i < 6; i++)
            if (!holds(i, cases[i].offset + (used && cases[i].second ? 0x5080 : 0))) return false;
        return true;
    };
    ASSERT_TRUE(run.Until([&] { return all(false); }));
    // A text in the second area and its display word.
    Bytes w;
    LcPutWrite(w, 0x8400, "Second area text", 16);
    int16_t display = 5;
    LcPutWrite(w, 0x8480, &display, 2);
    SendRecords(writer, w);
    EXPECT_TRUE(run.Until([&] { return all(true); }));
    run.Run(200);
    for (int i = 0; i < 6; i++) {
        const Case& k = cases[i];
        EXPECT_TRUE(holds(i, k.offset + (k.second ? 0x5080 : 0))) << std::hex << k.offset << "," << k.size;
    }
    EXPECT_EQ(memcmp(&readers[0].mirror[0x3380], "Second area text", 16), 0);
    run.Stop();
}

}  // namespace

namespace {

TEST(LanServer, MonitoredRangesAndPmWritesAreLogged) {
    LanRun run;
    run.Start("Monitor=66C0,4\r\nLogPMoffsets=Yes\r\nMonitorChangesOnly=Yes\r\n");
    PokeOffset<uint16_t>(0x5410, 0);
    LanClientConn c;
    run.Connect(c);
    std::vector<uint8_t> r;
    LcPutIdentity(r, "PMPC", 0, 0x6900);
    LcPutSpecial(r, 77, "", 0);   // a program id, printed with the write line
    LcPutRead(r, 0x1001, 0x66C0, 4);
    LcPutWrite(r, 0x66C0, "ABCD", 4);
    LcPutWrite(r, 0x5410, "\x01\x02", 2);
    SendRecords(c, r);
    ASSERT_TRUE(run.Until([&] { return Has(run.LanLog(), "Monitored LAN data sent to client"); }));
    std::string lan = run.LanLog();
    EXPECT_TRUE(Has(lan, "Monitored LAN data received and written to FS: (skt=")) << lan;
    EXPECT_TRUE(Has(lan, "              Offset 066C0:41 42 43 44 ")) << lan;
    std::string log = ReadTextFile(run.folder + "TAVRIX7.log");
    EXPECT_TRUE(Has(log, "Lanvex: write [2 = 01 02] to 5410 from skt=")) << log;
    EXPECT_TRUE(Has(log, "(\"PMPC\"), program Id=77"));
    // The same bytes again change nothing: no second line.
    std::vector<uint8_t> again;
    LcPutWrite(again, 0x5410, "\x01\x02", 2);
    LcPutWrite(again, 0x66D0, "DONE", 4);   // acted on after the one above
    SendRecords(c, again);
    ASSERT_TRUE(run.Until([] { return memcmp(OffsetReadImage + 0x66D0, "DONE", 4) == 0; }));
    log = ReadTextFile(run.folder + "TAVRIX7.log");
    EXPECT_EQ(log.find("Lanvex: write"), log.rfind("Lanvex: write"));
    run.Stop();
}

// The main window of the test: the UDP client sends its block the moment the
// title says the server waits for clients, as a user watching it would.
LanClientConn* TitleSender;

LRESULT CALLBACK TitleWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT && lParam && TitleSender &&
        Has(reinterpret_cast<const char*>(lParam), " with Corvane: waiting for clients")) {
        LcSend(*TitleSender);
        TitleSender = nullptr;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(LanServer, AUdpClientSendingWhenTheTitleSaysWaitingIsServed) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TitleWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "LanTitleWatch";
    RegisterClassA(&wc);
    struct Case {
        const char* name;
        void (*open)();
    } cases[] = {
        {"restart key", [] { SendMessageA(LanWindowHandle, WM_HOTKEY, 1455, 0); }},
        {"end of the start delay", [] {
             SendMessageA(LanWindowHandle, WM_TIMER, 1, 0);
             SendMessageA(LanWindowHandle, WM_LANTIMER, 1404, 0);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MainWindowHandle = CreateWindowExA(0, "LanTitleWatch", "TAVRIX7", WS_OVERLAPPED, 0, 0, 200, 100, nullptr,
                                           nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(MainWindowHandle, nullptr);
        LanRun run;
        run.Start("", false);
        LanClientConn udp;
        run.Connect(udp, true);
        LcPutRead(udp.records, 0x1001, 0x3322, 2);
        TitleSender = &udp;
        k.open();
        EXPECT_EQ(TitleSender, nullptr) << "the title never said waiting for clients";
        EXPECT_TRUE(run.Until([&] { return LcMirror16(udp, 0x3322) == 0x7076; })) << run.LanLog();
        run.Stop();
        TitleSender = nullptr;
        DestroyWindow(MainWindowHandle);
        MainWindowHandle = nullptr;
    }
}

}  // namespace
