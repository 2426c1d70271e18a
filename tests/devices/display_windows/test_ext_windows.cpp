// Plug-in display windows on the Xvfb screen: lines, fonts, colours read back
// as pixels, wrapping, remembered positions, and pointer commands from
// another process.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "devices/display_windows/ext_window.h"
#include "program_log.h"

namespace {

void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

HWND Open(const char* title, int lines, int x = 100, int y = 100, int cx = 400, int cy = 300) {
    uint32_t values[5] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(cx),
                          static_cast<uint32_t>(cy), static_cast<uint32_t>(lines)};
    HWND w = CreateExtWindow(title, values);
    Pump();
    return w;
}

LRESULT Write(HWND w, const char* text) { return SendExtWindowPointer(w, WM_COMMAND, ExtWriteLine, text); }
std::string Line(HWND w, int i) { return ExtWindowLineAt(w, i) ? ExtWindowLineAt(w, i)->text : "<none>"; }

class ExtWindows : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override { dir = StartTestLog("extwin_"); }
    void TearDown() override { CloseLogFile(); }
};

TEST_F(ExtWindows, ColoursFromFourBitValues) {
    struct Case { uint32_t rgb; COLORREF want; };
    const Case cases[] = {{0xF80, RGB(255, 128, 0)}, {0x000, RGB(0, 0, 0)}, {0x7F9, RGB(112, 255, 159)},
                          {0xFFF, RGB(255, 255, 255)}};
    for (const Case& c : cases) EXPECT_EQ(ExtWindowColour(c.rgb), c.want) << std::hex << c.rgb;
}

TEST_F(ExtWindows, LinesAreCleanedReplacedAndScrolled) {
    HWND w = Open("Lines", 3);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Write(w, "A\tB\r\nnot this"), 3);
    EXPECT_EQ(Line(w, 0), "A   B");
    Write(w, "\x01\x80x");
    EXPECT_EQ(Line(w, 1), "  x");
    Write(w, "");
    EXPECT_EQ(Line(w, 2), " ") << "an empty line is one blank";
    SendMessageA(w, WM_COMMAND, ExtLinePosition, 2);
    Write(w, "second");
    EXPECT_EQ(Line(w, 1), "second");
    EXPECT_EQ(ExtWindowLinesUsed(w), 3) << "replaced, not appended";
    SendMessageA(w, WM_COMMAND, ExtLinePosition, 0);
    Write(w, "fourth");
    Write(w, "fifth");
    EXPECT_EQ(ExtWindowLinesUsed(w), 3) << "a 3-line window keeps 3 lines";
    EXPECT_EQ(Line(w, 0), " ");
    EXPECT_EQ(Line(w, 2), "fifth");
    EXPECT_EQ(ExtWindowLineAt(w, 0)->top, 0);
    SendMessageA(w, WM_COMMAND, ExtClear, 0);
    EXPECT_EQ(ExtWindowLinesUsed(w), 0);
    EXPECT_EQ(SendMessageA(w, WM_COMMAND, 99, 0), 0);
    DestroyWindow(w);
}

TEST_F(ExtWindows, ScrollingWindowDropsWhatNoLongerFits) {
    HWND w = Open("Scroll", -1, 50, 50, 300, 120);
    RECT client;
    GetClientRect(w, &client);
    for (int i = 0; i < 40; i++) Write(w, ("row " + std::to_string(i)).c_str());
    int used = ExtWindowLinesUsed(w);
    ASSERT_GT(used, 1);
    const ExtWindowLine* last = ExtWindowLineAt(w, used - 1);
    EXPECT_EQ(std::string(last->text), "row 39");
    EXPECT_LE(last->top + last->height, client.bottom);
    EXPECT_EQ(Line(w, 0), "row " + std::to_string(40 - used));
    DestroyWindow(w);
}

TEST_F(ExtWindows, NegativeSizePicksTheLargestFontForThatManyLines) {
    HWND w = Open("Fit", 0, 10, 10, 300, 200);
    RECT client;
    GetClientRect(w, &client);
    SendMessageA(w, WM_COMMAND, ExtTextAttributes, static_cast<LPARAM>((static_cast<uint32_t>(-5) << 16) | 2));
    Write(w, "fit");
    const ExtWindowLine* line = ExtWindowLineAt(w, 0);
    int size = static_cast<int16_t>(line->attributes >> 16);
    EXPECT_GT(size, 35);
    EXPECT_LE(5 * line->height, client.bottom);
    // Half a point more would not fit.
    HDC dc = GetDC(w);
    HFONT bigger = CreateExtWindowFont(dc, "Times New Roman", size + 5, 0, 0);
    HGDIOBJ old = SelectObject(dc, bigger);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteObject(bigger);
    ReleaseDC(w, dc);
    EXPECT_GT(5 * (tm.tmHeight + tm.tmExternalLeading), client.bottom);
    DestroyWindow(w);
}

TEST_F(ExtWindows, PixelsShowBackgroundAndText) {
    HWND w = Open("Pixels", 4, 200, 200, 300, 200);
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageA(w, WM_COMMAND, ExtBackground, 0xF00);
    SendMessageA(w, WM_COMMAND, ExtTextColour, 0x00F);
    SendMessageA(w, WM_COMMAND, ExtTextAttributes, (240 << 16) | 0x100 | 3);   // 24 pt bold Courier
    Write(w, "MMMMMMMM");
    UpdateWindow(w);
    HDC dc = GetDC(w);
    RECT client;
    GetClientRect(w, &client);
    const ExtWindowLine* line = ExtWindowLineAt(w, 0);
    int blue = 0;
    COLORREF corner = 0;
    // The paint may come with a later message on a busy display.
    WaitFor([&] {
        Pump();
        blue = 0;
        for (int x = 5; x < 150; x++)
            for (int y = 0; y < line->height; y++)
                if (GetPixel(dc, x, y) == RGB(0, 0, 255)) blue++;
        corner = GetPixel(dc, client.right - 3, client.bottom - 3);
        return blue > 50 && corner == RGB(255, 0, 0);
    });
    EXPECT_GT(blue, 50) << "text drawn in its colour";
    EXPECT_EQ(corner, RGB(255, 0, 0)) << "background";
    ReleaseDC(w, dc);
    DestroyWindow(w);
}

TEST_F(ExtWindows, ALongWordIsWrappedAtTheWindowWidth) {
    HWND w = Open("Wrap", 0, 10, 10, 200, 100);
    char text[1024];
    std::string words = std::string(300, 'W') + " and some short words after it";
    snprintf(text, sizeof text, "%s", words.c_str());
    EXPECT_EQ(SendExtWindowPointer(w, WM_COMMAND, ExtWordWrap, text), 0);
    RECT client;
    GetClientRect(w, &client);
    HDC dc = GetDC(w);
    HFONT font = CreateExtWindowFont(dc, "Arial", 120, 0, 0);
    HGDIOBJ old = SelectObject(dc, font);
    int pieces = 0;
    std::string all(text);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find('\n', start);
        std::string piece = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        SIZE size;
        GetTextExtentPoint32A(dc, piece.c_str(), static_cast<int>(piece.size()), &size);
        EXPECT_LE(size.cx, client.right - 10) << piece;
        pieces++;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(w, dc);
    EXPECT_GT(pieces, 3);
    std::string joined;
    for (char c : all)
        if (c != '\n' && c != ' ') joined += c;
    EXPECT_EQ(joined.substr(0, 300), std::string(300, 'W')) << "nothing of the word lost";
    DestroyWindow(w);
}

TEST_F(ExtWindows, PositionsRememberedOnlyWhenOnScreen) {
    int sw = GetSystemMetrics(SM_CXSCREEN);
    WritePrivateProfileStringA("ExtWindow", "Kept", "[30,40,250,150]", IniFilePath);
    WritePrivateProfileStringA("ExtWindow", "Off", ("[" + std::to_string(sw - 100) + ",40,250,150]").c_str(),
                               IniFilePath);
    HWND kept = Open("Kept", 2, 300, 300, 200, 100);
    HWND off = Open("Off", 2, 300, 300, 200, 100);
    RECT r;
    GetWindowRect(kept, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.right - r.left, 250);
    GetWindowRect(off, &r);
    EXPECT_EQ(r.left, 300) << "partly off the screen: the given place";
    SetWindowPos(off, nullptr, 60, 70, 210, 110, SWP_NOZORDER);
    SendMessageA(off, WM_CLOSE, 0, 0);
    char value[64];
    GetPrivateProfileStringA("ExtWindow", "Off", "", value, sizeof value, IniFilePath);
    EXPECT_STREQ(value, "[60,70,210,110]");
    DestroyWindow(kept);
}

TEST_F(ExtWindows, PointerCommandsFromElsewhereChangeNothing) {
    HWND w = Open("Guarded", 4);
    char text[64] = "hello";
    char path[MAX_PATH] = "C:\\windows\\win.ini";
    // Raw pointers, even from this process, are not cookies.
    EXPECT_EQ(SendMessageA(w, WM_COMMAND, ExtWriteLine, reinterpret_cast<LPARAM>(text)), 0);
    EXPECT_EQ(ExtWindowLinesUsed(w), 0);
    std::string sender = BuiltProgram("tests\\bin\\ext_command_sender.exe");
    for (int code : {5, 7, 8}) {
        // A live cookie of ours, guessed by another process, still finds
        // nothing once its send is over; so does any other number.
        for (uintptr_t value : {static_cast<uintptr_t>(1), reinterpret_cast<uintptr_t>(text),
                                reinterpret_cast<uintptr_t>(path), static_cast<uintptr_t>(0x7FFFFFFF)}) {
            char args[128];
            snprintf(args, sizeof args, "\"%s\" %llx %x %llx", sender.c_str(),
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(w)), code,
                     static_cast<unsigned long long>(value));
            STARTUPINFOA si = {};
            si.cb = sizeof si;
            PROCESS_INFORMATION pi = {};
            ASSERT_TRUE(CreateProcessA(nullptr, args, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
            while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, Patience, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
                Pump();
            DWORD code2 = 99;
            GetExitCodeProcess(pi.hProcess, &code2);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
            EXPECT_EQ(code2, 0u) << code << " " << value;
        }
    }
    EXPECT_EQ(ExtWindowLinesUsed(w), 0);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(Write(w, text), 5) << "through the cookie table it is served";
    DestroyWindow(w);
}

}  // namespace
