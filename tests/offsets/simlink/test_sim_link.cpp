// The whole road from the simulator to a client: the stand-in serves the
// simulator's side, TAVRIX7.exe connects to it, and this test reads the offsets
// through the IPC protocol as any client program does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim_link_fixture.h"

namespace {

int64_t LatitudeWord(double degrees) { return int64_t(degrees * 10001750.0 * 65536.0 * 65536.0 / 90.0); }
int64_t LongitudeWord(double degrees) {
    return int64_t(degrees * 65536.0 * 65536.0 * 65536.0 * 65536.0 / 360.0);
}
int32_t AngleWord(double degrees) { return int32_t(degrees * 65536.0 * 65536.0 / 360.0); }

TEST_F(SimLink, ConnectsAndLiveValuesFollowTheSimulator) {
    ASSERT_NO_FATAL_FAILURE(Start("simlink_live", ""));
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::string log = folder->Log();
    // Found, then the connect after the delay, the OPEN reply and the registration, in order.
    long detected = LogLineTime(log, "Simulator detected"), trying = LogLineTime(log, "Trying to connect...");
    long opened = LogLineTime(log, "SimConnect_Open succeeded");
    long init = LogLineTime(log, "Initialising SimConnect data");
    ASSERT_GE(detected, 0);
    EXPECT_LE(detected, trying);
    EXPECT_LE(trying, opened);
    EXPECT_LE(opened, init);
    const char* connected = "TAVRIX7: Simulator is available: Connected";
    EXPECT_TRUE(WaitFor([&] { return Title(main).find(connected) != std::string::npos; })) << Title(main);

    struct Case {
        double lat, lon, ias, pitch;
        int hour, minute;
    } cases[] = {{47.25, -122.5, 100.0, 5.0, 14, 30}, {-33.75, 151.125, 250.5, -2.5, 3, 7}};
    for (const Case& c : cases) {
        ASSERT_TRUE(sim.Ok("set user \"PLANE LATITUDE\" " + std::to_string(c.lat) + " degrees"));
        ASSERT_TRUE(sim.Ok("set user \"PLANE LONGITUDE\" " + std::to_string(c.lon) + " degrees"));
        ASSERT_TRUE(sim.Ok("set user \"AIRSPEED INDICATED\" " + std::to_string(c.ias) + " knots"));
        ASSERT_TRUE(sim.Ok("set user \"PLANE PITCH DEGREES\" " + std::to_string(c.pitch) + " degrees"));
        ASSERT_TRUE(sim.Ok("set user \"LOCAL TIME\" " + std::to_string(c.hour * 3600 + c.minute * 60) + " seconds"));
        EXPECT_TRUE(WaitFor([&] { return std::llabs(Read<int64_t>(0x0560) - LatitudeWord(c.lat)) < 4096; }))
            << Read<int64_t>(0x0560) << " vs " << LatitudeWord(c.lat);
        EXPECT_TRUE(WaitFor([&] { return std::llabs(Read<int64_t>(0x0568) - LongitudeWord(c.lon)) < (1LL << 32); }));
        EXPECT_TRUE(WaitFor([&] { return Read<uint32_t>(0x02BC) == uint32_t(c.ias * 128 + 0.5); }))
            << Read<uint32_t>(0x02BC);
        EXPECT_TRUE(WaitFor([&] { return std::abs(Read<int32_t>(0x0578) - AngleWord(c.pitch)) < 1000; }))
            << Read<int32_t>(0x0578);
        EXPECT_TRUE(WaitFor([&] {
            uint8_t t[2];
            uint16_t w = Read<uint16_t>(0x0238);
            memcpy(t, &w, 2);
            return t[0] == c.hour && t[1] == c.minute;
        }));
    }
}

// Connected to a simulator that is already flying, in a view that is neither
// the cockpit nor a menu (camera state 16): the start that follows a flying
// view does not come, and the answers to the heartbeat's "Sim" probe (the first
// 27.5 s into the connection) must make the program ready to fly, though the
// first answer came while the aircraft still counted as parked.
TEST_F(SimLink, ReadyToFlyWhenConnectedToASimulatorAlreadyFlying) {
    folder = std::make_unique<TavrixFolder>("simlink_flying", BaseIni);
    ASSERT_TRUE(sim.Start("simlink_flying_" + std::to_string(GetCurrentProcessId()), "-window -fly"));
    ASSERT_NE(nullptr, FindProcessWindow("AceApp", sim.Proc().Id(), Patience));
    ASSERT_TRUE(sim.Ok("set user \"CAMERA STATE\" 16"));
    ASSERT_TRUE(StartTavrix(tavrix, *folder));
    main = FindProcessWindow("FS98MAIN", tavrix.Id(), Patience);
    ASSERT_NE(nullptr, main);
    ASSERT_TRUE(LogHas("Requesting user aircraft data...")) << folder->Log();
    ASSERT_TRUE(WaitFor([&] { return Read<uint8_t>(0x062B) == 0 && Read<uint8_t>(0x026D) == 16; }))
        << "still parked";
    EXPECT_EQ(Read<uint8_t>(0x3364), 0xFF);
    EXPECT_TRUE(WaitFor([&] { return Read<uint16_t>(0x3364) == 0; }, 60000))
        << "not ready to fly: " << std::hex << Read<uint16_t>(0x3364);
    EXPECT_TRUE(WaitFor([&] { return Read<uint16_t>(0x11D4) == 0xFADE; })) << std::hex << Read<uint16_t>(0x11D4);
    EXPECT_EQ(folder->Log().find("Starting everything now"), std::string::npos);
    EXPECT_TRUE(JournalWith("scenario").empty());
}

// The stand-in refuses the first opens: the connect timer retries at the
// InitialStallTime interval until one succeeds.
TEST_F(SimLink, RefusedOpenIsRetriedAtTheConfiguredInterval) {
    // Refused before the program can connect, so that every open counts.
    ASSERT_NO_FATAL_FAILURE(Start("simlink_refuse", "InitialStallTime=2\r\n", "-window", {"refuse 2"}));
    ASSERT_TRUE(LogHas("SimConnect_Open succeeded")) << folder->Log();
    std::string log = folder->Log();
    ASSERT_EQ(Count(log, "Trying to connect..."), 3u) << log;
    // The program's own log stamps, for both retries. Right: the 2 s retry
    // period (plus the refusal's answer); wrong: the 1 s connect delay, the
    // 10 s fallback of a period of 0, the 20 s default.
    for (size_t i = 1; i < 3; i++) {
        long gap = LogLineTime(log, "Trying to connect...", i) - LogLineTime(log, "Trying to connect...", i - 1);
        EXPECT_GE(gap, 1900) << i << "\n" << log;
        EXPECT_LT(gap, 6000) << i << "\n" << log;
    }
}

// After OPEN no data comes in time (the simulator fails the request for the
// user aircraft): the watchdog reconnects with its line.
TEST_F(SimLink, DataStallReconnects) {
    ASSERT_NO_FATAL_FAILURE(
        Start("simlink_stall", "InitialStallTime=2\r\n", "-window", {"fail RequestDataOnSimObjectType 1"}));
    ASSERT_TRUE(LogHas("**** Data not received in required time limit (2): Re-connecting now..."))
        << folder->Log();
    // The reconnect opens again.
    EXPECT_TRUE(WaitFor([&] { return Count(folder->Log(), "SimConnect_Open succeeded") >= 2; }))
        << folder->Log();
}

// A rejected variable comes back as an exception naming that row.
TEST_F(SimLink, ExceptionIsLoggedAgainstItsRow) {
    folder = std::make_unique<TavrixFolder>("simlink_exc", BaseIni);
    ASSERT_TRUE(sim.Start("simlink_exc_" + std::to_string(GetCurrentProcessId()), "-window"));
    ASSERT_TRUE(sim.Ok("reject \"PUSHBACK CONTACTX\""));
    ASSERT_NE(nullptr, FindProcessWindow("AceApp", sim.Proc().Id(), Patience));
    ASSERT_TRUE(StartTavrix(tavrix, *folder));
    main = FindProcessWindow("FS98MAIN", tavrix.Id(), Patience);
    ASSERT_TRUE(LogHas("read AddData for \"PUSHBACK CONTACTX\"")) << folder->Log();
    std::string log = folder->Log();
    size_t at = log.find("read AddData for \"PUSHBACK CONTACTX\"");
    size_t line = log.rfind('\n', at);
    EXPECT_NE(log.substr(line, at - line).find("Exception 7 \"NAME_UNRECOGNIZED\""), std::string::npos) << log;
}

// A client write to a writable offset becomes a data write in the simulator's
// units; the offset shows the value once the simulator reports it back. A
// read-only offset's write never reaches the simulator.
TEST_F(SimLink, ClientWritesReachTheSimulatorConverted) {
    ASSERT_NO_FATAL_FAILURE(Start("simlink_write", ""));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(sim.Ok("set user \"AIRSPEED INDICATED\" 80 knots"));
    ASSERT_TRUE(WaitFor([&] { return Read<uint32_t>(0x02BC) == 80u * 128; }));
    uint32_t ias = 123 * 128;
    ASSERT_TRUE(Write(0x02BC, &ias, 4));
    EXPECT_TRUE(WaitFor([&] { return Read<uint32_t>(0x02BC) == ias; })) << Read<uint32_t>(0x02BC);
    EXPECT_EQ(sim.Command("get user \"AIRSPEED INDICATED\" knots"), "OK 123");

    // The simulator refuses the next write: the offset keeps what it last reported.
    ASSERT_TRUE(sim.Ok("fail SetDataOnSimObject 1 20"));
    uint32_t refused = 200 * 128;
    ASSERT_TRUE(Write(0x02BC, &refused, 4));
    EXPECT_TRUE(LogHas("write SetData for \"AIRSPEED INDICATED\"")) << folder->Log();
    EXPECT_EQ(Read<uint32_t>(0x02BC), ias);
    bool sawWrite = false;
    for (const std::string& l : sim.Journal())
        if (l.find("SetDataOnSimObject") != std::string::npos) sawWrite = true;
    EXPECT_TRUE(sawWrite);

    // SIM ON GROUND (0x0366) is read-only: nothing goes to the simulator.
    size_t before = sim.Journal().size();
    uint16_t ground = 1;
    ASSERT_TRUE(Write(0x0366, &ground, 2));
    Sleep(500);
    std::vector<std::string> after = sim.Journal();
    for (size_t i = before; i < after.size(); i++)
        EXPECT_EQ(after[i].find("SetDataOnSimObject"), std::string::npos) << after[i];
}

// Messages a faulty simulator might send: short, lying about their size,
// with counts far beyond their bytes. None may crash the program; it goes on
// serving clients and logs the short ones.
TEST_F(SimLink, MalformedMessagesAreDroppedOrBounded) {
    ASSERT_NO_FATAL_FAILURE(Start("simlink_bad", ""));
    ASSERT_NO_FATAL_FAILURE(Connect());
    struct Case {
        const char* what;
        std::vector<uint32_t> words;   // after the size word; the size says `size`
        uint32_t size;                 // 0: the real size
    } cases[] = {
        {"header only of an exception", {1, 1}, 0},
        {"open reply cut short", {1, 2, 0x44434241}, 0},
        {"event without data", {1, 4, 0xFFFFFFFF}, 0},
        {"frame event without rate", {1, 7, 0, 2, 0}, 0},
        {"data with a huge item count", {1, 8, 14, 1, 14, 0, 1, 1, 0x7FFFFFFF, 1}, 0},
        {"data naming a row beyond the table", {1, 8, 14, 1, 14, 0, 1, 1, 1, 0xFFFF, 0, 0}, 0},
        {"data item cut in the middle", {1, 8, 14, 1, 14, 0, 1, 1, 2, 122, 0}, 0},
        {"object by type cut short", {1, 9, 1, 2}, 0},
        {"airport list with a huge count", {1, 18, 0, 0x7FFFFFFF, 0, 0x7FFFFFFF}, 0},
        {"input event list with a huge count", {1, 35, 0xDEAD, 0x7FFFFFFF, 0, 1}, 0},
        {"input event value for an unknown request", {1, 36, 5, 0, 0, 0x3FF00000}, 0},
        {"size field larger than the message", {1, 15, 4, 1}, 0xFF},
        {"unknown kind", {1, 0xFF}, 0},
        {"weather text without terminator", {1, 10, 0x80000000, 0x44434241}, 0},
        {"system state cut short", {1, 15, 4}, 0},
        {"input event changed, hash unknown, no value", {1, 37, 1, 2, 0}, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words = c.words;
        words.insert(words.begin(), c.size ? c.size : uint32_t(4 * (words.size() + 1)));
        std::string hex;
        char b[3];
        for (uint32_t w : words)
            for (int i = 0; i < 4; i++) snprintf(b, sizeof b, "%02x", unsigned((w >> (8 * i)) & 0xFF)), hex += b;
        std::string reply = sim.Command("raw TAVRIX7 " + hex);
        EXPECT_EQ(reply.rfind("OK", 0), 0u) << c.what << ": " << reply;
    }
    Sleep(1000);
    ASSERT_TRUE(tavrix.Running()) << folder->Log();
    uint32_t value = 0x5AA5F00D;
    ASSERT_TRUE(Write(0x0D70, &value, 4));
    EXPECT_EQ(Read<uint32_t>(0x0D70), value);
    EXPECT_TRUE(WaitFor([&] { return folder->Log().find("dropped") != std::string::npos; })) << folder->Log();
    // Still connected: live values keep coming.
    ASSERT_TRUE(sim.Ok("set user \"AIRSPEED INDICATED\" 77 knots"));
    EXPECT_TRUE(WaitFor([&] { return Read<uint32_t>(0x02BC) == 77u * 128; }));
}

}  // namespace
