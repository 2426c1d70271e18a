// A scripted controller moves through [Axes] of TAVRIX7.exe flying against
// the stand-in: direct, simulator-control and offset-control lines, both
// kinds of range and a hat range, two axes driving one calibration axis, the
// sections read back in their canonical form, and an aircraft's own sections
// replacing the general ones when the stand-in changes the aircraft.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "connected_program.h"
#include "fakes/fake_devices.h"
#include "ipc_client.h"
#include "tests/simconnect/standin_control.h"
#include "test_support.h"

namespace {

const GUID StickGuid = {0x7B000002, 0x3333, 0x4444, {9, 8, 7, 6, 5, 4, 3, 1}};
const char Calibration[] =
    "SYSTEM\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\DirectInput\\VID_1E21&PID_0021";

// Device state fields of the axis letters (the extended joystick state).
enum Field { X = 0, Y = 4, Z = 8, U = 12, V = 16, R = 20, S = 24, T = 28, P = 32 };

const char Settings[] =
    "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\nAxisIntercepts=No\r\n"
    "[WAPI]\r\nEnableWAPI=No\r\n"
    "[JoystickCalibration]\r\nAileron=-16380,-512,512,16380\r\n"
    "[Axes]\r\n"
    "0=0X,256,D,1,0,0,0\r\n"
    "1=0Y,256,F,65762,0,0,0\r\n"
    "2=0Z,256,F,x020066C0,0,0,0,*2,-100\r\n"
    "3=0R,256\r\n"
    "4=0R,B,-8000,-4000,65860,11,65860,12\r\n"
    "5=0U,256\r\n"
    "6=0U,UR,8000,12000,65860,21\r\n"
    "7=0P,0\r\n"
    "8=0P,B,90,90,65860,31,65860,32\r\n"
    "9=0S,256,D,4,0,0,0\r\n"
    "10=0T,256,D,4,0,0,0\r\n"
    "[Axes.Scripted Jet]\r\n"
    "0=0X,256,F,65762,0,0,0\r\n";

class AxesJoystick : public ::testing::Test {
protected:
    static Standin* sim;
    static Process* tavrix;
    static std::string folder;
    static FakeDevicesArea* area;
    static HWND main;

    static void SetUpTestSuite() {
        area = OpenFakeDevices(true);
        ASSERT_NE(area, nullptr);
        memset(area, 0, sizeof *area);
        AddFakeJoystick(area, StickGuid, 0x1E21, 0x0021, L"Scripted Axes", 16);
        for (Field f : {X, Y, Z, U, V, R, S, T}) Move(f, 0);
        ASSERT_TRUE(RegisterFakeJoystick(Calibration, StickGuid, 0));

        folder = FreshFolder("axes_joystick_e2e");
        std::string fakes = BuildDir() + "\\tests\\bin\\joyfakes\\", exe;
        ASSERT_TRUE(CopyProgram(fakes + "program\\TAVRIX7.exe", folder, &exe));
        ASSERT_TRUE(CopyProgram(fakes + "dinput8.dll", folder));
        ASSERT_TRUE(CopyProgram(fakes + "hid.dll", folder));
        WriteTextFile(folder + "fakehid_0.dev", "x");
        WriteTextFile(folder + "TAVRIX7.ini", Settings);
        sim = new Standin;
        tavrix = new Process;
        ASSERT_TRUE(sim->Start("axes_joystick_e2e_" + std::to_string(GetCurrentProcessId()), "-window"));
        ASSERT_NE(nullptr, FindProcessWindow("AceApp", sim->Proc().Id(), Patience));
        ASSERT_TRUE(tavrix->Start(exe));
        main = FindProcessWindow("FS98MAIN", tavrix->Id(), Patience);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(WaitFor([] { return Has("Number of FS control/events registered"); })) << Log();
        ASSERT_TRUE(sim->Ok("scenario flying"));
        ASSERT_TRUE(WaitFor([] { return Has("Starting everything now"); })) << Log();
        ASSERT_TRUE(WaitFor([] { return Has("(Registry okay)"); })) << Log();
        // The axis scanning takes its first reading as where each axis stands;
        // on a loaded machine that can come after a first move. Moves far from
        // the tests' values until the aileron acts show the scanning is on.
        size_t from = Mark();
        bool scanning = false;
        DWORD start = GetTickCount();
        for (int k = 0; !scanning && GetTickCount() - start < Patience; k++) {
            Move(X, -3000 - 300 * (k % 40));
            scanning = WaitFor([&] { return !SentSince(from, {65763}).empty(); }, 500);
        }
        ASSERT_TRUE(scanning) << Log();
    }
    static void TearDownTestSuite() {
        if (tavrix && tavrix->Running()) {
            EXPECT_EQ(StopTavrix(*tavrix), 0);
        }
        delete tavrix;
        delete sim;
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, Calibration);
    }
    static std::string Log() { return ReadTextFile(folder + "TAVRIX7.log"); }
    static bool Has(const std::string& text) { return Log().find(text) != std::string::npos; }
    // Sets the device field so that the program reads `value` (16383 .. -16384
    // for the axes: the device's 0..65535 the other way round).
    static void Move(Field f, int32_t value) {
        int32_t raw = value;
        if (f != P) raw = 32767 - 2 * value;
        memcpy(area->sticks[0].state + f, &raw, 4);
    }
    static std::vector<std::pair<uint32_t, int32_t>> SentSince(size_t from, std::initializer_list<uint32_t> controls) {
        return SentControls(*sim, from, controls);
    }
    static size_t Mark() { return sim->Journal().size(); }
    // Waits until the control has been sent with this value since `from`.
    static bool Sent(size_t from, uint32_t control, int32_t value, DWORD ms = Patience) {
        return WaitFor([&] {
            for (const auto& s : SentSince(from, {control}))
                if (s.second == value) return true;
            return false;
        }, ms);
    }
    template <typename T>
    static T Read(uint16_t offset) {
        T v{};
        ReadProgramBytes(main, offset, &v, sizeof v);
        return v;
    }
    // A control sent by a client after what the axes did: once it is in the
    // journal, so is everything the program sent before it.
    static void Settle() {
        static uint32_t marker = 1000;
        uint32_t request[2] = {65861, marker++};
        ASSERT_TRUE(WriteProgramBytes(main, 0x3110, request, sizeof request));
        ASSERT_TRUE(sim->JournalHas(" TransmitClientEvent 0 65861 " + std::to_string(request[1]) + " ", Patience));
    }
    // Moves Y (sent as it is) to a value of its own and waits for it: once it
    // is sent, the program has polled the device after every move before it.
    static void Polled() {
        static int32_t y = 2000;
        y = y == 2000 ? 3000 : 2000;
        size_t from = Mark();
        Move(Y, y);
        ASSERT_TRUE(Sent(from, 65762, y)) << Log();
    }
};
Standin* AxesJoystick::sim;
Process* AxesJoystick::tavrix;
std::string AxesJoystick::folder;
FakeDevicesArea* AxesJoystick::area;
HWND AxesJoystick::main;

std::string Section(const std::string& ini, const std::string& name) {
    size_t at = ini.find("[" + name + "]\r\n");
    if (at == std::string::npos) return "";
    at += name.size() + 4;
    size_t end = ini.find("\r\n[", at);
    return ini.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at);
}

TEST_F(AxesJoystick, SectionsReadBackCanonical) {
    // Joystick 0 has letter A now; lines go in slot and axis order (the hats last).
    const std::string canonical =
        "PollInterval=10\r\n"
        "RangeRepeatRate=10\r\n"
        "0=AX,256,D,1,0,0,0\t-{ DIRECT: Aileron }-\r\n"
        "1=AY,256,F,65762,0,0,0\t-{ TO SIM: AXIS_ELEVATOR_SET }-\r\n"
        "2=AZ,256,F,x020066C0,0,0,0,*2,-100\t-{ TAVRIX: Offset Set, offset 66C0 }-\r\n"
        "3=AR,256\r\n"
        "4=AR,B,-8000,-4000,65860,11,65860,12\t-{ Entering=AUTO_THROTTLE_ARM, Leaving=AUTO_THROTTLE_ARM }-\r\n"
        "5=AU,256\r\n"
        "6=AU,UR,8000,12000,65860,21\t-{ Entering=AUTO_THROTTLE_ARM }-\r\n"
        "7=AS,256,D,4,0,0,0\t-{ DIRECT: Throttle }-\r\n"
        "8=AT,256,D,4,0,0,0\t-{ DIRECT: Throttle }-\r\n"
        "9=AP,0\r\n"
        "10=AP,B,90,90,65860,31,65860,32\t-{ Entering=AUTO_THROTTLE_ARM, Leaving=AUTO_THROTTLE_ARM }-\r\n";
    // The program writes the file back on its own time.
    std::string ini;
    WaitFor([&] {
        ini = ReadTextFile(folder + "TAVRIX7.ini");
        return Section(ini, "Axes") == canonical;
    });
    EXPECT_EQ(Section(ini, "Axes"), canonical) << ini;
    EXPECT_NE(Section(ini, "JoystickCalibration").find("Aileron=-16380,-512,512,16380\r\n"), std::string::npos) << ini;
}

TEST_F(AxesJoystick, MovementsGiveExactlyTheAssignedControls) {
    // Direct to the calibrated aileron; the first polls after the read only settle.
    size_t from = Mark();
    Move(X, 5000);
    ASSERT_TRUE(Sent(from, 65763, 4633)) << Log();
    // Moves below the delta act on nothing; the move that reaches 256 from the last acted value does.
    from = Mark();
    Move(X, 5255);
    ASSERT_NO_FATAL_FAILURE(Polled());
    ASSERT_NO_FATAL_FAILURE(Settle());
    Move(X, 4745);
    ASSERT_NO_FATAL_FAILURE(Polled());
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_TRUE(SentSince(from, {65763}).empty());
    Move(X, 5256);   // (5256 - 512) / (16380 - 512) of 16384
    ASSERT_TRUE(Sent(from, 65763, 4898));
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(SentSince(from, {65763}), (std::vector<std::pair<uint32_t, int32_t>>{{65763, 4898}}));

    // An F line with a simulator control gets the value as it is.
    from = Mark();
    Move(Y, -3000);
    ASSERT_TRUE(Sent(from, 65762, -3000));
    // An offset control takes the scaled value unlimited: 9000 * 2 - 100.
    Move(Z, 9000);
    EXPECT_TRUE(WaitFor([] { return Read<int16_t>(0x66C0) == 17900; })) << Read<int16_t>(0x66C0);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(SentSince(from, {65762, 65763}), (std::vector<std::pair<uint32_t, int32_t>>{{65762, -3000}}));
}

TEST_F(AxesJoystick, RangesActOnEnteringAndLeaving) {
    // B range -8000..-4000 on R: entering and leaving, whichever way.
    size_t from = Mark();
    Move(R, -6000);
    ASSERT_TRUE(Sent(from, 65860, 11));
    Move(R, -2000);
    ASSERT_TRUE(Sent(from, 65860, 12));
    Move(R, -5000);
    ASSERT_TRUE(WaitFor([&] { return SentSince(from, {65860}).size() >= 3; }));
    Move(R, -12000);
    ASSERT_TRUE(WaitFor([&] { return SentSince(from, {65860}).size() >= 4; }));
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(SentSince(from, {65860}),
              (std::vector<std::pair<uint32_t, int32_t>>{{65860, 11}, {65860, 12}, {65860, 11}, {65860, 12}}));

    // The hat: right (90 degrees) enters once although the hat counts as changed on every pass.
    from = Mark();
    Move(P, 9000);
    ASSERT_TRUE(Sent(from, 65860, 31));
    ASSERT_NO_FATAL_FAILURE(Settle());
    ASSERT_NO_FATAL_FAILURE(Settle());
    Move(P, -1);   // centred
    ASSERT_TRUE(Sent(from, 65860, 32));
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(SentSince(from, {65860}), (std::vector<std::pair<uint32_t, int32_t>>{{65860, 31}, {65860, 32}}));

    // A repeating U range 8000..12000: not entered moving down into it; entered
    // moving up, then sent again while the value stays, at most every 100 ms.
    Move(U, 16000);
    ASSERT_NO_FATAL_FAILURE(Polled());
    ASSERT_NO_FATAL_FAILURE(Settle());
    from = Mark();
    Move(U, 10000);
    ASSERT_NO_FATAL_FAILURE(Polled());
    ASSERT_NO_FATAL_FAILURE(Settle());
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_TRUE(SentSince(from, {65860}).empty()) << "moving down into an up range";
    Move(U, 0);
    ASSERT_NO_FATAL_FAILURE(Polled());
    ASSERT_NO_FATAL_FAILURE(Settle());
    from = Mark();
    DWORD start = GetTickCount();
    Move(U, 10000);
    ASSERT_TRUE(WaitFor([&] { return SentSince(from, {65860}).size() >= 3; }));
    DWORD took = GetTickCount() - start;
    EXPECT_GT(took, 200u) << "three sends take more than two repeat intervals";
    Move(U, 16000);
    ASSERT_NO_FATAL_FAILURE(Polled());
    ASSERT_NO_FATAL_FAILURE(Settle());
    size_t sends = SentSince(from, {65860}).size();
    ASSERT_NO_FATAL_FAILURE(Settle());
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(SentSince(from, {65860}).size(), sends) << "no repeats once it left";
    for (const auto& s : SentSince(from, {65860})) EXPECT_EQ(s.second, 21);
}

TEST_F(AxesJoystick, TwoAxesOnTheThrottleTheLargerWins) {
    size_t from = Mark();
    Move(S, 8000);
    ASSERT_TRUE(WaitFor([&] { return !SentSince(from, {65765}).empty(); })) << Log();
    int32_t first = SentSince(from, {65765}).back().second;
    from = Mark();
    Move(T, 4000);   // smaller than S: not sent
    ASSERT_NO_FATAL_FAILURE(Polled());
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_TRUE(SentSince(from, {65765}).empty());
    Move(T, 12000);  // larger: T takes over
    ASSERT_TRUE(WaitFor([&] { return !SentSince(from, {65765}).empty(); }));
    EXPECT_GT(SentSince(from, {65765}).back().second, first);
    from = Mark();
    Move(S, 10000);  // S below T now: not sent
    ASSERT_NO_FATAL_FAILURE(Polled());
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_TRUE(SentSince(from, {65765}).empty());
}

// Last: the stand-in changes the aircraft, and its own [Axes.Scripted Jet]
// replaces the general section whole.
TEST_F(AxesJoystick, AnAircraftsSectionReplacesTheGeneralOne) {
    ASSERT_TRUE(sim->Ok("scenario aircraft \"SimObjects\\Airplanes\\Scripted\\aircraft.cfg\" \"Scripted Jet\""));
    ASSERT_TRUE(WaitFor([] {
        char title[16] = {};
        return ReadProgramBytes(main, 0x3D00, title, sizeof title - 1) && strcmp(title, "Scripted Jet") == 0;
    })) << Log();
    size_t from = Mark();
    bool high = true;
    // The first polls after the read only settle: move until X acts.
    ASSERT_TRUE(WaitFor([&] {
        Move(X, high ? 7000 : 6000);
        high = !high;
        return !SentSince(from, {65762}).empty();
    })) << Log();
    Move(Y, 1000);   // no line for Y in the aircraft's section
    Move(X, -7000);
    ASSERT_TRUE(Sent(from, 65762, -7000));
    ASSERT_NO_FATAL_FAILURE(Settle());
    for (const auto& s : SentSince(from, {65762, 65763})) {
        EXPECT_EQ(s.first, 65762u) << "the general aileron line is gone";
        EXPECT_NE(s.second, 1000) << "the general Y line is gone";
    }
}

}  // namespace
