// METAR text into weather records: a table of real-world and simulator forms
// with the fields each must give, a table of malformed texts, and a seeded
// fuzz run. Texts end against an inaccessible page and the record sits
// between guard bytes, so a read past the text or a write past the record
// fails the test.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "program_log.h"
#include "tests/weather/support/station_fixture.h"
#include "weather/metar/metar_parse.h"
#include "weather/observations/observations.h"

namespace {

constexpr uint8_t Guard = 0xA5;

struct Guarded {
    uint8_t before[64];
    NewWeather w;
    uint8_t after[64];
};

// Text copies placed so that their terminator is the last byte before a
// PAGE_NOACCESS page.
class FencedText {
public:
    FencedText() {
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, Size + 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_ + Size, 4096, PAGE_NOACCESS, &old);
    }
    ~FencedText() { VirtualFree(base_, 0, MEM_RELEASE); }
    const char* Place(const std::string& text) {
        size_t n = text.size() + 1;
        if (n > Size) n = Size;
        char* at = reinterpret_cast<char*>(base_ + Size - n);
        memcpy(at, text.data(), n - 1);
        at[n - 1] = 0;
        return at;
    }
    // Bytes without a terminator: the parser must stop at its own limit.
    const char* PlaceRaw(const std::string& bytes) {
        size_t n = bytes.size() > Size ? Size : bytes.size();
        char* at = reinterpret_cast<char*>(base_ + Size - n);
        memcpy(at, bytes.data(), n);
        return at;
    }

private:
    static constexpr size_t Size = 3 * 4096;
    uint8_t* base_;
};

class MetarParse : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string dir = FreshFolder("metar_parse");
        ASSERT_TRUE(LoadFixtureStations(dir));
    }
    void SetUp() override {
        StartTestLog("metar_");
        memset(&g, Guard, sizeof g);
        memset(&g.w, 0, sizeof g.w);
        SeedWeatherRandom(12345);
    }
    int Parse(const std::string& text, int index = -1) {
        int error = -1, count = -1;
        return ParseMetar(fence.Place(text), &g.w, index, 5, &error, &count);
    }
    void ExpectGuardsIntact() {
        for (uint8_t b : g.before) ASSERT_EQ(b, Guard);
        for (uint8_t b : g.after) ASSERT_EQ(b, Guard);
    }
    void ExpectCountsWithinCapacity() {
        EXPECT_GE(g.w.tempCount, 0);
        EXPECT_LE(g.w.tempCount, MaxTempLayers);
        EXPECT_GE(g.w.windCount, 0);
        EXPECT_LE(g.w.windCount, MaxWindLayers);
        EXPECT_GE(g.w.cloudCount, 0);
        EXPECT_LE(g.w.cloudCount, MaxCloudLayers);
        EXPECT_GE(g.w.upperVisCount, 0);
        EXPECT_LE(g.w.upperVisCount, MaxUpperVisLayers);
    }
    Guarded g;
    FencedText fence;
};

struct Case {
    const char* text;
    std::function<void(const NewWeather&)> check;
};

const Case ValidCases[] = {
    {"KJFK 121651Z 31015G25KT 10SM FEW050 M02/M10 A3012",
     [](const NewWeather& w) {
         EXPECT_EQ(0, memcmp(w.icao, "KJFK", 4));
         EXPECT_EQ(0, memcmp(w.obsTime, "121651", 6));
         EXPECT_NEAR(40.64, w.latitude, 1e-4);
         EXPECT_NEAR(-73.78, w.longitude, 1e-3);   // stored east of 180
         EXPECT_EQ(4 * 65536, w.elevation);
         ASSERT_EQ(1, w.windCount);
         EXPECT_EQ(56434, w.wind[0].direction);
         EXPECT_EQ(15, w.wind[0].speed);
         EXPECT_EQ(10, w.wind[0].gust);
         EXPECT_EQ(1000, w.vis.range);
         EXPECT_EQ(4, w.vis.lower);   // the visibility base, raised to the elevation
         EXPECT_EQ(4 + 1829, w.vis.upper);
         ASSERT_EQ(1, w.cloudCount);
         EXPECT_EQ(2, w.cloud[0].cover);
         EXPECT_EQ(1524, w.cloud[0].lower);
         ASSERT_EQ(1, w.tempCount);
         EXPECT_EQ(-2, w.temp[0].day);
         EXPECT_EQ(-10, w.temp[0].dewPoint);
         EXPECT_EQ(16320, w.pressure);
     }},
    {"METAR TST0 121651Z VRB03KT 9999 15/08 Q1013",
     [](const NewWeather& w) {
         ASSERT_EQ(1, w.windCount);
         EXPECT_EQ(3, w.wind[0].speed);
         EXPECT_EQ(621, w.vis.range);
     }},
    {"TST0 121651Z 18010KT 150V210 9999 Q1013", [](const NewWeather& w) { EXPECT_EQ(10923, w.wind[0].variance); }},
    {"TST0 121651Z 36010KT 340V020 9999 Q1013",
     [](const NewWeather& w) { EXPECT_EQ(7282, w.wind[0].variance); }},   // clockwise: 40 degrees
    {"TST0 121651Z 24005G10MPS 9999 Q1013",
     [](const NewWeather& w) {
         EXPECT_EQ(9, w.wind[0].speed);
         EXPECT_NEAR(0.7192 * 65536, w.wind[0].fraction, 70);
         EXPECT_EQ(19, w.wind[0].speed + w.wind[0].gust);   // the gust as reported, rounded
     }},
    {"TST0 121651Z 24005KT 9999 Q1013", [](const NewWeather& w) { EXPECT_EQ(5, w.wind[0].speed); }},
    {"TST0 121651Z 18036KMH 9999 Q1013",
     [](const NewWeather& w) {
         EXPECT_EQ(19, w.wind[0].speed);
         EXPECT_EQ(0, w.wind[0].gust);
     }},
    {"TST0 121651Z 27010KT CAVOK 15/08 Q1013",
     [](const NewWeather& w) {
         EXPECT_EQ(621, w.vis.range);   // as 9999 metres
         EXPECT_EQ(1, w.tempCount);
     }},
    {"TST0 121651Z 27010KT 0800 R04R/2200V3000FT R27L/1200 R09/P2000N -SHRA BKN020 15/08 Q1013",
     [](const NewWeather& w) {
         EXPECT_EQ(49, w.vis.range);
         ASSERT_EQ(1, w.cloudCount);
         EXPECT_EQ(610, w.cloud[0].lower);
         EXPECT_EQ(1, w.cloud[0].precipType);
         EXPECT_EQ(2, w.cloud[0].precipRate);
         EXPECT_EQ(1, w.tempCount);
     }},
    {"TST0 121651Z 27010KT 9999 VV002 15/08 Q1013",
     [](const NewWeather& w) {
         EXPECT_EQ(0, w.cloudCount);
         EXPECT_EQ(1, w.tempCount);
     }},
    {"EGLL 121650Z 24005KT 9999 NSC 15/08 Q1012",   // an unknown group skips, later groups stay
     [](const NewWeather& w) {
         EXPECT_EQ(0, w.cloudCount);
         ASSERT_EQ(1, w.tempCount);
         EXPECT_EQ(15, w.temp[0].day);
         EXPECT_EQ(16192, w.pressure);
     }},
    {"EGLL 121650Z 24005KT 9999 NCD 12/05 Q1012", [](const NewWeather& w) { EXPECT_EQ(12, w.temp[0].day); }},
    {"EGLL 121650Z AUTO /////KT //// // ////// ///// 12/05 Q1013",
     [](const NewWeather& w) {
         EXPECT_EQ(0, w.windCount);
         ASSERT_EQ(1, w.tempCount);
         EXPECT_EQ(5, w.temp[0].dewPoint);
         EXPECT_EQ(16208, w.pressure);
     }},
    {"EGLL 121650Z 24005KT 9999 RMK 15/08 Q0999 RMK",
     [](const NewWeather& w) {
         EXPECT_EQ(0, w.tempCount);
         EXPECT_EQ(DefaultPressure, w.pressure);
     }},
    {"TST0 121651Z A3012", [](const NewWeather& w) { EXPECT_EQ(16320, w.pressure); }},
    {"TST0 121651Z Q1013", [](const NewWeather& w) { EXPECT_EQ(16208, w.pressure); }},
    {"TST0 121651Z A0995", [](const NewWeather& w) { EXPECT_EQ(15920, w.pressure); }},   // read as millibars
    {"TST0 121651Z Q0995", [](const NewWeather& w) { EXPECT_EQ(15920, w.pressure); }},
    {"TST0 121651Z M05/M07 Q1013",
     [](const NewWeather& w) {
         EXPECT_EQ(-5, w.temp[0].day);
         EXPECT_EQ(-7, w.temp[0].dewPoint);
     }},
    {"TST0 121651Z M02/ Q1013",
     [](const NewWeather& w) {
         EXPECT_EQ(0, w.tempCount);
         EXPECT_EQ(16208, w.pressure);
     }},
    {"TST0 121651Z 27010KT 1 1/2SM Q1013", [](const NewWeather& w) { EXPECT_EQ(150, w.vis.range); }},
    {"TST0 121651Z 27010KT M1/4SM Q1013", [](const NewWeather& w) { EXPECT_LE(w.vis.range, 24); }},
    {"TST0 121651Z 27010KT P6SM Q1013", [](const NewWeather& w) { EXPECT_EQ(600, w.vis.range); }},
    {"TST0 121651Z 27010KT 10KM Q1013", [](const NewWeather& w) { EXPECT_EQ(621, w.vis.range); }},
    {"TST0 121651Z 27010KT 9999 4000 Q1013",
     [](const NewWeather& w) {
         ASSERT_EQ(1, w.upperVisCount);   // a second group is the next layer up
         EXPECT_EQ(248, w.upperVis[0].range);
         EXPECT_EQ(w.vis.upper, w.upperVis[0].lower);
         EXPECT_EQ(w.vis.upper + 914, w.upperVis[0].upper);
     }},
    {"TST0 121651Z 27010KT 9999 +TSRA BKN020CB 15/08 Q1013",
     [](const NewWeather& w) {
         ASSERT_EQ(1, w.cloudCount);
         EXPECT_EQ(10, w.cloud[0].type);
         EXPECT_EQ(1, w.cloud[0].precipType);
         EXPECT_EQ(5, w.cloud[0].precipRate);
         EXPECT_EQ(GroundAltitude, uint16_t(w.cloud[0].precipBase));
         EXPECT_EQ(uint16_t(610 + 20000 / 3.28084), w.cloud[0].upper);
     }},
    {"TST0 121651Z 27010KT 9999 RASN OVC010 Q1013",
     [](const NewWeather& w) {
         EXPECT_EQ(2, w.cloud[0].precipType);   // snow wins over rain
         EXPECT_EQ(3, w.cloud[0].precipRate);
         EXPECT_EQ(8, w.cloud[0].cover);
     }},
    {"TST0 121651Z 27010KT 3000 BR FEW020 Q1013",
     [](const NewWeather& w) {
         EXPECT_EQ(1, w.cloudCount);
         EXPECT_EQ(0, w.cloud[0].precipType);
     }},
    {"TST0 121651Z 27010KT 9999 SCT100 OVC200 Q1013",
     [](const NewWeather& w) {
         ASSERT_EQ(2, w.cloudCount);
         EXPECT_EQ(1, w.cloud[1].type);   // above 15000 ft: cirrus, 200 ft thick
         EXPECT_EQ(6096, w.cloud[1].lower);
         EXPECT_EQ(6096 + 60, w.cloud[1].upper);
     }},
    {"SPECI KJFK COR 121651Z 31015KT 10SM Q1013",
     [](const NewWeather& w) {
         EXPECT_EQ(0, memcmp(w.icao, "KJFK", 4));
         EXPECT_EQ(0, memcmp(w.obsTime, "121651", 6));
         EXPECT_EQ(15, w.wind[0].speed);
     }},
    {"TST0&A100 121651Z 27010KT&D300MG 27020KT&A1000LG 9999&B-457&D2286 6SC030&SC040FLMR000N 15/08&A0 "
     "10/05&A1500 Q1013",
     [](const NewWeather& w) {
         EXPECT_EQ(100 * 65536, w.elevation);
         ASSERT_EQ(2, w.windCount);
         EXPECT_EQ(400, w.wind[0].upper);
         EXPECT_EQ(2, w.wind[0].turbulence);
         EXPECT_EQ(700, w.wind[0].gap);
         EXPECT_EQ(2014, w.wind[1].upper);
         EXPECT_EQ(1, w.wind[1].turbulence);
         EXPECT_EQ(-357, w.vis.lower);
         EXPECT_EQ(1929, w.vis.upper);
         ASSERT_EQ(1, w.cloudCount);
         EXPECT_EQ(6, w.cloud[0].type);
         EXPECT_EQ(6, w.cloud[0].cover);
         EXPECT_EQ(1014, w.cloud[0].lower);
         EXPECT_EQ(1026, w.cloud[0].upper);
         EXPECT_EQ(1, w.cloud[0].turbulence);
         EXPECT_EQ(1, w.cloud[0].precipType);
         EXPECT_EQ(3, w.cloud[0].precipRate);
         ASSERT_EQ(2, w.tempCount);
         EXPECT_EQ(100, w.temp[0].altitude);
         EXPECT_EQ(1600, w.temp[1].altitude);
     }},
    {"TST0 121651Z 27010KT 9999 15/08 Q1013 @@@ 50 -5 280 30 | 100 -10 290 45 |",
     [](const NewWeather& w) {
         ASSERT_EQ(3, w.windCount);
         EXPECT_EQ(1524, w.wind[0].upper);
         EXPECT_EQ(50972, w.wind[1].direction);
         EXPECT_EQ(30, w.wind[1].speed);
         EXPECT_EQ(3048, w.wind[1].upper);
         EXPECT_EQ(45, w.wind[2].speed);
         EXPECT_EQ(3962, w.wind[2].upper);
     }},
    {"GLOB 121651Z 27010KT 9999 15/08 Q1013",
     [](const NewWeather& w) {
         EXPECT_EQ(0, memcmp(w.icao, "GLOB", 4));
         EXPECT_EQ(0.0, w.latitude);
     }},
    {"AB 121651Z 27010KT Q1013", [](const NewWeather& w) { EXPECT_EQ(0, memcmp(w.icao, "AB  ", 4)); }},
    {"TST0 121651Z 27010KT&D300NG 27012KT&A500NG 28015KT&A305NG 9999 Q1013",   // a 5 m thick layer
     [](const NewWeather& w) {
         ASSERT_EQ(2, w.windCount);
         EXPECT_EQ(15, w.wind[1].speed);
         EXPECT_EQ(1, w.corrected);
     }},
    // Malformed: what each may still give, and nothing else.
    {"KJFK", [](const NewWeather& w) { EXPECT_EQ(DefaultPressure, w.pressure); }},
    {"KJFK 121651Z 1/0SM Q1013",
     [](const NewWeather& w) {
         EXPECT_EQ(0, w.vis.range);
         EXPECT_EQ(16208, w.pressure);
     }},
    {"KJFK 121651Z Q99999999", [](const NewWeather& w) { EXPECT_EQ(DefaultPressure, w.pressure); }},
    {"KJFK 121651Z 99999999999KT 9999", [](const NewWeather& w) { EXPECT_EQ(0, w.windCount); }},
    {"KJFK 121651Z 99910KT 9999", [](const NewWeather& w) { EXPECT_EQ(0, w.windCount); }},
    {"KJFK\t121651Z\t31015KT\t\tQ1013",
     [](const NewWeather& w) {
         EXPECT_EQ(15, w.wind[0].speed);
         EXPECT_EQ(16208, w.pressure);
     }},
    {"kjfk 121651z 31015kt q1013",
     [](const NewWeather& w) {
         EXPECT_EQ(0, w.windCount);
         EXPECT_EQ(DefaultPressure, w.pressure);
     }},
};

TEST_F(MetarParse, ValidAndDamagedTextsGiveTheirFields) {
    for (const Case& c : ValidCases) {
        SCOPED_TRACE(c.text);
        memset(&g.w, 0, sizeof g.w);
        ASSERT_EQ(1, Parse(c.text));
        c.check(g.w);
        ExpectGuardsIntact();
        ExpectCountsWithinCapacity();
    }
}

TEST_F(MetarParse, AThinLayerIsCountedButKeptWithTheTestSwitch) {
    LogOptions |= LogBit(35) | LogBit(1);
    ASSERT_EQ(1, Parse("TST0 121651Z 27010KT&D300NG 27012KT&A500NG 28015KT&A305NG 9999 Q1013"));
    EXPECT_EQ(3, g.w.windCount);
    EXPECT_EQ(0, g.w.corrected);
    CloseLogFile();
    EXPECT_NE(std::string::npos,
              ReadTextFile(LogFilePath).find("spurious layers: not removed: Wind 1, Temp 0")) << ReadTextFile(LogFilePath);
}

TEST_F(MetarParse, TextsWithoutAStationFailAndLeaveTheRecord) {
    const char* texts[] = {"", "   ", "KJFKX 121651Z 31015KT Q1013", "METAR", "METAR KJFKXY 121651Z", "\t\t"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        memset(&g.w, 0x3C, sizeof g.w);
        ASSERT_EQ(0, Parse(text));
        for (size_t i = 0; i < sizeof g.w; i++) ASSERT_EQ(0x3C, reinterpret_cast<uint8_t*>(&g.w)[i]);
        ExpectGuardsIntact();
    }
}

TEST_F(MetarParse, OnlyTheFirstTokensAndCharactersCount) {
    std::string many = "KJFK 121651Z";
    for (int i = 0; i < 1100; i++) many += " 15/08";
    many += " Q1020";
    ASSERT_EQ(1, Parse(many));
    EXPECT_EQ(DefaultPressure, g.w.pressure);   // beyond the 1024th token
    EXPECT_LE(g.w.tempCount, MaxTempLayers);
    std::string wide = "KJFK 121651Z " + std::string(2980, ' ') + "Q1020";
    ASSERT_EQ(1, Parse(wide));
    EXPECT_EQ(DefaultPressure, g.w.pressure);   // beyond the 2048th character
    int error, count;
    // No terminator within reach: the parser stops at its own limit.
    std::string unterminated = "KJFK 121651Z " + std::string(2100, 'A');
    ASSERT_EQ(1, ParseMetar(fence.PlaceRaw(unterminated), &g.w, -1, 5, &error, &count));
    ExpectGuardsIntact();
}

TEST_F(MetarParse, APositionObservationTakesTheRequestsPlace) {
    WeatherRequestEntry& e = WeatherRequestTable[5];
    e = WeatherRequestEntry{};
    e.type = 5;
    e.latitude = 51.5f;
    e.longitude = -0.25f;
    e.altitude = 20 * 65536;
    ASSERT_EQ(1, Parse("???? 121651Z 27010KT 9999 15/08 Q1013", 5));
    EXPECT_EQ(0, memcmp(g.w.icao, "    ", 4));
    EXPECT_DOUBLE_EQ(51.5, g.w.latitude);
    EXPECT_DOUBLE_EQ(-0.25, g.w.longitude);
    EXPECT_EQ(20 * 65536, g.w.elevation);
    EXPECT_EQ(20, g.w.temp[0].altitude);
    EXPECT_EQ(20, g.w.vis.lower);
    EXPECT_EQ(20, g.w.wind[0].upper);
}

// Every table text cut at every length, shuffled groups and random bytes.
TEST_F(MetarParse, FuzzedTextsStayInBounds) {
    uint32_t seed = uint32_t(time(nullptr));
    printf("fuzz seed %u\n", unsigned(seed));
    std::mt19937 rng(seed);
    std::vector<std::string> groups;
    std::vector<std::string> texts;
    for (const Case& c : ValidCases) {
        texts.push_back(c.text);
        std::string t = c.text;
        size_t at = 0;
        while (at < t.size()) {
            size_t end = t.find(' ', at);
            if (end == std::string::npos) end = t.size();
            if (end > at) groups.push_back(t.substr(at, end - at));
            at = end + 1;
        }
    }
    int runs = 0;
    auto run = [&](const std::string& text) {
        memset(&g.w, 0, sizeof g.w);
        int error, count;
        ParseMetar(fence.Place(text), &g.w, int(rng() % 70) - 3, int(rng() % 12), &error, &count);
        ExpectGuardsIntact();
        ExpectCountsWithinCapacity();
        runs++;
    };
    for (const std::string& t : texts)
        for (size_t n = 0; n <= t.size(); n++) run(t.substr(0, n));
    while (runs < 100000) {
        std::string text;
        if (rng() % 2) {
            text = groups[rng() % groups.size()];
            int n = int(rng() % 40);
            for (int i = 0; i < n; i++) text += (rng() % 8 ? " " : "\t") + groups[rng() % groups.size()];
        } else {
            int n = int(rng() % 300);
            for (int i = 0; i < n; i++) {
                char ch = char(rng() % 255 + 1);
                text += rng() % 3 ? "0123456789/&ABCDGKMPQRSTVZ@?- "[rng() % 30] : ch;
            }
        }
        run(text);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
