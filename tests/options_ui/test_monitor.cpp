// The offsets monitor: value formats, the [Monitor] reader against hostile
// settings, range change lines and the LAN server's write lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "offsets/ipc/offset_images.h"
#include "options_ui/monitor/monitor.h"
#include "program_log.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

void Put(uint32_t offset, const void* bytes, size_t n) { memcpy(OffsetReadImage + offset, bytes, n); }

struct MonitorTest : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = StartTestLog("monitor_");
        memset(OffsetReadImage, 0, OffsetAreaSize);
        MonitorDisplay = 0;
        for (MonitorSlot& s : MonitorSlots) s = MonitorSlot{};
        for (MonitorRange& r : MonitorRanges) r = MonitorRange{};
    }
    void Settings(const std::string& monitor) { ASSERT_TRUE(WriteTextFile(IniFilePath, "[Monitor]\r\n" + monitor)); }
    std::string Log() {
        CloseLogFile();
        std::string text = ReadTextFile(LogFilePath);
        StartNewLogFile(2);
        return text;
    }
};

TEST_F(MonitorTest, EveryTypeIsReadAndFormatted) {
    struct Case {
        int type;
        bool hex;
        std::vector<uint8_t> bytes;
        int active;
        const char* text;
        double value;
    } cases[] = {
        {0, false, {0xFF}, 1, "-1", -1},
        {0, true, {0xFF}, 1, "0xFF", -1},
        {1, true, {0x7F}, 1, "0x7F", 127},
        {1, false, {0xFF}, 1, "255", 255},
        {2, false, {0x00, 0x80}, 1, "-32768", -32768},
        {3, true, {0x34, 0x12}, 1, "0x1234", 0x1234},
        {4, false, {0xFE, 0xFF, 0xFF, 0xFF}, 1, "-2", -2},
        {5, false, {0xFE, 0xFF, 0xFF, 0xFF}, 1, "4294967294", 4294967294.0},
        {6, false, {0x80, 0xFF}, 1, "-0.50000000", -0.5},
        {7, false, {0x80, 0x01}, 2, "1.50000000", 1.5},
        {8, false, {0x00, 0xFF, 0xFF, 0xFF}, 3, "-1.000000", -1},
        {9, false, {0x40, 0x00, 0x00, 0x00}, 4, "0.2500", 0.25},
        {10, false, {0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}, 1, "-0.50000000", -0.5},
        {11, false, {0, 0, 0, 0x80, 2, 0, 0, 0}, 1, "2.50000000", 2.5},
        {12, false, {0, 0, 0xC0, 0x3F}, 1, "1.50000000", 1.5},
        {13, false, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}, 1, "-2.50000000", -2.5},
        {14, false, {'a', 'b', 'c', 0}, 1, "[3]\"abc\"", 0},
        {15, false, {0x00, 0x40}, 1, "90.00000000", 90},
        {16, false, {0x00, 0xC0}, 1, "270.00000000", 270},
        {17, false, {0, 0, 0, 0xC0}, 1, "-90.00000000", -90},
        {18, false, {0, 0, 0, 0x40}, 1, "90.00000000", 90},
    };
    for (const Case& c : cases) {
        memset(OffsetReadImage + 0x66C0, 0, 16);
        Put(0x66C0, c.bytes.data(), c.bytes.size());
        MonitorSlot s{0, 0x66C0, c.type, c.hex, true};
        char text[96];
        float value = -99;
        FormatMonitorValue(OffsetReadImage, s, c.active, text, sizeof text, &value);
        EXPECT_STREQ(text, c.text) << "type " << c.type;
        EXPECT_NEAR(value, c.value, 1e-6 * (1 + std::fabs(c.value))) << "type " << c.type;
    }
    EXPECT_EQ(MonitorTypeSize(13), 8);
    EXPECT_STREQ(MonitorTypeName(19), "<unknown>");
}

TEST_F(MonitorTest, TextStopsAtTheEndOfTheOffsets) {
    memset(OffsetReadImage + 0xFFF8, 'x', 8);
    MonitorSlot s{0, 0xFFF8, 14, false, true};
    char text[96];
    float value;
    FormatMonitorValue(OffsetReadImage, s, 1, text, sizeof text, &value);
    EXPECT_STREQ(text, "[8]\"xxxxxxxx\"");
}

TEST_F(MonitorTest, HostileSettingsAreRefusedOrBounded) {
    std::string longValue(4000, '7');
    Settings("Display=255\r\n"
             "Monitor0=0,FFFF,5,0\r\n"       // a U32 at FFFF passes the end
             "Monitor1=0,1FFFF,1,0\r\n"      // no offset
             "Monitor2=0,FFF8,14,0\r\n"      // text at the end: one byte counted
             "Monitor3=7,0100,1,0\r\n"       // no such area
             "Monitor4=" + longValue + "\r\n");
    ReadMonitorSettings();
    EXPECT_EQ(MonitorDisplay, 15);
    EXPECT_FALSE(MonitorSlots[0].active);
    EXPECT_FALSE(MonitorSlots[1].active);
    EXPECT_TRUE(MonitorSlots[2].active);
    EXPECT_EQ(MonitorSlots[2].offset, 0xFFF8u);
    EXPECT_FALSE(MonitorSlots[3].active);
    EXPECT_EQ(MonitorRanges[0].length, 0u);   // a start past 0xFFFF leaves no range
    std::string log = Log();
    EXPECT_EQ(Count(log, "refused: offset and size pass the end of the offsets"), 2u) << log;

    struct Case {
        const char* value;
        bool active;
        int area;
    } cases[] = {
        {"0,66C0,19,0", false, 0},   // type 19 does not exist
        {",,,", false, 0},           // no offset digits
        {"1,66c0,2,1", true, 0},     // area 1 is read as the one area
        {"0,66C0,1", false, 0},      // no hex flag
        {"0,66C0,3,1", true, 0},
    };
    for (const Case& c : cases) {
        Settings(std::string("Monitor0=") + c.value + "\r\n");
        ReadMonitorSettings();
        EXPECT_EQ(MonitorSlots[0].active, c.active) << c.value;
        EXPECT_EQ(MonitorSlots[0].area, c.area) << c.value;
    }
}

TEST_F(MonitorTest, ValueLineIsLoggedOnceAndStoredAsFloat) {
    Settings("Display=1\r\nMonitor0=0,66C0,1,1\r\n");
    ReadMonitorSettings();
    OffsetReadImage[0x66C0] = 0x7F;
    ShowMonitoredValues(0);
    ShowMonitoredValues(0);
    EXPECT_FLOAT_EQ(PeekOffset<float>(0x03A0), 127.0f);
    OffsetReadImage[0x66C0] = 0x80;
    ShowMonitoredValues(0);
    std::string log = Log();
    EXPECT_EQ(Count(log, "Monitor IPC:66C0 (U8) = 0x7F"), 1u) << log;
    EXPECT_EQ(Count(log, "Monitor IPC:66C0 (U8) = 0x80"), 1u) << log;
    EXPECT_TRUE(MonitorLogsToLogFile());
    EXPECT_TRUE(MonitorWatchesOffset(0x66C0));
    EXPECT_FALSE(MonitorWatchesOffset(0x66C1));
}

TEST_F(MonitorTest, RangeGivenEndFirstLogsChangedBytesInRuns) {
    Settings("Display=1\r\nMonitor4=66C7,66C0\r\n");
    ReadMonitorSettings();
    EXPECT_EQ(MonitorRanges[0].start, 0x66C0u);
    EXPECT_EQ(MonitorRanges[0].length, 8u);
    OffsetReadImage[0x66C0] = 1;
    OffsetReadImage[0x66C1] = 2;
    OffsetReadImage[0x66C5] = 3;
    OffsetReadImage[0x66C8] = 4;   // outside the range
    ShowMonitoredValues(0);
    ShowMonitoredValues(0);        // nothing changed since
    std::string log = Log();
    EXPECT_EQ(Count(log, "Offset 66C0 = 01 02\r\n"), 1u) << log;
    EXPECT_EQ(Count(log, "Offset 66C5 = 03\r\n"), 1u) << log;
    EXPECT_EQ(Count(log, "Offset "), 2u) << log;
}

TEST_F(MonitorTest, SettingsAreWrittenInTheirOwnForm) {
    MonitorDisplay = 5;
    MonitorSlots[1] = MonitorSlot{0, 0x2BC, 13, false, true};
    WriteMonitorSettings();
    char value[64];
    GetPrivateProfileStringA("Monitor", "Monitor1", "", value, sizeof value, IniFilePath);
    EXPECT_STREQ(value, "0,02BC,13,0");
    GetPrivateProfileStringA("Monitor", "Display", "", value, sizeof value, IniFilePath);
    EXPECT_STREQ(value, "5");
    EXPECT_EQ(GetPrivateProfileStringA("Monitor", "Monitor0", "", value, sizeof value, IniFilePath), 0u);
    MonitorDisplay = 0;
    WriteMonitorSettings();
    EXPECT_EQ(GetPrivateProfileStringA("Monitor", "Display", "", value, sizeof value, IniFilePath), 0u);
}

TEST_F(MonitorTest, ClientWriteLineNamesTheTouchedSlot) {
    MonitorSlots[0] = MonitorSlot{0, 0x0BC0, 3, false, true};
    const uint8_t data[4] = {0x11, 0x22, 0x33, 0x44};
    char line[200];
    MonitorDisplay = 2;   // neither log nor debugger: nothing examined
    EXPECT_FALSE(MonitorSlotWriteLine(0x0BBF, 4, data, true, line, sizeof line));
    MonitorDisplay = 1;
    ASSERT_TRUE(MonitorSlotWriteLine(0x0BBF, 4, data, true, line, sizeof line));
    EXPECT_STREQ(line, "Lanvex: write [2 = 22 33] to 0BC0");
    ASSERT_TRUE(MonitorSlotWriteLine(0x0BC1, 1, data, false, line, sizeof line));
    EXPECT_STREQ(line, "Lanvex: write to 0BC0");
    EXPECT_FALSE(MonitorSlotWriteLine(0x0BC2, 2, data, true, line, sizeof line));
    EXPECT_FALSE(MonitorSlotWriteLine(0x0BBE, 2, data, true, line, sizeof line));
}

}  // namespace
