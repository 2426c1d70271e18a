// Events a plug-in registers inside TAVRIX7.exe, raised where they happen:
// controls the simulator reports (event.control) and keys that reach the
// program's main window (event.key), with and without LuaTrapKeyEvent.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/offsets/sim_session.h"

namespace {

constexpr uint32_t FlapsSet = 65698, ParkingBrakes = 65752, StrobesToggle = 65560;

// Every call appends two values at 0x66C0 + 8 * n; n is at 0x66BC.
const char Script[] =
    "local function note(a, b)\n"
    "  local n = ipc.readSD(0x66BC)\n"
    "  ipc.writeSD(0x66C0 + 8 * n, a)\n"
    "  ipc.writeSD(0x66C4 + 8 * n, b)\n"
    "  ipc.writeSD(0x66BC, n + 1)\n"
    "end\n"
    "function flaps(control, parameter) note(control, parameter) end\n"
    "function key(k, shifts, state) note(k, state) end\n"
    "event.control(65698, 10, 'flaps')\n"
    "event.key(70, 8, 3, 'key')\n"
    "ipc.writeSD(0x66B8, 1)\n";

class HostEvents : public SimSession {
protected:
    void Start(const std::string& general) {
        std::string scripts = FreshFolder("host_events_scripts");
        ASSERT_TRUE(WriteTextFile(scripts + "ipcInit.lua", Script));
        // F acts as PARKING_BRAKES, G as STROBES_TOGGLE.
        ASSERT_NO_FATAL_FAILURE(SimSession::Start(
            "host_events", Ini("LogButtonsKeys=Yes\r\n" + general,
                               "[LuaFiles]\r\nLuaPath=" + scripts + "\r\n[Keys]\r\n0=70,8," +
                                   std::to_string(ParkingBrakes) + ",0\r\n1=71,8," + std::to_string(StrobesToggle) +
                                   ",0\r\n")));
        ASSERT_NO_FATAL_FAILURE(Connect());
        ASSERT_TRUE(WaitFor([&] { return Read<int32_t>(0x66B8) == 1; })) << folder->Log();
    }
    std::vector<std::pair<int32_t, int32_t>> Notes() {
        std::vector<std::pair<int32_t, int32_t>> out;
        int32_t n = Read<int32_t>(0x66BC);
        for (int32_t i = 0; i < n && i < 16; i++) out.emplace_back(Read<int32_t>(0x66C0 + 8 * i), Read<int32_t>(0x66C4 + 8 * i));
        return out;
    }
    bool NotesReach(int32_t n) {
        return WaitFor([&] { return Read<int32_t>(0x66BC) >= n; });
    }
    bool Sent(uint32_t control, size_t from) {
        return !JournalWith("TransmitClientEvent 0 " + std::to_string(control) + " ", from).empty();
    }
    void Key(WPARAM key) {
        PostMessageA(main, WM_KEYDOWN, key, 1);
        PostMessageA(main, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    }
};

// The simulator's FLAPS_SET reaches the plug-in; with a minimum change of 10
// a parameter closer than that to the last one delivered is not.
TEST_F(HostEvents, ControlsFromTheSimulatorReachThePlugin) {
    ASSERT_NO_FATAL_FAILURE(Start(""));
    std::vector<std::pair<int32_t, int32_t>> want;
    struct Step {
        int32_t parameter;
        bool delivered;
    } steps[] = {{100, true}, {105, false}, {95, false}, {111, true}, {50, true}, {50, false}, {40, true}};
    for (const Step& s : steps) {
        ASSERT_TRUE(sim.Ok("simevent FLAPS_SET " + std::to_string(s.parameter)));
        if (!s.delivered) continue;
        want.emplace_back(FlapsSet, s.parameter);
        // Each delivered call comes after the ones skipped before it.
        ASSERT_TRUE(NotesReach(int32_t(want.size()))) << s.parameter << "\n" << folder->Log();
    }
    EXPECT_EQ(Notes(), want);
}

// A key a plug-in waits for reaches it pressed and released; while
// LuaTrapKeyEvent is on (its default) the key's own assignment does not act.
class TrappedKeys : public HostEvents, public ::testing::WithParamInterface<bool> {};

TEST_P(TrappedKeys, KeysReachThePluginAndTheAssignmentOnlyWhenNotTrapped) {
    bool trap = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(trap ? "" : "LuaTrapKeyEvent=No\r\n"));
    size_t mark = JournalSize();
    Key(70);
    Key(71);   // no plug-in waits for G: its control marks that F was handled
    ASSERT_TRUE(WaitFor([&] { return Sent(StrobesToggle, mark); })) << folder->Log();
    EXPECT_EQ(Sent(ParkingBrakes, mark), !trap) << folder->Log();
    ASSERT_TRUE(NotesReach(2));
    EXPECT_EQ(Notes(), (std::vector<std::pair<int32_t, int32_t>>{{70, 1}, {70, 0}}));
}

INSTANTIATE_TEST_SUITE_P(LuaTrapKeyEvent, TrappedKeys, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

}  // namespace
