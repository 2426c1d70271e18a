// The plug-ins' display windows: plug-ins open and drive them while holding
// on, and the test (the GUI thread, which owns the windows) looks at where
// they are, what they hold and what they show.
#include "plugin_fixture.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "devices/display_windows/ext_window.h"
#include "offsets/ipc/ipc_windows.h"
#include "test_support.h"

namespace {

class WndLib : public PluginTest {
protected:
    // Runs the script as a plug-in that then holds on, and returns the
    // numbers it logged after "W" (window handles) and the words after "R".
    bool RunHeld(const std::string& body) {
        static int number;
        std::string name = "wnd" + std::to_string(++number) + ".lua";
        Script(name, body + "\nipc.log('<held>')\nwhile true do ipc.sleep(50) end\n");
        size_t before = Log().size();
        if (!Start(name) || !LogHas("<held>")) return false;
        std::string log = Log().substr(before);
        windows.clear();
        results.clear();
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            size_t at = line.find(": W ");
            if (at != std::string::npos) {
                std::istringstream values(line.substr(at + 4));
                for (double v; values >> v;) windows.push_back(reinterpret_cast<HWND>(static_cast<intptr_t>(v)));
            }
            at = line.find(": R ");
            if (at != std::string::npos) {
                std::istringstream words(line.substr(at + 4));
                for (std::string w; words >> w;) results.push_back(w);
            }
        }
        return true;
    }
    std::vector<HWND> windows;
    std::vector<std::string> results;

    static RECT Place(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return r;
    }
    static COLORREF PixelAt(HWND w, int xPerCent, int yPerCent) {
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        RECT c;
        GetClientRect(w, &c);
        HDC dc = GetDC(w);
        COLORREF p = GetPixel(dc, c.right * xPerCent / 100, c.bottom * yPerCent / 100);
        ReleaseDC(w, dc);
        return p;
    }
};

// First in the file: the cascade position is shared by every plug-in.
TEST_F(WndLib, TitleOnlyWindowsCascadeAndTheOthersGoWhereTold) {
    ASSERT_TRUE(RunHeld("ipc.log('W '..wnd.open('Cascade A')..' '..wnd.open('Cascade B')..' '..\n"
                        "  wnd.open('Ten lines', 10)..' '..wnd.open('Popup', 0, 300, 200, 320, 160)..' '..\n"
                        "  wnd.Open('Placed', 120, 140, 330, 170))\n"
                        "ipc.log('W '..wnd.open())"))
        << Log();
    ASSERT_EQ(windows.size(), 6u) << Log();
    struct Expected {
        int x, y, width, height;
        bool caption;
    } expected[] = {
        {40, 40, 600, 400, true}, {50, 50, 600, 400, true}, {60, 60, 600, 400, true},
        {300, 200, 320, 160, false}, {120, 140, 330, 170, true},
    };
    for (size_t i = 0; i < 5; i++) {
        ASSERT_TRUE(IsWindow(windows[i])) << i;
        RECT r = Place(windows[i]);
        EXPECT_EQ(r.left, expected[i].x) << i;
        EXPECT_EQ(r.top, expected[i].y) << i;
        EXPECT_EQ(r.right - r.left, expected[i].width) << i;
        EXPECT_EQ(r.bottom - r.top, expected[i].height) << i;
        bool caption = (GetWindowLongA(windows[i], GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
        EXPECT_EQ(caption, expected[i].caption) << i;
        // Each opens with white, black and the default font.
        EXPECT_EQ(ExtWindowTextAttributes(windows[i]), 0x780001u) << i;
        EXPECT_EQ(PixelAt(windows[i], 50, 50), RGB(255, 255, 255)) << i;
    }
    EXPECT_EQ(windows[5], nullptr) << "no title, no window";
}

TEST_F(WndLib, LinesGoWhereAskedAndTheCountIsKept) {
    ASSERT_TRUE(RunHeld("local w = wnd.open('Texts', 20, 40, 40, 500, 400)\n"
                        "for _, s in ipairs({'a', 'b', 'c', 'd', 'e'}) do wnd.text(w, s) end\n"
                        "local ten = wnd.open('Ten', 10, 40, 40, 500, 600)\n"
                        "for i = 1, 12 do wnd.text(ten, 'line '..i) end\n"
                        "local flat = wnd.open('Flat', 0, 40, 40, 200, 0)\n"
                        "ipc.log('W '..w..' '..ten)\n"
                        "ipc.log('R '..tostring(wnd.text(w, 3, 'X\\r\\nY'))..' '..tostring(wnd.Title(w, 'Renamed'))\n"
                        "  ..' '..tostring(wnd.text(w, 0, ''))..' '..tostring(wnd.clear(ten))\n"
                        "  ..' '..tostring(wnd.text(flat, 'no room to write')))"))
        << Log();
    ASSERT_EQ(windows.size(), 2u) << Log();
    // The last: a window without a client area takes nothing, and the call ends.
    EXPECT_EQ(results, (std::vector<std::string>{"true", "true", "true", "true", "true"}));
    const char* lines[] = {"a", "b", "X", "Y", "e"};
    for (int i = 0; i < 5; i++) {
        const ExtWindowLine* line = ExtWindowLineAt(windows[0], i);
        ASSERT_NE(line, nullptr);
        EXPECT_STREQ(line->text, lines[i]) << i;
    }
    char title[32] = "";
    GetWindowTextA(windows[0], title, sizeof title);
    EXPECT_STREQ(title, "Renamed");
    EXPECT_EQ(ExtWindowLinesUsed(windows[1]), 0) << "cleared";
}

TEST_F(WndLib, FontValuesSent) {
    struct Case {
        const char* arguments;
        uint32_t attributes;
    } cases[] = {
        {"2, 10.5, 1", 0x690103}, {"0, -300", 0xFF000001}, {"0, -20", 0xFFEC0001}, {"0, 2", 0x780001},
        {"14, 300, 15", 0xBB80F0F}, {"15, 301", 0x780001}, {"-1, '12'", 0x780001}, {"1", 0x780002},
        {"", 0x780001}, {"2, 4, 0x1F2", 0x280203},
    };
    std::string body = "local w = {}\n";
    for (const Case& c : cases) {
        body += "local n = wnd.open('Font', 0, 10, 10, 100, 50)\nw[#w + 1] = n\n";
        body += std::string("ipc.log('R '..tostring(wnd.font(n") + (c.arguments[0] ? ", " : "") + c.arguments +
                ")))\n";
    }
    body += "ipc.log('W '..table.concat(w, ' '))";
    ASSERT_TRUE(RunHeld(body)) << Log();
    ASSERT_EQ(windows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(results[i], "true") << cases[i].arguments;
        EXPECT_EQ(ExtWindowTextAttributes(windows[i]), cases[i].attributes) << std::hex << cases[i].arguments;
    }
}

// A 2 x 1 bitmap of 24 bits: red on the left, blue on the right.
std::string TwoColourBitmap() {
    const uint8_t pixels[8] = {0, 0, 255, 255, 0, 0, 0, 0};   // BGR red, BGR blue, padding
    BITMAPFILEHEADER f{};
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 2;
    h.biHeight = 1;
    h.biPlanes = 1;
    h.biBitCount = 24;
    f.bfType = 0x4D42;
    f.bfOffBits = sizeof f + sizeof h;
    f.bfSize = f.bfOffBits + sizeof pixels;
    std::string s(reinterpret_cast<const char*>(&f), sizeof f);
    s.append(reinterpret_cast<const char*>(&h), sizeof h);
    s.append(reinterpret_cast<const char*>(pixels), sizeof pixels);
    return s;
}

TEST_F(WndLib, BackgroundAndBitmapShow) {
    ASSERT_TRUE(WriteTextFile(dir + "two.bmp", TwoColourBitmap()));
    std::string bmp = dir + "two.bmp";
    for (char& c : bmp)
        if (c == '\\') c = '/';
    ASSERT_TRUE(RunHeld("local a = wnd.open('Back', 0, 100, 100, 200, 100)\n"
                        "local b = wnd.open('Picture', 0, 350, 100, 200, 100)\n"
                        "local c = wnd.open('Colours', 0, 600, 100, 200, 100)\n"
                        "ipc.log('W '..a..' '..b..' '..c)\n"
                        "ipc.log('R '..tostring(wnd.backcol(a, 0xF80))..' '..tostring(wnd.bitmap(b, '" + bmp + "'))\n"
                        "  ..' '..tostring(wnd.bitmap(b, ''))..' '..tostring(wnd.BackCol(c, '0x08F')))"))
        << Log();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(results, (std::vector<std::string>{"true", "true", "false", "true"}));
    EXPECT_EQ(PixelAt(windows[0], 50, 50), RGB(255, 128, 0));
    EXPECT_EQ(PixelAt(windows[1], 20, 50), RGB(255, 0, 0));
    EXPECT_EQ(PixelAt(windows[1], 80, 50), RGB(0, 0, 255));
    EXPECT_EQ(PixelAt(windows[2], 50, 50), RGB(0, 128, 255));
}

TEST_F(WndLib, ShowModes) {
    ASSERT_TRUE(RunHeld("local w = {}\n"
                        "for i = 1, 6 do w[i] = wnd.open('Show '..i, 0, 100 * i, 500, 90, 60) end\n"
                        "wnd.show(w[1], WND_MAX) wnd.show(w[2], WND_MIN) wnd.Show(w[3], WND_TOPMOST)\n"
                        "wnd.hide(w[4]) wnd.show(w[5], 3) wnd.Hide(w[6]) wnd.show(w[6])\n"
                        "ipc.log('W '..table.concat(w, ' '))"))
        << Log();
    ASSERT_EQ(windows.size(), 6u);
    struct Expected {
        bool zoomed, iconic, topmost, visible;
    } expected[] = {
        {true, false, false, true}, {false, true, false, true}, {false, false, true, true},
        {false, false, false, false}, {false, false, false, true}, {false, false, false, true},
    };
    auto state = [](HWND w) {
        return Expected{IsZoomed(w) != 0, IsIconic(w) != 0, (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0,
                        IsWindowVisible(w) != 0};
    };
    for (size_t i = 0; i < 6; i++) {
        const Expected& e = expected[i];
        EXPECT_TRUE(WaitFor([&] {
            Pump(5);
            Expected s = state(windows[i]);
            return s.zoomed == e.zoomed && s.iconic == e.iconic && s.topmost == e.topmost && s.visible == e.visible;
        })) << "window " << i + 1;
    }
}

// Only this process's display windows are acted on; other numbers give false
// or nothing, and the windows they name are left as they were.
TEST_F(WndLib, OtherWindowsAreRefused) {
    HWND plain = CreateWindowA("STATIC", "Plain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    char numbers[160];
    snprintf(numbers, sizeof numbers, "{%llu, %llu, %llu}",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(plain)),
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(InternalWindowHandle)),
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(GetDesktopWindow())));
    ASSERT_TRUE(RunHeld(std::string("local others = ") + numbers + "\n"
                        "local gone = wnd.open('Gone') wnd.close(gone)\n"
                        "for _, h in ipairs({gone, others[1], others[2], others[3], 0, -1, 'text', 1e300}) do\n"
                        "  ipc.log('R '..tostring(wnd.text(h, 'x'))..tostring(wnd.backcol(h, 1))..\n"
                        "    tostring(wnd.textcol(h, 1))..tostring(wnd.font(h, 1))..tostring(wnd.clear(h))..\n"
                        "    tostring(wnd.bitmap(h, 'x.bmp'))..tostring(wnd.title(h, 'Taken')))\n"
                        "  wnd.show(h, WND_MIN) wnd.hide(h) wnd.close(h)\n"
                        "end\n"
                        "ipc.log('W '..gone)"))
        << Log();
    ASSERT_EQ(results.size(), 8u) << Log();
    for (const std::string& r : results) EXPECT_EQ(r, "falsefalsefalsefalsefalsefalsefalse");
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_FALSE(IsWindow(windows[0])) << "closed by wnd.close";
    Pump(50);
    for (HWND w : {plain, InternalWindowHandle}) {
        EXPECT_TRUE(IsWindow(w));
        char title[32] = "";
        GetWindowTextA(w, title, sizeof title);
        EXPECT_STRNE(title, "Taken");
    }
    EXPECT_TRUE(IsWindowVisible(plain));
    EXPECT_FALSE(IsIconic(plain));
    DestroyWindow(plain);
}

TEST_F(WndLib, WindowsCloseWithTheirPlugin) {
    Script("ends.lua", "ipc.log('W '..wnd.open('Ends A')..' '..wnd.open('Ends B', 5))\n");
    size_t before = Log().size();
    ASSERT_NE(Start("ends.lua"), 0u);
    ASSERT_TRUE(Ended("ends.lua"));
    std::string log = Log().substr(before);
    size_t at = log.find(": W ");
    ASSERT_NE(at, std::string::npos) << log;
    double a = 0, b = 0;
    ASSERT_EQ(sscanf(log.c_str() + at + 4, "%lf %lf", &a, &b), 2);
    EXPECT_NE(a, 0);
    EXPECT_TRUE(WaitFor([&] {
        Pump(5);
        return !IsWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(a))) &&
               !IsWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(b)));
    }));
}

}  // namespace
