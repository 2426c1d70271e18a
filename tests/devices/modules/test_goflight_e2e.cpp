// A module switch assigned like a joystick button, through TAVRIX7.exe flying
// against the stand-in: the driver double, found through GFConfig.exe's App
// Paths entry, reports a GFP8 switch, and the assignment changes a user
// offset once per press.
#include <gtest/gtest.h>

#include <string>

#include "tests/controls/connected_program.h"
#include "tests/devices/modules/gfdev_fixture.h"

namespace {

const char* const AppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\GFConfig.exe";

// Button 8 of joystick 102 (GFP8 unit 5, switch 0) steps the byte at 0x66C0.
const char* const Ini =
    "[General]\r\nShowSplash=No\r\nDetectToConnectDelay=1\r\nLogButtonsKeys=Yes\r\n"
    "[Buttons]\r\nPollInterval=25\r\n0=P102,8,Cx110066C0,x00FF0001\r\n";

TEST(GoFlightEndToEnd, AModuleSwitchActsThroughItsButtonAssignment) {
    GfdevFolder driver("gf_e2e_driver", "whole", "count 2 8\n");
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, AppPathsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::string folder = driver.folder.substr(0, driver.folder.size() - 1);
    RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(key);

    ConnectedProgram p;
    p.Start("gf_e2e", Ini);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, AppPathsKey);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(WaitFor([&] { return p.Has("Using \"" + driver.folder + "GFDEV64.DLL\", version 2.3.4.5"); }))
        << p.folder->Log();
    EXPECT_TRUE(WaitFor([&] { return p.Has("GoFlight GFP8 detected: 8 devices"); }));
    // Buttons act once the simulator's start step has run.
    ASSERT_TRUE(WaitFor([&] { return p.Has("Starting everything now"); })) << p.folder->Log();

    auto value = [&] {
        uint8_t v = 0xEE;
        p.ReadBytes(0x66C0, &v, 1);
        return v;
    };
    ASSERT_EQ(value(), 0);
    // Pressed, reported again unchanged, released, pressed again: two steps.
    ASSERT_EQ(driver.Input("input 2 5 01\n", "input 2 5 ->"), "input 2 5 -> 1");
    EXPECT_TRUE(WaitFor([&] { return value() == 1; })) << p.folder->Log();
    ASSERT_EQ(driver.Input("input 2 5 01\ninput 2 5 00\ninput 2 5 01\n", "input 2 5 ->"), "input 2 5 -> 1");
    EXPECT_TRUE(WaitFor([&] { return value() >= 2; })) << p.folder->Log();
    // A module type without input changes nothing.
    ASSERT_EQ(driver.Input("input 15 0 FF\n", "input 15 0 ->"), "input 15 0 -> 0");
    EXPECT_EQ(value(), 2);
    p.Stop();
}

}  // namespace
