// Plug-ins' display texts, menus, prompts and keys inside TAVRIX7.exe, with
// the stand-in's message windows, menus and key journal: a plug-in runs the
// case a client writes into 0x66FC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/offsets/sim_session.h"

namespace {

constexpr uint32_t AskerFile = 1;   // [LuaFiles] number of asker.lua

class DisplayE2e : public SimSession {
protected:
    HWND ace = nullptr;

    void SetUp() override {
        std::string scripts = FreshFolder("display_plugins_scripts");
        for (auto [fixture, as] : {std::pair{"display_cases.lua", "ipcInit.lua"}, std::pair{"quiet.lua", "ipcReady.lua"},
                                   std::pair{"asker.lua", "asker.lua"}}) {
            std::string text = ReadTextFile(WinPath(std::string(FIXTURES_DIR) + "/" + fixture));
            ASSERT_FALSE(text.empty()) << fixture;
            ASSERT_TRUE(WriteTextFile(scripts + as, text));
        }
        ASSERT_NO_FATAL_FAILURE(SimSession::Start(
            "display_plugins", Ini("LogButtonsKeys=Yes\r\n", "[LuaFiles]\r\nLuaPath=" + scripts + "\r\n1=asker\r\n")));
        ace = FindProcessWindow("AceApp", sim.Proc().Id(), Patience);
        ASSERT_NE(ace, nullptr);
        ASSERT_NO_FATAL_FAILURE(Connect());
    }
    bool RunCase(uint32_t n, DWORD ms = Patience) {
        const std::vector<uint8_t> zeros(0x30, 0);
        if (!Write(0x66C0, zeros.data(), 0x30) || !WriteValue<uint32_t>(0x66F8, 0)) return false;
        return StartCase(n) && Acked(n, ms);
    }
    uint32_t started = 0;   // the value of the case last started
    bool StartCase(uint32_t n) {
        started = (started & ~0xFFu) + 0x100 + n;
        return WriteValue<uint32_t>(0x66FC, started);
    }
    bool Acked(uint32_t n, DWORD ms = Patience) {
        return (started & 0xFF) == n && WaitFor([&] { return Read<uint32_t>(0x66F8) == started; }, ms);
    }
    int32_t Result(int i) { return Read<int32_t>(0x66C0 + 4 * i); }
    // Keys a user types while the simulator shows the prompt reach the
    // program's main window.
    void Type(const char* text) {
        for (const char* p = text; *p; p++) PostMessageA(main, WM_CHAR, WPARAM(*p), 1);
    }
    void Key(WPARAM key) { PostMessageA(main, WM_KEYDOWN, key, 1); }
    bool WriteDisplayOffsets(const char* text, uint8_t control, int16_t seconds = 0) {
        uint8_t area[1024] = {};
        memcpy(area, text, strlen(text));
        area[0x3FD] = control;
        memcpy(area + 0x3FE, &seconds, 2);
        return Write(0x9800, area, sizeof area);
    }
    // The window's place in its parent's client area (the screen for a top-level one).
    static RECT PlaceOf(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};

TEST_F(DisplayE2e, MessageWindowPlacement) {
    // No message window: "INITIAL" is shown to make the simulator open one and taken away again.
    size_t mark = JournalSize();
    ASSERT_TRUE(RunCase(1));
    for (int i = 0; i < 5; i++) EXPECT_EQ(Result(i), 0) << i;
    EXPECT_TRUE(JournalHasFrom(mark, "text shown 4208892056 \"INITIAL", Patience));
    EXPECT_TRUE(JournalHasFrom(mark, "text removed 4208892056", Patience));

    // Docked, on a 1000 x 800 simulator window: per cent of its client area.
    ASSERT_TRUE(sim.Ok("clientsize 1000 800"));
    ASSERT_TRUE(sim.Ok("msgwindow docked"));
    HWND message = FindWindowExA(ace, nullptr, "FS98CHILD", "SimConnect Message Window");
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(RunCase(2));
    EXPECT_EQ(Result(5), 1);
    // The simulator's window moves in its own process: wait for it to settle.
    WaitFor([&] { return PlaceOf(message).left == 100; });
    RECT r = PlaceOf(message);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 160);
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 400);
    // The placement as the system gives it for the window (Wine gives a
    // child's normal position in screen terms).
    auto placement = [](HWND w) {
        WINDOWPLACEMENT p{};
        p.length = sizeof p;
        GetWindowPlacement(w, &p);
        return p.rcNormalPosition;
    };
    ASSERT_TRUE(RunCase(1));
    RECT normal = placement(message);
    const int32_t docked[] = {1, normal.left, normal.top, 500, 400};
    for (int i = 0; i < 5; i++) EXPECT_EQ(Result(i), docked[i]) << i;

    // Floating, in pixels.
    ASSERT_TRUE(sim.Ok("msgwindow floating"));
    ASSERT_TRUE(RunCase(3));
    EXPECT_EQ(Result(5), 1);
    ASSERT_TRUE(RunCase(1));
    const int32_t floating[] = {-1, 30, 40, 300, 200};
    for (int i = 0; i < 5; i++) EXPECT_EQ(Result(i), floating[i]) << i;

    // Without a message window the placement waits for the "LUA display" window
    // and is applied with the next display text.
    ASSERT_TRUE(sim.Ok("msgwindow off"));
    ASSERT_TRUE(sim.Ok("luadisplay docked"));
    HWND lua = FindWindowExA(ace, nullptr, "FS98CHILD", "LUA display");
    ASSERT_NE(lua, nullptr);
    ASSERT_TRUE(RunCase(3));
    EXPECT_EQ(Result(5), 0);
    // The "INITIAL" text that asked for a message window carried it.
    EXPECT_TRUE(WaitFor([&] { return PlaceOf(lua).left == 30; }));
    r = PlaceOf(lua);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);
}

// A plug-in's display text is shown, and taken away when the plug-in ends.
TEST_F(DisplayE2e, DisplayTextClearedWhenItsPluginEnds) {
    size_t mark = JournalSize();
    ASSERT_TRUE(RunCase(4));
    ASSERT_TRUE(JournalHasFrom(mark, "text shown 4208892056 \"hello from a plug-in", Patience));
    EXPECT_TRUE(JournalWith("text removed 4208892056", mark).empty());
    char command[40] = "LuaKill ipcInit";
    ASSERT_TRUE(Write(0x0D70, command, sizeof command));
    EXPECT_TRUE(JournalHasFrom(mark, "text removed 4208892056", Patience));
}

// A client's text in the display offsets (0x9800, the control byte at
// 0x9BFD: bit 7 single line, the rest the line + 32) goes to the display the
// plug-ins share and is shown whole.
TEST_F(DisplayE2e, DisplayOffsetsShowTheSharedDisplay) {
    struct Case {
        const char* text;
        uint8_t control;
        const char* shown;
    } cases[] = {
        {"offset text", 32, "\"offset text\\n\""},
        {"fourth", 36, "\"offset text\\n\\nfourth\\n\""},   // line 3 made an empty line
        {"a\r\nb", 0x80 | 33, "\"ab\\n\\nfourth\\n\""},     // one line, its line breaks dropped
    };
    for (const Case& c : cases) {
        size_t mark = JournalSize();
        ASSERT_TRUE(WriteDisplayOffsets(c.text, c.control));
        std::string want = std::string("text shown 4208892056 ") + c.shown;
        EXPECT_TRUE(JournalHasFrom(mark, want, Patience)) << want;
    }
}

// A client's display text leaves the display without an owner: the plug-in
// that showed the text before can no longer take it away.
TEST_F(DisplayE2e, DisplayOffsetsTakeTheDisplayFromThePlugin) {
    const std::string removed = "text removed 4208892056 result 65538";
    for (bool client : {false, true}) {
        size_t mark = JournalSize();
        ASSERT_TRUE(RunCase(4));
        ASSERT_TRUE(JournalHasFrom(mark, "text shown 4208892056 \"hello from a plug-in", Patience));
        if (client) {
            ASSERT_TRUE(WriteDisplayOffsets("from a client", 32));
            ASSERT_TRUE(JournalHasFrom(mark, "text shown 4208892056 \"from a client", Patience));
        }
        ASSERT_TRUE(RunCase(10));   // the plug-in's empty text
        if (!client) {
            EXPECT_TRUE(JournalHasFrom(mark, removed, Patience));
            continue;
        }
        // Anything the plug-in sent comes before this text on the same connection.
        ASSERT_TRUE(WriteDisplayOffsets("later", 32));
        ASSERT_TRUE(JournalHasFrom(mark, "text shown 4208892056 \"later", Patience));
        EXPECT_TRUE(JournalWith(removed, mark).empty());
    }
}

// The menu a plug-in shows, answered in the simulator, reaches its
// event.menuselect function: 1-9 for the first nine items, 0 for the tenth,
// 255 when removed.
TEST_F(DisplayE2e, MenuSelectionReachesThePlugin) {
    struct Case {
        const char* answer;   // the stand-in's menu result
        int32_t selection;
    } cases[] = {{"menu 1", 2}, {"menu 0", 1}, {"menu 9", 0}, {"menu 65538", 255}};
    for (const Case& c : cases) {
        size_t mark = JournalSize();
        ASSERT_TRUE(RunCase(5));
        ASSERT_TRUE(JournalHasFrom(mark, "text shown 4208859160 \"Title", Patience));
        ASSERT_TRUE(WriteValue<int32_t>(0x66D8, -1));
        ASSERT_TRUE(sim.Ok(c.answer));
        EXPECT_TRUE(WaitFor([&] { return Result(6) == c.selection; })) << c.answer << " gave " << Result(6);
    }
}

// ipc.ask answered by keys posted to the main window; a second asker waits
// for the first; a killed asker gives the keyboard back.
TEST_F(DisplayE2e, PromptsAnsweredByKeys) {
    ASSERT_TRUE(StartCase(6));
    ASSERT_TRUE(WaitFor([&] { return !JournalWith("Name?").empty(); }));
    Type("ac");
    Key(VK_RETURN);
    ASSERT_TRUE(Acked(6));
    EXPECT_EQ(ReadText(0x66E0, 8), "ac");

    size_t mark = JournalSize();
    ASSERT_TRUE(StartCase(6));
    ASSERT_TRUE(JournalHasFrom(mark, "Name?", Patience));
    Type("zz");
    Key(VK_ESCAPE);
    ASSERT_TRUE(Acked(6));
    EXPECT_EQ(ReadText(0x66E0, 8), "nil");

    // The asker owns the keyboard: the second prompt waits, and the keys go
    // to the first until it is answered.
    const uint8_t none[8] = {};
    ASSERT_TRUE(Write(0x66F0, none, 8));
    mark = JournalSize();
    ASSERT_TRUE(RunCase(9));
    ASSERT_TRUE(JournalHasFrom(mark, "First?", Patience));
    ASSERT_TRUE(StartCase(6));
    mark = JournalSize();
    Type("x");
    Key(VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return ReadText(0x66F0, 8) == "x"; }));
    EXPECT_NE(Read<uint32_t>(0x66F8), started);
    // Its prompt comes up once the first is answered.
    ASSERT_TRUE(JournalHasFrom(mark, "Name?", Patience));
    Type("q");
    Key(VK_RETURN);
    ASSERT_TRUE(Acked(6));
    EXPECT_EQ(ReadText(0x66E0, 8), "q");

    // Killed while it asks (a Lua kill control at 0x3110): the next prompt gets the keys.
    mark = JournalSize();
    ASSERT_TRUE(RunCase(9));
    ASSERT_TRUE(JournalHasFrom(mark, "First?", Patience));
    uint32_t kill[2] = {0x80000000u | AskerFile << 16 | 1, 0};
    ASSERT_TRUE(Write(0x3110, kill, sizeof kill));
    ASSERT_TRUE(StartCase(6));
    ASSERT_TRUE(WaitFor([&] { return JournalWith("Name?", mark).size() > 0; }));
    Type("k");
    Key(VK_RETURN);
    ASSERT_TRUE(Acked(6));
    EXPECT_EQ(ReadText(0x66E0, 8), "k");
    EXPECT_EQ(ReadText(0x66F0, 8), "x");   // the killed asker never answered
}

// keypressplus with option 4 brings the simulator's window to the front
// before the key; with 8 the window that had the focus gets it back.
TEST_F(DisplayE2e, KeysAtTheSimulatorsWindow) {
    size_t mark = JournalSize();
    ASSERT_TRUE(RunCase(7));
    EXPECT_TRUE(JournalHasFrom(mark, "window WM_KEYDOWN 65", Patience));
    EXPECT_TRUE(JournalHasFrom(mark, "window WM_KEYUP 65", Patience));

    HWND own = CreateWindowExA(0, "STATIC", "focus holder", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    auto pump = [] {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    };
    ASSERT_TRUE(WaitFor([&] {
        pump();
        SetForegroundWindow(own);
        return GetForegroundWindow() == own;
    }));
    mark = JournalSize();
    ASSERT_TRUE(StartCase(8));
    ASSERT_TRUE(WaitFor([&] {
        pump();
        return Read<uint32_t>(0x66F8) == started;
    }));
    EXPECT_TRUE(JournalHasFrom(mark, "window WM_KEYDOWN 66", Patience));
    EXPECT_TRUE(WaitFor([&] {
        pump();
        return GetForegroundWindow() == own;
    }));
    DestroyWindow(own);
}

}  // namespace
