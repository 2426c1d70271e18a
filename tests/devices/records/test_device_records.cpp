// The device layer on pseudo-terminal pairs: COM21-COM22 and COM23-COM24.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/memory.h"
#include "devices/records/device_records.h"
#include "idle_record.h"
#include "pty_ports.h"
#include "test_support.h"

namespace {

DeviceRecord* IdleRecord(HANDLE port, uint16_t outputReport = 0) {
    return IdleDeviceRecord(port, "idle", outputReport ? 1 : 0, 0, outputReport);
}

uint32_t Held(const DeviceRecord* r) {
    return static_cast<uint32_t>((r->writeFill - r->writeSend + DeviceRingSize) % DeviceRingSize);
}

void PutRead(DeviceRecord* r, const std::string& bytes) {
    for (char c : bytes) {
        r->readRing[r->readFill] = static_cast<uint8_t>(c);
        r->readFill = (r->readFill + 1) % DeviceRingSize;
        r->readCount = r->readCount + 1;
    }
}

std::vector<uint8_t> Pattern(size_t n, int seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>((i * 7 + seed) & 0xFF);
    return v;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

// True when got is made of slices of sent, in their order, each found again
// after a gap by its next 16 bytes.
bool InOrderRuns(const std::vector<uint8_t>& got, const std::vector<uint8_t>& sent) {
    size_t p = 0;
    for (size_t i = 0; i < got.size(); i++) {
        if (p < sent.size() && sent[p] == got[i]) {
            p++;
            continue;
        }
        size_t window = got.size() - i < 16 ? got.size() - i : 16;
        size_t q = p + 1;
        while (q + window <= sent.size() && memcmp(&sent[q], &got[i], window) != 0) q++;
        if (q + window > sent.size()) return false;
        p = q + 1;
    }
    return true;
}

HANDLE OpenRaw(const char* name) { return OpenPeerPort(name); }

TEST(DeviceRings, WriteRingHoldsAtMost1023AndFreedRoomExactly) {
    HANDLE port = OpenRaw("COM21");
    HANDLE peer = OpenRaw("COM22");
    ASSERT_TRUE(port && peer);
    DeviceRecord* r = IdleRecord(port);
    std::vector<uint8_t> big = Pattern(1024, 1);
    EXPECT_EQ(QueueDeviceWrite(r, big.data(), 1024, 0), 0u);
    EXPECT_EQ(QueueDeviceWrite(r, big.data(), 1023, 0), 1023u);
    EXPECT_EQ(QueueDeviceWrite(r, big.data(), 1, 0), 0u) << "all or nothing, one byte stays free";
    ComWrite(r);   // one chunk of 512 goes out
    EXPECT_EQ(Held(r), 511u);
    EXPECT_EQ(QueueDeviceWrite(r, big.data(), 513, 0), 0u);
    EXPECT_EQ(QueueDeviceWrite(r, big.data(), 512, 0), 512u);
    EXPECT_EQ(QueueDeviceWrite(r, big.data(), 0, 0), 0u);
    std::vector<uint8_t> sent;
    while (Held(r)) ComWrite(r);
    std::vector<uint8_t> got = ReadPeer(peer, 1023 + 512);
    ASSERT_EQ(got.size(), 1535u);
    EXPECT_TRUE(std::equal(big.begin(), big.begin() + 1023, got.begin()));
    EXPECT_TRUE(std::equal(big.begin(), big.begin() + 512, got.begin() + 1023));
    EXPECT_EQ(CloseDevice(r, false, false), 1);
    EXPECT_EQ(QueueDeviceWrite(r, big.data(), 8, 0), 0u) << "a closed record is unknown";
    CloseHandle(peer);
}

TEST(DeviceRings, AWrapIsSentAsTwoWritesAndArrivesWhole) {
    HANDLE port = OpenRaw("COM21");
    HANDLE peer = OpenRaw("COM22");
    ASSERT_TRUE(port && peer);
    DeviceRecord* r = IdleRecord(port);
    r->writeSend = r->writeRing + 1000;
    r->writeFill = r->writeRing + 1000;
    std::vector<uint8_t> msg = Pattern(100, 3);
    ASSERT_EQ(QueueDeviceWrite(r, msg.data(), 100, 0), 100u);
    EXPECT_EQ(r->writeFill, r->writeRing + 76) << "the fill pointer wraps with the data";
    ComWrite(r);
    EXPECT_EQ(r->writeSend, r->writeRing) << "first write ends at the ring's end";
    ComWrite(r);
    EXPECT_EQ(r->writeSend, r->writeRing + 76);
    EXPECT_EQ(ReadPeer(peer, 100), msg);
    CloseDevice(r, true, false);
    CloseHandle(peer);
}

TEST(DeviceRings, HidMessagesBecomeExactlyOneReport) {
    struct Case { uint16_t report; uint32_t length; uint32_t result; uint32_t held; };
    const Case cases[] = {
        {9, 3, 3, 9},     // padded with zeros
        {9, 20, 20, 9},   // cut to the report
        {9, 9, 9, 9},
        {0, 5, 0, 0},     // no output report: refused
    };
    for (const Case& c : cases) {
        DeviceRecord* r = IdleRecord(nullptr, c.report);
        r->hidState = 1;
        std::vector<uint8_t> msg = Pattern(c.length, 5);
        EXPECT_EQ(QueueDeviceWrite(r, msg.data(), c.length, 0), c.result) << c.report << "/" << c.length;
        EXPECT_EQ(Held(r), c.held);
        for (uint32_t i = 0; i < c.held; i++)
            EXPECT_EQ(r->writeRing[i], i < c.length ? msg[i] : 0) << "byte " << i;
        r->handle = nullptr;
        CloseDevice(r, true, false);
    }
}

TEST(DeviceRings, ReadRingTakesWholeMessagesOnly) {
    struct Step { std::string arrive; int32_t minimum, maximum; uint16_t terminator; int result; std::string taken; int left; };
    const std::vector<Step> steps = {
        {"AB", -1, 100, 13, 0, "", 2},              // incomplete line stays
        {"C\r", -1, 100, 13, 4, "ABC\r", 0},         // now whole
        {"A\r123456", 5, 100, 13, 0, "", 6},        // short line removed, rest stays
        {"", 1, 4, 0xFFFF, 4, "1234", 2},            // no terminator: at most maximum
        {"", 3, 100, 0xFFFF, 0, "", 2},              // fewer than minimum: nothing taken
        {"", 1, 100, 0xFFFF, 2, "56", 0},
        {"", 1, 100, 0xFFFF, 0, "", 0},              // empty
    };
    DeviceRecord* r = IdleRecord(nullptr);
    r->readFill = r->readTake = 1020;   // lines wrap the ring's end
    for (const Step& s : steps) {
        PutRead(r, s.arrive);
        char out[128] = {};
        int got = ReadDeviceRing(r, out, s.minimum, s.maximum, s.terminator, true);
        EXPECT_EQ(got, s.result) << s.arrive;
        if (s.result) {
            EXPECT_EQ(std::string(out, got), s.taken);
        }
        EXPECT_EQ(r->readCount, s.left) << s.arrive;
    }
    CloseDevice(r, true, false);
    char out[8];
    EXPECT_EQ(ReadDeviceRing(r, out, 1, 8, 0xFFFF, true), 0);
}

TEST(DevicePorts, BurstsOf64KbBothWays) {
    DeviceRecord* r = OpenComPort("COM21", 115200, 0, reinterpret_cast<lua_State*>(2));
    ASSERT_NE(r, nullptr);
    HANDLE peer = OpenRaw("COM22");
    ASSERT_TRUE(peer);
    EXPECT_EQ(r->writeChunk, 512u);
    std::vector<uint8_t> in = RandomBytes(65536, 9);
    std::thread writer([&] { WritePeer(peer, in.data(), in.size()); });
    std::vector<uint8_t> got;
    DWORD last = GetTickCount();
    while (got.size() < in.size() && GetTickCount() - last < 5000) {
        uint8_t buf[700];
        int n = ReadDeviceRing(r, buf, 1, sizeof buf, 0xFFFF, true);
        if (n > 0) {
            got.insert(got.end(), buf, buf + n);
            last = GetTickCount();
        } else {
            Sleep(1);
        }
    }
    writer.join();
    // A consumer slower than the port loses whole discards of a full ring
    // (by design); what arrives is the stream's own runs, in order.
    EXPECT_GE(got.size(), in.size() / 2);
    EXPECT_TRUE(InOrderRuns(got, in)) << "bytes corrupted or reordered on the way in";

    std::vector<uint8_t> out = Pattern(65536, 11);
    std::thread queuer([&] {
        size_t at = 0;
        DWORD start = GetTickCount();
        while (at < out.size() && GetTickCount() - start < 20000) {
            size_t n = out.size() - at < 300 ? out.size() - at : 300;
            if (QueueDeviceWrite(r, out.data() + at, static_cast<uint32_t>(n), 0)) at += n; else Sleep(1);
        }
    });
    std::vector<uint8_t> received = ReadPeer(peer, out.size());
    queuer.join();
    EXPECT_TRUE(received == out) << received.size();
    EXPECT_EQ(CloseDevice(r, false, false), 1);
    EXPECT_EQ(FindDevice(r), nullptr);
    CloseHandle(peer);
}

TEST(DevicePorts, ClosesRacingReadsAndWritesAreHarmless) {
    HANDLE peer = OpenRaw("COM24");
    ASSERT_TRUE(peer);
    for (int round = 0; round < 4; round++) {
        DeviceRecord* r = OpenComPort("COM23", 9600, 0, reinterpret_cast<lua_State*>(3));
        ASSERT_NE(r, nullptr);
        std::atomic<bool> go{true};
        std::atomic<int> afterClose{0};
        std::atomic<bool> closed{false};
        auto hammer = [&](bool reading) {
            uint8_t buf[64] = {1, 2, 3};
            while (go) {
                int n = reading ? ReadDeviceRing(r, buf, 1, 64, 0xFFFF, true)
                                : static_cast<int>(QueueDeviceWrite(r, buf, 64, 0));
                if (closed && n) afterClose++;
            }
        };
        std::thread a(hammer, true), b(hammer, false), c(hammer, false);
        std::vector<uint8_t> noise = Pattern(2000, round);
        WritePeer(peer, noise.data(), noise.size());
        Sleep(20 * round);
        EXPECT_EQ(CloseDevice(r, false, false), 1);
        closed = true;
        Sleep(30);
        go = false;
        a.join();
        b.join();
        c.join();
        EXPECT_EQ(afterClose.load(), 0) << "a closed record answered";
        PurgeComm(peer, PURGE_RXCLEAR | PURGE_TXCLEAR);
    }
    CloseHandle(peer);
}

TEST(DevicePorts, APluginSharesAVriPortThroughTheSharedRing) {
    DeviceRecord* vri = OpenComPort("COM23", 115200, 0, nullptr);
    ASSERT_NE(vri, nullptr);
    auto* plugin = reinterpret_cast<lua_State*>(4);
    EXPECT_EQ(OpenComPort("com23", 115200, 0, plugin), vri);
    EXPECT_EQ(vri->shared, 1u);
    const uint8_t msg[8] = {'A', 'D', 'F', 'H', 'D', 'G', '+', '1'};
    QueueSharedPortMessage(vri, msg);
    char out[16] = {};
    EXPECT_EQ(ReadDeviceRing(vri, out, 8, 16, 0xFFFF, false), 8);
    EXPECT_EQ(std::string(out, 8), "ADFHDG+1");
    EXPECT_EQ(CloseDevice(vri, false, false), 0) << "a plug-in cannot close the VRInsight port";
    CloseThreadDevices(plugin);
    EXPECT_EQ(FindDevice(vri), vri);
    EXPECT_EQ(CloseDevice(vri, true, false), 1);
}

TEST(DevicePorts, MissingPortGivesNull) {
    EXPECT_EQ(OpenComPort("COM199", 9600, 0, nullptr), nullptr);
    EXPECT_EQ(OpenComPort("", 9600, 0, nullptr), nullptr);
}

}  // namespace
