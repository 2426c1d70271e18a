// [Axes] in process: lines to table entries and back to canonical text, and
// the processing of slot 16's offset axes into posted controls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/axes/axis_poll.h"
#include "controls/axes/axis_table.h"
#include "controls/calibration/calibration.h"
#include "controls/joysticks/joy_letters.h"
#include "controls/joysticks/joy_poll.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simvars/controls_table.h"
#include "program_log.h"
#include "test_support.h"

namespace {

class Axes : public ::testing::Test {
protected:
    std::string dir;
    HWND window = nullptr;
    void SetUp() override {
        dir = StartTestLog("axes_");
        memset(OffsetReadImage, 0, OffsetAreaSize);
        memset(JoystickLetterOf, 0, sizeof JoystickLetterOf);
        memset(LetterJoystick, 0, sizeof LetterJoystick);
        memset(OffsetAxisMaximum, 0, sizeof OffsetAxisMaximum);
        ResetCalibration();
        if (!ControlsTable) BuildControlsList();
        DirectAxesToCalibs = 0;
        ProfileMode = 0;
        fInOptions = 0;
        window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        InternalWindowHandle = window;
        InvalidateIniCache();
    }
    void TearDown() override {
        InternalWindowHandle = nullptr;
        DestroyWindow(window);
        CloseLogFile();
    }
    void Read(const std::string& text) {
        WriteTextFile(IniFilePath, text);
        InvalidateIniCache();
        ReadAxesSection(nullptr);
    }
    std::string Ini() {
        std::string text = ReadTextFile(IniFilePath), out;
        for (char c : text)
            if (c != '\r') out += c;
        return out;
    }
    const AxisEntry& Entry(int slot, char letter) {
        return AxisTable[slot * AxesPerSlot + static_cast<int>(strchr(AxisLetters, letter) - AxisLetters)];
    }
    struct Sent {
        uint32_t message, control;
        int64_t parameter;
    };
    std::vector<Sent> Posted() {
        std::vector<Sent> out;
        MSG m;
        while (PeekMessageA(&m, window, 0, 0, PM_REMOVE)) out.push_back({m.message, uint32_t(m.wParam), int64_t(m.lParam)});
        return out;
    }
    // One pass over slot 16 with its X axis at this offset value.
    void Poll16(int16_t value, int count = 8) {
        PokeOffset<int16_t>(0x3BA8, value);
        alignas(8) uint8_t state[JoystickStateSize];
        ASSERT_EQ(PollJoystick(16, state, 0), 0);
        ProcessAxisValue(16, state, AxisScanMask[16], 0, count);
    }
};

bool Has(const std::string& ini, const std::string& line) { return ini.find(line) != std::string::npos; }

TEST_F(Axes, LinesToEntriesAndCanonicalText) {
    Read("[Axes]\nPollInterval=2\nRangeRepeatRate=3\n"
         "0=1X,256,D,1,2,0,0\n1=2Z,256/100,F,65765,0,0,0\n2=2Y,256/9,F,65765,0,0,0\n"
         "3=0P,B,90,90,65600,0,65601,0\n4=3X,256,F,x02000BC0,0,x02000BC2,0\n5=4X,256,F,0,x02000BC0,0,0\n"
         "6=5X,256,F,x02000BC0,0,65765,0\n7=6X,256,F,65765,0,x02000BC0,0\n8=3Y,256,D,49,0,0,0\n"
         "9=16X,512,D,1,0,0,0,R3\t-{ DIRECT: Rudder, R5 }-\n10=16Y,512,D,2,0,0,0,R99\n"
         "11=7X,R0,F,66387,0,0,0\n12=7Y,256,F,66388,0,0,0\n13=9X,256,F,65765,0,0,0\n14=9X,256,D,49\n"
         "15=QX,256,F,65765\n");
    EXPECT_EQ(AxisPollInterval, 5);
    EXPECT_EQ(RangeRepeatInterval, 333);
    const AxisEntry& direct = Entry(1, 'X');
    EXPECT_EQ(direct.flags, 9u);
    EXPECT_EQ(direct.delta, 256);
    EXPECT_EQ(direct.actions[1], 2u);
    EXPECT_EQ(AxisScanMask[1], 1u);
    // The interval in force is 5 when the delays are read: 100 ms is n = 20, length 10.
    EXPECT_EQ(Entry(2, 'Z').delayLength, 10);
    EXPECT_EQ(Entry(2, 'Y').delay, 0);   // below twice the interval
    EXPECT_EQ(Entry(0, 'P').delta, 0);
    EXPECT_EQ(Entry(0, 'P').flags, 2u);
    EXPECT_EQ(AxisScanMask[0], 0u);
    EXPECT_EQ(Entry(3, 'X').flags & AxisOffsetMode, AxisOffsetMode);
    EXPECT_EQ(Entry(4, 'X').flags, 0u);
    EXPECT_EQ(Entry(5, 'X').flags, 0u);
    EXPECT_EQ(Entry(6, 'X').flags & AxisOffsetMode, AxisOffsetMode);
    EXPECT_EQ(Entry(3, 'Y').flags, 0u);
    EXPECT_EQ(OffsetAxisMaximum[0][0], 1023u);   // the comment's ", R5" is not read
    EXPECT_EQ(OffsetAxisMaximum[0][1], 32767u);  // R is limited to 8
    EXPECT_EQ(Entry(7, 'Y').flags, 0u);          // the slot is raw
    EXPECT_EQ(Entry(9, 'X').actions[0], 65765u); // a failing line clears nothing
    EXPECT_EQ(DirectAxisList[1], 255);
    EXPECT_EQ(DirectAxisList[2], 255);
    std::string ini = Ini();
    for (const char* line :
         {"PollInterval=5\n", "RangeRepeatRate=3\n", "1X,256,D,1,2,0,0\t-{ DIRECT: Aileron, Elevator }-\n",
          "2Z,256/100,F,65765,0,0,0\t-{ After 100 msecs: TO SIM: ", "2Y,256,F,65765,0,0,0\t-{ TO SIM: ",
          "0P,B,90,90,65600,0,65601,0\t-{ Entering=", "16X,512,D,1,0,0,0,R3\t-{ DIRECT: Aileron }-\n",
          "16Y,512,D,2,0,0,0,R8\t-{ DIRECT: Elevator }-\n", "=4X,256,F,0,x02000BC0,0,0 << ERROR 4! Line ignored >>\n",
          "=5X,256,F,x02000BC0,0,65765,0 << ERROR 4! Line ignored >>\n", "=3Y,256,D,49,0,0,0 << ERROR 3! Line ignored >>\n",
          "=7Y,256,F,66388,0,0,0 << ERROR 2! Line ignored >>\n", "=9X,256,D,49 << ERROR 3! Line ignored >>\n",
          "=QX,256,F,65765\n", "7X,R0,F,66387,0,0,0\t-{ TO SIM: "})
        EXPECT_TRUE(Has(ini, line)) << line << "\n" << ini;
    // Read again: the canonical text stays as it is.
    InvalidateIniCache();
    ReadAxesSection(nullptr);
    EXPECT_EQ(Ini(), ini);
}

TEST_F(Axes, RangesFillTenRecords) {
    std::string text = "[Axes]\n0=1X,256,F,65765,0,0,0\n";
    for (int n = 0; n < 11; n++)
        text += std::to_string(n + 1) + "=1X,U," + std::to_string(1000 * n) + "," + std::to_string(1000 * n + 500) +
                ",65600," + std::to_string(n) + "\n";
    Read(text);
    const AxisEntry& e = Entry(1, 'X');
    EXPECT_EQ(e.flags & AxisHasRanges, AxisHasRanges);
    EXPECT_EQ(e.ranges[9].from, 9000);
    EXPECT_TRUE(Has(Ini(), "1X,U,10000,10500,65600,10 << ERROR 5! Line ignored >>"));
    EXPECT_TRUE(Has(Ini(), "1X,U,9000,9500,65600,9\t-{ Entering="));
}

TEST_F(Axes, OffsetSlotProcessing) {
    Read("[Axes]\n0=16X,256,F,65763,0,0,0,*2,-100,R8\n1=16X,B,-3000,-2000,65600,7,65601,8\n");
    EXPECT_EQ(OffsetAxisMaximum[0][0], 32767u);
    for (int n = 0; n < 11; n++) Poll16(16384);   // settling: captured, not acted on
    EXPECT_TRUE(Posted().empty());
    Poll16(16384 - 200);   // a move below the delta of 256
    EXPECT_TRUE(Posted().empty());
    Poll16(16384 - 520);   // -1 becomes 519
    std::vector<Sent> sent = Posted();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, WM_SENDCONTROL);
    EXPECT_EQ(sent[0].control, 65763u);
    EXPECT_EQ(sent[0].parameter, 2 * 519 - 100);
    Poll16(16384 + 2500);   // into the B range -3000..-2000 (value -2501)
    sent = Posted();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].control, 65600u);
    EXPECT_EQ(sent[1].parameter, 7);
    Poll16(32767);   // far out: the leaving action, the value limited to -16384
    sent = Posted();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].parameter, -16384);
    EXPECT_EQ(sent[1].control, 65601u);
    EXPECT_EQ(sent[1].parameter, 8);
}

TEST_F(Axes, OffsetMaximumGrowsWhileUnassigned) {
    Read("[Axes]\n");
    PokeOffset<int16_t>(0x3BB2, 200);
    alignas(8) uint8_t state[JoystickStateSize];
    ASSERT_EQ(PollJoystick(17, state, 0), 0);
    EXPECT_EQ(OffsetAxisMaximum[1][0], 255u);
    int32_t x;
    memcpy(&x, state, 4);
    EXPECT_EQ(x, 51400);
}

TEST_F(Axes, ArbitrationAndDirectAxesToCalibs) {
    DirectAxesToCalibs = 1;
    Read("[Axes]\n0=16X,256,D,4,0,0,0,R8\n");
    for (int a = 1; a <= 6; a++) EXPECT_EQ(DirectAxisList[a], 255) << a;
    EXPECT_EQ(DirectAxisList[7], 128);
    EXPECT_EQ(DirectAxisList[8], 128);
}

TEST_F(Axes, HostileLines) {
    std::string text = "[Axes]\n";
    const char* lines[] = {"1X", "1X,", "1X,,,,,,,,,,,,,,,,,,,", "1X,U", "1X,U,5", "1X,U,5,6", "1X,B,1,2,,",
                           "1Z,99999999999999999999,F,65765", "1Y,256/99999999999,F,65765,0,0,0",
                           "1R,256/-5,F,65765", "99X,256,F,65765", "-1X,256,F,65765", "1W,256,F,65765",
                           "1S,256,F,x7FFFFFFF,0,x7FFFFFFF,0,*1e39,+2147483647", "18N,256,D,48,47,46,45,R-9",
                           "1T,256,F,Pnosuchpreset", "1U,B,1,2,Inosuchevent,1e308,Inothing,nan"};
    int n = 0;
    for (const char* l : lines) text += std::to_string(n++) + "=" + l + "\n";
    Read(text);
    EXPECT_EQ(OffsetAxisMaximum[2][5], 0u);   // slot 18 has no axis N; nothing written out of place
    EXPECT_EQ(Entry(18, 'N').flags, 9u);
    for (int k = 0; k < 20; k++) Poll16(static_cast<int16_t>(k * 3000));
    InvalidateIniCache();
    ReadAxesSection(nullptr);   // and the rewritten text reads again
}

}  // namespace
