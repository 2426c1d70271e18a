// Controls from outside the program reach the simulator: an add-on DLL through
// the exported ExSendEvent, and a client through the two-parameter request of
// the internal window. TAVRIX7.exe runs connected to the stand-in, whose
// journal shows each transmission with its group or priority flag.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "connected_program.h"
#include "ipc_client.h"

namespace {

constexpr int ElevatorSet = 65694, AxisElevatorSet = 65762, ParkingBrakes = 65752, PauseToggle = 65561,
              PauseSet = 66055, BeaconToggle = 66239, KohlsmanSet = 66040;

class ControlsEndToEnd : public ::testing::Test {
protected:
    static Standin* sim;
    static Process* tavrix;
    static TavrixFolder* folder;
    static HWND main;

    static ConnectedProgram* program;

    static void SetUpTestSuite() {
        program = new ConnectedProgram;
        sim = &program->sim;
        tavrix = &program->tavrix;
        ASSERT_NO_FATAL_FAILURE(program->Start("controls_e2e",
                                               "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\n"
                                               "StopThese=66239\r\nLogEvents=Yes\r\nAxisIntercepts=Yes\r\n"));
        folder = program->folder.get();
        main = program->main;
        ASSERT_TRUE(WaitFor([] { return Has("Requesting user aircraft data..."); })) << folder->Log();
    }
    static void TearDownTestSuite() {
        if (program) program->Stop();
        delete program;
    }
    static bool Has(const std::string& text) { return folder->Log().find(text) != std::string::npos; }

    // Asks the add-on to send a control and waits until it has.
    void AddonSends(int32_t control, int32_t parameter, int32_t selector) {
        int32_t request[3] = {control, parameter, selector};
        IpcClient c;
        ASSERT_TRUE(IpcOpen(c, main));
        IpcBegin(c);
        ASSERT_TRUE(IpcAddWrite(c, 0x66F0, sizeof request, request));
        ASSERT_EQ(IpcSend(c), 1);
        IpcClose(c);
        std::string line = "sent " + std::to_string(control) + " " + std::to_string(parameter);
        ASSERT_TRUE(WaitFor([&] {
            return ReadTextFile(folder->folder + "test_addon.dll.txt").find(line) != std::string::npos;
        }));
    }
    // Waits until the stand-in's journal shows the call; a check that it never
    // comes passes a short window instead.
    bool Transmitted(const std::string& call, const std::string& args, DWORD ms = Patience) {
        return sim->JournalHas(" " + call + " " + args, ms);
    }
    // The transmissions so far, for failure messages.
    std::string Sent() {
        std::string out;
        for (const std::string& l : sim->Journal())
            if (l.find("TransmitClientEvent") != std::string::npos) out += l + "\n";
        return out;
    }
};
ConnectedProgram* ControlsEndToEnd::program;
Standin* ControlsEndToEnd::sim;
Process* ControlsEndToEnd::tavrix;
TavrixFolder* ControlsEndToEnd::folder;
HWND ControlsEndToEnd::main;

TEST_F(ControlsEndToEnd, AddonControlsGoOutWithTheirGroupOrPriority) {
    // An ordinary control: priority 1, flag 0x10 (the group id is a priority).
    ASSERT_NO_FATAL_FAILURE(AddonSends(ParkingBrakes, 0, 0));
    EXPECT_TRUE(Transmitted("TransmitClientEvent", "0 65752 0 1 16")) << Sent();
    // An axis control from an axis: its axis form, negated, to group 2 (flags 0).
    ASSERT_NO_FATAL_FAILURE(AddonSends(ElevatorSet, 1000, 1));
    EXPECT_TRUE(Transmitted("TransmitClientEvent", "0 " + std::to_string(AxisElevatorSet) + " " +
                                                       std::to_string(uint32_t(-1000)) + " 2 0"))
        << Sent();
    // PAUSE_TOGGLE goes out as PAUSE_SET 1 while not paused.
    ASSERT_NO_FATAL_FAILURE(AddonSends(PauseToggle, 0, 0));
    EXPECT_TRUE(Transmitted("TransmitClientEvent", "0 " + std::to_string(PauseSet) + " 1 1 16"));
}

TEST_F(ControlsEndToEnd, StopTheseBlocksWithItsLogLine) {
    ASSERT_NO_FATAL_FAILURE(AddonSends(BeaconToggle, 0, 0));
    EXPECT_TRUE(WaitFor([] { return Has("*** EVENT STOPPED: Cntrl= 66239"); })) << folder->Log();
    EXPECT_FALSE(Transmitted("TransmitClientEvent", "0 66239", 3000));
}

// The two-parameter request of the internal window: control in wParam, the
// first parameter in the high and the second in the low half of lParam.
TEST_F(ControlsEndToEnd, TwoParameterRequestReachesTheSimulator) {
    HWND internal = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (internal = IpcFindWindow("AVRXINTERNAL", tavrix->Id())) != nullptr; }));
    LPARAM both = LPARAM((uint64_t(1013) << 32) | 2);
    SendMessageA(internal, 0x51C, KohlsmanSet, both);
    EXPECT_TRUE(Transmitted("TransmitClientEvent_EX1", "0 " + std::to_string(KohlsmanSet) + " 1 0 1013 2 0 0 0"));
}

}  // namespace
