// A scripted controller through TAVRIX7.exe: the test copy of the program with
// our fake dinput8.dll and hid.dll beside it scans the controller, numbers and
// letters it, turns its buttons and hat into keystrokes at the stand-in's
// window, survives rescans while it polls, and releases it at Exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fakes/fake_devices.h"
#include "ipc_client.h"
#include "tests/simconnect/standin_control.h"
#include "test_support.h"

namespace {

const GUID StickGuid = {0x7B000001, 0x3333, 0x4444, {9, 8, 7, 6, 5, 4, 3, 2}};
const char Calibration[] =
    "SYSTEM\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\DirectInput\\VID_1E20&PID_0020";
const char Oem[] = "SYSTEM\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM\\VID_1E20&PID_0020";

std::string Text(const GUID& g) {
    char t[48];
    snprintf(t, sizeof t, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(g.Data1),
             g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
             g.Data4[7]);
    return t;
}

class JoysticksEndToEnd : public ::testing::Test {
protected:
    Standin sim;
    Process tavrix;
    std::string folder, exe;
    FakeDevicesArea* area = nullptr;

    void SetUp() override {
        area = OpenFakeDevices(true);
        ASSERT_NE(area, nullptr);
        memset(area, 0, sizeof *area);
        AddFakeJoystick(area, StickGuid, 0x1E20, 0x0020, L"Scripted Stick", 16);

        ASSERT_TRUE(RegisterFakeJoystick(Calibration, StickGuid, 0));
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, Oem, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
        RegSetValueExA(key, "OEMName", 0, REG_SZ, reinterpret_cast<const BYTE*>("Scripted Stick"), 15);
        RegCloseKey(key);

        folder = FreshFolder("joysticks_e2e");
        std::string fakes = BuildDir() + "\\tests\\bin\\joyfakes\\";
        ASSERT_TRUE(CopyProgram(fakes + "program\\TAVRIX7.exe", folder, &exe));
        ASSERT_TRUE(CopyProgram(fakes + "dinput8.dll", folder));
        ASSERT_TRUE(CopyProgram(fakes + "hid.dll", folder));
        WriteTextFile(folder + "fakehid_0.dev", "x");
        WriteTextFile(folder + "TAVRIX7.ini",
                      "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\nLogButtonsKeys=Yes\r\n" +
                          Sections());
        ASSERT_TRUE(sim.Start("joysticks_e2e_" + std::to_string(GetCurrentProcessId()), "-window"));
        ASSERT_NE(nullptr, FindProcessWindow("AceApp", sim.Proc().Id(), Patience));
        ASSERT_TRUE(tavrix.Start(exe));
        ASSERT_NE(nullptr, FindProcessWindow("FS98MAIN", tavrix.Id(), Patience));
        ASSERT_TRUE(WaitFor([&] { return Has("Number of FS control/events registered"); })) << Log();
        ASSERT_TRUE(sim.Ok("scenario flying"));
        ASSERT_TRUE(WaitFor([&] { return Has("Starting everything now"); })) << Log();
    }
    virtual std::string Sections() {
        return "[Buttons]\r\n0=P0,5,K81,10\r\n1=P0,34,K33,8\r\n2=PA,6,K65,8\r\n3=U0,7,C65860,0\r\n";
    }
    void TearDown() override {
        if (tavrix.Running()) StopTavrix(tavrix);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, Calibration);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, Oem);
    }
    std::string Log() { return ReadTextFile(folder + "TAVRIX7.log"); }
    bool Has(const std::string& text) { return Log().find(text) != std::string::npos; }
    void Pov(int hat, uint32_t value) { reinterpret_cast<uint32_t*>(area->sticks[0].state + 32)[hat] = value; }
    void Button(int b, bool down) { area->sticks[0].state[48 + b] = down ? 0x80 : 0; }
    // The key-downs and key-ups the simulator's window received ("+81", "-17")
    // and the controls sent to it ("C65860"), in order.
    std::vector<std::string> Keys() {
        std::vector<std::string> out;
        for (const std::string& l : sim.Journal()) {
            size_t sent = l.find("TransmitClientEvent 0 ");
            unsigned control = 0;
            if (sent != std::string::npos && sscanf(l.c_str() + sent, "TransmitClientEvent 0 %u", &control) == 1 &&
                control == 65860)
                out.push_back("C" + std::to_string(control));
            size_t at = l.find("window WM_KEY");
            if (at == std::string::npos) continue;
            char name[32];
            unsigned long long vk = 0;
            if (sscanf(l.c_str() + at, "window %31s %llu", name, &vk) != 2) continue;
            out.push_back((strstr(name, "DOWN") ? "+" : "-") + std::to_string(vk));
        }
        return out;
    }
    bool KeysReach(size_t n) {
        return WaitFor([&] { return Keys().size() >= n; });
    }
    uint32_t Read(uint32_t offset) {
        uint32_t v = 0;
        IpcClient c;
        HWND main = FindProcessWindow("FS98MAIN", tavrix.Id(), Patience);
        if (!main || !IpcOpen(c, main)) return v;
        IpcBegin(c);
        uint8_t* at = IpcAddRead(c, offset, 4);
        if (at && IpcSend(c) == 1) memcpy(&v, at, 4);
        IpcClose(c);
        return v;
    }
    // What the simulator's window received, for a failure's message.
    std::string Received() {
        std::string text = "received:";
        for (const std::string& l : sim.Journal())
            if (l.find("window ") != std::string::npos) text += "\n" + l;
        return text + "\n";
    }
};

TEST_F(JoysticksEndToEnd, ScriptedControllerActsThroughItsAssignments) {
    EXPECT_TRUE(WaitFor([&] { return Has("   Joystick ID = 0 (Registry okay)"); })) << Log();
    const std::string row = "Y, x1E, x1E20, x0020, Scripted Stick, 0, 0, 0, {NULL}, " + Text(StickGuid);
    std::string csv;
    EXPECT_TRUE(WaitFor([&] { return (csv = ReadTextFile(folder + "JoyScan.csv")).find(row) != std::string::npos; }))
        << csv;
    // The scan made again as everything starts remakes the section: read it once it holds.
    char v[100] = "";
    EXPECT_TRUE(WaitFor([&] {
        GetPrivateProfileStringA("JoyNames", "A", "", v, sizeof v, (folder + "TAVRIX7.ini").c_str());
        return strcmp(v, "Scripted Stick") == 0;
    })) << v;

    Button(5, true);   // P0,5: left Ctrl + Q
    ASSERT_TRUE(KeysReach(4)) << Received() << Log();
    Button(5, false);
    Pov(0, 9000);      // hat right, button 34: PgUp
    ASSERT_TRUE(KeysReach(6)) << Received() << Log();
    Pov(0, 0xFFFFFFFF);
    Button(6, true);   // PA,6 by the controller's letter: A
    ASSERT_TRUE(KeysReach(8)) << Received() << Log();
    Button(6, false);
    Button(7, true);   // U0,7: a control on release only
    // Held until a poll has read it (the button word of joystick 0): a busy
    // machine may poll late and miss a short press.
    ASSERT_TRUE(WaitFor([&] { return (Read(0x7F00) & (1u << 7)) != 0; })) << Log();
    Button(7, false);
    ASSERT_TRUE(KeysReach(9)) << Received() << Log();
    Sleep(300);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"+17", "+81", "-81", "-17", "+33", "-33", "+65", "-65", "C65860"}))
        << Log();
}

TEST_F(JoysticksEndToEnd, RescansWhilePollingAndExitReleaseEveryDevice) {
    HWND internal = nullptr;   // not another test program's
    ASSERT_TRUE(WaitFor([&] { return (internal = IpcFindWindow("AVRXINTERNAL", tavrix.Id())) != nullptr; }));
    FakeJoystick& k = area->sticks[0];
    LONG created = k.created;
    for (int i = 0; i < 5; i++) {
        SendMessageA(internal, 0x51B, 0, 0);   // rescan on the user's request
        LONG polls = k.states;
        ASSERT_TRUE(WaitFor([&] { return k.states > polls + 3; }));
    }
    EXPECT_GE(k.created, created + 5);
    EXPECT_EQ(k.callsAfterRelease, 0);
    EXPECT_EQ(StopTavrix(tavrix), 0);
    EXPECT_EQ(k.liveDevices, 0) << Log();
    EXPECT_EQ(k.callsAfterRelease, 0);
    EXPECT_NE(Log().find("=== ... Button scanning ..."), std::string::npos);
}

// A plug-in waiting for a button of a controller that has no assignment makes
// the scan poll that controller.
class PluginButtons : public JoysticksEndToEnd {
protected:
    std::string Sections() override {
        WriteTextFile(folder + "ipcInit.lua",
                      "function pressed(j, b, state)\n"
                      "  ipc.writeUD(0x66C4, state)\n"
                      "  ipc.writeUD(0x66C0, ipc.readUD(0x66C0) + 1)\n"
                      "end\n"
                      "event.button(0, 9, 3, 'pressed')\n"
                      "ipc.writeUD(0x66B8, 1)\n");
        return "[LuaFiles]\r\nLuaPath=" + folder + "\r\n";
    }
};

TEST_F(PluginButtons, UnassignedControllerIsPolledForAPlugin) {
    ASSERT_TRUE(WaitFor([&] { return Read(0x66B8) == 1; })) << Log();
    struct Step {
        bool down;
        uint32_t calls, state;
    } steps[] = {{true, 1, 1}, {false, 2, 0}, {true, 3, 1}};
    for (const Step& s : steps) {
        Button(9, s.down);
        EXPECT_TRUE(WaitFor([&] { return Read(0x66C0) == s.calls; })) << s.calls << "\n" << Log();
        EXPECT_EQ(Read(0x66C4), s.state) << s.calls;
    }
}

}  // namespace
