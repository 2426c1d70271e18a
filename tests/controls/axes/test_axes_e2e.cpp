// Axis interception with TAVRIX7.exe flying against the stand-in: the user's
// own axis input is re-masked, calibrated and sent on, the axis-value offsets
// follow every axis event, clients take axes over through 0x310A, selection
// keys become macro sequences, and no hostile input stops the program.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "connected_program.h"
#include "ipc_client.h"

namespace {

constexpr UINT WmSendControl = 0x503, WmAxisControl = 0x4CA;

class AxesEndToEnd : public ::testing::Test {
protected:
    static ConnectedProgram* program;
    static Standin* sim;
    static HWND main, internal, ipcWindow;

    // Starts the program with these settings and waits until its aircraft is
    // loaded (assignments read, axis masking redone).
    static void StartWith(const std::string& name, const std::string& ini) {
        program = new ConnectedProgram;
        sim = &program->sim;
        ASSERT_NO_FATAL_FAILURE(program->Start(name, ini));
        main = program->main;
        DWORD id = program->tavrix.Id();
        ASSERT_TRUE(WaitFor([id] { return (internal = IpcFindWindow("AVRXINTERNAL", id)) != nullptr; }));
        ASSERT_TRUE(WaitFor([id] { return (ipcWindow = IpcFindWindow("AVRXMAIN", id)) != nullptr; }));
        ASSERT_TRUE(WaitFor([] { return program->Has("Checking aircraft lua Autos (no WAPI)"); }))
            << program->folder->Log();
    }
    static void SetUpTestSuite() {
        StartWith("axes_e2e",
                  "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\nAxisIntercepts=No\r\n"
                  "LogEvents=Yes\r\n[WAPI]\r\nEnableWAPI=No\r\n"
                  "[JoystickCalibration]\r\nAileron=-16380,-512,512,16380\r\n");
    }
    static void TearDownTestSuite() {
        if (program) program->Stop();
        delete program;
    }
    template <typename T>
    static void WriteValue(uint16_t offset, T value) {
        ASSERT_TRUE(program->WriteBytes(offset, &value, sizeof value));
    }
    template <typename T>
    static T Read(uint16_t offset) {
        T v{};
        program->ReadBytes(offset, &v, sizeof v);
        return v;
    }
    // The data of every transmission of this control, in order.
    static std::vector<int32_t> SentValues(uint32_t control) {
        std::vector<int32_t> out;
        std::string key = " TransmitClientEvent 0 " + std::to_string(control) + " ";
        for (const std::string& l : sim->Journal()) {
            size_t at = l.find(key);
            if (at != std::string::npos)
                out.push_back(static_cast<int32_t>(strtoull(l.c_str() + at + key.size(), nullptr, 10)));
        }
        return out;
    }
    static void User(const std::string& control, int32_t value) {
        ASSERT_TRUE(sim->Ok("userevent " + control + " " + std::to_string(value))) << control;
    }
    // Waits until a journal line holds the text; a check that none does
    // passes a short window.
    static bool Journal(const std::string& text, DWORD ms = Patience) { return sim->JournalHas(text, ms); }
    static std::string JournalText() {
        std::string all;
        for (const std::string& l : sim->Journal()) all += l + "\n";
        return all;
    }
};
ConnectedProgram* AxesEndToEnd::program;
Standin* AxesEndToEnd::sim;
HWND AxesEndToEnd::main, AxesEndToEnd::internal, AxesEndToEnd::ipcWindow;

TEST_F(AxesEndToEnd, CalibratedAileronReplacesTheUsersOwn) {
    // The first event the program sees re-maps the control as maskable. On a
    // loaded machine the program may be slow to take it, or re-connect after a
    // data stall and lose it as it would lose a user's: sent again until the
    // re-mapping shows.
    ASSERT_TRUE(WaitFor([] {
        User("AXIS_AILERONS_SET", 8000);
        return Journal(" RemoveClientEvent 2 65763", 1000);
    })) << program->folder->Log() << JournalText();
    ASSERT_TRUE(Journal(" AddClientEventToNotificationGroup 2 65763 1"));
    struct Case {
        int32_t user, sent;
    } cases[] = {{300, 0}, {16381, 16384}, {-16381, -16384}, {5000, 4633}};
    for (const Case& c : cases) {
        size_t before = SentValues(65763).size();
        User("AXIS_AILERONS_SET", c.user);
        ASSERT_TRUE(Journal("user AXIS_AILERONS_SET data " + std::to_string(c.user) + " masked")) << c.user;
        // Sends for the repeated first event may still come in before this one's.
        ASSERT_TRUE(WaitFor([&] {
            std::vector<int32_t> sent = SentValues(65763);
            return sent.size() > before && sent.back() == c.sent;
        })) << c.user;
        EXPECT_EQ(SentValues(65763).back(), c.sent) << c.user;
        EXPECT_FALSE(Journal("user AXIS_AILERONS_SET data " + std::to_string(c.user) + " applied", 0));
    }
    // The same calibrated value again is not sent a second time.
    size_t before = SentValues(65763).size();
    User("AXIS_AILERONS_SET", 5000);
    User("AXIS_AILERONS_SET", 5001);
    ASSERT_TRUE(WaitFor([&] {
        std::vector<int32_t> sent = SentValues(65763);
        return sent.size() > before && sent.back() == 4634;
    }));
    ASSERT_TRUE(Journal("user AXIS_AILERONS_SET data 5001 masked"));
    EXPECT_EQ(SentValues(65763).size(), before + 1);
    EXPECT_EQ(SentValues(65763).back(), 4634);
}

TEST_F(AxesEndToEnd, AxisValueOffsetsAndDisconnection) {
    User("AXIS_ELEVATOR_SET", 1000);
    EXPECT_TRUE(WaitFor([] { return Read<int16_t>(0x3328) == -1000; })) << Read<int16_t>(0x3328);
    User("AXIS_THROTTLE_SET", -16384);
    EXPECT_TRUE(WaitFor([] { return Read<int16_t>(0x332E) == 0; })) << Read<int16_t>(0x332E);
    WriteValue<uint16_t>(0x310A, 0x0001);
    ASSERT_TRUE(Journal(" AddClientEventToNotificationGroup 2 65762 1"));
    size_t before = SentValues(65762).size();
    User("AXIS_ELEVATOR_SET", 2000);
    ASSERT_TRUE(Journal("user AXIS_ELEVATOR_SET data 2000 masked"));
    EXPECT_TRUE(WaitFor([] { return Read<int16_t>(0x3328) == -2000; }));
    EXPECT_EQ(SentValues(65762).size(), before);   // the offset follows, the elevator is not sent
    WriteValue<uint16_t>(0x310A, 0x8000);
    EXPECT_TRUE(Journal(" RemoveClientEvent 2 66429"));
    EXPECT_TRUE(Journal(" AddClientEventToNotificationGroup 2 66429 1"));
    WriteValue<uint16_t>(0x310A, 0);
}

TEST_F(AxesEndToEnd, EngineThenSelectTwoIsAMacroSequence) {
    size_t from = sim->Journal().size();
    User("ENGINE", 0);
    User("SELECT_2", 0);
    std::vector<std::string> order;
    ASSERT_TRUE(WaitFor([&] {
        order.clear();
        std::vector<std::string> j = sim->Journal();
        for (size_t i = from; i < j.size(); i++)
            for (int c : {100001, 65554, 65539, 100002})
                if (j[i].find(" TransmitClientEvent 0 " + std::to_string(c) + " ") != std::string::npos)
                    order.push_back(std::to_string(c));
        return order.size() >= 5;
    }));
    std::vector<std::string> expected = {"65554", "100001", "65554", "65539", "100002"};
    EXPECT_EQ(order, expected);
}

TEST_F(AxesEndToEnd, HostileInputLeavesTheProgramServing) {
    const int32_t values[] = {INT_MIN, -1, 0, 1, INT_MAX, 0x7FFF, -0x8000};
    for (int32_t v : values) {
        for (uint32_t control = 64101; control <= 64144; control += 7)
            SendMessageA(internal, WmSendControl, control, static_cast<LPARAM>(v));
        SendMessageA(internal, WmSendControl, 64144, static_cast<LPARAM>(v));
        SendMessageA(ipcWindow, WmAxisControl, 65694, static_cast<LPARAM>(v));
        SendMessageA(ipcWindow, WmAxisControl, static_cast<WPARAM>(v), static_cast<LPARAM>(v));
        for (const char* c : {"AXIS_AILERONS_SET", "AXIS_SPOILER_SET", "AXIS_FLAPS_SET", "STEERING_SET",
                              "AXIS_SLEW_AHEAD_SET", "AXIS_LEFT_BRAKE_SET", "THROTTLE1_SET", "AXIS_MIXTURE_SET"})
            User(c, v);
    }
    struct Hostile {
        uint16_t offset;
        uint32_t size;
    } writes[] = {{0x3109, 3}, {0x341A, 2}, {0x3BA8, 32}, {0x05DC, 2}, {0x0B00, 2}, {0x0AEC, 2},
                  {0x0888, 1}, {0x3BFA, 2}, {0x310A, 2}};
    std::vector<uint8_t> ff(64, 0xFF);
    for (const Hostile& h : writes) {
        ASSERT_TRUE(program->WriteBytes(h.offset, ff.data(), h.size));
        User("AXIS_FLAPS_SET", 12345);
        User("AXIS_ELEVATOR_SET", -777);
        EXPECT_TRUE(WaitFor([] { return Read<int16_t>(0x3328) == 777; })) << std::hex << h.offset;
        User("AXIS_ELEVATOR_SET", 0);
        std::vector<uint8_t> zero(h.size, 0);
        ASSERT_TRUE(program->WriteBytes(h.offset, zero.data(), h.size));
    }
    EXPECT_TRUE(program->tavrix.Running());
}

}  // namespace

namespace {

// A second program: an [Axes] line drives the aileron directly from slot 16,
// the single throttle lever is mapped to the engines, the spoilers have an arm zone.
class AxesMappedEndToEnd : public AxesEndToEnd {
protected:
    static void SetUpTestSuite() {
        StartWith("axes_mapped_e2e",
                  "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\nAxisIntercepts=Yes\r\n"
                  "[WAPI]\r\nEnableWAPI=No\r\n"
                  "[JoystickCalibration]\r\nAileron=-16380,-512,512,16380\r\nSpoilers=-16380,-2000,2000,16380\r\n"
                  "Throttle1=-16384,-512,512,16384\r\nMapThrottle=Yes\r\n"
                  "[Axes]\r\nPollInterval=10\r\n0=16X,256,D,1,0,0,0,R8\r\n");
    }
};

TEST_F(AxesMappedEndToEnd, DirectAssignmentDropsTheSimulatorsOwn) {
    // The first polls after a read only settle: move between centre and 8192 until it acts.
    bool centre = true;
    ASSERT_TRUE(WaitFor([&] {
        WriteValue<int16_t>(0x3BA8, centre ? 16384 : 8192);
        centre = !centre;
        return !SentValues(65763).empty() && SentValues(65763).back() == 7928;
    })) << (SentValues(65763).empty() ? 0 : SentValues(65763).back());
    size_t before = SentValues(65763).size();
    User("AXIS_AILERONS_SET", 5000);
    ASSERT_TRUE(Journal("user AXIS_AILERONS_SET data 5000 masked"));
    WriteValue<int16_t>(0x3BA8, 0);   // full deflection from the assignment
    // The settling moves above may still be sent before this one.
    ASSERT_TRUE(WaitFor([&] {
        std::vector<int32_t> sent = SentValues(65763);
        return sent.size() > before && sent.back() == 16384;
    }));
    EXPECT_EQ(SentValues(65763).back(), 16384);
    for (int32_t v : SentValues(65763)) EXPECT_NE(v, 4633);   // the simulator's own 5000, calibrated, never went
}

TEST_F(AxesMappedEndToEnd, SpoilerArmZone) {
    User("AXIS_SPOILER_SET", 0);
    ASSERT_TRUE(WaitFor([&] { return !SentValues(66382).empty() && SentValues(66382).back() == -6784; }));
    EXPECT_TRUE(WaitFor([] { return Read<uint32_t>(0x0BCC) == 1; })) << Read<uint32_t>(0x0BCC);
}

TEST_F(AxesMappedEndToEnd, SingleThrottleDrivesTheSelectedEngines) {
    WriteValue<uint8_t>(0x0888, 0x0F);
    User("AXIS_THROTTLE_SET", 8192);
    for (uint32_t c : {65820u, 65821u, 65822u, 65823u})
        EXPECT_TRUE(WaitFor([&] { return !SentValues(c).empty() && SentValues(c).back() == 7927; })) << c;
}

}  // namespace

namespace {

// A third program: THROTTLE1_SET copied to the other engines, both toe brakes
// with a release threshold, and the reversers scaled by the throttle's lower limit.
class AxesEnginesEndToEnd : public AxesEndToEnd {
protected:
    static void SetUpTestSuite() {
        StartWith("axes_engines_e2e",
                  "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\nAxisIntercepts=Yes\r\n"
                  "[WAPI]\r\nEnableWAPI=No\r\n"
                  "[JoystickCalibration]\r\nMapThr1to234=Yes\r\nExcludeThrottleSet=No\r\nThrottle1=-16384,-512,512,16384\r\n"
                  "LeftBrake=-16384,16384\r\nRightBrake=-16384,16384\r\nBrakeReleaseThreshold=50\r\n");
    }
    static void SimValue(const std::string& name, double value, const std::string& units) {
        ASSERT_TRUE(sim->Ok("set user \"" + name + "\" " + std::to_string(value) + " \"" + units + "\"")) << name;
    }
    static void Engines(int n) {
        ASSERT_NO_FATAL_FAILURE(SimValue("NUMBER OF ENGINES", n, "number"));
        ASSERT_TRUE(WaitFor([n] { return Read<uint16_t>(0x0AEC) == n; })) << Read<uint16_t>(0x0AEC);
    }
    // A control of the client's sent and seen: what the program sent before it is in the journal.
    static void Settle() {
        static uint32_t marker = 1;
        uint32_t request[2] = {65860, marker++};
        ASSERT_TRUE(program->WriteBytes(0x3110, request, sizeof request));
        ASSERT_TRUE(Journal(" TransmitClientEvent 0 65860 " + std::to_string(request[1]) + " "));
    }
    static std::vector<std::pair<uint32_t, int32_t>> SentSince(size_t from, std::initializer_list<uint32_t> controls) {
        return SentControls(*sim, from, controls);
    }
};

TEST_F(AxesEnginesEndToEnd, ThrottleOneDrivesTheOtherEnginesPresent) {
    // Throttle1 calibrated: 8704 is 8192 / 15872 of the way from 512 to 16384.
    struct Case {
        int engines;
        uint16_t disconnect310B;   // bit 6: throttle 3 disconnected
        int32_t user;
        std::vector<uint32_t> copies;
    } cases[] = {
        {4, 0, 8704, {65821, 65822, 65823}},
        {3, 0, 4000, {65821, 65822}},
        {2, 0, 12000, {65821}},
        {1, 0, 9000, {}},
        {4, 0x40, 10000, {65821, 65823}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engines);
        ASSERT_NO_FATAL_FAILURE(Engines(c.engines));
        WriteValue<uint16_t>(0x310B, c.disconnect310B);
        size_t from = sim->Journal().size();
        User("THROTTLE1_SET", c.user);
        ASSERT_TRUE(Journal("user THROTTLE1_SET data " + std::to_string(c.user) + " masked"));
        int32_t calibrated = static_cast<int32_t>((int64_t(c.user) - 512) * 16384 / 15872);
        ASSERT_TRUE(WaitFor([&] { return SentSince(from, {65820}).size() == 1; }));
        // Whatever goes to the other engines goes with engine 1's send.
        ASSERT_NO_FATAL_FAILURE(Settle());
        // The copies go first, in engine order; engine 1's own control is then passed on.
        std::vector<std::pair<uint32_t, int32_t>> expected;
        for (uint32_t copy : c.copies) expected.push_back({copy, calibrated});
        expected.push_back({65820, calibrated});
        EXPECT_EQ(SentSince(from, {65820, 65821, 65822, 65823}), expected);
    }
    WriteValue<uint16_t>(0x310B, 0);
}

TEST_F(AxesEnginesEndToEnd, BrakesGoOnlyThroughTheToeBrakesAndBrakesOnceOverTheThreshold) {
    // Released: both toe brakes 0 arm the release.
    User("AXIS_LEFT_BRAKE_SET", -16384);
    User("AXIS_RIGHT_BRAKE_SET", -16384);
    ASSERT_TRUE(Journal("user AXIS_RIGHT_BRAKE_SET data -16384 masked"));
    size_t from = sim->Journal().size();
    // 8192 gives toe brake ((8192 + 16384) * 200 + 16383) / 32768 = 150, which
    // the toe brakes send as 150 * 32766 / 200 - 16383 = 8191.
    User("AXIS_LEFT_BRAKE_SET", 8192);
    // The release's own send may still come in first: wait for the value.
    ASSERT_TRUE(WaitFor([&] {
        auto sent = SentSince(from, {66387});
        return !sent.empty() && sent.back().second == 8191;
    }));
    EXPECT_EQ(SentSince(from, {66387}).back().second, 8191);
    EXPECT_TRUE(SentSince(from, {65588}).empty()) << "one toe brake over the threshold";
    User("AXIS_RIGHT_BRAKE_SET", 8192);
    ASSERT_TRUE(WaitFor([&] { return !SentSince(from, {65588}).empty(); }));
    ASSERT_TRUE(WaitFor([&] {
        auto sent = SentSince(from, {66388});
        return !sent.empty() && sent.back().second == 8191;
    }));
    EXPECT_EQ(SentSince(from, {66388}).back().second, 8191);
    User("AXIS_LEFT_BRAKE_SET", 12000);
    User("AXIS_RIGHT_BRAKE_SET", 12000);
    ASSERT_TRUE(Journal("user AXIS_RIGHT_BRAKE_SET data 12000 masked"));
    ASSERT_TRUE(WaitFor([&] { return SentSince(from, {66388}).back().second != 8191; }));
    EXPECT_EQ(SentSince(from, {65588}).size(), 1u) << "BRAKES again only after a release";
    for (const auto& sent : SentSince(from, {66387, 66388}))
        EXPECT_TRUE(sent.second == 8191 || sent.second == (((12000 + 16384) * 200 + 16383) / 32768) * 32766 / 200 - 16383 ||
                    sent.second == -16383)
            << sent.first << " " << sent.second << ": the user's own value reached the simulator";
    // Released and pressed again: BRAKES once more.
    User("AXIS_LEFT_BRAKE_SET", -16384);
    User("AXIS_RIGHT_BRAKE_SET", -16384);
    ASSERT_TRUE(Journal("user AXIS_RIGHT_BRAKE_SET data -16384 masked"));
    ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x0C00) == 0; }));
    User("AXIS_LEFT_BRAKE_SET", 16383);
    User("AXIS_RIGHT_BRAKE_SET", 16383);
    EXPECT_TRUE(WaitFor([&] { return SentSince(from, {65588}).size() == 2; }));
}

TEST_F(AxesEnginesEndToEnd, ReverserScaledByTheThrottleLowerLimit) {
    ASSERT_NO_FATAL_FAILURE(Engines(4));
    ASSERT_NO_FATAL_FAILURE(SimValue("GENERAL ENG THROTTLE LEVER POSITION:1", 0, "percent over 100"));
    // THROTTLE1_SET = -((L * v - 2048) / 4096), L the i16 at 0x0B00, which
    // reads -25% as -4095 and -12.5% as -2047 (x 16384 + 0.5, truncated).
    // The client sends Reverser1 as the program's own control 64004, or drives
    // calibration axis 41 (Reverser1) with 64141.
    struct Case {
        double lowerLimit;   // percent over 100
        int16_t limit;
        uint32_t control;
        int32_t v, sent;
    } cases[] = {
        {-0.25, -4095, 64004, -4096, -4094}, {-0.25, -4095, 64004, -2048, -2047}, {-0.25, -4095, 64004, 0, 0},
        {-0.125, -2047, 64004, -4096, -2046}, {-0.125, -2047, 64004, -1024, -511}, {-0.125, -2047, 64141, -2048, -1023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        ASSERT_NO_FATAL_FAILURE(SimValue("THROTTLE LOWER LIMIT", c.lowerLimit, "percent over 100"));
        int16_t limit = c.limit;
        ASSERT_TRUE(WaitFor([&] { return Read<int16_t>(0x0B00) == limit && Read<int16_t>(0x088C) == 0; }))
            << Read<int16_t>(0x0B00) << " " << Read<int16_t>(0x088C);
        size_t from = sim->Journal().size();
        uint32_t request[2] = {c.control, static_cast<uint32_t>(c.v)};
        ASSERT_TRUE(program->WriteBytes(0x3110, request, sizeof request));
        ASSERT_TRUE(WaitFor([&] { return !SentSince(from, {65820}).empty(); }));
        std::vector<std::pair<uint32_t, int32_t>> expected = {{65966, 0}, {65820, c.sent}};
        EXPECT_EQ(SentSince(from, {65966, 65820}), expected);
        ASSERT_NO_FATAL_FAILURE(SimValue("GENERAL ENG THROTTLE LEVER POSITION:1", 0, "percent over 100"));
    }
    // The lever forward of MaxThrottleForReverser (256): no reverse.
    ASSERT_NO_FATAL_FAILURE(SimValue("GENERAL ENG THROTTLE LEVER POSITION:1", 0.5, "percent over 100"));
    ASSERT_TRUE(WaitFor([] { return Read<int16_t>(0x088C) == 8192; }));
    size_t from = sim->Journal().size();
    uint32_t request[2] = {64004, static_cast<uint32_t>(-3000)};
    ASSERT_TRUE(program->WriteBytes(0x3110, request, sizeof request));
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_TRUE(SentSince(from, {65966, 65820}).empty());
}

}  // namespace
