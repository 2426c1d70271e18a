// Texts and menus in the simulator, end to end: a client writes a text and its
// display word, the stand-in shows what the program sends, and menu answers
// come back to the client's offsets.
#include <string>

#include "tests/offsets/sim_session.h"

namespace {

const std::string SingleLine = std::to_string(0xFADE7878u), MultiLine = std::to_string(0xFADE9898u);

// Menus (bit 19) and texts (bit 47) logged.
const std::string TextIni = SimSession::Ini("LogCustom=x8000\r\nTestOptions=x8000\r\n");

std::string Hex(const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) out += std::string(1, d[c >> 4]) + d[c & 15];
    return out + "00";
}

class SimTexts : public SimSession {
protected:
    // `written`: the program's clock (0x3374, set as it takes a request) read
    // in the request that writes the display word, so taken before the text
    // went to the simulator.
    void ShowText(const std::string& text, int16_t display, uint32_t* written = nullptr) {
        char area[128] = {};
        snprintf(area, sizeof area, "%s", text.c_str());
        ASSERT_TRUE(Write(0x3380, area, sizeof area));
        IpcClient c;
        ASSERT_TRUE(IpcOpen(c, main));
        IpcBegin(c);
        uint8_t* clock = IpcAddRead(c, 0x3374, 4);
        bool sent = clock && IpcAddWrite(c, 0x32FA, sizeof display, &display) && IpcSend(c) == 1;
        if (sent && written) memcpy(written, clock, 4);
        IpcClose(c);
        ASSERT_TRUE(sent);
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> lines;
        sim.Command("texts", &lines);
        return lines;
    }
    bool Shown(const std::string& text) {
        for (const std::string& l : Texts())
            if (l.find("\"" + text + "\"") != std::string::npos) return true;
        return false;
    }
};

TEST_F(SimTexts, ClientTextsReachTheSimulatorWithTypeSecondsAndEvent) {
    ASSERT_NO_FATAL_FAILURE(Start("simtext_show", TextIni));
    ASSERT_NO_FATAL_FAILURE(Connect());
    struct Case {
        std::string text;
        int16_t display;
        std::string call;   // Text type, seconds, event, the bytes sent
        std::string readBack;
    } cases[] = {
        {"HELLO", 5, " Text 258 5 " + SingleLine + " x" + Hex("HELLO"), "HELLO"},
        {"HELLO", -5, " Text 2 5 " + SingleLine + " x" + Hex("HELLO"), "HELLO"},
        {"HELLO", 0x4005, " Text 257 5 " + SingleLine + " x" + Hex("HELLO"), "HELLO"},
        {"HELLO", 0, " Text 258 0 " + SingleLine + " x" + Hex("HELLO"), "HELLO"},
        {"HELLO", -1, " Text 2 600 " + SingleLine + " x" + Hex("HELLO"), "HELLO"},
        {"A\r\nB", 5, " Text 258 5 " + MultiLine + " x" + Hex("A\nB"), "A\nB"},
    };
    for (const Case& c : cases) {
        size_t from = JournalSize();
        ASSERT_NO_FATAL_FAILURE(ShowText(c.text, c.display));
        EXPECT_TRUE(JournalHasFrom(from, c.call, Patience)) << c.display << " wanted" << c.call;
        EXPECT_EQ(c.readBack, ReadText(0x3380, 128)) << c.display;
    }
    // Two blanks take the text away.
    ASSERT_TRUE(WaitFor([&] { return Shown("A\\nB"); }));
    size_t from = JournalSize();
    ASSERT_NO_FATAL_FAILURE(ShowText("  ", 5));
    EXPECT_TRUE(JournalHasFrom(from, " Text 258 1 " + SingleLine + " x00", Patience));
    EXPECT_TRUE(WaitFor([&] { return !Shown("HELLO"); }));
}

TEST_F(SimTexts, TimedTextLeavesOnTimeAndSimulatorTextsAreLogged) {
    ASSERT_NO_FATAL_FAILURE(Start("simtext_timed", TextIni));
    ASSERT_NO_FATAL_FAILURE(Connect());
    uint32_t written = 0;
    ASSERT_NO_FATAL_FAILURE(ShowText("BYE SOON", 5, &written));
    ASSERT_TRUE(LogHas("### TEXT: 258 (Static) From App", Patience)) << folder->Log();
    ASSERT_TRUE(LogHas("### TEXT_DESTROY: 258 (Static)", 5000 + Patience)) << folder->Log();
    // Both times on the program's clock: the write before the text was sent,
    // the removal's log line after the simulator took it away. Right: the
    // simulator's timeout (result 65540) 5 s after it showed the text, so
    // never under 5000 ms, and a busy machine only adds its delivery delays.
    // Wrong: the 90 ticks' 4.95 s cut to 4 s; twice the time (10 s); the
    // ticks sent as seconds (90 s).
    std::string log = folder->Log();
    long gone = LogLineTime(log, "### TEXT_DESTROY: 258 (Static)");
    EXPECT_GE(gone - long(written), 5000) << log;
    EXPECT_LE(gone - long(written), 7500) << log;
    EXPECT_EQ(log.find("### TEXT_DESTROY: 258 (Static)"), log.find("### TEXT_DESTROY: 258 (Static) Result: 65540,"))
        << log;
    EXPECT_NE(log.find("### TEXT: 258 (Static) From App, Duration 5.00"), std::string::npos) << log;
    EXPECT_FALSE(Shown("BYE SOON"));
    ASSERT_TRUE(sim.Ok("simtext \"From the sim\" 257 3"));
    EXPECT_TRUE(LogHas("### TEXT: 257 (Static) From SimC, Duration 3.00", Patience)) << folder->Log();
    EXPECT_TRUE(LogHas("\rFrom the sim", Patience)) << folder->Log();
}

TEST_F(SimTexts, MenuAnswersReachTheOffsets) {
    ASSERT_NO_FATAL_FAILURE(Start("simtext_menu", TextIni));
    ASSERT_NO_FATAL_FAILURE(Connect());
    struct Case {
        uint32_t result;
        int code;   // -1: the menu's own bytes stay
    } cases[] = {{0, 1}, {9, 0}, {0x10002, 0xFF}, {0x10003, 0xFE}, {0x10004, 0xFC}, {0x12345, 0xFC}, {0x10000, -1}};
    for (const Case& c : cases) {
        char menu[256] = {};
        const char lines[] = "Title\0Choose one\0First\0Second\0";
        memcpy(menu, lines, sizeof lines);
        size_t from = JournalSize();
        ASSERT_TRUE(Write(0x5100, menu, sizeof menu));
        ASSERT_TRUE(JournalHasFrom(from, " Text 512 0 " + std::to_string(0xFADE1818u), Patience));
        ASSERT_TRUE(WaitFor([&] { return Shown("Title\\0Choose one\\0First\\0Second"); }));
        ASSERT_TRUE(sim.Ok("menu " + std::to_string(c.result)));
        if (c.code >= 0) {
            EXPECT_TRUE(WaitFor([&] { return Read<uint8_t>(0x5101) == c.code; }))
                << c.result << ": " << int(Read<uint8_t>(0x5101));
            EXPECT_EQ(0, Read<uint8_t>(0x5100)) << c.result;
        } else {
            ASSERT_TRUE(LogHas("Result: 65536", Patience));
            Sleep(300);   // an answer would have come with the removal
            EXPECT_EQ('i', Read<uint8_t>(0x5101));
            EXPECT_EQ('T', Read<uint8_t>(0x5100));
        }
    }
    // The program's own menu entry 15 (the axes options) is logged.
    ASSERT_TRUE(sim.Ok("raw TAVRIX7 " + RawWords({1, 4, 0xFFFFFFFF, 15, 0})));
    EXPECT_TRUE(LogHas("### MENU: EV_MENU [15] received: dwMenuEvent=0, fInScanJoy=0, fInOptions=0", Patience))
        << folder->Log();
}

TEST_F(SimTexts, ExitRemovesTheTextsAndGivesTheSimulatorItsTitleBack) {
    ASSERT_NO_FATAL_FAILURE(Start("simtext_exit", TextIni));
    ASSERT_NO_FATAL_FAILURE(Connect());
    HWND simWindow = FindProcessWindow("AceApp", sim.Proc().Id(), Patience);
    char first[256] = "";
    GetWindowTextA(simWindow, first, sizeof first);
    ASSERT_NO_FATAL_FAILURE(ShowText("STAYS UNTIL EXIT", 0));
    ASSERT_TRUE(WaitFor([&] { return Shown("STAYS UNTIL EXIT"); }));
    SetWindowTextA(simWindow, "Changed by someone");
    EXPECT_EQ(0, StopTavrix(tavrix));
    EXPECT_TRUE(WaitFor([&] { return !Shown("STAYS UNTIL EXIT"); }));
    char now[256] = "";
    EXPECT_TRUE(WaitFor([&] {
        GetWindowTextA(simWindow, now, sizeof now);
        return strcmp(first, now) == 0;
    })) << now;
}

}  // namespace
