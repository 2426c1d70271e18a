// Client writes to special offsets with TAVRIX7.exe flying against the
// stand-in: what reached the simulator (its journal), what the offsets read
// back afterwards (through the simulator's own variables where it moves them),
// and hostile writes that must change nothing but what the rows say.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../../controls/connected_program.h"
#include "ipc_client.h"
#include "offsets/simvars/controls_data.h"

namespace {

constexpr int SpoilersArmSet = 66068, SpoilersSet = 65786, ElevatorSet = 65694, Throttle1Set = 65820,
              ReverseToggle = 68069, HeadingOn = 66106, SimRateDecr = 65790, MaxBankInc = 66709, ZuluMinutes = 66076,
              AutoFeather = 66297, AdfComplete = 66479, Magneto1 = 66400, Starter1 = 66300,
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
            "AxisIntercepts=No\r\nEnableWAPI=No\r\nClockSync=No\r\nWriteAxesDirect=No\r\nFixedTCASoptions=Yes\r\n"
            "[Traffic Limiter]\r\nHiLimit=0\r\n"));
        main = program->main;
        DWORD id = program->tavrix.Id();
        ASSERT_TRUE(WaitFor([id] { return (internal = IpcFindWindow("AVRXINTERNAL", id)) != nullptr; }));
        ASSERT_TRUE(WaitFor([] { return Has("Aircraft loaded: running normally"); }));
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
    // Lines of the journal from a mark on, fetched from the mark only: the
    // journal grows long over the suite, and fetching all of it at every poll
    // slows a busy machine to a crawl.
    static std::vector<std::string> Since(size_t mark, size_t* next = nullptr) {
        std::vector<std::string> lines;
        std::string reply = sim->Command("journal " + std::to_string(mark), &lines);
        if (next) *next = reply.rfind("OK ", 0) == 0 ? size_t(strtoull(reply.c_str() + 3, nullptr, 10)) : mark;
        for (std::string& l : lines)
            if (l.rfind("| ", 0) == 0) l = l.substr(2);
        return lines;
    }
    static size_t Mark() {
        size_t next = 0;
        Since(SIZE_MAX, &next);
        return next;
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
        size_t mark = Mark();
        SendMessageA(internal, WmSendControl, Marker, 0);
        ASSERT_TRUE(WaitFor([&] { return CountSince(mark, Sent(Marker)) > 0; }));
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
        EXPECT_TRUE(WaitFor([&] { return (Read<uint32_t>(0x0BD0) & 0xFFFF) == c.readBack; }))
            << c.value << " reads " << Read<uint32_t>(0x0BD0);
    }
}

// The common cockpit offsets read back through the simulator are lines of the
// row table below; the parking brake is set and released here.
TEST_F(SpecialEndToEnd, ParkingBrakeReadsBackThroughTheSimulator) {
    WriteValue<uint16_t>(0x0BC8, 32767);
    EXPECT_TRUE(WaitFor([] { return Read<uint16_t>(0x0BC8) == 32767; })) << Read<uint16_t>(0x0BC8);
    WriteValue<uint16_t>(0x0BC8, 0);
    EXPECT_TRUE(WaitFor([] { return Read<uint16_t>(0x0BC8) == 0; }));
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
    ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x0BC8) == 32767; }));
    int16_t brake = Read<int16_t>(0x0BC4);
    WriteValue<int16_t>(0x0BC4, 9000);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(Read<int16_t>(0x0BC4), brake);
    WriteValue<uint16_t>(0x0BC8, 0);
}

TEST_F(SpecialEndToEnd, ReverserOnTheGround) {
    SetVar("SIM ON GROUND", 1, "Bool");
    SetVar("THROTTLE LOWER LIMIT", -0.25, "percent over 100");
    ASSERT_TRUE(WaitFor([] { return Read<int16_t>(0x0B00) < 0 && Read<uint16_t>(0x0366) != 0; }));
    size_t mark = Mark();
    WriteValue<uint8_t>(0x0B4A, 1);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, Sent(ReverseToggle)), 1);
    // The write is inverted before the toggle goes out; the simulator's echo of
    // the toggle turns it back, so the offset ends as the client wrote it.
    EXPECT_TRUE(WaitFor([] { return Read<uint8_t>(0x0B4A) == 1; }));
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
            ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x0C1A) == 256; })) << Read<uint16_t>(0x0C1A);
        } else {
            SetVar("AUTOPILOT MAX BANK", c.from, "degrees");
            ASSERT_TRUE(WaitFor([&] { return Read<uint32_t>(c.offset) == c.from; })) << Read<uint32_t>(c.offset);
        }
        size_t mark = Mark();
        Write(c.offset, &c.to, c.size);
        ASSERT_NO_FATAL_FAILURE(Settle());
        EXPECT_EQ(CountSince(mark, Sent(c.control)), c.times) << std::hex << c.offset;
    }
    SetVar("SIMULATION RATE", 1, "number");
}

TEST_F(SpecialEndToEnd, ZuluMinuteAndAdf) {
    uint8_t minute = Read<uint8_t>(0x023C);
    size_t mark = Mark();
    WriteValue<uint8_t>(0x023C, uint8_t((minute + 1) % 60));
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, Sent(ZuluMinutes)), 0);
    minute = Read<uint8_t>(0x023C);
    WriteValue<uint8_t>(0x023C, uint8_t((minute + 5) % 60));
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, Sent(ZuluMinutes)), 1);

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
    ASSERT_TRUE(WaitFor([] { return Read<uint8_t>(0x0609) == 0 && Read<uint16_t>(0x0894) == 0; }));
    size_t mark = Mark();
    WriteValue<uint16_t>(0x0892, 4);
    ASSERT_TRUE(WaitFor([&] { return CountSince(mark, Sent(Magneto1, "4 ")) >= 2; }));   // again until it fires
    SetVar("GENERAL ENG COMBUSTION:1", 1, "Bool");
    ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x0894) != 0; }));
    // Let the emulation see it, then no more magneto sends.
    WriteValue<uint16_t>(0x0892, 3);
    ASSERT_NO_FATAL_FAILURE(Settle());

    SetVar("ENGINE TYPE", 1, "number");   // turbine
    ASSERT_TRUE(WaitFor([] { return Read<uint8_t>(0x0609) == 1; }));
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
    EXPECT_TRUE(WaitFor([] { return Has("is not a plain file name"); }));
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
    EXPECT_TRUE(WaitFor([] { return Read<int16_t>(0x0C02) == 8192; })) << Read<int16_t>(0x0C02);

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
    EXPECT_TRUE(WaitFor([] { return Read<uint8_t>(0x6800 + 251) == 0x5A; })) << LogTail();
    EXPECT_NE(Read<uint8_t>(0x6800 + 252), 0x5A);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(CountSince(mark, "1515870810"), 0);   // 0x5A5A5A5A
}

TEST_F(SpecialEndToEnd, TimedFreeze) {
    size_t mark = Mark();
    WriteValue<uint8_t>(0x3541, 5);
    ASSERT_TRUE(WaitFor([&] { return CountSince(mark, Sent(Freeze, "0 ")) >= 1; }));
    EXPECT_GE(CountSince(mark, Sent(Freeze, "1 ")), 1);
    EXPECT_EQ(Read<uint8_t>(0x3541), 0);

}

// A hold on the elevator trim: the simulator's own values stay out of sight
// while it lasts, and the latest of them comes back 12 s after the last renewal.
TEST_F(SpecialEndToEnd, HeldTrimReadsBackUntilTwelveSecondsAfterRenewal) {
    ASSERT_NO_FATAL_FAILURE(ReadyToFly());
    auto simTrim = [](double percent) {
        SetVar("ELEVATOR TRIM PCT", percent, "percent");
        ASSERT_TRUE(WaitFor([] { return sim->Ok("sentat \"ELEVATOR TRIM PCT\""); }));
    };
    auto closeTo = [](int16_t got, double percent) { return std::abs(got - percent * 163.84) <= 2; };
    ASSERT_NO_FATAL_FAILURE(simTrim(-40));
    ASSERT_TRUE(WaitFor([&] { return closeTo(Read<int16_t>(0x0BC0), -40); })) << Read<int16_t>(0x0BC0);

    const uint8_t hold[6] = {0xC0, 0x0B, 2, 0, 0x00, 0x10};
    Write(0x0024, hold, sizeof hold);
    ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x0BC0) == 0x1000; }));
    for (double percent : {-30.0, -20.0, -10.0}) {
        ASSERT_NO_FATAL_FAILURE(simTrim(percent));
        EXPECT_EQ(Read<uint16_t>(0x0BC0), 0x1000) << percent;
    }
    // Renewed: the same offset and size keep the hold 12 more seconds.
    Write(0x0024, hold, sizeof hold);
    DWORD renewed = GetTickCount();
    ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x0BC0) != 0x1000; }, 12000 + Patience)) << "the hold never ended";
    DWORD held = GetTickCount() - renewed;
    EXPECT_GE(held, 10000u);
    EXPECT_TRUE(closeTo(Read<int16_t>(0x0BC0), -10)) << Read<int16_t>(0x0BC0);
}

// The pitch hold moves the elevator toward its target on every frame, and
// sends nothing once it is switched off.
TEST_F(SpecialEndToEnd, PitchHoldMovesTheElevatorEachFrame) {
    ASSERT_NO_FATAL_FAILURE(ReadyToFly());
    SetVar("PLANE PITCH DEGREES", 0, "degrees");
    ASSERT_TRUE(WaitFor([] { return std::abs(Read<int32_t>(0x0578)) < 1000; }));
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
    ASSERT_TRUE(WaitFor([&] { return Parameters(mark, ElevatorSet).size() >= 20; }))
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
    ASSERT_TRUE(WaitFor([&] { return uint16_t(Read<uint16_t>(0x336C) - framesBefore) >= 15; }));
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
        ASSERT_TRUE(WaitFor([&] { return ident(0) == nearest && (r.airports == 6 || ident(3).empty()); }))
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
        got = WaitFor(arrived, Patience / 3);
    }
    EXPECT_TRUE(got)
        << [&] {
               std::string all;
               for (const std::string& l : Since(mark)) all += l + "\n";
               return all;
           }();
}

// ---- the special-offset rows, one line each ---------------------------------
//
// Each line writes `from` first (so the read image holds it, and whatever
// that sends goes before the mark), then `to`, and expects exactly the listed
// controls with their parameters, in that order ("+": once or more, where the
// program sends again by design), and nothing of the controls marked "!".
// "~text" is a journal line of another kind. Rows with their own
// setup stay in the tests above: the spoiler handle (SpoilerHandleValues), the
// parking brake, the holds and the parked toe brake (HoldsAndRefusals), the
// reversers (ReverserOnTheGround), the whole-write groups (OneWriteOneControl),
// the rate and bank steps (SteppedControls), the zulu minute and ADF 1 from two
// writes (ZuluMinuteAndAdf), magnetos, the hot key menu, flight files, the
// timed freeze and the keystroke.

constexpr int64_t NoReadBack = INT64_MIN;

struct TableLine {
    uint16_t offset;
    uint8_t size;   // bytes written, 1..8
    uint64_t from, to;
    const char* expect;
    int64_t readBack = NoReadBack;   // what `readAt` (or the offset) reads afterwards
    uint16_t readAt = 0;
    uint8_t readSize = 0;            // 0: the write's size
};

uint64_t Bits(double d) {
    uint64_t v;
    memcpy(&v, &d, 8);
    return v;
}
uint64_t Bits(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return v;
}
uint64_t Pair(uint32_t low, uint32_t high) { return (uint64_t(high) << 32) | low; }

int ControlByName(const std::string& name) {
    if (name[0] == '#') return atoi(name.c_str() + 1);
    for (int32_t i = 0; i < ControlNameCount; i++)
        if (name == ControlNameList[i].name) return int(ControlNameList[i].number);
    return 0;
}

const TableLine SpecialTable[] = {
    // The systems rows, in their order.
    {0x3308, 2, 0, 0x1234, "", 0x1234},
    {0x0D0C, 2, 0x0000, 0x0001, "TOGGLE_NAV_LIGHTS=0", 0x0001},
    {0x0D0C, 2, 0x0000, 0x0022, "TOGGLE_BEACON_LIGHTS=1 PANEL_LIGHTS_SET=1", 0x0022},
    {0x0D0C, 2, 0x0022, 0x0002, "PANEL_LIGHTS_SET=0 !TOGGLE_BEACON_LIGHTS", 0x0002},
    {0x0D0C, 2, 0x03C0, 0x0000,
     "TOGGLE_RECOGNITION_LIGHTS=0 TOGGLE_WING_LIGHTS=0 TOGGLE_LOGO_LIGHTS=0 TOGGLE_CABIN_LIGHTS=0", 0x0000},
    {0x0280, 1, 0, 1, "TOGGLE_NAV_LIGHTS=0 TOGGLE_TAXI_LIGHTS=0 PANEL_LIGHTS_SET=1 TOGGLE_WING_LIGHTS=0", 0x00A9, 0x0D0C, 2},
    {0x0281, 1, 0, 1, "TOGGLE_BEACON_LIGHTS=1 STROBES_TOGGLE=0", 0x00BB, 0x0D0C, 2},
    {0x028C, 1, 0, 1, "LANDING_LIGHTS_TOGGLE=0", 0x00BF, 0x0D0C, 2},
    {0x0D0C, 2, 0x00BF, 0x00BF, "!TOGGLE_NAV_LIGHTS !PANEL_LIGHTS_SET !LANDING_LIGHTS_TOGGLE", 0x00BF},
    {0x0D0C, 2, 0x00BF, 0x0000,
     "TOGGLE_NAV_LIGHTS=0 TOGGLE_BEACON_LIGHTS=1 LANDING_LIGHTS_TOGGLE=0 TOGGLE_TAXI_LIGHTS=0 STROBES_TOGGLE=0 "
     "PANEL_LIGHTS_SET=0 TOGGLE_WING_LIGHTS=0", 0x0000},
    {0x0B03, 1, 0, 1, "FUELSYSTEM_PUMP_ON=1"},
    {0x0AFF, 1, 1, 0, "FUELSYSTEM_PUMP_OFF=16"},
    {0x0238, 1, 30, 31, "CLOCK_HOURS_SET=31"},
    {0x0239, 1, 70, 71, "CLOCK_MINUTES_SET=71"},
    {0x023A, 1, 3, 75, "!CLOCK_SECONDS_ZERO"},
    {0x023B, 1, 40, 41, "ZULU_HOURS_SET=41"},
    {0x023E, 2, 400, 401, "ZULU_DAY_SET=401"},
    {0x0240, 2, 1999, 2001, "ZULU_YEAR_SET=2001"},
    {0x0262, 2, 0, 0xF00D, "!PAUSE_SET !PAUSE_ON"},
    {0x0262, 2, 0, 1, "PAUSE_SET=1", 1, 0x0264, 1},
    {0x0262, 2, 1, 0, "PAUSE_SET=0", 0, 0x0264, 1},
    {0x02B2, 2, 0, 5, "#65701=5"},
    {0x0328, 4, 0, 0x10000, "!PRESSURIZATION_PRESSURE_DUMP_SWITCH"},
    {0x0328, 4, 0, 1, "PRESSURIZATION_PRESSURE_DUMP_SWITCH=1"},
    {0x0328, 4, 1, 2, "PRESSURIZATION_PRESSURE_DUMP_SWITCH=1"},
    {0x0328, 4, 2, 0, "PRESSURIZATION_PRESSURE_DUMP_SWITCH=0"},
    {0x0B20, 2, 0, 3, "SOUND_SET=1", 3},
    {0x0818, 4, 5000, 5000, "AP_ALT_VAR_SET_ENGLISH=5000"},
    {0x0889, 1, 1, 1, "ROTOR_CLUTCH_SWITCH_SET=1"},
    {0x0822, 2, 0, 1, "ROTOR_BRAKE=0+"},   // sent again until the simulator shows it
    {0x0822, 2, 0, 0, "!ROTOR_BRAKE"},
    {0x0824, 2, 0, 0xFED4, "ROTOR_LATERAL_TRIM_SET=-300"},
    {0x0826, 1, 0, 7, "ROTOR_GOV_SWITCH_SET=1"},
    // The bank limit reads back as the simulator reports it; a wild value is
    // held to 60 degrees of steps.
    {0x2E04, 4, 0x7FFFFFFF, 0x7FFFFFFF, "AP_MAX_BANK_INC=0*12"},
    {0x3424, 1, 0x00, 0x20, "!TOGGLE_AIRCRAFT_EXIT_FAST"},   // bit 5 alone: nothing
    {0x3424, 1, 0x20, 0x22, "TOGGLE_AIRCRAFT_EXIT_FAST=2"},
    {0x0BFD, 1, 1, 2, "ANTISKID_BRAKES_TOGGLE=0"},
    {0x0BFD, 1, 2, 2, "!ANTISKID_BRAKES_TOGGLE"},
    {0x341C, 1, 1, 2, "CABIN_NO_SMOKING_ALERT_SWITCH_TOGGLE=0", 2},
    {0x341D, 1, 1, 3, "CABIN_SEATBELTS_ALERT_SWITCH_TOGGLE=0", 3},
    {0x341D, 1, 3, 3, "!CABIN_SEATBELTS_ALERT_SWITCH_TOGGLE", 3},
    {0x341E, 1, 0, 0x05, "HYDRAULIC_SWITCH_TOGGLE=1 HYDRAULIC_SWITCH_TOGGLE=3", 0x05},
    {0x341F, 1, 0, 1, "CROSS_FEED_OPEN=0"},
    {0x341F, 1, 1, 0, "CROSS_FEED_OFF=0"},
    // Main and extension word are two pieces of the write: each sends the pair.
    {0x02D4, 4, 0x01050234, 0x01050234, "ADF2_COMPLETE_SET=305418240 ADF2_COMPLETE_SET=305418240"},
    {0x0284, 4, 0x01050234, 0x01050234, "ADF_STBY_SET=305418240 ADF_STBY_SET=305418240"},
    {0x0288, 4, 0x01050234, 0x01050234, "ADF2_STBY_SET=305418240 ADF2_STBY_SET=305418240"},
    {0x02FB, 1, 0, 1, "RADIO_ADF2_IDENT_SET=1"},
    {0x0C6C, 2, 90, 90, "ADF_CARD_SET=90"},
    {0x05D8, 2, 0, 1, "SMOKE_ON=0"},
    {0x05D8, 2, 1, 0, "SMOKE_OFF=0"},
    {0x0C3E, 2, 0, 0x4000, "GYRO_DRIFT_SET=90", 0},
    {0x05EB, 1, 0, 2, "AXIS_SLEW_AHEAD_SET=-512"},
    {0x05ED, 1, 0, 0xFE, "AXIS_SLEW_SIDEWAYS_SET=512"},
    {0x05E6, 2, 0, 10, "AXIS_SLEW_HEADING_SET=400"},
    {0x05E8, 2, 16384, 16394, "AXIS_SLEW_ALT_SET=30"},
    {0x05E4, 2, 0, 10, "AXIS_SLEW_BANK_SET=60"},
    {0x05EE, 2, 16384, 16394, "AXIS_SLEW_PITCH_SET=10"},
    {0x07B6, 2, 0, 1, "FLY_BY_WIRE_ELAC_TOGGLE=0", 1},
    {0x07BC, 4, 0, 1, "AP_MASTER=0", 1},
    {0x07B8, 2, 0, 5, "FLY_BY_WIRE_FAC_TOGGLE=0", 1},
    {0x07BA, 2, 0, 1, "FLY_BY_WIRE_SEC_TOGGLE=0", 1},
    {0x07C0, 4, 0, 1, "AP_WING_LEVELER_ON=0"},
    {0x07C0, 4, 1, 0, "AP_WING_LEVELER_OFF=0 !AP_WING_LEVELER_ON"},
    {0x07C0, 4, 0, 0x10000, "!AP_WING_LEVELER_ON !AP_WING_LEVELER_OFF"},
    {0x07C4, 4, 0, 5, "AP_NAV1_HOLD_ON=0", 1},
    {0x07C8, 4, 0, 1, "AP_PANEL_HEADING_ON=0", 1},
    {0x07CC, 2, 0, 0x4000, "HEADING_BUG_SET=90"},
    {0x07D0, 4, 0, 1, "AP_PANEL_ALTITUDE_ON=0", 1},
    {0x07D4, 4, 0, 13107200, "AP_ALT_VAR_SET_ENGLISH=656"},
    {0x07D4, 2, 0, 5, "!AP_ALT_VAR_SET_ENGLISH"},
    {0x07D8, 4, 0, 1, "AP_ATT_HOLD_ON=0", 1},
    {0x07DC, 4, 0, 1, "AP_PANEL_SPEED_ON=0"},
    {0x07E2, 2, 250, 250, "AP_SPD_VAR_SET=250"},
    {0x07E4, 4, 1, 0, "AP_PANEL_MACH_OFF=0"},
    {0x07E8, 4, 0, 0xCCCD, "AP_MACH_VAR_SET=80"},
    {0x07EC, 4, 0, 1, "AP_PANEL_VS_ON=0", 1},
    {0x07F4, 4, 0, 1, "AP_N1_HOLD=0"},
    {0x07FA, 2, 0, 8192, "AP_N1_REF_SET=50"},
    {0x07F2, 2, 0, 500, "AP_VS_VAR_SET_ENGLISH=500"},
    {0x07FC, 8, 0, Pair(0, 1), "AP_LOC_HOLD_ON=0 !AP_APR_HOLD_ON", int64_t(Pair(0, 1))},
    {0x07FC, 8, 0, Pair(1, 0), "AP_APR_HOLD_ON=0 !AP_LOC_HOLD_ON", int64_t(Pair(1, 0))},
    {0x0804, 4, 0, 1, "AP_BC_HOLD_ON=0", 1},
    {0x0808, 4, 0, 1, "YAW_DAMPER_ON=0", 1},
    {0x080C, 4, 0, 1, "AUTO_THROTTLE_TO_GA=0", 1},
    {0x0810, 4, 0, 1, "AUTO_THROTTLE_ARM=0", 1},
    {0x2EE0, 4, 0, 1, "TOGGLE_FLIGHT_DIRECTOR=0"},
    {0x0378, 2, 2, 2, "DME_SELECT=2"},
    {0x034E, 2, 0x2350, 0x2345, "COM_RADIO_SET=9029", 0x2345},   // COM 1 123.45
    {0x0350, 2, 0x1130, 0x1090, "NAV1_RADIO_SET=4240", 0x1090},
    {0x0352, 2, 0x1090, 0x1130, "NAV2_RADIO_SET=4400", 0x1130},
    {0x0354, 2, 0x1200, 0x7700, "XPNDR_SET=30464", 0x7700},
    {0x0290, 4, 2, 2, "ALTITUDE_SLOT_INDEX_SET=2 ALTITUDE_SLOT_INDEX_SET=2"},
    {0x02FC, 4, 1, 1, "VS_SLOT_INDEX_SET=1"},
    {0x0298, 4, 1, 1, "SPEED_SLOT_INDEX_SET=1"},
    {0x05C4, 4, 0, 122800000, "COM_RADIO_SET_HZ=122800000"},
    {0x05C8, 4, 0, 122800000, "COM2_RADIO_SET_HZ=122800000"},
    {0x05CC, 4, 0, 122800000, "COM_STBY_RADIO_SET_HZ=122800000"},
    {0x05D0, 4, 0, 122800000, "COM2_STBY_RADIO_SET_HZ=122800000"},
    {0x0C4E, 2, 90, 90, "VOR1_SET=90"},
    {0x0C5E, 2, 90, 90, "VOR2_SET=90"},
    {0x0AF8, 2, 2, 2, "FUEL_SELECTOR_SET=2"},
    // Both tables: the low 16 bits always, the whole value on an on/off change.
    {0x2054, 4, 0, 3, "FUEL_SELECTOR_SET=3 FUEL_SELECTOR_SET=3"},
    {0x2154, 4, 1, 0x10002, "FUEL_SELECTOR_2_SET=2 !FUEL_SELECTOR_2_SET=65538"},
    {0x2254, 4, 0, 1, "FUEL_SELECTOR_3_SET=1 FUEL_SELECTOR_3_SET=1"},
    {0x2354, 4, 1, 0, "FUEL_SELECTOR_4_SET=0 FUEL_SELECTOR_4_SET=0"},
    {0x3880, 4, 1, 1, "FUEL_SELECTOR_SET=1"},
    {0x37C0, 4, 1, 1, "FUEL_SELECTOR_2_SET=1"},
    {0x3700, 4, 1, 1, "FUEL_SELECTOR_3_SET=1"},
    {0x3640, 4, 1, 1, "FUEL_SELECTOR_4_SET=1"},
    {0x3B78, 4, 0, 1, "TOGGLE_ALTERNATOR1=0"},
    {0x3AB8, 4, 0, 1, "TOGGLE_ALTERNATOR2=0"},
    {0x39F8, 4, 0, 1, "TOGGLE_ALTERNATOR3=0"},
    {0x3938, 4, 1, 2, "!TOGGLE_ALTERNATOR4"},
    {0x3B98, 4, 0, 1, "TOGGLE_ELECT_FUEL_PUMP1=0"},
    {0x3AD8, 4, 0, 1, "TOGGLE_ELECT_FUEL_PUMP2=0"},
    {0x3A18, 4, 0, 1, "TOGGLE_ELECT_FUEL_PUMP3=0"},
    {0x3958, 4, 0, 1, "TOGGLE_ELECT_FUEL_PUMP4=0"},
    {0x0330, 2, 16211, 16211, "KOHLSMAN_SET=16211"},
    {0x3125, 1, 0, 0x09, "TOGGLE_ELECT_FUEL_PUMP1=0 TOGGLE_ELECT_FUEL_PUMP4=0 !TOGGLE_ELECT_FUEL_PUMP2"},
    {0x08B2, 2, 0, 4, "ANTI_ICE_SET_ENG1=1"},
    {0x094A, 2, 0, 4, "ANTI_ICE_SET_ENG2=1"},
    {0x09E2, 2, 4, 0, "ANTI_ICE_SET_ENG3=0"},
    {0x0A7A, 2, 0, 4, "ANTI_ICE_SET_ENG4=1"},
    {0x337D, 1, 0, 1, "TOGGLE_STRUCTURAL_DEICE=0"},
    {0x2F80, 1, 0, 9, "SET_AUTOBRAKE_CONTROL=6"},
    {0x0B50, 1, 1, 5, "BLEED_AIR_SOURCE_CONTROL_INC=0 BLEED_AIR_SOURCE_CONTROL_INC=0 BLEED_AIR_SOURCE_CONTROL_INC=0"},
    {0x0B51, 1, 0, 1, "APU_GENERATOR_SWITCH_SET=1"},
    {0x0B58, 4, 0, 1, "APU_STARTER=0"},
    {0x0B58, 4, 1, 0, "APU_OFF_SWITCH=0"},
    // Selection keys come back through the interception and are sent on again.
    {0x31F4, 1, 0, 1, "TOGGLE_PUSHBACK=0+ SELECT_1=0+"},
    {0x31F4, 1, 1, 3, "TOGGLE_PUSHBACK=0+ !SELECT_1"},
    {0x31F8, 4, 90, 90, "KEY_TUG_HEADING=90"},
    {0x31FC, 4, 5, 5, "KEY_TUG_SPEED=5"},
    {0x8670, 4, 0, 0, "", int64_t(Bits(-1000.0f))},
    {0x86A0, 4, 0, 0, "~CameraSetRelative6DOF"},
    {0x08A2, 1, 0, 5, "", 5},
    {0x08A5, 1, 0, 0xD8, "", 0xF1},   // -40 is held at -15
    // The handler's own switch and failure rows.
    {0x0278, 2, 0, 3, "#65954=1"},
    {0x029B, 1, 0, 1, "TOGGLE_ALTERNATE_STATIC=0"},
    {0x029C, 2, 0, 5, "PITOT_HEAT_TOGGLE=1", 1},
    {0x132C, 4, 0, 1, "TOGGLE_GPS_DRIVES_NAV1=0"},
    {0x2E80, 4, 0, 2, "AVIONICS_MASTER_SET=2"},
    {0x2E80, 4, 2, 3, "!AVIONICS_MASTER_SET"},
    {0x02C0, 1, 0, 2, "TURBINE_IGNITION_SWITCH_SET1=2"},
    {0x02C3, 1, 2, 1, "TURBINE_IGNITION_SWITCH_SET4=1"},
    {0x2A90, 4, 0, 1, "TOGGLE_TAILWHEEL_LOCK=0"},
    {0x2048, 4, 0, 1, "TOGGLE_AFTERBURNER1=0"},
    {0x2348, 4, 1, 0, "TOGGLE_AFTERBURNER4=0"},
    {0x208C, 4, 0, 2, "TURBINE_IGNITION_SWITCH_SET1=2"},
    {0x238C, 4, 2, 1, "TURBINE_IGNITION_SWITCH_SET4=1"},
    {0x3590, 4, 0, 1, "TOGGLE_FUEL_VALVE_ENG1=0"},
    {0x359C, 4, 0, 1, "TOGGLE_FUEL_VALVE_ENG4=0"},
    {0x2434, 4, 0, 1, "TOGGLE_FEATHER_SWITCH_1=0"},
    {0x2734, 4, 0, 1, "TOGGLE_FEATHER_SWITCH_4=0"},
    {0x2538, 4, 0, 1, "TOGGLE_AUTOFEATHER_ARM=0"},
    {0x2EC8, 4, 0, 1, "TOGGLE_PROPELLER_SYNC=0"},
    {0x337C, 1, 0, 1, "TOGGLE_PROPELLER_DEICE=0"},
    {0x337C, 2, 0x0100, 0x0000, "TOGGLE_STRUCTURAL_DEICE=0 !TOGGLE_PROPELLER_DEICE"},
    {0x2EC0, 8, Bits(0.0), Bits(0.1), "", 8192, 0x0C04, 2},
    {0x0B62, 1, 0, 1, "TOGGLE_HYDRAULIC_FAILURE=0"},
    {0x0B63, 1, 0, 5, "TOGGLE_LEFT_BRAKE_FAILURE=0 TOGGLE_TOTAL_BRAKE_FAILURE=0 !TOGGLE_RIGHT_BRAKE_FAILURE"},
    {0x0B6A, 1, 0, 1, "TOGGLE_ELECTRICAL_FAILURE=0"},
    {0x0B6B, 1, 0, 0x0A, "TOGGLE_ENGINE2_FAILURE=0 TOGGLE_ENGINE4_FAILURE=0 !TOGGLE_ENGINE1_FAILURE"},
    {0x0B73, 1, 0, 1, "TOGGLE_VACUUM_FAILURE=0"},
    // Command offsets that send controls.
    {0x3540, 1, 0, 1, "FREEZE_LATITUDE_LONGITUDE_SET=1"},
    {0x3540, 1, 1, 0, "FREEZE_LATITUDE_LONGITUDE_SET=0"},
    {0x2F58, 1, 0, 6, "SET_FUEL_TRANSFER_FORWARD=0"},
    {0x3126, 1, 0, 9, "VIEW_UP=0"},
    {0x3126, 1, 0, 10, "VIEW_FORWARD_UP=0"},
    {0x3126, 1, 0, 20, "VIEW_RESET=0"},
    {0x05DC, 2, 0, 1, "SLEW_ON=0"},
    {0x05DC, 2, 1, 0, "SLEW_OFF=0"},
    // Flight controls, levers, brakes and trims.
    {0x088C, 2, 0, 8192, "THROTTLE1_SET=8192"},
    {0x0A54, 2, 0, 8192, "THROTTLE4_SET=8192"},
    {0x088E, 2, 0, 8192, "PROP_PITCH1_SET=8192"},
    {0x0A56, 2, 0, 8192, "PROP_PITCH4_SET=8192"},
    {0x0890, 2, 0, 8192, "MIXTURE1_SET=8192"},
    {0x0A58, 2, 0, 8192, "MIXTURE4_SET=8192"},
    {0x0BB6, 2, 0, 1000, "AILERON_SET=1000"},
    {0x0BBA, 2, 0, 0xFC18, "RUDDER_SET=-1000"},
    {0x0BC0, 2, 0, 0xFE0C, "ELEVATOR_TRIM_SET=-500"},
    {0x0BBE, 2, 0, 20000, "", 16383},
    {0x0C06, 2, 0, 0xB1E0, "", -16383},
    {0x0BDC, 4, 0, 8192, "FLAPS_SET=8192", 8192},
    {0x0BE8, 4, 0, 16383, "GEAR_DOWN=0", 16383},
    {0x0BE8, 4, 16383, 0, "GEAR_UP=0", 0},
    {0x0BCC, 4, 0, 1, "SPOILERS_ARM_SET=1"},
    {0x0BCC, 4, 1, 0x10001, "!SPOILERS_ARM_SET"},
    {0x0BC4, 2, 0, 16383, "AXIS_LEFT_BRAKE_SET=16383"},
    // Released, it ramps down; the stand-in shows no brake position, so the
    // last step is the smallest one the ramp sends.
    {0x0BC4, 2, 16383, 0, "AXIS_LEFT_BRAKE_SET=-14745"},
    {0x0C01, 1, 0, 3, "", 0},
    // Keys, radios and any control by offset.
    {0x3110, 8, Pair(66587, 0), Pair(66587, 7), "ROTOR_BRAKE=7"},   // any simulator control
    // The program's own controls go to its dispatcher: a long pause is cut short.
    {0x3110, 8, Pair(1152, 0), Pair(1152, 60000), "@Control_1152:_pause_of_60000_ms_cut_to_5000_ms"},
    {0x3100, 1, 0, 1, "TOGGLE_PRIMER=0", 0},
    {0x3101, 1, 0, 1, "TOGGLE_MASTER_ALTERNATOR=0"},
    {0x3103, 1, 0, 1, "AVIONICS_MASTER_SET=1"},
    {0x3104, 1, 0, 1, "TOGGLE_ELECT_FUEL_PUMP1=0", 1},
    {0x3118, 2, 0x2345, 0x2350, "COM2_RADIO_SET=9040"},
    {0x311A, 2, 0x2345, 0x2350, "COM_STBY_RADIO_SET=9040"},
    {0x311C, 2, 0x2345, 0x2350, "COM2_STBY_RADIO_SET=9040"},
    {0x311E, 2, 0x1090, 0x1130, "NAV1_STBY_SET=4400"},
    {0x3120, 2, 0x1090, 0x1130, "NAV2_STBY_SET=4400"},
    {0x3122, 1, 0, 0x80, "COM1_TRANSMIT_SELECT=0", 0x80},
    {0x3122, 1, 0, 0x24, "COM_RECEIVE_ALL_SET=1 MARKER_SOUND_TOGGLE=1", 0x24},
    {0x3123, 1, 0, 0x09, "COM_STBY_RADIO_SWAP=0 NAV2_RADIO_SWAP=0 !COM2_RADIO_SWAP"},
};

// "NAME=p", "NAME=p+", "NAME=p*n", "!NAME", "~text" (journal) or "@text"
// (the program's log, "_" for spaces) words of a line.
struct Expected {
    std::vector<std::string> inOrder;   // journal texts, in this order
    std::vector<bool> atLeast;          // "NAME=p+": once or more
    std::vector<std::string> absent;
    std::vector<std::string> logged;    // "@text": a line of the program's log
    std::string error;
};

int CountIn(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos;
    return n;
}

Expected Parse(const char* text) {
    Expected e;
    std::istringstream words(text);
    std::string w;
    while (words >> w) {
        if (w[0] == '~') {
            e.inOrder.push_back(w.substr(1));
            e.atLeast.push_back(false);
            continue;
        }
        if (w[0] == '@') {
            std::replace(w.begin(), w.end(), '_', ' ');
            e.logged.push_back(w.substr(1));
            continue;
        }
        // "NAME=p*n": n times.
        int times = 1;
        size_t star = w.find('*');
        if (star != std::string::npos) {
            times = atoi(w.c_str() + star + 1);
            w.erase(star);
        }
        bool no = w[0] == '!', more = w.back() == '+';
        if (more) w.pop_back();
        std::string body = no ? w.substr(1) : w;
        size_t eq = body.find('=');
        std::string name = body.substr(0, eq);
        int control = ControlByName(name);
        if (!control) e.error += " unknown control " + name;
        std::string line = Sent(control);
        if (eq != std::string::npos)
            line += std::to_string(uint32_t(int32_t(strtol(body.c_str() + eq + 1, nullptr, 10)))) + " ";
        for (int k = 0; k < times; k++) {
            (no ? e.absent : e.inOrder).push_back(line);
            if (!no) e.atLeast.push_back(more);
        }
    }
    return e;
}

TEST_F(SpecialEndToEnd, EverySpecialRowSendsWhatItsRowSays) {
    ASSERT_NO_FATAL_FAILURE(ReadyToFly());
    // Airborne: on the ground an earlier test's reverser would scale the throttles.
    SetVar("SIM ON GROUND", 0, "Bool");
    ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x0366) == 0; }));
    for (const TableLine& t : SpecialTable) {
        SCOPED_TRACE(::testing::Message() << std::hex << "0x" << t.offset << " " << t.from << " -> " << t.to);
        Expected e = Parse(t.expect);
        ASSERT_TRUE(e.error.empty()) << e.error;
        Write(t.offset, &t.from, t.size);
        ASSERT_NO_FATAL_FAILURE(Settle());
        size_t mark = Mark();
        Write(t.offset, &t.to, t.size);
        // Some rows send from the heartbeat: wait for the last expected line.
        auto count = [&](const std::string& text) {
            int n = 0;
            for (const std::string& x : e.inOrder) n += x == text;
            return n;
        };
        if (!e.inOrder.empty()) {
            const std::string& last = e.inOrder.back();
            EXPECT_TRUE(WaitFor([&] { return CountIn(Since(mark), last) >= count(last); })) << last;
        }
        ASSERT_NO_FATAL_FAILURE(Settle());
        std::vector<std::string> since = Since(mark);
        size_t at = 0;
        for (size_t k = 0; k < e.inOrder.size(); k++) {
            const std::string& want = e.inOrder[k];
            while (at < since.size() && since[at].find(want) == std::string::npos) at++;
            EXPECT_LT(at, since.size()) << "missing or out of order: " << want;
            if (at < since.size()) at++;
            if (e.atLeast[k]) {
                EXPECT_GE(CountIn(since, want), 1) << want;
            } else {
                EXPECT_EQ(CountIn(since, want), count(want)) << want;
            }
        }
        for (const std::string& no : e.absent) EXPECT_EQ(CountIn(since, no), 0) << no;
        for (const std::string& text : e.logged) EXPECT_TRUE(WaitFor([&] { return Has(text); })) << text;
        if (t.readBack != NoReadBack) {
            uint16_t at2 = t.readAt ? t.readAt : t.offset;
            uint8_t n = t.readSize ? t.readSize : t.size;
            uint64_t want = uint64_t(t.readBack) & (n == 8 ? ~0ull : ((1ull << (8 * n)) - 1));
            uint64_t got = 0;
            EXPECT_TRUE(WaitFor([&] {
                got = 0;
                program->ReadBytes(at2, &got, n);
                return got == want;
            })) << std::hex << "0x" << at2 << " reads " << got << ", not " << want;
        }
    }
}

// With fixed TCAS options a client's write to them is undone as it returns.
TEST_F(SpecialEndToEnd, FixedTcasOptionsSurviveAWrite) {
    for (uint16_t at : {uint16_t(0xF068), uint16_t(0xE068)}) {
        uint64_t before = Read<uint64_t>(at);
        uint64_t junk = ~before;
        Write(at, &junk, 8);
        ASSERT_NO_FATAL_FAILURE(Settle());
        EXPECT_EQ(Read<uint64_t>(at), before) << std::hex << at;
    }
}
// ---- end of the special-offset rows -------------------------------------------

// The elevator written by a client, by [General] WriteAxesDirect.
class ElevatorByMode : public ::testing::TestWithParam<const char*> {};

TEST_P(ElevatorByMode, ReachesTheSimulatorAsConfigured) {
    ConnectedProgram p;
    std::string mode = GetParam();
    ASSERT_NO_FATAL_FAILURE(p.Start("elevator_" + mode, "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\n"
                                                        "DetectToConnectDelay=1\r\nAxisIntercepts=No\r\nEnableWAPI=No\r\n"
                                                        "WriteAxesDirect=" + mode + "\r\n"));
    ASSERT_TRUE(WaitFor([&] { return p.Has("Aircraft loaded: running normally"); }));
    size_t mark = p.sim.Journal().size();
    int16_t v = 1000;
    ASSERT_TRUE(p.WriteBytes(0x0BB2, &v, 2));
    auto seen = [&](const std::string& text) {
        std::vector<std::string> j = p.sim.Journal();
        for (size_t i = mark; i < j.size(); i++)
            if (j[i].find(text) != std::string::npos) return true;
        return false;
    };
    if (mode == "Yes") EXPECT_TRUE(WaitFor([&] { return seen("SetDataOnSimObject"); }));
    if (mode == "No") EXPECT_TRUE(WaitFor([&] { return seen(Sent(ElevatorSet, "1000 ")); }));
    if (mode == "Post") EXPECT_TRUE(WaitFor([&] { return seen("WM_COMMAND 65762 1000"); }));
    p.Stop();
}

INSTANTIATE_TEST_SUITE_P(Modes, ElevatorByMode, ::testing::Values("Yes", "No", "Post"));

}  // namespace
