// Broken and hostile clients: after each row of the table a client connected
// before it still gets its changes, a new client connects and reads, and the
// program's tracked memory stays bounded.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <string>

#include "lan_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

SOCKET RawTcp(uint16_t port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

SOCKET RawUdp(uint16_t port) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return s;
}

void SendBytes(SOCKET s, const Bytes& b) { send(s, reinterpret_cast<const char*>(b.data()), int(b.size()), 0); }

Bytes Header(uint32_t size, uint16_t sum, uint8_t used = 0) {
    return {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24), 0, 0, 0, 0,
            uint8_t(sum), uint8_t(sum >> 8), used};
}

Bytes Record(uint32_t type, std::initializer_list<uint32_t> words, size_t dataBytes = 0) {
    Bytes r;
    auto put = [&](uint32_t w) {
        for (int i = 0; i < 4; i++) r.push_back(uint8_t(w >> (8 * i)));
    };
    put(type);
    for (uint32_t w : words) put(w);
    r.insert(r.end(), dataBytes, 0x41);
    return r;
}

class LanHostile : public ::testing::Test {
protected:
    LanRun run;
    LanClientConn early;
    uint32_t counter = 0;

    void SetUp() override {
        run.Start("");
        run.Connect(early);
        Bytes r;
        LcPutIdentity(r, "EARLY", 0, 0x6900);
        LcPutRead(r, 0x1001, 0x66C0, 4);
        SendRecords(early, r);
        ASSERT_TRUE(run.Until([&] { return !early.blocks.empty(); }));
    }
    void TearDown() override { run.Stop(); }

    void Alive(const std::string& row) {
        run.Run(600);   // partial blocks time out
        PokeOffset<uint32_t>(0x66C0, ++counter + 0x1000);
        EXPECT_TRUE(run.Until([&] { return LcMirror32(early, 0x66C0) == counter + 0x1000; })) << row;
        EXPECT_TRUE(run.NewClientServed()) << row;
        EXPECT_LT(PeekOffset<uint32_t>(0x0258), 8u * 1024 * 1024) << row;
    }
};

TEST_F(LanHostile, MalformedBlocksAndRecords) {
    struct Row {
        const char* name;
        Bytes bytes;
    };
    std::vector<Row> rows = {
        {"5 bytes", {1, 2, 3, 4, 5}},
        {"10 bytes", Bytes(10, 0)},
        {"ulSize 0", Header(0, 0)},
        {"ulSize too large", Header(40000, 0)},
        {"ulSize 0xFFFFFFF8", Header(0xFFFFFFF8, 0)},
        {"ulSize 32502", Header(32502, 0)},
        {"ulSize 32768", Header(32768, 0)},
    };
    for (uint32_t type : {1u, 2u, 0x1001u, 0x3001u, 0x7001u, 0x1002u, 0xEDu, 0xABACu}) {
        Bytes rec = type == 0x1002 ? Record(type, {0xFFFFFFF0}) : Record(type, {0, 0xFFFFFFF0, 0});
        Bytes b = Header(uint32_t(rec.size()), uint16_t(std::accumulate(rec.begin(), rec.end(), 0u)));
        b.insert(b.end(), rec.begin(), rec.end());
        rows.push_back({"record size past the block", b});
    }
    for (const Row& row : rows) {
        for (bool udp : {false, true}) {
            SOCKET s = udp ? RawUdp(run.port) : RawTcp(run.port);
            SendBytes(s, row.bytes);
            run.Run(50);
            closesocket(s);
        }
        Alive(row.name);
    }
}

TEST_F(LanHostile, HugeAndOutOfRangeRequests) {
    struct Row {
        const char* name;
        Bytes records;
    };
    auto write = [](uint32_t offset, uint32_t size) { return Record(2, {offset, size}, size); };
    std::vector<Row> rows = {
        {"0x1001 of 0xFFFFFFFF at 0", Record(0x1001, {0, 0xFFFFFFFF, 0})},
        {"0x1001 of 0xFFFFFFFF at 0x10000", Record(0x1001, {0x10000, 0xFFFFFFFF, 0})},
        {"read at 0xFFF0 of 64", Record(1, {0xFFF0, 64, 0}, 64)},
        {"read at 0xFFFFFFFF", Record(0x1001, {0xFFFFFFFF, 16, 0})},
        {"write at 0xFFF0 of 64", write(0xFFF0, 64)},
        {"write at 0x10000", write(0x10000, 8)},
        {"write at 0xFFFFFFFF", write(0xFFFFFFFF, 8)},
        {"unknown type", Record(0x4444, {1, 2, 3})},
        {"special and extra data", Record(0xABAC, {7, 4, 0}, 4)},
    };
    for (const Row& row : rows) {
        LanClientConn c;
        run.Connect(c);
        SendRecords(c, row.records);
        run.Run(300);
        EXPECT_EQ(c.badBlocks, 0u) << row.name;
        run.clients.pop_back();
        LcClose(c);
        Alive(row.name);
    }
    // 100000 areas, plain and weather, in blocks of 2000 records.
    PokeOffset<uint16_t>(0x04D6, 0xFADE);
    for (bool weather : {false, true}) {
        LanClientConn c;
        run.Connect(c);
        for (int b = 0; b < 50; b++) {
            Bytes r;
            for (int i = 0; i < 2000; i++) {
                uint32_t n = uint32_t(b * 2000 + i);
                uint32_t offset = weather ? 0x00110000u | (n & 0xFFFF) : (n * 2) & 0xFFFF;
                LcPutRead(r, 0x1001, offset, 1);
            }
            SendRecords(c, r);
            run.Turn();
        }
        run.Run(500);
        EXPECT_EQ(c.badBlocks, 0u);
        run.clients.pop_back();
        LcClose(c);
        Alive(weather ? "100000 weather areas" : "100000 plain areas");
    }
    PokeOffset<uint16_t>(0x04D6, 0);
}

TEST_F(LanHostile, DatagramsConnectionsAndResets) {
    // A datagram with fUsed 128 is an echo and ignored; a 65000-byte one is cut.
    {
        SOCKET u = RawUdp(run.port);
        Bytes rec = Record(0x1001, {0x3322, 2, 0});
        Bytes b = Header(uint32_t(rec.size()), uint16_t(std::accumulate(rec.begin(), rec.end(), 0u)), 128);
        b.insert(b.end(), rec.begin(), rec.end());
        SendBytes(u, b);
        Bytes huge(65000, 0x5A);
        SendBytes(u, huge);
        char buf[64];
        run.Run(300);
        u_long pending = 0;
        ioctlsocket(u, FIONREAD, &pending);
        EXPECT_EQ(pending, 0u);   // nothing was answered
        (void)buf;
        closesocket(u);
    }
    Alive("fUsed 128 and 65000 bytes");
    {
        std::vector<SOCKET> ports;
        for (int i = 0; i < 300; i++) {
            SOCKET u = RawUdp(run.port);
            SendBytes(u, Record(0x1001, {0x3322, 2, 0}));
            ports.push_back(u);
            if (i % 20 == 0) run.Turn();
        }
        run.Run(200);
        for (SOCKET u : ports) closesocket(u);
    }
    Alive("300 source ports");
    {
        std::vector<SOCKET> slow;
        for (int i = 0; i < 20; i++) {
            SOCKET s = RawTcp(run.port);
            SendBytes(s, Header(100, 0));
            slow.push_back(s);
        }
        Alive("20 slowloris connections");
        for (SOCKET s : slow) closesocket(s);
    }
    {
        std::vector<SOCKET> many;
        for (int i = 0; i < 300; i++) {
            SOCKET s = RawTcp(run.port);
            if (s != INVALID_SOCKET) many.push_back(s);
            if (i % 10 == 0) run.Turn();
        }
        run.Run(500);
        for (SOCKET s : many) closesocket(s);
        run.Run(500);
    }
    Alive("300 connections");
    for (int i = 0; i < 10; i++) {
        SOCKET s = RawTcp(run.port);
        Bytes rec = Record(2, {0x66D0, 64}, 64);
        Bytes b = Header(uint32_t(rec.size()), 0);
        b.insert(b.end(), rec.begin(), rec.begin() + 20);
        SendBytes(s, b);
        linger l{1, 0};
        setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
        closesocket(s);
        run.Turn();
    }
    Alive("resets mid-block");
}

TEST_F(LanHostile, NamesAndMutatedBlocks) {
    LanClientConn c;
    run.Connect(c);
    Bytes r;
    LcPutIdentity(r, "EVIL\r\n[Programs]\r\nRun1=x.exe", 0, 0x6900);
    SendRecords(c, r);
    // The name is looked at only once the identity has been taken.
    ASSERT_TRUE(run.Until([&] { return run.LanLog().find("Connected to computer \"EVIL") != std::string::npos; }))
        << run.LanLog();
    std::string ini = ReadTextFile(run.folder + "TAVRIX7.ini");
    EXPECT_EQ(ini.find("[Programs]"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("\r\nRun1"), std::string::npos) << ini;
    EXPECT_EQ(run.LanLog().find("EVIL\r\n"), std::string::npos);
    Alive("a name with CR LF [Programs]");

    std::mt19937 random(20261214);
    Bytes valid;
    LcPutRead(valid, 0x1001, 0x66C0, 4);
    LcPutWrite(valid, 0x66D0, "\x01\x02\x03\x04", 4);
    LcPutIdentity(valid, "MUT", 0x0C, 0x6900);
    LcPutExtra(valid, 2, "abcd", 4);
    LcPutSpecial(valid, 0xFFF80007, "", 0);
    Bytes block = LcWrapBlock(valid, 0);
    for (int i = 0; i < 300; i++) {
        Bytes b = block;
        int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; f++) b[random() % b.size()] = uint8_t(random());
        bool udp = i % 2;
        SOCKET s = udp ? RawUdp(run.port) : RawTcp(run.port);
        SendBytes(s, b);
        closesocket(s);
        if (i % 10 == 0) run.Turn();
    }
    Alive("seeded mutations of valid blocks");
}

}  // namespace
