// The main window as users and other programs meet it: hidden in the tray or
// shown at start, the splash, the hot key setting, and Exit.
#include <gtest/gtest.h>

#include <string>

#include "core/window/tray.h"
#include "test_support.h"

namespace {

TEST(HotKeySetting, KeyAndShiftCodeBecomeWin32Modifiers) {
    struct Case {
        const char* value;
        bool registers;
        uint32_t key, modifiers;
    } cases[] = {
        {"", true, 'F', MOD_ALT},                 // missing or empty: Alt+F
        {"No", false, 0, 0},
        {"no thanks", false, 0, 0},
        {"70,10", true, 70, MOD_CONTROL},         // control + tab: the tab bit is dropped
        {"112,1", true, 112, MOD_SHIFT},
        {"65,255", true, 65, MOD_SHIFT | MOD_CONTROL | MOD_ALT | MOD_WIN | 0x10 | 0x20},
        {"0,2", false, 0, 0},                     // key 0 registers nothing
        {"70", true, 70, 0},
    };
    for (const Case& c : cases) {
        uint32_t key = 99, modifiers = 99;
        EXPECT_EQ(ParseHotKeySetting(c.value, &key, &modifiers), c.registers) << c.value;
        if (c.registers) {
            EXPECT_EQ(key, c.key) << c.value;
            EXPECT_EQ(modifiers, c.modifiers) << c.value;
        }
    }
}

HWND OwnedSplash(DWORD pid, HWND main) {
    HWND found = nullptr;
    WaitFor([&] {
        HWND w = FindProcessWindow("Static", pid, 0);
        if (w && GetWindow(w, GW_OWNER) == main) found = w;
        return found != nullptr;
    }, 3000);
    return found;
}

TEST(MainWindow, StartsHiddenInTheTrayWithSplashAndDefaultHotKey) {
    TavrixFolder f("main_window_tray");
    Process p;
    ASSERT_TRUE(StartTavrix(p, f));
    HWND main = FindProcessWindow("FS98MAIN", p.Id(), 5000);
    ASSERT_NE(main, nullptr);
    Sleep(300);
    EXPECT_FALSE(IsWindowVisible(main)) << "Auto-Connect without Open on Start starts in the tray";
    HWND splash = OwnedSplash(p.Id(), main);
    EXPECT_NE(splash, nullptr) << "no splash with Auto-Connect and ShowSplash";
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(splash); }, 8000)) << "the first search tick hides the splash";
    EXPECT_EQ(StopTavrix(p), 0);
    std::string log = f.Log();
    EXPECT_NE(log.find("Registered default HotKey 'F' (key=0x46, modifier=0x1)"), std::string::npos) << log;
    EXPECT_NE(log.find("=== Hot key unregistered"), std::string::npos) << log;
}

TEST(MainWindow, OpenOnStartShowsItAndNoHotKeyIsFine) {
    TavrixFolder f("main_window_open",
                   "[General]\r\nOpenOnStart=Yes\r\nShowSplash=No\r\nInvokeTAVRIXOptionsKey=No\r\n");
    Process p;
    ASSERT_TRUE(StartTavrix(p, f));
    HWND main = FindProcessWindow("FS98MAIN", p.Id(), 5000);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(main) != FALSE; }, 5000));
    EXPECT_EQ(OwnedSplash(p.Id(), main), nullptr) << "ShowSplash=No";
    // The hot key message toggles the window into the tray and back.
    SendMessageA(main, WM_HOTKEY, 1000, 0);
    EXPECT_FALSE(IsWindowVisible(main));
    SendMessageA(main, WM_HOTKEY, 1000, 0);
    EXPECT_TRUE(IsWindowVisible(main));
    SendMessageA(main, WM_HOTKEY, 7, 0);
    EXPECT_EQ(StopTavrix(p), 0);
    std::string log = f.Log();
    EXPECT_NE(log.find("No hot key defined to open TAVRIX main window - this is ok"), std::string::npos) << log;
    EXPECT_NE(log.find("***** Unknown Hot Key received: 7"), std::string::npos) << log;
}

TEST(MainWindow, ShiftCodeHotKeyIsRegisteredWithItsModifiers) {
    TavrixFolder f("main_window_hotkey", "[General]\r\nInvokeTAVRIXOptionsKey=70,10\r\nShowSplash=No\r\n");
    std::string log = RunTavrixOnce(f);
    EXPECT_NE(log.find("HotKey 'F' (key=0x46, modifier=0x2)"), std::string::npos) << log;
}

}  // namespace
