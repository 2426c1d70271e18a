// Display texts, the message window's placement, menus and prompts, with the
// requests the GUI thread receives recorded on their way in.
#include "plugin_fixture.h"

#include <mutex>
#include <string>
#include <vector>

#include "lua_host/libs/ipc_display.h"
#include "lua_host/plugins/ask_keys.h"
#include "lua_host/plugins/plugin_host.h"
#include "offsets/ipc/ipc_windows.h"
#include "test_support.h"

namespace {

struct Request {
    UINT message;
    std::string data;
    LPARAM value;
    DWORD tick;
};
std::vector<Request> Requests;
WNDPROC InternalProc;

LRESULT CALLBACK Recorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LUADISPLAY || message == WM_SIMTEXT)
        Requests.push_back({message, wParam ? reinterpret_cast<const char*>(wParam) : "", lParam, GetTickCount()});
    if (message == WM_SIMMENU)
        Requests.push_back({message, std::string(reinterpret_cast<const char*>(wParam), static_cast<size_t>(lParam)),
                            lParam, GetTickCount()});
    return CallWindowProcA(InternalProc, window, message, wParam, lParam);
}

class IpcDisplay : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        ResetDisplayLines();
        Requests.clear();
        InternalProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(InternalWindowHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Recorder)));
        Pump(30);   // what the last test's end posted
        Requests.clear();
    }
    void TearDown() override {
        PluginTest::TearDown();
        SetWindowLongPtrA(InternalWindowHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(InternalProc));
        if (SimWindowHandle) DestroyWindow(SimWindowHandle);
        SimWindowHandle = nullptr;
    }
    std::vector<Request> Shown(UINT message = WM_LUADISPLAY) const {
        std::vector<Request> out;
        for (const Request& r : Requests)
            if (r.message == message) out.push_back(r);
        return out;
    }
    // A simulator window with the given client size and a docked message window.
    static HWND MakeSimWindows(int width, int height, bool messageWindow) {
        WNDCLASSA c{};
        c.lpfnWndProc = DefWindowProcA;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "AceApp";
        RegisterClassA(&c);
        c.lpszClassName = "FS98CHILD";
        RegisterClassA(&c);
        RECT r{0, 0, width, height};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        SimWindowHandle = CreateWindowA("AceApp", "sim", WS_OVERLAPPEDWINDOW, 0, 0, r.right - r.left, r.bottom - r.top,
                                        nullptr, nullptr, c.hInstance, nullptr);
        if (!messageWindow) return nullptr;
        return CreateWindowA("FS98CHILD", "SimConnect Message Window", WS_CHILD | WS_VISIBLE, 5, 5, 50, 50,
                             SimWindowHandle, nullptr, c.hInstance, nullptr);
    }
};

TEST_F(IpcDisplay, LinesAppendScrollAndJoin) {
    struct Case {
        const char* chunk;
        std::string joined;
    } cases[] = {
        {"for _, t in ipairs({'a', 'b', 'c', 'd'}) do ipc.lineDisplay(t, -3) end", "b\nc\nd\n"},
        {"ipc.lineDisplay('x', 3)", "\nx\n"},
        {"ipc.lineDisplay('ab\\r\\ncd')", "abcd\n"},
        {"ipc.lineDisplay('one', 1) ipc.LineDisplay('two', 2) ipc.lineDisplay('ONE', 1)", "ONE\ntwo\n"},
        {"ipc.lineDisplay('far', 1e300)", std::string(30, '\n') + "far\n"},
        {"ipc.lineDisplay('up', -1e300) ipc.lineDisplay()", "up\n"},
        {"ipc.display('whole\\ntext', 0)", "whole\ntext\n"},
        {"ipc.lineDisplay(string.rep('L', 1000000), 1)", std::string(255, 'L') + "\n"},
    };
    for (const Case& c : cases) {
        ResetDisplayLines();
        Requests.clear();
        const std::string& expected = c.joined;
        EXPECT_EQ(RunChunk(*this, c.chunk), "") << c.chunk;
        EXPECT_EQ(std::string(DisplayJoinedText()), expected) << c.chunk;
        // The text was sent; the plug-in's end then takes it away.
        std::vector<Request> shown = Shown();
        ASSERT_GE(shown.size(), 2u) << c.chunk;
        EXPECT_EQ(shown[shown.size() - 2].data, expected) << c.chunk;
        EXPECT_EQ(shown.back().data, "") << c.chunk;
    }
    // A whole text of 8000 characters stops at 1022 and stays in the block.
    ResetDisplayLines();
    EXPECT_EQ(RunChunk(*this, "ipc.display(string.rep('w', 8000), 0)"), "");
    EXPECT_EQ(std::string(DisplayJoinedText()), std::string(1022, 'w') + "\n");
}

TEST_F(IpcDisplay, TimedTextsAreClearedByTheirOwner) {
    Script("timed.lua",
           "ipc.display('five', 1) ipc.display('mode', 1, 1) ipc.display('scroll', 1, -2)\n"
           "ipc.log('shown') ipc.sleep(60000)\n");
    ASSERT_TRUE(Start("timed.lua"));
    ASSERT_TRUE(LogHas("shown"));
    std::vector<Request> shown = Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].value, 1);
    EXPECT_EQ(shown[1].value, 0x4001);
    EXPECT_EQ(static_cast<int32_t>(shown[2].value), -0x4002);
    // Each display killed the previous timer: the last one clears after its 2 s,
    // counted from the arrival of that display (when the test saw the log
    // line does not matter).
    ASSERT_TRUE(WaitFor([&] { Pump(10); return Shown().size() == 4; }));
    EXPECT_EQ(Shown()[3].data, "");
    EXPECT_GE(Shown()[3].tick - shown[2].tick, 1500u);

    // Another plug-in's empty text does not clear what this one showed; its own
    // does, and so does its end while it owns the display.
    Requests.clear();
    EXPECT_EQ(RunChunk(*this, "ipc.display('stays', 0) ipc.display('', 0)"), "");
    ASSERT_GE(Shown().size(), 2u);
    EXPECT_EQ(Shown()[1].data, "");   // the text, then its own clear
    Script("owner.lua", "ipc.display('kept', 0) ipc.log('kept') ipc.sleep(60000)\n");
    ASSERT_TRUE(Start("owner.lua"));
    ASSERT_TRUE(LogHas("kept"));
    Requests.clear();
    EXPECT_EQ(RunChunk(*this, "ipc.display('') ipc.display(nil, 5) ipc.display()"), "");
    Pump(300);
    EXPECT_TRUE(Shown().empty());
    KillLuaPlugins("owner.lua", 1, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { Pump(10); return !Shown().empty(); }));
    EXPECT_EQ(Shown()[0].data, "");
}

TEST_F(IpcDisplay, PlacementInPercentAndPixels) {
    HWND message = MakeSimWindows(1000, 800, true);
    ASSERT_NE(message, nullptr);
    std::string out = RunChunk(*this,
                               "ipc.log(tostring(ipc.setdisplay(1, 2, 3)))\n"
                               "ipc.log(tostring(ipc.setdisplay('SET_PCTS', 10, 20, 50, 50)))\n"
                               "ipc.log(table.concat({ipc.getdisplay()}, ','))\n"
                               "ipc.log(tostring(ipc.SetDisplay(1, 10, 20, 150, 50)))\n"
                               "ipc.log(table.concat({ipc.GetDisplay()}, ','))\n"
                               "ipc.log(tostring(ipc.setowndisplay(0, 7, 8, 90, 60)))\n"
                               "ipc.log(table.concat({ipc.getdisplay()}, ','))\n"
                               "ipc.log(tostring(ipc.setdisplay(1e300, -1e300, 0/0, 'x')))\n");
    EXPECT_EQ(out,
              "false\ntrue\n1,100,160,500,400\ntrue\n1,0,160,1000,400\ntrue\n1,7,8,90,60\ntrue\n");
    EXPECT_FALSE(LuaDisplayPlacement.pending);
}

TEST_F(IpcDisplay, WithoutAMessageWindowInitialIsShownAndTakenAway) {
    MakeSimWindows(640, 480, false);
    std::string out = RunChunk(*this,
                               "ipc.log(table.concat({ipc.getdisplay()}, ','))\n"
                               "ipc.log(tostring(ipc.setdisplay(1, 10, 10, 50, 50)))\n");
    EXPECT_EQ(out, "0,0,0,0,0\nfalse\n");
    std::vector<Request> shown = Shown();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0].data, "INITIAL");
    EXPECT_EQ(shown[1].data, "");
    EXPECT_EQ(shown[2].data, "INITIAL\n");
    EXPECT_EQ(shown.back().data, "");
    // Nothing placed: the "LUA display" window takes the placement when it comes.
    EXPECT_TRUE(LuaDisplayPlacement.pending);
    EXPECT_EQ(LuaDisplayPlacement.width, 50);
}

TEST_F(IpcDisplay, MenusCarryTitlePromptAndTenItems) {
    struct Case {
        const char* call;
        std::string block;   // "" : nothing sent
    } cases[] = {
        {"ipc.SetMenu('T', 'P', {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})",
         std::string("T\0P\0" "1\0" "2\0" "3\0" "4\0" "5\0" "6\0" "7\0" "8\0" "9\0" "10\0\0", 26)},
        {"ipc.setmenu('T', {'a', 'b', {}, 'c'})", std::string("T\0 \0a\0b\0\0", 9)},
        {"ipc.SetMenu({'a'})", std::string(" \0a\0\0", 5)},
        {"ipc.SetMenu('T', 'P', 'no table')", std::string("T\0P\0\0", 5)},
        {"ipc.SetMenu({string.rep('m', 9000)})", ""},
        {"ipc.SetMenu(string.rep('m', 1000000), 'P', {})", ""},
    };
    for (const Case& c : cases) {
        Requests.clear();
        EXPECT_EQ(RunChunk(*this, c.call), "") << c.call;
        std::vector<Request> sent = Shown(WM_SIMMENU);
        if (c.block.empty()) {
            EXPECT_TRUE(sent.empty()) << c.call;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.call;
        EXPECT_EQ(sent[0].data, c.block) << c.call;
    }
    Requests.clear();
    EXPECT_EQ(RunChunk(*this, "ipc.SetMenu()"), "");
    ASSERT_EQ(Shown(WM_SIMMENU).size(), 1u);
    EXPECT_EQ(Shown(WM_SIMMENU)[0].value, 0);
}

class IpcAsk : public IpcDisplay {
protected:
    bool Owner(int32_t owner, DWORD ms = Patience) {
        return WaitFor([&] { Pump(5); return KeyInputOwner == owner; }, ms);
    }
    static void Type(const char* keys) {
        for (; *keys; keys++) LuaAskKeyInput(static_cast<unsigned char>(*keys), 0);
    }
};

TEST_F(IpcAsk, RepliesEscapesQueuesAndKills) {
    Script("asker.lua",
           "ipc.log('first ' .. tostring(ipc.ask('Name?')))\n"
           "ipc.log('second ' .. tostring(ipc.ask('Again?', 1)))\n"
           "ipc.log('none ' .. tostring(ipc.ask()))\n"
           "ipc.log('done')\n");
    ASSERT_TRUE(Start("asker.lua"));
    ASSERT_TRUE(WaitFor([&] { return Running("asker.lua") != nullptr; }));
    int32_t mine = ~static_cast<int32_t>(Running("asker.lua")->id);
    ASSERT_TRUE(Owner(mine));
    Type("ac");
    LuaAskKeyInput(VK_RETURN, 1);
    ASSERT_TRUE(LogHas("first ac"));
    ASSERT_TRUE(Owner(mine));
    LuaAskKeyInput(VK_ESCAPE, 1);
    ASSERT_TRUE(LogHas("done"));
    EXPECT_NE(Log().find("second nil"), std::string::npos);
    EXPECT_NE(Log().find("none nil"), std::string::npos);
    // The prompt went up with its blank line and cursor, the second in colour.
    std::vector<Request> prompts = Shown(WM_SIMTEXT);
    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts[0].data, "Name?\n \n_");
    EXPECT_EQ(prompts[0].value, 0);

    // A second asker waits until the first prompt is answered.
    Script("one.lua", "ipc.log('one ' .. tostring(ipc.ask('One?')))\n");
    Script("two.lua", "ipc.log('two ' .. tostring(ipc.ask('Two?')))\n");
    ASSERT_TRUE(Start("one.lua"));
    int32_t oneOwner = ~static_cast<int32_t>(Running("one.lua")->id);
    ASSERT_TRUE(Owner(oneOwner));
    ASSERT_TRUE(Start("two.lua"));
    int32_t twoOwner = ~static_cast<int32_t>(Running("two.lua")->id);
    Pump(400);
    EXPECT_EQ(KeyInputOwner, oneOwner);
    Type("1");
    LuaAskKeyInput(VK_RETURN, 1);
    ASSERT_TRUE(Owner(twoOwner));
    ASSERT_TRUE(LogHas("one 1"));
    // A kill ends the waiting asker and gives the keys back.
    KillLuaPlugins("two.lua", 1, 0, 0, 0);
    EXPECT_TRUE(Owner(0));
    EXPECT_TRUE(Ended("two.lua"));
}

}  // namespace
