// Texts in process: the suppression that the program's stop and the option
// dialogs set, and the record of a menu the simulator reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "offsets/simtext/sim_text.h"
#include "program_log.h"
#include "test_support.h"

namespace {

TEST(TextRules, SuppressedTextsAreDroppedButClearsGoOn) {
    ReleaseSimTextSuppression();
    ShowSimText("SHOWN", 100, 0, 1, false);
    ASSERT_TRUE(SimTextShown());
    ClearSimDisplays(1);
    EXPECT_FALSE(SimTextShown());
    ShowSimText("DROPPED", 100, 0, 1, false);
    EXPECT_FALSE(SimTextShown());
    ShowSimText(nullptr, 100, 0, 1, false);   // a clear still goes
    EXPECT_FALSE(SimTextShown());
    ReleaseSimTextSuppression();
    ShowSimText("AGAIN", 100, 0, 1, false);
    EXPECT_TRUE(SimTextShown());
    ShowSimText(" \r\n", 100, 0, 1, true);   // blanks count as empty
    EXPECT_FALSE(SimTextShown());
}

TEST(TextRules, ReportedMenuIsLoggedAndStoredLineByLine) {
    std::string dir = StartTestLog("text_rules_");
    LogOptions |= LogBit(47);
    const char lines[] = "Menu title\0Pick one\0First\0Second\0";
    std::vector<uint8_t> record(20 + sizeof lines);
    uint32_t head[5] = {512, 2, 0, 0, uint32_t(sizeof lines)};
    float seconds = 0;
    memcpy(&head[2], &seconds, 4);
    memcpy(record.data(), head, 20);
    memcpy(record.data() + 20, lines, sizeof lines);
    OnSimTextEvent(record.data(), uint32_t(record.size()));
    EXPECT_EQ(512u, SimTextRecord.type);
    EXPECT_EQ(0, memcmp(SimTextRecord.text, lines, sizeof lines));
    // A record cut short keeps only the bytes that came.
    OnSimTextEvent(record.data(), 20 + 5);
    EXPECT_STREQ("Menu ", SimTextRecord.text);
    CloseLogFile();
    std::string log = ReadTextFile(dir + "TAVRIX7.log");
    EXPECT_NE(std::string::npos, log.find("### TEXT: 512 (Menu) From App, Duration 0.00, Flags 00000000, Len=34"));
    for (const char* line : {"     Menu title", "     Pick one", "     First", "     Second"})
        EXPECT_NE(std::string::npos, log.find(line)) << line;
}

}  // namespace
