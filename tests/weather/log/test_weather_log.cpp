// The weather trace: feet rounding, record dumps, request-code lines and
// change lines that stay quiet for unchanged weather.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/log.h"
#include "offsets/ipc/offset_images.h"
#include "program_log.h"
#include "tests/weather/support/text_count.h"
#include "weather/log/weather_log.h"
#include "weather/record/nwi_record.h"

namespace {

class WeatherLog : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestLog("wxlog_");
        LogOptions |= LogBit(1);
        ResetWeatherLogCopies();
        w = NewWeather{};
        memcpy(w.icao, "EGLL", 4);
        w.pressure = 16208;
        w.vis = NwiVisLayer{1829, -457, 15000, 0};
        w.windCount = 2;
        w.wind[0] = NwiWindLayer{300, 10, 5, 32768, 1, 0, 0, 32768, 0};
        w.wind[1] = NwiWindLayer{3000, 25, 0, 49152, 0, 0, 0, 0, 0};
        w.tempCount = 1;
        w.temp[0] = NwiTempLayer{0, 15, 0, 8};
        w.cloudCount = 1;
        w.cloud[0] = NwiCloudLayer{2000, 1000, 0, 4, 9, 0, 0, 0, 0, 0, 0, 0};
    }
    std::string Log() {
        FlushLogBuffer();
        return ReadTextFile(LogFilePath);
    }
    NewWeather w;
};

TEST_F(WeatherLog, AltitudesPrintAsFeetRoundedToTens) {
    const struct {
        int metres, feet;
    } cases[] = {{1000, 3280}, {100, 330}, {150, 490}, {152, 500}, {32, 105}, {0, 0}, {-457, -1500}};
    for (const auto& c : cases) EXPECT_EQ(c.feet, LogFeet(c.metres)) << c.metres;
}

TEST_F(WeatherLog, RecordsAreDumpedWhenSetAndRead) {
    LogNewWeather(&w, 0);
    w.latitude = 51.5;
    w.elevation = 25 * 65536;
    LogNewWeather(&w, 1);
    std::string log = Log();
    EXPECT_NE(std::string::npos, log.find(">NewSet:  **** New Weather being set: ICAO=EGLL (Dyn=0)")) << log;
    EXPECT_NE(std::string::npos, log.find("Visibility[0]: range=150.0sm (241402m), from=-1500ft, to=6000ft")) << log;
    EXPECT_NE(std::string::npos,
              log.find("Surface wind: to alt=984ft AMSL, dir=180T, vel=10.50, gust=5.0, turb=1, shear=0, var=0.0"))
        << log;
    EXPECT_NE(std::string::npos, log.find("Wind layer 1: to alt=9840ft AMSL, dir=270T, vel=25.0")) << log;
    EXPECT_NE(std::string::npos, log.find("Cloud[0]: type=9, from 3280ft to 6560ft (+/- 0ft), cover=4")) << log;
    EXPECT_NE(std::string::npos, log.find(" NWIread: ### NWIR ### Weather read: ICAO=EGLL, Lat=51.500, Lon=0.000, Elev=82ft"))
        << log;
    EXPECT_EQ(2u, CountOf(log, "**** End of New Weather details for ICAO=EGLL"));
}

TEST_F(WeatherLog, OnlyChangesBeyondTheTolerancesAreLogged) {
    LogNwiChanges(&w, 1);
    size_t first = CountOf(Log(), ">Change:  ");
    EXPECT_GT(first, 0u);
    LogNwiChanges(&w, 1);
    EXPECT_EQ(first, CountOf(Log(), ">Change:  "));   // the same weather again: nothing
    w.wind[1].direction += 300;                      // 1.6 degrees
    w.temp[0].day = 16;                              // 1 degree
    LogNwiChanges(&w, 1);
    EXPECT_EQ(first, CountOf(Log(), ">Change:  "));
    w.wind[1].speed = 30;
    w.windCount = 2;
    LogNwiChanges(&w, 1);
    EXPECT_NE(std::string::npos, Log().find(">Change:  Wind layer 1: to alt=9840ft, dir=272T, vel=30.0"));
    w.windCount = 1;
    LogNwiChanges(&w, 1);
    EXPECT_NE(std::string::npos, Log().find("Wind layer 1: remainder cleared"));
}

TEST_F(WeatherLog, LegacyBlockChangesAreLoggedOnce) {
    PokeWriteImage<uint16_t>(0x0F72, 15);        // surface wind speed
    PokeWriteImage<uint16_t>(0x0F8C, 1000);      // visibility
    PokeWriteImage<uint16_t>(0x04D4, 0x8000);    // dew point control off
    LogFs98WriteBlockChanges(1);
    LogFs98WriteBlockChanges(1);
    std::string log = Log();
    EXPECT_EQ(1u, CountOf(log, "FS98 Wind0: ground (0ft) to 0ft AGL, dir 0M, vel 15, gust 0, turb 0")) << log;
    EXPECT_EQ(1u, CountOf(log, "FS98 Vis: range =10sm, (raw value=1000)")) << log;
    EXPECT_EQ(1u, CountOf(log, "FS98 Dewpoint Control: disabled")) << log;
    PokeWriteImage<uint16_t>(0x0F72, 0);
    PokeWriteImage<uint16_t>(0x0F8C, 0);
    PokeWriteImage<uint16_t>(0x04D4, 0);
}

TEST_F(WeatherLog, RequestCodeWritesAreTraced) {
    uint16_t entries[16] = {16, 1, 610, 10, 15, 16384, 1, 0, 16, 0, 3048, 20, 0, 32768, 0, 0};
    LogWeatherRequest(0x460000, sizeof entries, entries);
    uint16_t vis[5] = {10, 0, 1829, 0, 1000};
    LogWeatherRequest(0x110000 | 500, sizeof vis, vis);
    std::string log = Log();
    EXPECT_NE(std::string::npos, log.find(">Change:  AWI Winds Set")) << log;
    EXPECT_NE(std::string::npos, log.find("    Wind: Upper alt=2000ft AMSL, dir=90T, vel 10, gust 15, turb 1, shear 0"))
        << log;
    EXPECT_NE(std::string::npos, log.find("    Wind: Upper alt=10000ft AMSL, dir=180T, vel 20")) << log;
    EXPECT_NE(std::string::npos, log.find("AWI Visibility AddAt 1640ft")) << log;
    EXPECT_NE(std::string::npos, log.find("    Vis: from 0ft to 6000ft, range=10sm, (raw value=1000)")) << log;
}

}  // namespace
