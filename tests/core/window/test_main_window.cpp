// The main window as users and other programs meet it: hidden in the tray or
// shown at start, the splash, the hot key setting, the WebSocket server program
// started, watched and stopped from its menu, and Exit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/log.h"
#include "core/websocket/websocket_server.h"
#include "core/window/tray.h"
#include "tests/core/window/websocket_standin.h"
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

// The splash window that main owns; null when none appeared within ms.
HWND OwnedSplash(DWORD pid, HWND main, DWORD ms) {
    HWND found = nullptr;
    WaitFor([&] {
        HWND w = FindProcessWindow("Static", pid, 0);
        if (w && GetWindow(w, GW_OWNER) == main) found = w;
        return found != nullptr;
    }, ms);
    return found;
}

TEST(MainWindow, StartsHiddenInTheTrayWithSplashAndDefaultHotKey) {
    TavrixFolder f("main_window_tray");
    Process p;
    ASSERT_TRUE(StartTavrix(p, f));
    HWND main = FindProcessWindow("FS98MAIN", p.Id(), Patience);
    ASSERT_NE(main, nullptr);
    Sleep(300);
    EXPECT_FALSE(IsWindowVisible(main)) << "Auto-Connect without Open on Start starts in the tray";
    HWND splash = OwnedSplash(p.Id(), main, Patience);
    EXPECT_NE(splash, nullptr) << "no splash with Auto-Connect and ShowSplash";
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(splash); })) << "the first search tick hides the splash";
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
    HWND main = FindProcessWindow("FS98MAIN", p.Id(), Patience);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(main) != FALSE; }));
    EXPECT_EQ(OwnedSplash(p.Id(), main, 3000), nullptr) << "ShowSplash=No";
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

// ---- the WebSocket server program -------------------------------------------------

const char* const ServerIni = "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\n";

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
}

// Add-ons > WebSocket Server as the test add-on last saw it: Start enabled,
// Stop enabled, Auto-Start checked, one digit each.
std::string ServerMenu(const TavrixFolder& f) {
    std::string record = ReadTextFile(f.folder + "test_addon.dll.txt");
    size_t at = record.rfind("wsmenu ");
    return at == std::string::npos ? "" : record.substr(at + 7, 3);
}

bool MenuBecomes(const TavrixFolder& f, const char* state) {
    return WaitFor([&] { return ServerMenu(f) == state; });
}

bool Logged(const TavrixFolder& f, const std::string& line) {
    return WaitFor([&] { return f.Log().find(line) != std::string::npos; });
}

std::string AutoStartKey(const TavrixFolder& f) {
    char value[16] = "";
    GetPrivateProfileStringA("General", "WebSocketServerAutoStart", "", value, sizeof value,
                             (f.folder + "TAVRIX7.ini").c_str());
    return value;
}

// Starts TAVRIX7 with the test add-on and waits until start-up has finished
// (the options are read and the add-on sees the menu).
void StartWithServerMenu(TavrixFolder& f, Process& p, HWND& main) {
    ASSERT_TRUE(CopyFileA((BuildDir() + "\\tests\\probes\\test_addon.dll").c_str(),
                          (f.folder + "test_addon.dll").c_str(), FALSE));
    ASSERT_TRUE(StartTavrix(p, f));
    main = FindProcessWindow("FS98MAIN", p.Id(), Patience);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(Logged(f, "LogOptions=")) << f.Log();
    ASSERT_TRUE(WaitFor([&] { return !ServerMenu(f).empty(); })) << "the add-on saw no WebSocket menu";
}

TEST(WebSocketServer, StartedOnceStoppedNoticedWhenKilledAndEndedAtExit) {
    TavrixFolder f("websocket_run", ServerIni);
    ASSERT_TRUE(InstallWebSocketServer(f));
    ServerWatch server(WebSocketServerPath(f));
    Process p;
    HWND main = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithServerMenu(f, p, main));
    EXPECT_EQ(ServerMenu(f), "100");

    SendMessageA(main, WM_COMMAND, 40059, 0);
    ASSERT_TRUE(WaitFor([&] { return server.Count() == 1; })) << f.Log();
    EXPECT_TRUE(server.Alive(0));
    EXPECT_EQ(_stricmp(server[0].command.c_str(), ("\"" + WebSocketServerPath(f) + "\"").c_str()), 0)
        << "no arguments: " << server[0].command;
    EXPECT_EQ(_stricmp((server[0].folder + "\\").c_str(), (f.folder + "Utils\\").c_str()), 0) << server[0].folder;
    EXPECT_TRUE(Logged(f, "Run: \"" + WebSocketServerPath(f) + "\"")) << f.Log();
    EXPECT_TRUE(MenuBecomes(f, "010"));

    // A second Start while it runs starts nothing.
    SendMessageA(main, WM_COMMAND, 40059, 0);
    EXPECT_TRUE(Logged(f, "TAVRIX couldn't run: \"" + WebSocketServerPath(f) + "\" [Already Running]")) << f.Log();
    EXPECT_EQ(server.Count(), 1u);

    SendMessageA(main, WM_COMMAND, 40061, 0);
    EXPECT_TRUE(server.Ended(0, Patience));
    EXPECT_TRUE(Logged(f, "Stopped: \"" + WebSocketServerPath(f) + "\"")) << f.Log();
    EXPECT_TRUE(MenuBecomes(f, "100"));
    // Stop with nothing running changes nothing; Start works as before.
    SendMessageA(main, WM_COMMAND, 40061, 0);
    SendMessageA(main, WM_COMMAND, 40059, 0);
    ASSERT_TRUE(WaitFor([&] { return server.Count() == 2; })) << f.Log();
    EXPECT_EQ(Count(f.Log(), "Stopped: "), 1u) << f.Log();
    EXPECT_TRUE(MenuBecomes(f, "010"));

    // Ended from outside: the watch timer (1500 ms) notices and tidies up.
    ASSERT_TRUE(server.Kill(1));
    EXPECT_TRUE(Logged(f, "WebSocket Server no longer running")) << f.Log();
    EXPECT_TRUE(MenuBecomes(f, "100"));
    EXPECT_EQ(Count(f.Log(), "Stopped: "), 2u) << f.Log();
    SendMessageA(main, WM_COMMAND, 40059, 0);
    ASSERT_TRUE(WaitFor([&] { return server.Count() == 3; })) << f.Log();
    EXPECT_TRUE(MenuBecomes(f, "010"));

    // Exit ends a running server.
    EXPECT_EQ(StopTavrix(p), 0);
    EXPECT_TRUE(server.Ended(2, Patience));
    EXPECT_FALSE(server.AnyAlive());
    EXPECT_EQ(Count(f.Log(), "Stopped: "), 3u) << f.Log();
    EXPECT_EQ(Count(f.Log(), "Run: "), 3u) << f.Log();
}

// Auto-Start turned on starts the server and writes the key; turned off it
// leaves the server running; on again while it runs starts no second one.
TEST(WebSocketServer, AutoStartStartsOnlyWhenNotRunningAndWritesTheKey) {
    TavrixFolder f("websocket_auto", ServerIni);
    ASSERT_TRUE(InstallWebSocketServer(f));
    ServerWatch server(WebSocketServerPath(f));
    Process p;
    HWND main = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithServerMenu(f, p, main));
    struct Step {
        const char* key;
        const char* menu;
    } steps[] = {{"Yes", "011"}, {"No", "010"}, {"Yes", "011"}, {"No", "010"}};
    for (const Step& s : steps) {
        SendMessageA(main, WM_COMMAND, 40057, 0);
        EXPECT_TRUE(WaitFor([&] { return AutoStartKey(f) == s.key; })) << s.key << " " << AutoStartKey(f);
        EXPECT_TRUE(MenuBecomes(f, s.menu)) << s.menu << " " << ServerMenu(f);
        EXPECT_TRUE(WaitFor([&] { return server.Count() == 1; })) << f.Log();
        EXPECT_TRUE(server.Alive(0));
    }
    EXPECT_EQ(StopTavrix(p), 0);
    EXPECT_TRUE(server.Ended(0, Patience));
    EXPECT_EQ(Count(f.Log(), "Run: "), 1u) << f.Log();
    EXPECT_EQ(Count(f.Log(), "[Already Running]"), 0u) << f.Log();
}

// A server file that is no program, Stop with nothing running, and the help
// page: an empty setting opens nothing, a set one is opened.
TEST(WebSocketServer, NoProgramFailsWithItsErrorAndTheHelpPageIsASetting) {
    TavrixFolder f("websocket_bad", std::string(ServerIni) + "WebSocketServerHelp=\r\n");
    CreateDirectoryA((f.folder + "Utils").c_str(), nullptr);
    ASSERT_TRUE(WriteTextFile(WebSocketServerPath(f), "not a program\r\n"));
    std::string help = f.folder + "help_page.exe";
    ASSERT_TRUE(CopyFileA(BuiltProgram("tests\\bin\\websocket_server_standin.exe").c_str(), help.c_str(), FALSE));
    ServerWatch helpWatch(help);
    Process p;
    HWND main = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithServerMenu(f, p, main));

    struct Case {
        bool extras;
        const char* extrasLine;
    } cases[] = {{false, nullptr}, {true, "*** Error starting WebSocketServer"}};
    std::string failed = "TAVRIX couldn't run: \"" + WebSocketServerPath(f) + "\" [Error=";
    for (const Case& c : cases) {
        if (c.extras) SendMessageA(main, WM_COMMAND, 40024, 0);   // Log > Extras
        SendMessageA(main, WM_COMMAND, 40059, 0);
        EXPECT_TRUE(WaitFor([&] { return Count(f.Log(), failed) == (c.extras ? 2u : 1u); })) << f.Log();
        if (c.extrasLine) {
            EXPECT_TRUE(Logged(f, c.extrasLine)) << f.Log();
        }
        SendMessageA(main, WM_COMMAND, 40061, 0);
        EXPECT_EQ(ServerMenu(f), "100");
    }
    EXPECT_EQ(Count(f.Log(), "Run: "), 0u);
    EXPECT_EQ(Count(f.Log(), "Stopped: "), 0u);

    SendMessageA(main, WM_COMMAND, 40063, 0);
    EXPECT_TRUE(Logged(f, "WebSocket Server help: no address set in [General] WebSocketServerHelp")) << f.Log();
    EXPECT_EQ(helpWatch.Count(), 0u);
    ASSERT_TRUE(WritePrivateProfileStringA("General", "WebSocketServerHelp", help.c_str(),
                                           (f.folder + "TAVRIX7.ini").c_str()));
    SendMessageA(main, WM_COMMAND, 40063, 0);
    EXPECT_TRUE(WaitFor([&] { return helpWatch.Count() == 1; })) << "the help address was not opened";
    EXPECT_EQ(StopTavrix(p), 0);
}

// A program that cannot be ended in time (here: terminating is not allowed
// through the handle held) is logged as timed out, and its handles go anyway.
TEST(WebSocketServer, EndingAProgramLogsStoppedOrTimedOut) {
    std::string dir = FreshFolder("websocket_end");
    std::string exe = dir + "program.exe";
    ASSERT_TRUE(CopyFileA(BuiltProgram("tests\\bin\\websocket_server_standin.exe").c_str(), exe.c_str(), FALSE));
    CloseLogFile();
    SetupFilePaths((dir + "TAVRIX7.exe").c_str());
    LogOptions = 1;
    StartNewLogFile(2);
    struct Case {
        DWORD access;
        bool ends;
        const char* line;
    } cases[] = {{PROCESS_ALL_ACCESS, true, "Stopped: \""}, {SYNCHRONIZE, false, "Timed-out stopping: \""}};
    for (const Case& c : cases) {
        Process program;
        ASSERT_TRUE(program.Start(exe));
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), program.Handle(), GetCurrentProcess(), &pi.hProcess, c.access,
                                    FALSE, 0));
        // Only the wait for a program that ends may be long: it returns at the end.
        EXPECT_EQ(EndStartedProgram(pi, exe.c_str(), c.ends ? Patience : 500), c.ends) << c.line;
        EXPECT_EQ(pi.hProcess, nullptr);
        EXPECT_EQ(program.Running(), !c.ends) << c.line;
        program.Kill();
    }
    CloseLogFile();
    std::string log = ReadTextFile(dir + "TAVRIX7.log");
    for (const Case& c : cases) EXPECT_EQ(Count(log, c.line + exe + "\""), 1u) << log;
}

}  // namespace
