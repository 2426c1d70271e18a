// The guards before the simulator: StopThese, the throttle lower limit, the
// collective axis disconnect, and client writes of the log options word at
// 0x3400 through the whole write path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "controls/control_block.h"
#include "core/control_lists.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/simvars/controls_table.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_link.h"
#include "program_log.h"
#include "test_support.h"

namespace {

constexpr uint32_t ThrottleDecr = 65602, Throttle1Decr = 65966, Throttle2Decr = 65971, Throttle4Decr = 65981;
constexpr uint32_t ThrottleIncr = 65598;
constexpr uint32_t AxisCollectiveSet = 67492;

class Guards : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = StartTestLog("guards_");
        memset(OffsetReadImage, 0, OffsetAreaSize);
        memset(OffsetWriteImage, 0, OffsetAreaSize);
        StopTheseList = {};
        ObeyThrottleLowerLimit = false;
        LogOptionProtect = true;
        BuildControlsList();
    }
    void TearDown() override {
        CloseLogFile();
        LogOptions = 1;
        StopTheseList = {};
        ObeyThrottleLowerLimit = false;
        LogOptionProtect = true;
        fStartedSim = false;
    }
    std::string Log() {
        CloseLogFile();
        return ReadTextFile(dir + "TAVRIX7.log");
    }
    static void Stop(int i, uint32_t lower, uint32_t upper) {
        StopTheseList.lower[i] = lower;
        StopTheseList.upper[i] = upper;
        StopTheseList.count = i + 1;
    }
};

TEST_F(Guards, StopTheseNumbersAndRanges) {
    Stop(0, 66000, 66010);
    Stop(1, 65600, 0);
    struct { uint32_t control; bool blocked; } cases[] = {
        {66000, true}, {66005, true}, {66010, true}, {65999, false}, {66011, false},
        {65600, true}, {65601, false}, {0, false},
    };
    for (auto& c : cases) EXPECT_EQ(CheckControlBlocked(c.control, 0), c.blocked) << c.control;
}

TEST_F(Guards, StoppedControlIsLoggedOnlyWithBit61) {
    Stop(0, 66000, 66010);
    Stop(1, 200000, 0);
    const char* name = ControlsTableName(66005);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(CheckControlBlocked(66005, 7));   // bit 61 clear: stopped silently
    LogOptions |= LogBit(61);
    EXPECT_TRUE(CheckControlBlocked(66005, -1));
    EXPECT_TRUE(CheckControlBlocked(200000, 0x1234));
    EXPECT_FALSE(CheckControlBlocked(66011, 5));   // free controls are not logged
    std::string log = Log();
    EXPECT_EQ(log.find("Param= 7 "), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("*** EVENT STOPPED: Cntrl= 66005 (0x000101d5), Param= -1 (0xffffffff) ") + name),
              std::string::npos) << log;
    EXPECT_NE(log.find("*** EVENT STOPPED: Cntrl= 200000 (0x00030d40), Param= 4660 (0x00001234) <unknown>"),
              std::string::npos) << log;
    EXPECT_EQ(log.find("Cntrl= 66011"), std::string::npos) << log;
}

TEST_F(Guards, ThrottleDecrementsStopAtTheLowerLimitOfTheirOwnLever) {
    struct Case {
        bool obey;
        int16_t limit, lever1, lever2, lever4;
        uint32_t control;
        bool blocked;
    } cases[] = {
        {true, -4096, -4096, 8000, 8000, ThrottleDecr, true},     // engine 1 decides, others above
        {true, -4096, -4096, 8000, 8000, Throttle1Decr, true},
        {true, -4096, -5000, 8000, 8000, Throttle1Decr, true},    // below the limit
        {true, -4096, -4095, -4096, 8000, ThrottleDecr, false},   // engine 1 above, engine 2 irrelevant
        {true, -4096, -4096, 8000, 8000, Throttle2Decr, false},
        {true, -4096, 8000, -4096, 8000, Throttle2Decr, true},
        {true, 0, 8000, 8000, 0, Throttle4Decr, true},
        {true, -4096, -4096, -4096, -4096, ThrottleIncr, false},  // only decrements
        {false, -4096, -4096, -4096, -4096, ThrottleDecr, false}, // the option is off
    };
    for (const Case& c : cases) {
        ObeyThrottleLowerLimit = c.obey;
        PokeOffset<int16_t>(0x0B00, c.limit);
        PokeOffset<int16_t>(0x088C, c.lever1);
        PokeOffset<int16_t>(0x0924, c.lever2);
        PokeOffset<int16_t>(0x09BC, 8000);
        PokeOffset<int16_t>(0x0A54, c.lever4);
        EXPECT_EQ(CheckControlBlocked(c.control, 0), c.blocked)
            << c.control << " limit " << c.limit << " levers " << c.lever1 << "," << c.lever2 << "," << c.lever4;
    }
}

TEST_F(Guards, CollectiveAxisStopsWhileItsDisconnectBitIsSet) {
    struct { uint8_t byte; uint32_t control; bool blocked; } cases[] = {
        {0x08, AxisCollectiveSet, true},
        {0xFF, AxisCollectiveSet, true},
        {0xF7, AxisCollectiveSet, false},
        {0x08, AxisCollectiveSet + 1, false},
    };
    for (auto& c : cases) {
        OffsetReadImage[0x310A] = c.byte;
        EXPECT_EQ(CheckControlBlocked(c.control, 100), c.blocked) << std::hex << int(c.byte) << " " << c.control;
    }
}

// Client writes of 0x3400 go the whole way: write image, SimVar step, the
// special action, then the copy into the read image.
class LogOptionsWord : public Guards {
protected:
    void SetUp() override {
        Guards::SetUp();
        fStartedSim = true;
    }
    uint16_t ClientWrite(uint16_t word) {
        EXPECT_EQ(WriteOffsets(0x3400, 2, &word, SourceWindowClient, true, false), 1);
        uint16_t back = 0;
        EXPECT_EQ(ReadOffsets(0x3400, 2, &back, SourceWindowClient, true), 1);
        return back;
    }
};

TEST_F(LogOptionsWord, UnprotectedWriteSetsTheMappedBitsAndKeepsTheOthers) {
    LogOptionProtect = false;
    const uint64_t others = LogBit(7) | LogBit(8) | LogBit(15) | LogBit(40) | LogBit(59);
    const uint64_t mapped = 0x7F | LogBit(13) | LogBit(39) | LogBit(60) | LogBit(61) | LogBit(62) | LogBit(63);
    struct { uint16_t word; uint64_t bits; } cases[] = {
        {0x0004, LogBit(2)},
        {0x0080, LogBit(13)},
        {0x0100, LogBit(39)},
        {0x0E00, LogBit(60) | LogBit(61) | LogBit(62)},
        {0x1000, LogBit(63)},
        {0x1FFF, mapped},
        {0x0000, 0},
    };
    for (auto& c : cases) {
        LogOptions = others | mapped;
        EXPECT_EQ(ClientWrite(c.word), c.word);
        EXPECT_EQ(LogOptions, others | c.bits) << std::hex << c.word;
    }
    LogOptions = 1;
    EXPECT_NE(Log().find("### NOTE: a program has changed LogOptions via 3400, data 0x0004"), std::string::npos);
}

TEST_F(LogOptionsWord, ProtectedWriteIsRefusedAndTheWordShowsTheOptionsAgain) {
    LogOptions = 1 | LogBit(13) | LogBit(61) | LogBit(15);
    const uint64_t before = LogOptions;
    EXPECT_EQ(ClientWrite(0x0004), 0x0481);   // bits 0, 7 (13) and 10 (61)
    EXPECT_EQ(LogOptions, before);
    EXPECT_EQ(OffsetWriteImage[0x3400] | (OffsetWriteImage[0x3401] << 8), 0x0481);
    EXPECT_NE(Log().find("### Blocked: attempt made to change LogOptions via 3400, data 0x0004"), std::string::npos);
}

TEST_F(LogOptionsWord, WritesBesideTheWordLeaveTheOptionsAlone) {
    LogOptionProtect = false;
    LogOptions = 1;
    uint16_t word = 0x1FFF;
    EXPECT_EQ(WriteOffsets(0x3402, 2, &word, SourceWindowClient, true, false), 1);
    EXPECT_EQ(WriteOffsets(0x33FE, 2, &word, SourceWindowClient, true, false), 1);
    EXPECT_EQ(LogOptions, 1u);
    uint32_t wide = 0x00040000;   // a wider write that covers the word acts on it: 0x3400 = 0x0004
    EXPECT_EQ(WriteOffsets(0x33FE, 4, &wide, SourceWindowClient, true, false), 1);
    EXPECT_EQ(LogOptions, LogBit(2));
}

}  // namespace
