// The mouse library's positions with and without a simulator window: the
// pointer is read back from the system, the results from the plug-in's log.
#include "plugin_fixture.h"

#include <string>

#include "offsets/ipc/ipc_windows.h"

namespace {

class MouseLib : public PluginTest {
protected:
    void TearDown() override {
        PluginTest::TearDown();
        if (SimWindowHandle) DestroyWindow(SimWindowHandle);
        SimWindowHandle = nullptr;
    }
    static POINT Cursor() {
        POINT p{};
        GetCursorPos(&p);
        return p;
    }
};

// Without the simulator's window, screen moves still work; moves relative to
// the window do nothing, and the position has no window part.
TEST_F(MouseLib, WithoutTheSimulatorWindowOnlyScreenMoves) {
    SimWindowHandle = nullptr;
    EXPECT_EQ(RunChunk(*this, "mouse.move(123, 234)\nipc.log(table.concat({mouse.GetPos()}, ' '))\n"
                              "mouse.move(50, 50, 2) mouse.move(5, 5, 1)\n"
                              "ipc.log(table.concat({mouse.getpos()}, ' '))"),
              "123 234 0 0 0 0\n123 234 0 0 0 0\n");
    POINT p = Cursor();
    EXPECT_EQ(p.x, 123);
    EXPECT_EQ(p.y, 234);
}

TEST_F(MouseLib, PositionsRelativeToTheClientArea) {
    SimWindowHandle = CreateWindowExA(0, "STATIC", "Sim", WS_POPUP | WS_VISIBLE, 300, 200, 201, 101, nullptr, nullptr,
                                      nullptr, nullptr);
    ASSERT_NE(SimWindowHandle, nullptr);
    struct Case {
        const char* move;
        int x, y;              // screen position expected
        const char* getPos;    // the six results
    } cases[] = {
        {"0, 0, 1", 300, 200, "300 200 0 0 0 0"},
        {"50, 50, 2", 401, 251, "401 251 101 51 50 50"},
        {"150, -10, 2", 501, 200, "501 200 201 0 100 0"},
        {"'20', '10', 1", 320, 210, "320 210 20 10 10 10"},
        {"250, 150, 0", 250, 150, "250 150 -50 -50 -24 -49"},
        {"1, 1, 7", 1, 1, "1 1 -299 -199 -148 -196"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunChunk(*this, std::string("mouse.move(") + c.move + ")\nipc.log(table.concat({mouse.GetPos()}, ' '))"),
                  std::string(c.getPos) + "\n")
            << c.move;
        POINT p = Cursor();
        EXPECT_EQ(p.x, c.x) << c.move;
        EXPECT_EQ(p.y, c.y) << c.move;
    }
}

TEST_F(MouseLib, OutOfRangeArgumentsRaiseNothing) {
    const CallCase cases[] = {
        {"mouse.click(3)", ""}, {"mouse.click(-1, 2)", ""}, {"mouse.wheel(1e300)", ""}, {"mouse.hwheel(-1e300)", ""},
        {"mouse.move('x', {}, 1e300)", ""}, {"mouse.HWheel(0)", ""},
    };
    ExpectCallResults(*this, "", cases, std::size(cases));
}

}  // namespace
