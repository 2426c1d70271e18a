// Client writes to special offsets with TAVRIX7.exe flying against the
// stand-in: what reached the simulator (its journal), what the offsets read
// back afterwards (through the simulator's own variables where it moves them),
// and hostile writes that must change nothing but what the rows say.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../controls/connected_program.h"
#include "ipc_client.h"

namespace {

constexpr int SpoilersArmSet = 66068, SpoilersSet = 65786, ElevatorSet = 65694, Throttle1Set = 65820,
              ReverseToggle = 68069, HeadingOn = 66106, SimRateDecr = 65790, MaxBankInc = 66709, ZuluMinutes = 66076,
              AutoFeather = 66297, ExitFast = 67021, AdfComplete = 66479, Magneto1 = 66400, Starter1 = 66300,
              Alternator1 = 66363, Freeze = 66832, FlapsSet = 65698, Marker = 69633;
constexpr UINT WmSendControl = 0x503;

// A control as the stand-in journals its arrival.
std::string Sent(int control, const std::string& rest = "") {
    return "TransmitClientEvent 0 " + std::to_string(control) + " " + rest;
}

class SpecialEndToEnd : public ::testing::Test {
protected:
    static ConnectedProgram* program;
    static Standin* sim;
    static HWND main, internal;

    static void SetUpTestSuite() {
        program = new ConnectedProgram;
        sim = &program->sim;
        ASSERT_NO_FATAL_FAILURE(program->Start(
            "special_e2e",
            "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\nLogExtras=Yes\r\n"
            "AxisIntercepts=No\r\nEnableWAPI=No\r\nClockSync=No\r\nWriteAxesDirect=No\r\n[Traffic Limiter]\r\nHiLimit=0\r\n"));
        main = program->main;
        DWORD id = program->tavrix.Id();
        ASSERT_TRUE(WaitFor([id] { return (internal = IpcFindWindow("AVRXINTERNAL", id)) != nullptr; }, 5000));
        ASSERT_TRUE(WaitFor([] { return Has("Aircraft loaded: running normally"); }, 15000));
    }
    static void TearDownTestSuite() {
        if (program) program->Stop();
        delete program;
    }

    static void Write(uint16_t offset, const void* data, uint32_t size) {
        ASSERT_TRUE(program->WriteBytes(offset, data, size));
    }
    template <typename T>
    static void WriteValue(uint16_t offset, T value) {
        Write(offset, &value, sizeof value);
    }
    template <typename T>
    static T Read(uint16_t offset) {
        T v{};
        program->ReadBytes(offset, &v, sizeof v);
        return v;
    }
    static int Count(const std::string& text) {
        int n = 0;
        for (const std::string& l : sim->Journal())
            if (l.find(text) != std::string::npos) n++;
        return n;
    }
    // Lines of the journal from a mark on.
    static size_t Mark() { return sim->Journal().size(); }
    static std::vector<std::string> Since(size_t mark) {
        std::vector<std::string> j = sim->Journal();
        return std::vector<std::string>(j.begin() + long(mark < j.size() ? mark : j.size()), j.end());
    }
    static int CountSince(size_t mark, const std::string& text) {
        int n = 0;
        for (const std::string& l : Since(mark))
            if (l.find(text) != std::string::npos) n++;
        return n;
    }
    // Everything the program was asked before has reached the stand-in: a
    // control sent through the internal window after it arrives last.
    static void Settle() {
        int markers = Count(Sent(Marker));
        SendMessageA(internal, WmSendControl, Marker, 0);
        ASSERT_TRUE(WaitFor([&] { return Count(Sent(Marker)) > markers; }, 5000));
    }
    static void SetVar(const std::string& name, double v, const std::string& unit) {
        ASSERT_TRUE(sim->Ok("set 0 \"" + name + "\" " + std::to_string(v) + " \"" + unit + "\""));
    }
    static bool Has(const std::string& text) { return program->Has(text); }
    // The end of the program's log, to show with a failure.
    static std::string LogTail() {
        std::string log = program->folder->Log();
        return log.size() > 6000 ? log.substr(log.size() - 6000) : log;
    }
    // The one-second count-downs and the frame holds run only once the
    // simulator is ready to fly.
    static void ReadyToFly() {
        ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x3364) == 0; }, 60000))
            << "not ready to fly: " << std::hex << Read<uint16_t>(0x3364);
    }
    // The parameters of the journal's lines for a control from a mark on.
    static std::vector<int32_t> Parameters(size_t mark, int control) {
        std::vector<int32_t> out;
        std::string prefix = Sent(control);
        for (const std::string& l : Since(mark)) {
            size_t at = l.find(prefix);
            if (at != std::string::npos) out.push_back(int32_t(strtoll(l.c_str() + at + prefix.size(), nullptr, 10)));
        }
        return out;
    }
};
ConnectedProgram* SpecialEndToEnd::program;
Standin* SpecialEndToEnd::sim;
HWND SpecialEndToEnd::main;
HWND SpecialEndToEnd::internal;

TEST_F(SpecialEndToEnd, SpoilerHandleValues) {
    // Read back as the simulator then reports the handle: armed, just open, fully out.
    const struct {
        uint32_t value;
        int arm, handle;
        uint32_t readBack;
    } cases[] = {{4800, 1, 0, 4800}, {5621, 0, 1, 0}, {20000, 0, 16383, 16384}};
    for (auto c : cases) {
        size_t mark = Mark();
        WriteValue<uint32_t>(0x0BD0, c.value);
        ASSERT_NO_FATAL_FAILURE(Settle());
        EXPECT_EQ(CountSince(mark, Sent(SpoilersArmSet, std::to_string(c.arm) + " ")), 1) << c.value;
        EXPECT_EQ(CountSince(mark, Sent(SpoilersSet, std::to_string(c.handle) + " ")), 1) << c.value;
        EXPECT_TRUE(WaitFor([&] { return (Read<uint32_t>(0x0BD0) & 0xFFFF) == c.readBack; }, 5000))
            << c.value << " reads " << Read<uint32_t>(0x0BD0);
    }
}

TEST_F(SpecialEndToEnd, CommonCockpitOffsetsReadBackThroughTheSimulator) {
    struct Case {
        uint16_t offset;
        uint8_t size;
        uint32_t value, readBack;
    };
    const Case cases[] = {
        {0x0BE8, 4, 16383, 16383},   // gear down
        {0x0BDC, 4, 8192, 8192},     // flaps half
        {0x07BC, 4, 1, 1},           // autopilot master
        {0x07C8, 4, 1, 1},           // heading hold
        {0x07D0, 4, 1, 1},           // altitude hold
        {0x034E, 2, 0x2345, 0x2345}, // COM 1 123.45
        {0x0350, 2, 0x1090, 0x1090}, // NAV 1 110.90
        {0x0354, 2, 0x7700, 0x7700}, // transponder
        {0x0BE8, 4, 0, 0},           // gear up again
    };
    for (const Case& c : cases) {
        Write(c.offset, &c.value, c.size);
        uint32_t got = 0;
        EXPECT_TRUE(WaitFor([&] {
            got = c.size == 2 ? Read<uint16_t>(c.offset) : Read<uint32_t>(c.offset);
            return got == c.readBack;
        }, 5000)) << std::hex << c.offset << " read " << got;
    }
    // The parking brake: set, read back as set; released, read back as off.
    WriteValue<uint16_t>(0x0BC8, 32767);
    EXPECT_TRUE(WaitFor([] { return Read<uint16_t>(0x0BC8) == 32767; }, 5000)) << Read<uint16_t>(0x0BC8);
    WriteValue<uint16_t>(0x0BC8, 0);
    EXPECT_TRUE(WaitFor([] { return Read<uint16_t>(0x0BC8) == 0; }, 5000));
}

TEST_F(SpecialEndToEnd, HoldsAndRefusals) {
    // A refused reverse on throttle 1.
    size_t mark = Mark();
    WriteValue<uint8_t>(0x32F8, 0x10);
    WriteValue<int16_t>(0x089A, -2000);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, Sent(Throttle1Set, "4294967295 ")) + CountSince(mark, Sent(Throttle1Set, "-1 ")), 1);
    EXPECT_EQ(Read<int16_t>(0x089A), -1);
    EXPECT_EQ(Read<uint16_t>(0x3410) & 0x10, 0x10);
    // Flaps held: the write is undone and nothing is sent.
    WriteValue<uint8_t>(0x32F8, 0x01);
    uint32_t flaps = Read<uint32_t>(0x0BDC);
    mark = Mark();
    WriteValue<uint32_t>(0x0BDC, flaps ^ 0x1000);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, Sent(FlapsSet)), 0);
    EXPECT_EQ(Read<uint32_t>(0x0BDC), flaps);
    WriteValue<uint8_t>(0x32F8, 0);
    // Parked: a toe brake write is undone.
    WriteValue<uint16_t>(0x0BC8, 32767);
    ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x0BC8) == 32767; }, 5000));
    int16_t brake = Read<int16_t>(0x0BC4);
    WriteValue<int16_t>(0x0BC4, 9000);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(Read<int16_t>(0x0BC4), brake);
    WriteValue<uint16_t>(0x0BC8, 0);
}

TEST_F(SpecialEndToEnd, ReverserOnTheGround) {
    SetVar("SIM ON GROUND", 1, "Bool");
    SetVar("THROTTLE LOWER LIMIT", -0.25, "percent over 100");
    ASSERT_TRUE(WaitFor([] { return Read<int16_t>(0x0B00) < 0 && Read<uint16_t>(0x0366) != 0; }, 5000));
    size_t mark = Mark();
    WriteValue<uint8_t>(0x0B4A, 1);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, Sent(ReverseToggle)), 1);
    // The write is inverted before the toggle goes out; the simulator's echo of
    // the toggle turns it back, so the offset ends as the client wrote it.
    EXPECT_TRUE(WaitFor([] { return Read<uint8_t>(0x0B4A) == 1; }, 5000));
}

TEST_F(SpecialEndToEnd, OneWriteOneControl) {
    // The autopilot block in one write, only the heading hold changed, twice.
    uint8_t block[0x18];
    for (int i = 0; i < 0x18; i += 4) {
        uint32_t v = Read<uint32_t>(uint16_t(0x07BC + i));
        memcpy(block + i, &v, 4);
    }
    uint32_t heading = 0x12345;   // any non-zero value turns it on
    uint32_t off = 0;
    memcpy(block + 0x0C, &off, 4);
    Write(0x07BC, block, sizeof block);   // the hold off first, whatever it was
    ASSERT_NO_FATAL_FAILURE(Settle());
    size_t mark = Mark();
    memcpy(block + 0x0C, &heading, 4);
    Write(0x07BC, block, sizeof block);
    Write(0x07BC, block, sizeof block);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, Sent(HeadingOn)), 1);

    // Two auto-feather switches in one write: one toggle.
    uint8_t feather[0x104] = {};
    for (int i = 0; i < 0x104; i += 4) {
        uint32_t v = Read<uint32_t>(uint16_t(0x2438 + i));
        memcpy(feather + i, &v, 4);
    }
    uint32_t a = Read<uint32_t>(0x2438) ? 0 : 1, b = Read<uint32_t>(0x2538) ? 0 : 1;
    memcpy(feather, &a, 4);
    memcpy(feather + 0x100, &b, 4);
    mark = Mark();
    Write(0x2438, feather, sizeof feather);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, Sent(AutoFeather)), 1);
}

TEST_F(SpecialEndToEnd, SteppedControls) {
    struct Case {
        uint16_t offset;
        uint8_t size;
        uint32_t from, to;
        int control, times;
    };
    const Case cases[] = {
        {0x0C1A, 2, 256, 16, SimRateDecr, 4},
        {0x2E04, 4, 25, 31, MaxBankInc, 2},
    };
    for (const Case& c : cases) {
        if (c.offset == 0x0C1A) {
            SetVar("SIMULATION RATE", 1, "number");
            ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x0C1A) == 256; }, 5000)) << Read<uint16_t>(0x0C1A);
        } else {
            SetVar("AUTOPILOT MAX BANK", c.from, "degrees");
            ASSERT_TRUE(WaitFor([&] { return Read<uint32_t>(c.offset) == c.from; }, 5000)) << Read<uint32_t>(c.offset);
        }
        size_t mark = Mark();
        Write(c.offset, &c.to, c.size);
        ASSERT_NO_FATAL_FAILURE(Settle());
        EXPECT_EQ(CountSince(mark, Sent(c.control)), c.times) << std::hex << c.offset;
    }
    SetVar("SIMULATION RATE", 1, "number");
}

TEST_F(SpecialEndToEnd, ZuluMinuteExitsAndAdf) {
    uint8_t minute = Read<uint8_t>(0x023C);
    size_t mark = Mark();
    WriteValue<uint8_t>(0x023C, uint8_t((minute + 1) % 60));
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, Sent(ZuluMinutes)), 0);
    minute = Read<uint8_t>(0x023C);
    WriteValue<uint8_t>(0x023C, uint8_t((minute + 5) % 60));
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, Sent(ZuluMinutes)), 1);

    uint8_t exits = Read<uint8_t>(0x3424);
    mark = Mark();
    WriteValue<uint8_t>(0x3424, uint8_t(exits ^ 0x20));   // only bit 5: nothing
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, Sent(ExitFast)), 0);
    exits = Read<uint8_t>(0x3424);
    WriteValue<uint8_t>(0x3424, uint8_t(exits ^ 0x02));
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, Sent(ExitFast, "2 ")), 1);

    mark = Mark();
    WriteValue<uint16_t>(0x034C, 0x0234);
    WriteValue<uint16_t>(0x0356, 0x0105);
    ASSERT_NO_FATAL_FAILURE(Settle());
    std::string last;
    for (const std::string& l : Since(mark))
        if (l.find(Sent(AdfComplete)) != std::string::npos) last = l;
    EXPECT_NE(last.find(Sent(AdfComplete, std::to_string(0x12345000u) + " ")), std::string::npos) << last;
}

TEST_F(SpecialEndToEnd, MagnetosAndStarters) {
    SetVar("ENGINE TYPE", 0, "number");   // piston
    SetVar("GENERAL ENG COMBUSTION:1", 0, "Bool");
    ASSERT_TRUE(WaitFor([] { return Read<uint8_t>(0x0609) == 0 && Read<uint16_t>(0x0894) == 0; }, 5000));
    size_t mark = Mark();
    WriteValue<uint16_t>(0x0892, 4);
    ASSERT_TRUE(WaitFor([&] { return CountSince(mark, Sent(Magneto1, "4 ")) >= 2; }, 10000));   // again until it fires
    SetVar("GENERAL ENG COMBUSTION:1", 1, "Bool");
    ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x0894) != 0; }, 5000));
    // Let the emulation see it, then no more magneto sends.
    WriteValue<uint16_t>(0x0892, 3);
    ASSERT_NO_FATAL_FAILURE(Settle());

    SetVar("ENGINE TYPE", 1, "number");   // turbine
    ASSERT_TRUE(WaitFor([] { return Read<uint8_t>(0x0609) == 1; }, 5000));
    WriteValue<uint16_t>(0x0892, 0);
    ASSERT_NO_FATAL_FAILURE(Settle());   // what that write toggled is journalled before the mark
    mark = Mark();
    WriteValue<uint16_t>(0x0892, 1);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, Sent(Starter1)), 1);
    mark = Mark();
    WriteValue<uint16_t>(0x0892, 3);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, Sent(Alternator1)), 1);
    EXPECT_EQ(CountSince(mark, Sent(Starter1)), 0);
}

TEST_F(SpecialEndToEnd, HotkeyMenuEntries) {
    // Hot key entry 3 is a menu-only entry (key 0xFF) with a live count in its shift byte.
    uint8_t entry[4] = {0xFF, 0xFF, 0, 0};
    Write(0x3210 + 12, entry, 4);
    uint8_t request[32] = {3, 'T', 'e', 's', 't'};
    size_t mark = Mark();
    for (int i = 0; i < 20; i++) Write(0x2FE0, request, sizeof request);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, "MenuAddItem"), 10);
    EXPECT_EQ(CountSince(mark, "MenuDeleteItem"), 10);
    std::vector<std::string> since = Since(mark);
    std::string first;
    for (const std::string& l : since)
        if (l.find("MenuAddItem") != std::string::npos || l.find("MenuDeleteItem") != std::string::npos) {
            first = l;
            break;
        }
    EXPECT_NE(first.find("MenuAddItem"), std::string::npos);
    EXPECT_NE(first.find(std::to_string(0xF903)), std::string::npos) << first;
}

TEST_F(SpecialEndToEnd, FlightSaveAndRefusedNames) {
    uint8_t save[64] = {0x01, 0x01, 0, 0};
    memcpy(save + 4, "F\\N\0Descr", 10);
    size_t mark = Mark();
    Write(0x3F00, save, sizeof save);
    ASSERT_NO_FATAL_FAILURE(Settle());
    int saves = 0;
    for (const std::string& l : Since(mark))
        if (l.find("FlightSave ") != std::string::npos) {
            saves++;
            EXPECT_NE(l.find("\"N\""), std::string::npos) << l;
        }
    EXPECT_EQ(saves, 1);

    uint8_t hostile[64] = {0x01, 0x01, 0, 0};
    memcpy(hostile + 4, "a.b\\..\\..\\x", 12);
    mark = Mark();
    Write(0x3F00, hostile, sizeof hostile);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, "FlightSave"), 0);   // neither the call nor a saved file
    EXPECT_TRUE(WaitFor([] { return Has("is not a plain file name"); }, 5000));
}

TEST_F(SpecialEndToEnd, HostileWrites) {
    // The spoiler value's high bytes alone: no spoiler row acts.
    size_t mark = Mark();
    uint8_t high[3] = {1, 2, 3};
    Write(0x0BD1, high, 3);
    // The aileron trim in radians needs all 8 bytes.
    int16_t trimBefore = Read<int16_t>(0x0C02);
    double radians = 0.1;
    Write(0x2EB0, &radians, 7);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, Sent(SpoilersSet)), 0);
    EXPECT_EQ(Read<int16_t>(0x0C02), trimBefore);
    Write(0x2EB0, &radians, 8);
    EXPECT_TRUE(WaitFor([] { return Read<int16_t>(0x0C02) == 8192; }, 5000)) << Read<int16_t>(0x0C02);

    // A bank limit far beyond any aircraft: 60 degrees' worth at most.
    mark = Mark();
    WriteValue<int32_t>(0x2E04, 0x7FFFFFFF);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_LE(CountSince(mark, Sent(MaxBankInc)), 12);

    // A virtual button bit beyond the word.
    uint32_t word = Read<uint32_t>(0x3340);
    uint8_t button[3] = {40, 0x40, 1};
    Write(0x29F0, button, 3);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(Read<uint32_t>(0x3340), word);

    // 40 bytes of command text without an end: read back as written.
    char text[40];
    memset(text, 'Q', sizeof text);
    Write(0x0D70, text, sizeof text);
    char back[40] = {};
    ASSERT_TRUE(program->ReadBytes(0x0D70, back, 40));
    EXPECT_EQ(memcmp(back, text, 40), 0);

    // A 300-byte hold: 252 held, and its filler sent nowhere as a control.
    // Held clear of 0x6690-0x66FF, where the test add-on takes requests (a
    // control to send, a message, control offsets) and clears them again on
    // each timer tick: there the filler became a control 0x5A5A5A5A and the
    // clearing wrote over the held bytes.
    mark = Mark();
    std::vector<uint8_t> hold(300, 0x5A);
    hold[0] = 0x00;
    hold[1] = 0x68;
    hold[2] = 255;
    hold[3] = 0;
    Write(0x0024, hold.data(), 256);
    // The hold is set on the GUI thread, after the write has returned: on a
    // busy machine that may take a while.
    EXPECT_TRUE(WaitFor([] { return Read<uint8_t>(0x6800 + 251) == 0x5A; }, 30000)) << LogTail();
    EXPECT_NE(Read<uint8_t>(0x6800 + 252), 0x5A);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, "1515870810"), 0);   // 0x5A5A5A5A
}

TEST_F(SpecialEndToEnd, TimedFreeze) {
    size_t mark = Mark();
    WriteValue<uint8_t>(0x3541, 5);
    ASSERT_TRUE(WaitFor([&] { return CountSince(mark, Sent(Freeze, "0 ")) >= 1; }, 10000));
    EXPECT_GE(CountSince(mark, Sent(Freeze, "1 ")), 1);
    EXPECT_EQ(Read<uint8_t>(0x3541), 0);

}

// A hold on the elevator trim: the simulator's own values stay out of sight
// while it lasts, and the latest of them comes back 12 s after the last renewal.
TEST_F(SpecialEndToEnd, HeldTrimReadsBackUntilTwelveSecondsAfterRenewal) {
    ASSERT_NO_FATAL_FAILURE(ReadyToFly());
    auto simTrim = [](double percent) {
        SetVar("ELEVATOR TRIM PCT", percent, "percent");
        ASSERT_TRUE(WaitFor([] { return sim->Ok("sentat \"ELEVATOR TRIM PCT\""); }, 5000));
    };
    auto closeTo = [](int16_t got, double percent) { return std::abs(got - percent * 163.84) <= 2; };
    ASSERT_NO_FATAL_FAILURE(simTrim(-40));
    ASSERT_TRUE(WaitFor([&] { return closeTo(Read<int16_t>(0x0BC0), -40); }, 5000)) << Read<int16_t>(0x0BC0);

    const uint8_t hold[6] = {0xC0, 0x0B, 2, 0, 0x00, 0x10};
    Write(0x0024, hold, sizeof hold);
    ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x0BC0) == 0x1000; }, 5000));
    for (double percent : {-30.0, -20.0, -10.0}) {
        ASSERT_NO_FATAL_FAILURE(simTrim(percent));
        EXPECT_EQ(Read<uint16_t>(0x0BC0), 0x1000) << percent;
    }
    // Renewed: the same offset and size keep the hold 12 more seconds.
    Write(0x0024, hold, sizeof hold);
    DWORD renewed = GetTickCount();
    ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x0BC0) != 0x1000; }, 40000)) << "the hold never ended";
    DWORD held = GetTickCount() - renewed;
    EXPECT_GE(held, 10000u);
    EXPECT_TRUE(closeTo(Read<int16_t>(0x0BC0), -10)) << Read<int16_t>(0x0BC0);
}

// The pitch hold moves the elevator toward its target on every frame, and
// sends nothing once it is switched off.
TEST_F(SpecialEndToEnd, PitchHoldMovesTheElevatorEachFrame) {
    ASSERT_NO_FATAL_FAILURE(ReadyToFly());
    SetVar("PLANE PITCH DEGREES", 0, "degrees");
    ASSERT_TRUE(WaitFor([] { return std::abs(Read<int32_t>(0x0578)) < 1000; }, 5000));
    uint8_t record[24] = {};
    double target = 5.0;
    memcpy(record, &target, 8);
    record[8] = 1;   // on
    record[9] = 1;   // no trim assistance
    const int16_t rateScale = 256, gain = 256, nearGain = 256;
    memcpy(record + 14, &rateScale, 2);
    memcpy(record + 16, &gain, 2);
    memcpy(record + 18, &nearGain, 2);
    size_t mark = Mark();
    uint16_t framesBefore = Read<uint16_t>(0x336C);
    Write(0x0700, record, sizeof record);
    ASSERT_TRUE(WaitFor([&] { return Parameters(mark, ElevatorSet).size() >= 20; }, 15000))
        << Parameters(mark, ElevatorSet).size() << " sends";
    std::vector<int32_t> sends = Parameters(mark, ElevatorSet);
    uint16_t frames = uint16_t(Read<uint16_t>(0x336C) - framesBefore);
    // Each frame steps once; a frame that shares its tick with the last one
    // waits, so allow for half of them on a busy machine.
    EXPECT_GE(sends.size() * 2, size_t(frames)) << sends.size() << " sends in " << frames << " frames";
    // Below the target: the elevator is pushed, further on every step.
    for (size_t i = 0; i < sends.size(); i++) {
        EXPECT_LT(sends[i], 0) << i;
        if (i) {
            EXPECT_LE(sends[i], sends[i - 1]) << i;
        }
    }

    WriteValue<uint8_t>(0x0708, 0);
    ASSERT_NO_FATAL_FAILURE(Settle());
    mark = Mark();
    framesBefore = Read<uint16_t>(0x336C);
    ASSERT_TRUE(WaitFor([&] { return uint16_t(Read<uint16_t>(0x336C) - framesBefore) >= 15; }, 10000));
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_TRUE(Parameters(mark, ElevatorSet).empty()) << Parameters(mark, ElevatorSet).size();
}

TEST_F(SpecialEndToEnd, NearestAirportsInPages) {
    auto ident = [](int k) {
        std::array<char, 6> v = Read<std::array<char, 6>>(uint16_t(0x0630 + 6 * k));
        return std::string(v.data(), strnlen(v.data(), 6));
    };
    double lat = 47.0, lon = -122.0;
    const char* names[6] = {"KAAA", "KBBB", "KCCC", "KDDD", "KEEE", "KFFF"};
    struct Round {
        int airports;
        double moveTo;
    };
    // Six airports, then three: the list is asked for once the aircraft has moved.
    const Round rounds[2] = {{6, 0.05}, {3, 0.1}};
    for (const Round& r : rounds) {
        ASSERT_TRUE(sim->Ok("airport clear"));
        ASSERT_TRUE(sim->Ok("airportpage 2"));
        for (int i = 0; i < r.airports; i++)
            ASSERT_TRUE(sim->Ok("airport add " + std::string(names[i]) + " K1 " + std::to_string(lat + 0.1 * (6 - i)) + " " +
                                std::to_string(lon) + " 100"));
        SetVar("PLANE LATITUDE", lat + r.moveTo, "degrees");
        SetVar("PLANE LONGITUDE", lon, "degrees");
        std::string nearest = names[r.airports - 1];
        ASSERT_TRUE(WaitFor([&] { return ident(0) == nearest && (r.airports == 6 || ident(3).empty()); }, 15000))
            << ident(0) << " " << ident(3);
        for (int k = 1; k < 3; k++) EXPECT_EQ(ident(k), names[r.airports - 1 - k]);
        EXPECT_LE(Read<float>(0x0668), Read<float>(0x0668 + 20));
        EXPECT_LE(Read<float>(0x0668 + 20), Read<float>(0x0668 + 40));
        if (r.airports == 3)
            for (int k = 3; k < 6; k++) EXPECT_EQ(Read<uint32_t>(uint16_t(0x0658 + 20 * k)), 0u) << k;
    }
}

TEST_F(SpecialEndToEnd, KeystrokeGoesToTheSimulatorsWindow) {
    size_t mark = Mark();
    uint8_t key[12] = {0x00, 0x01, 0, 0, 0x41, 0, 0, 0, 0, 0, 0x1E, 0};
    auto arrived = [&] { return CountSince(mark, "WM_KEYDOWN 65 ") + CountSince(mark, "WM_KEYDOWN 0x41") > 0; };
    // Focus changes reach Wine through the X server: on a loaded machine the
    // window may take the focus after the key has gone, so the key is tried again.
    bool got = false;
    for (int attempt = 0; attempt < 3 && !got; attempt++) {
        Write(0x3200, key, sizeof key);
        got = WaitFor(arrived, 4000);
    }
    EXPECT_TRUE(got)
        << [&] {
               std::string all;
               for (const std::string& l : Since(mark)) all += l + "\n";
               return all;
           }();
}

// The elevator written by a client, by [General] WriteAxesDirect.
class ElevatorByMode : public ::testing::TestWithParam<const char*> {};

TEST_P(ElevatorByMode, ReachesTheSimulatorAsConfigured) {
    ConnectedProgram p;
    std::string mode = GetParam();
    ASSERT_NO_FATAL_FAILURE(p.Start("elevator_" + mode, "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\n"
                                                        "DetectToConnectDelay=1\r\nAxisIntercepts=No\r\nEnableWAPI=No\r\n"
                                                        "WriteAxesDirect=" + mode + "\r\n"));
    ASSERT_TRUE(WaitFor([&] { return p.Has("Aircraft loaded: running normally"); }, 15000));
    size_t mark = p.sim.Journal().size();
    int16_t v = 1000;
    ASSERT_TRUE(p.WriteBytes(0x0BB2, &v, 2));
    auto seen = [&](const std::string& text) {
        std::vector<std::string> j = p.sim.Journal();
        for (size_t i = mark; i < j.size(); i++)
            if (j[i].find(text) != std::string::npos) return true;
        return false;
    };
    if (mode == "Yes") EXPECT_TRUE(WaitFor([&] { return seen("SetDataOnSimObject"); }, 10000));
    if (mode == "No") EXPECT_TRUE(WaitFor([&] { return seen(Sent(ElevatorSet, "1000 ")); }, 10000));
    if (mode == "Post") EXPECT_TRUE(WaitFor([&] { return seen("WM_COMMAND 65762 1000"); }, 10000));
    p.Stop();
}

INSTANTIATE_TEST_SUITE_P(Modes, ElevatorByMode, ::testing::Values("Yes", "No", "Post"));

}  // namespace
