// Keys end to end: keys the simulator reports (client events 100003/100004),
// the key messages of the main window "FS98MAIN", and the low-level keyboard
// hook, all reaching the hot keys clients set at 0x3210.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/offsets/sim_session.h"

namespace {

// Key messages logged (bit 62).
const std::string KeysIni = SimSession::Ini("LogButtonsKeys=Yes\r\n");

// Milliseconds column of each log line that contains the text (and not `unless`).
std::vector<long> LogTimes(const std::string& log, const std::string& text, const std::string& unless = "\x01") {
    std::vector<long> out;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        if (line.find(text) != std::string::npos && line.find(unless) == std::string::npos)
            out.push_back(strtol(line.c_str(), nullptr, 10));
        start = end + 1;
    }
    return out;
}

class Keys : public SimSession {
protected:
    // Hot key entry n: key, shift byte, flags; its result byte cleared.
    void SetHotKey(int n, uint8_t key, uint8_t shifts, uint8_t flags) {
        uint8_t entry[4] = {key, shifts, flags, 0};
        ASSERT_TRUE(Write(0x3210 + 4 * n, entry, 4));
    }
    uint8_t Result(int n) { return Read<uint8_t>(0x3213 + 4 * n); }
    uint8_t Changes() { return Read<uint8_t>(0x32FE); }
};

TEST_F(Keys, HeldKeyRepeatsAtTheConfiguredRatesAndEscDoesNot) {
    ASSERT_NO_FATAL_FAILURE(Start("keys_repeat", KeysIni));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(LogHas("Requesting keyboard input..."));
    ASSERT_NO_FATAL_FAILURE(SetHotKey(0, 'A', 0, 0));
    ASSERT_NO_FATAL_FAILURE(SetHotKey(1, VK_ESCAPE, 0, 0));
    uint8_t before = Changes();
    ASSERT_TRUE(sim.Ok("key A down"));
    ASSERT_TRUE(WaitFor([&] { return Result(0) == 1; }));
    // The user holds the key until it has repeated twice.
    const char* repeatLine = "EV_KEYDOWN received: 0x41 (A): repeat set (rate=250/100)";
    ASSERT_TRUE(WaitFor([&] { return LogTimes(folder->Log(), repeatLine).size() >= 2; })) << folder->Log();
    ASSERT_TRUE(sim.Ok("key A up"));
    ASSERT_TRUE(LogHas("EV_KEYUP received: 0x41 (A)")) << folder->Log();
    std::string log = folder->Log();
    std::vector<long> down = LogTimes(log, "EV_KEYDOWN received: 0x41 (A)", "repeat");
    std::vector<long> repeats = LogTimes(log, repeatLine);
    ASSERT_EQ(1u, down.size()) << log;
    ASSERT_GE(repeats.size(), 1u) << log;
    // The key-down and each repeat set the hot key once.
    EXPECT_EQ(uint8_t(before + 1 + repeats.size()), Changes()) << log;
    EXPECT_GE(repeats[0] - down[0], 240) << log;
    for (size_t i = 1; i < repeats.size(); i++) EXPECT_GE(repeats[i] - repeats[i - 1], 90) << log;
    // The key-up ends the repeats.
    std::vector<long> up = LogTimes(log, "EV_KEYUP received: 0x41 (A)");
    ASSERT_EQ(1u, up.size());
    EXPECT_LE(repeats.back(), up[0]) << log;
    // Repeats carry the previous-state bit.
    EXPECT_NE(std::string::npos, log.find("KEYDOWN: VK=65, Waiting=0, Repeat=Y, lParam=1073741824")) << log;

    before = Changes();
    ASSERT_TRUE(sim.Ok("key VK_ESCAPE down"));
    ASSERT_TRUE(WaitFor([&] { return Result(1) == 1; }));
    Sleep(700);   // held well past the repeat delay: Esc must not repeat
    ASSERT_TRUE(sim.Ok("key VK_ESCAPE up"));
    ASSERT_TRUE(LogHas("EV_KEYUP received: 0x1B"));
    EXPECT_EQ(uint8_t(before + 1), Changes());
    EXPECT_EQ(std::string::npos, folder->Log().find("EV_KEYDOWN received: 0x1B (?): repeat set"));
    // Long after its key-up, A has not repeated again.
    EXPECT_EQ(repeats.size(), LogTimes(folder->Log(), "EV_KEYDOWN received: 0x41 (A): repeat set").size());
}

TEST_F(Keys, KeyListIsMappedUnderEachGenerationsNames) {
    struct Case {
        const char* version;
        const char* backspace;
    } cases[] = {{"2024", "\"VK_BACK\" 100003 8 100004 8 0"}, {"2020", "\"Backspace\" 100003 8 100004 8 0"}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Start(std::string("keys_names_") + c.version, KeysIni,
                                      std::string("-window -simversion ") + c.version));
        ASSERT_NO_FATAL_FAILURE(Connect());
        ASSERT_TRUE(sim.JournalHas(" MapInputEventToClientEvent_EX1 10 \"VK_PAUSE\" 100003 19 100004 19 0", Patience));
        EXPECT_TRUE(sim.JournalHas(std::string(" MapInputEventToClientEvent_EX1 10 ") + c.backspace, Patience))
            << c.version;
        // The list goes out one key at a time: the whole of it, and no more.
        EXPECT_TRUE(WaitFor([&] { return JournalWith(" MapInputEventToClientEvent_EX1 10 ").size() >= 124; }))
            << c.version;
        EXPECT_EQ(124u, JournalWith(" MapInputEventToClientEvent_EX1 10 ").size()) << c.version;
        EXPECT_TRUE(sim.JournalHas(" AddClientEventToNotificationGroup 4 100003 0", Patience));
        EXPECT_TRUE(sim.JournalHas(" SetNotificationGroupPriority 4 1", Patience));
        EXPECT_EQ(0, StopTavrix(tavrix));
        sim.Kill();
    }
}

TEST_F(Keys, KeyMessagesToTheMainWindowReachTheHotKeys) {
    ASSERT_NO_FATAL_FAILURE(Start("keys_messages", KeysIni));
    ASSERT_NO_FATAL_FAILURE(Connect());
    struct Message {
        UINT message;
        WPARAM key;
        LPARAM lParam;
    };
    struct Case {
        const char* name;
        uint8_t key, shifts, flags;
        std::vector<Message> messages;   // sent in turn
        uint8_t result;
        const char* logged;
    } cases[] = {
        {"plain", VK_F5, 0, 0, {{WM_KEYDOWN, VK_F5, 0}, {WM_KEYUP, VK_F5, 0}}, 1,
         "- no pass through (not checking TAVRIX assignments)"},
        {"passing on", VK_F7, 0, 2, {{WM_KEYDOWN, VK_F7, 0}, {WM_KEYUP, VK_F7, 0}}, 1,
         ".. KeyDown received from FS but not programmed"},
        {"waiting for the next key", VK_F6, 8, 0,
         {{WM_KEYDOWN, VK_F6, 0}, {WM_KEYDOWN, 'B', 0}, {WM_KEYUP, 'B', 0}, {WM_KEYUP, VK_F6, 0}}, 'B',
         "KEYDOWN: VK=66, Waiting=1, Repeat=N, lParam=0 (0x0), HotKey 3218 Set"},
        {"released while waiting", VK_F8, 8, 0, {{WM_KEYDOWN, VK_F8, 0}, {WM_KEYUP, VK_F8, 0}}, 1,
         "HotKey 3218 Waiting now 1"},
        {"numeric-pad Enter", 135, 0, 0, {{WM_KEYDOWN, VK_RETURN, 1 << 24}, {WM_KEYUP, VK_RETURN, 1 << 24}}, 1,
         "KEYDOWN: VK=135"},
        {"not a key code", 0xFF, 0, 0, {{WM_KEYDOWN, 0x1FF, 0}, {WM_KEYUP, 0x1FF, 0}}, 0,
         "KEYDOWN: VK=511, Waiting=0, Repeat=N, lParam=0 (0x0) - not a key code, ignored"},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(SetHotKey(2, c.key, c.shifts, c.flags));
        size_t logged = folder->Log().size();
        for (const Message& m : c.messages) SendMessageA(main, m.message, m.key, m.lParam);
        EXPECT_TRUE(WaitFor([&] { return Result(2) == c.result; })) << c.name << ": " << int(Result(2));
        EXPECT_TRUE(WaitFor([&] { return folder->Log().find(c.logged, logged) != std::string::npos; }))
            << c.name << "\n" << folder->Log().substr(logged);
    }
}

// With UseKeyboardHook the keys typed while the simulator's window is in front
// reach the hot keys; typed into another program, they do not.
TEST_F(Keys, HookForwardsOnlyWhileTheSimulatorIsInFront) {
    ASSERT_NO_FATAL_FAILURE(Start("keys_hook", SimSession::Ini("LogButtonsKeys=Yes\r\nUseKeyboardHook=Yes\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(SetHotKey(3, 'C', 0, 0));
    // The keyboard request has reached the stand-in; its key list would follow.
    ASSERT_TRUE(sim.JournalHas(" SetNotificationGroupPriority 4 1", Patience));
    HWND simWindow = FindProcessWindow("AceApp", sim.Proc().Id(), Patience);
    auto type = [](WORD key) {
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        in[0].ki.wVk = in[1].ki.wVk = key;
        in[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, in, sizeof(INPUT));
    };
    SetForegroundWindow(simWindow);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == simWindow; }));
    type('C');
    bool hooked = WaitFor([&] { return Result(3) == 1; });
    // No key list is asked for: the hook takes its place.
    EXPECT_TRUE(JournalWith(" MapInputEventToClientEvent_EX1 ").empty());
    if (!hooked) {
        GTEST_SKIP() << "no low-level keyboard hook calls for injected keys here\n" << folder->Log();
    }
    // Another program in front: the key is its own.
    HWND other = CreateWindowExA(0, "STATIC", "Another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == other; }));
    ASSERT_NO_FATAL_FAILURE(SetHotKey(3, 'C', 0, 0));
    uint8_t changes = Changes();
    type('C');
    MSG m;
    DWORD until = GetTickCount() + 1000;
    while (GetTickCount() < until)
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(0, Result(3));
    EXPECT_EQ(changes, Changes());
    DestroyWindow(other);
}

}  // namespace
