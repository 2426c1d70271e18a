// The mouse and ext libraries inside TAVRIX7.exe: a plug-in runs the case a
// client writes into 0x66FC; the stand-in's window journals the mouse
// messages it gets, with client coordinates and times, and the programs the
// plug-in started are closed or killed at TAVRIX7's exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/devices/programs/program_target.h"
#include "tests/offsets/sim_session.h"

namespace {

struct MouseLine {
    std::string message;
    int x = 0, y = 0, delta = 0;
    long ms = 0;
};

class ExtMouseE2e : public SimSession {
protected:
    void SetUp() override {
        KillCopies("ya.exe");
        KillCopies("yb.exe");
        std::string scripts = FreshFolder("ext_mouse_scripts");
        for (auto [fixture, as] : {std::pair{"ext_mouse_cases.lua", "ipcInit.lua"}, std::pair{"quiet.lua", "ipcReady.lua"}}) {
            std::string text = ReadTextFile(WinPath(std::string(FIXTURES_DIR) + "/" + fixture));
            ASSERT_FALSE(text.empty()) << fixture;
            ASSERT_TRUE(WriteTextFile(scripts + as, text));
        }
        ASSERT_NO_FATAL_FAILURE(SimSession::Start(
            "ext_mouse", Ini("TimeForLuaClosing=1\r\n", "[LuaFiles]\r\nLuaPath=" + scripts + "\r\n")));
        TargetCopy(folder->folder, "ya.exe");
        TargetCopy(folder->folder, "yb.exe");
        ASSERT_NO_FATAL_FAILURE(Fly());
        ace = FindProcessWindow("AceApp", sim.Proc().Id(), Patience);
        ASSERT_NE(ace, nullptr);
        // Nothing of ours may lie over it where the pointer goes.
        SetWindowPos(ace, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        RECT r;
        GetClientRect(ace, &r);
        width = r.right;
        height = r.bottom;
        origin = {0, 0};
        ClientToScreen(ace, &origin);
    }
    void TearDown() override {
        SimSession::TearDown();
        KillCopies("ya.exe");
        KillCopies("yb.exe");
    }
    bool RunCase(uint32_t n) {
        if (!WriteValue<uint32_t>(0x66FC, n)) return false;
        return WaitFor([&] { return Read<uint32_t>(0x66F8) == n; });
    }
    std::vector<MouseLine> Mouse(const std::string& message, size_t from) {
        std::vector<MouseLine> out;
        for (const std::string& line : JournalWith("mouse " + message + " ", from)) {
            MouseLine m;
            char name[32];
            if (sscanf(line.c_str() + line.find("mouse "), "mouse %31s x=%d y=%d delta=%d ms=%ld", name, &m.x, &m.y,
                       &m.delta, &m.ms) == 5) {
                m.message = name;
                out.push_back(m);
            }
        }
        return out;
    }
    bool WaitMouse(const std::string& message, size_t from, size_t count = 1) {
        return WaitFor([&] { return Mouse(message, from).size() >= count; });
    }
    static POINT Cursor() {
        POINT p{};
        GetCursorPos(&p);
        return p;
    }
    HWND ace = nullptr;
    int width = 0, height = 0;
    POINT origin{};
};

TEST_F(ExtMouseE2e, ClicksWheelAndPositionsOnTheSimulatorWindow) {
    ASSERT_GT(width, 100);
    ASSERT_GT(height, 100);
    auto at = [&](int perCent, int size) { return (size * perCent + 50) / 100; };

    size_t mark = JournalSize();
    ASSERT_TRUE(RunCase(1)) << folder->Log();
    ASSERT_TRUE(WaitMouse("WM_LBUTTONUP", mark)) << "no click reached the window";
    auto down = Mouse("WM_LBUTTONDOWN", mark);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].x, at(50, width));
    EXPECT_EQ(down[0].y, at(50, height));

    ASSERT_TRUE(RunCase(2));
    // The pointer moves through the window system: wait for it to get there.
    WaitFor([&] { POINT p = Cursor(); return p.x == origin.x + width && p.y == origin.y; });
    POINT edge = Cursor();
    EXPECT_EQ(edge.x, origin.x + width) << "right edge";
    EXPECT_EQ(edge.y, origin.y) << "top line";

    mark = JournalSize();
    ASSERT_TRUE(RunCase(3));
    ASSERT_TRUE(WaitMouse("WM_RBUTTONUP", mark));
    auto rdown = Mouse("WM_RBUTTONDOWN", mark), rup = Mouse("WM_RBUTTONUP", mark);
    ASSERT_EQ(rdown.size(), 1u);
    EXPECT_EQ(rdown[0].x, at(25, width));
    EXPECT_EQ(rdown[0].y, at(25, height));
    EXPECT_GE(rup[0].ms - rdown[0].ms, 195) << "held about 200 ms";
    EXPECT_TRUE(Mouse("WM_LBUTTONDOWN", mark).empty());

    // A press alone; the release comes only with its own call.
    mark = JournalSize();
    ASSERT_TRUE(RunCase(4));
    ASSERT_TRUE(WaitMouse("WM_LBUTTONDOWN", mark));
    EXPECT_EQ(Mouse("WM_LBUTTONDOWN", mark)[0].x, at(75, width));
    ASSERT_TRUE(RunCase(5));
    ASSERT_TRUE(WaitMouse("WM_LBUTTONUP", mark));
    EXPECT_EQ(Mouse("WM_LBUTTONUP", mark).size(), 1u);
    EXPECT_EQ(Mouse("WM_LBUTTONDOWN", mark).size(), 1u);

    mark = JournalSize();
    ASSERT_TRUE(RunCase(6));
    ASSERT_TRUE(WaitMouse("WM_MOUSEWHEEL", mark));
    auto wheel = Mouse("WM_MOUSEWHEEL", mark);
    ASSERT_EQ(wheel.size(), 1u) << "one event";
    EXPECT_EQ(wheel[0].delta, -240);

    ASSERT_TRUE(RunCase(7));
    std::vector<uint8_t> b = ReadBytes(0x66C0, 24);
    int32_t pos[6];
    memcpy(pos, b.data(), sizeof pos);
    EXPECT_EQ(pos[0], origin.x);
    EXPECT_EQ(pos[1], origin.y);
    for (int i = 2; i < 6; i++) EXPECT_EQ(pos[i], 0) << i;
}

TEST_F(ExtMouseE2e, ProgramsClosedOrKilledAtExit) {
    ASSERT_TRUE(RunCase(8)) << folder->Log();
    std::string a = folder->folder + "a.log", b = folder->folder + "b.log";
    ASSERT_TRUE(WaitLog(a, "ready", Patience));
    ASSERT_TRUE(WaitLog(b, "ready", Patience));
    EXPECT_EQ(StopTavrix(tavrix), 0);
    EXPECT_TRUE(WaitLog(a, "\r\nexit", Patience)) << "asked to close, and closed";
    uint32_t pid = 0;
    EXPECT_TRUE(WaitFor([&] { return !FindProcessByName("yb", &pid, nullptr); })) << "killed";
    EXPECT_FALSE(::LogHas(b, "\r\nclose\r\n")) << "killed without being asked";
}

}  // namespace
