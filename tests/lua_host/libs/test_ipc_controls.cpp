// Controls and key presses as the GUI thread receives them, and the joystick
// readers on state tables the test fills.
#include "plugin_fixture.h"

#include "controls/buttons/button_scan.h"
#include "controls/joysticks/axis_values.h"
#include "core/log.h"

namespace {

class IpcControls : public PluginTest {
protected:
    void TearDown() override {
        FreeJoystickStateList();
        PluginTest::TearDown();
    }
};

TEST_F(IpcControls, ControlsAndKeysReachTheGuiThreadPacked) {
    LogOptions |= LogBit(62);
    size_t before = Log().size();
    std::string out = RunChunk(*this,
                               "ipc.control(66000, 5, -1) ipc.Control(66001, 1, 5) ipc.control(66002, -1, 0)\n"
                               "ipc.control(1001, 7) ipc.control(1001) ipc.control(1001, 1e300)\n"
                               "ipc.keypress(65) ipc.Keypress(66, 2)\n"
                               "ipc.keypressplus(67, 8, 1) ipc.keypressplus(68, 8, 2) ipc.Keypressplus(69)\n"
                               "ipc.keypressplus(70, 8, 4)\n");   // no foreground steps without focus option rights
    EXPECT_EQ(out, "");
    std::string log = Log().substr(before);
    for (const char* line : {"Ctrl=66000, Param1=5, Param2=-1", "Ctrl=66001, Param1=1, Param2=5",
                             "Ctrl=66002, Param1=-1, Param2=0", "TAVRIX Control Action: Ctrl=1001, Param=7",
                             "TAVRIX Control Action: Ctrl=1001, Param=0",
                             "TAVRIX Control Action: Ctrl=1001, Param=-1",   // low 32 bits of the held value
                             "Ctrl=1070, Param=2113", "Ctrl=1070, Param=578", "Ctrl=1071, Param=2115",
                             "Ctrl=1072, Param=2116", "Ctrl=1070, Param=2117", "Ctrl=1070, Param=2118"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(IpcControls, JoystickReadersOnTheStateTables) {
    AxisValueTable[3][3] = -1234;
    AxisValueTable[3][2] = 222;
    AxisValueTable[18][11] = 77;
    JoystickStateList.current[3] = 0x80000001;
    JoystickStateList.flags[3] = 0x4;
    JoystickStateList.currentHat[3] = 34;
    JoystickStateRecord* group = FindStateRecord(0, 132, true);
    ASSERT_NE(group, nullptr);
    group->current[3] = 0x2;   // button 133
    JoystickStateRecord* lan = FindStateRecord(1, 0, true);
    ASSERT_NE(lan, nullptr);
    lan->current[5] = 0xF0;
    lan->currentHat[5] = 36;
    lan->flags[5] = 1;
    std::string out = RunChunk(
        *this,
        "ipc.log(ipc.axis(3, 'r') .. ' ' .. ipc.Axis(3, 'R') .. ' ' .. ipc.axis(3, '2') .. ' ' .. ipc.axis(3, 12) ..\n"
        "  ' ' .. ipc.axis(19, 0) .. ' ' .. ipc.axis(18, 11) .. ' ' .. ipc.axis(3, 'q') .. ' ' .. ipc.axis(-1, 1e300))\n"
        "local function b(...) local t = {} for i, v in ipairs({...}) do t[i] = tostring(v) end return table.concat(t, ',') end\n"
        "ipc.log(b(ipc.buttons(3)))\n"
        "ipc.log(b(ipc.testbutton(3, 0), ipc.TestButton(3, 31), ipc.testbutton(3, 1), ipc.testbutton(3, 34),\n"
        "  ipc.testbutton(3, 35), ipc.testbutton(3, 40), ipc.testbutton(3, 133), ipc.testbutton(3, 132),\n"
        "  ipc.testbutton(300, 0), ipc.testbutton(3, -1), ipc.testbutton(3, 1e300)))\n"
        "ipc.log(b(ipc.testbuttonflag(3, 2), ipc.testbuttonflag(3, 1), ipc.Testbuttonflag(3, 34), ipc.readPOV(3)))\n"
        "ipc.log(b(ipc.buttons(1005)))\n"
        "ipc.log(b(ipc.testbutton(1005, 4), ipc.readPOV(1005), ipc.testbuttonflag(1005, 0), ipc.readPOV(2005),\n"
        "  ipc.testbutton(1005, 36)))\n"
        "ipc.log(b(ipc.buttons({})))\n");
    EXPECT_EQ(out,
              "-1234 -1234 222 0 0 77 0 0\n"
              "2147483649,2,0,0\n"
              "true,true,false,true,false,false,true,false,false,false,false\n"
              "true,false,false,34\n"
              "0,0,0,0\n"
              "false,36,true,0,true\n"
              "0,0,0,0\n");
    for (auto& row : AxisValueTable)
        for (auto& v : row) v = 0;
    memset(JoystickStateList.current, 0, sizeof JoystickStateList.current);
    memset(JoystickStateList.flags, 0, sizeof JoystickStateList.flags);
    memset(JoystickStateList.currentHat, 0, sizeof JoystickStateList.currentHat);
}

}  // namespace
