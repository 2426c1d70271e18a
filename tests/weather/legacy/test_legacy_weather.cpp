// The legacy weather offsets in process: the apply step that builds the
// working record from client writes, and the command slot's pending rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/log.h"
#include "offsets/ipc/offset_images.h"
#include "program_log.h"
#include "weather/commands/nwi_commands.h"
#include "weather/legacy/legacy_weather.h"
#include "weather/record/nwi_record.h"
#include "weather/requests/request_codes.h"

namespace {

class LegacyWeather : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestLog("wxlegacy_");
        memset(OffsetReadImage, 0, OffsetAreaSize);
        memset(OffsetWriteImage, 0, OffsetAreaSize);
        FreeWeatherClientLists();
        ResetLegacyWeather();
        SeedWeatherRandom(99);
    }
    void WriteLegacy(uint16_t offset, uint16_t value) {
        PokeWriteImage<uint16_t>(offset, value);
        LegacyWeatherWritten(offset, 2);
    }
    const NewWeather* Working() { return NwiRead(NwiWorkingSlot); }
};

TEST_F(LegacyWeather, SurfaceWindsKeepTheirDepthAndSpeedRules) {
    WriteLegacy(0x0F72, 20);
    EXPECT_EQ(609, PeekWriteImage<uint16_t>(0x0F70));   // no depth given
    EXPECT_EQ(20, Working()->wind[0].speed);
    EXPECT_EQ(0, memcmp(Working()->icao, "GLOB", 4));
    WriteLegacy(0x0F72, 450);   // "unchanged": the speed last applied
    EXPECT_EQ(20, PeekWriteImage<uint16_t>(0x0F72));
    EXPECT_EQ(20, Working()->wind[0].speed);
    WriteLegacy(0x0F72, 250);
    EXPECT_EQ(200, PeekWriteImage<uint16_t>(0x0F72));
    WriteLegacy(0x0F78, 30);   // gusts to 30: stored above the speed
    EXPECT_EQ(30, Working()->wind[0].gust);
}

TEST_F(LegacyWeather, TemperaturesRoundToNearestAndDewPointsFollowTheControl) {
    PokeWriteImage<uint16_t>(0x0F40, 0);
    PokeWriteImage<int16_t>(0x0F42, int16_t(-5 * 256 - 200));   // -5.8 degrees
    PokeWriteImage<uint16_t>(0x0F3C, 1000);
    PokeWriteImage<int16_t>(0x0F3E, int16_t(-10 * 256));
    WriteLegacy(0x04D4, 0x8000);   // dew point control off: random dew points
    ASSERT_EQ(2, Working()->tempCount);
    EXPECT_EQ(-6, Working()->temp[0].day);
    for (int i = 0; i < 2; i++) {
        const NwiTempLayer& t = Working()->temp[i];
        EXPECT_LE(t.dewPoint, t.day) << i;
        EXPECT_GE(t.dewPoint, t.day - (4 * i + 10)) << i;
    }
    WriteLegacy(0x04D4, uint16_t(-9 * 256));
    EXPECT_EQ(-9, Working()->temp[0].dewPoint);
    EXPECT_EQ(-10 - (3 + 1), Working()->temp[1].dewPoint);   // the spread grows by half
}

TEST_F(LegacyWeather, AListOfTwentyCloudsFillsSixteenLayers) {
    uint8_t data[20 * 24];
    for (int i = 0; i < 20; i++) {
        uint16_t e[12] = {24, uint16_t(19 - i), uint16_t(300 * i + 200), uint16_t(300 * i), 0, 4, 9, 0, 0, 0, 0, 0};
        memcpy(data + 24 * i, e, 24);
    }
    WriteWeatherIpc(5 << 20 | 6 << 16, sizeof data, data);
    EXPECT_EQ(MaxCloudLayers, Working()->cloudCount);
}

TEST_F(LegacyWeather, PendingCommandsWaitForActivationAfterAClear) {
    NewWeather* slot = NwiWrite(NwiCommandSlot);
    memcpy(slot->icao, "TST0", 4);
    slot->command = 3;   // NW_CLEAR
    ProcessNwiCommand(0);
    EXPECT_EQ(1, ThemeCleared);
    slot->command = 0x180;   // the text, pending: not pending after a clear
    strcpy(reinterpret_cast<char*>(OffsetWriteImage + 0xB000), "TST0 121651Z 27010KT Q1013");
    LogOptions |= LogBit(1);
    ProcessNwiCommand(0);
    slot->command = 0x100;   // NW_ACTIVATE
    ProcessNwiCommand(0);
    EXPECT_EQ(0, ThemeCleared);
    slot->flags = 1;   // a transition time, used once
    slot->seconds = 45;
    slot->command = 2;
    ProcessNwiCommand(0);
    EXPECT_EQ(0, NwiWrite(NwiCommandSlot)->flags & 1);
    EXPECT_EQ(0, NwiRead(NwiCommandSlot)->flags & 1);
    CloseLogFile();
    std::string log = ReadTextFile(LogFilePath);
    EXPECT_NE(std::string::npos, log.find("NW_ACTIVATE weather command received")) << log;
    EXPECT_NE(std::string::npos, log.find("Setting Metar: \"TST0 121651Z 27010KT Q1013\"")) << log;
    EXPECT_NE(std::string::npos, log.find("NW_SETEXACT weather command received, ICAO=TST0")) << log;
}

}  // namespace
