// Weather records into METAR text with the simulator's layer extensions, and
// back through the parser.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "offsets/ipc/offset_images.h"
#include "program_log.h"
#include "tests/weather/support/station_fixture.h"
#include "weather/metar/metar_build.h"
#include "weather/metar/metar_parse.h"

namespace {

NewWeather Station(const char* id) {
    NewWeather w{};
    memcpy(w.icao, id, 4);
    w.pressure = 16208;
    return w;
}

struct Case {
    const char* name;
    std::function<void(NewWeather&)> setUp;
    const char* expected;   // a part of the text, or all of it when it starts with the station
};

const Case Cases[] = {
    {"empty record", [](NewWeather& w) { w.pressure = 0; }, "TST0 121651Z 00000KT 0050&B0&D1 CLR 15/07 Q0000 "},
    {"surface wind with gust, turbulence and top",
     [](NewWeather& w) {
         w.windCount = 1;
         w.wind[0] = NwiWindLayer{300, 10, 5, 32768, 2, 0, 0, 0, 0};
     },
     " 18010G15KT&D300MG "},
    {"sector around north, clockwise from its first direction",
     [](NewWeather& w) {
         w.windCount = 1;
         w.wind[0] = NwiWindLayer{0, 10, 0, 0, 0, 0, 7282, 0, 0};
     },
     " 00010KT&D0NG 340V020 "},
    {"second wind layer above the surface gap",
     [](NewWeather& w) {
         w.windCount = 2;
         w.wind[0] = NwiWindLayer{400, 10, 0, 49152, 0, 0, 0, 0, 700};
         w.wind[1] = NwiWindLayer{2014, 20, 0, 49152, 1, 0, 0, 0, 0};
     },
     " 27010KT&D400NG 27020KT&A1100LG "},
    {"unlimited visibility", [](NewWeather& w) { w.vis = NwiVisLayer{1829, 0, 65535, 0}; }, " 1055KM&B0&D1829 "},
    {"upper visibility starts at the layer below",
     [](NewWeather& w) {
         w.vis = NwiVisLayer{1372, -457, 1000, 0};
         w.upperVisCount = 1;
         w.upperVis[0] = NwiVisLayer{2286, 1000, 248, 0};
     },
     " 16KM&B-457&D1829 3991&B1372&D914 "},
    {"extended cloud layer",
     [](NewWeather& w) {
         w.cloudCount = 1;
         w.cloud[0] = NwiCloudLayer{1524, 914, 0, 6, 6, 1, 0, 0, 1, 3, 0, 0};
     },
     " 6SC030&SC020FLMR000N "},
    {"temperature layer below sea level",
     [](NewWeather& w) {
         w.tempCount = 1;
         w.temp[0] = NwiTempLayer{GroundAltitude, -2, 0, -10};
     },
     " M02/M10&A-457 "},
    {"pressure rounded to whole millibars", [](NewWeather& w) { w.pressure = 16215; }, " Q1013 "},
};

class MetarBuild : public ::testing::Test {
protected:
    void SetUp() override {
        std::string dir = StartTestLog("metar_build_");
        ASSERT_TRUE(LoadFixtureStations(dir));
        OffsetReadImage[0x023D] = 12;
        OffsetReadImage[0x023B] = 16;
        OffsetReadImage[0x023C] = 51;
        memset(OffsetReadImage + 0xCC00, 0, 1024);
    }
};

TEST_F(MetarBuild, RecordsGiveTheirGroups) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        NewWeather w = Station("TST0");
        c.setUp(w);
        char text[MetarBuildSize];
        FormatMetarFromNwi(&w, -1, text);
        if (strncmp(c.expected, "TST0", 4) == 0) EXPECT_STREQ(c.expected, text);
        else EXPECT_NE(nullptr, strstr(text, c.expected)) << text;
    }
}

TEST_F(MetarBuild, AltitudesAreMeasuredFromTheReadStation) {
    NewWeather* read = reinterpret_cast<NewWeather*>(OffsetReadImage + 0xCC00);
    memcpy(read->icao, "ZZZZ", 4);
    read->elevation = 100 * 65536;
    NewWeather w = Station("ZZZZ");
    w.windCount = 1;
    w.wind[0] = NwiWindLayer{400, 5, 0, 0, 0, 0, 0, 0, 0};
    char text[MetarBuildSize];
    FormatMetarFromNwi(&w, -1, text);
    EXPECT_NE(nullptr, strstr(text, "00005KT&D300NG ")) << text;
    NewWeather egll = Station("EGLL");   // from the station table: 25 m
    egll.windCount = 1;
    egll.wind[0] = NwiWindLayer{400, 5, 0, 0, 0, 0, 0, 0, 0};
    FormatMetarFromNwi(&egll, -1, text);
    EXPECT_NE(nullptr, strstr(text, "00005KT&D375NG ")) << text;
}

// What the builder writes the parser reads back, within rounding.
TEST_F(MetarBuild, TextsParseBackToTheRecord) {
    NewWeather w = Station("TST0");
    w.windCount = 2;
    w.wind[0] = NwiWindLayer{610, 12, 6, 49152, 1, 0, 0, 0, 0};
    w.wind[1] = NwiWindLayer{3000, 35, 0, 54613, 2, 1, 0, 0, 0};
    w.vis = NwiVisLayer{1829, 0, 1000, 0};
    w.tempCount = 2;
    w.temp[0] = NwiTempLayer{0, 14, 0, 9};
    w.temp[1] = NwiTempLayer{1500, 4, 0, -3};
    w.cloudCount = 1;
    w.cloud[0] = NwiCloudLayer{2000, 900, 0, 4, 9, 0, 0, 0, 0, 0, 0, 0};
    w.pressure = 16320;
    char text[MetarBuildSize];
    FormatMetarFromNwi(&w, -1, text);
    NewWeather back{};
    int error, count;
    ASSERT_EQ(1, ParseMetar(text, &back, -1, 5, &error, &count)) << text;
    ASSERT_EQ(2, back.windCount) << text;
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(w.wind[i].speed, back.wind[i].speed);
        EXPECT_EQ(w.wind[i].gust, back.wind[i].gust);
        EXPECT_NEAR(w.wind[i].direction, back.wind[i].direction, 182);
        EXPECT_EQ(w.wind[i].turbulence, back.wind[i].turbulence);
    }
    EXPECT_EQ(610, back.wind[0].upper);
    EXPECT_NEAR(1000, back.vis.range, 32);   // whole kilometres above 10 km
    ASSERT_EQ(2, back.tempCount);
    EXPECT_EQ(-3, back.temp[1].dewPoint);
    EXPECT_EQ(1500, back.temp[1].altitude);
    EXPECT_EQ(16320, back.pressure);
    ASSERT_EQ(1, back.cloudCount);
    EXPECT_EQ(9, back.cloud[0].type);
    EXPECT_NEAR(900, back.cloud[0].lower, 16);
}

}  // namespace
