// GPS sentences from known aircraft states: positions, carries, dates,
// tracks, checksums and the order of one send.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "devices/gps_out/gps_sentences.h"

namespace {

int64_t LatOffset(double degrees) { return std::llround(degrees * 10001750.0 * 4294967296.0 / 90.0); }
int64_t LonOffset(double degrees) { return std::llround(degrees / 360.0 * 18446744073709551616.0); }
uint32_t SpeedOffset(double knots) { return static_cast<uint32_t>(std::lround(knots * 121372672.0 / 3600.0)); }

GpsOutInputs Level(double lat, double lon) {
    GpsOutInputs in = {};
    in.latitude = LatOffset(lat);
    in.longitude = LonOffset(lon);
    in.altitude = static_cast<int64_t>(1000.0 * 4294967296.0);
    in.groundSpeed = SpeedOffset(120);
    in.headingTrue = 90;
    in.zuluHours = 13;
    in.zuluMinutes = 4;
    in.zuluSeconds = 5;
    in.zuluYear = 2024;
    in.zuluDayOfYear = 59;   // 29 February: the simulator counts from 0
    return in;
}

std::string Build(const GpsOutInputs& in, uint32_t mask, bool pos6 = true, bool simMode = false, int hundredths = 0) {
    GpsOutData d;
    GatherGpsValues(in, &d);
    char buf[2048];
    int n = BuildGpsSentenceText(d, mask, pos6, simMode, hundredths, buf, sizeof buf);
    return std::string(buf, static_cast<size_t>(n));
}

TEST(GpsPositions, HemispheresMinutesAndTheRoundedCarry) {
    struct Case { double lat, lon; bool pos6; const char* gll; };
    const Case cases[] = {
        {-33.5, 151.25, true, "$GPGLL,3330.000000,S,15115.000000,E,130405.00,A"},
        {-33.5, -0.25, false, "$GPGLL,3330.0000,S,00015.0000,W,130405.00,A"},
        {10.123456 / 60 + 47, 8.5, false, "$GPGLL,4710.1235,N,00830.0000,E,130405.00,A"},   // rounded
        {10.123456 / 60 + 47, 8.5, true, "$GPGLL,4710.123456,N,00830.000000,E,130405.00,A"},  // truncated
        // 59.99995 minutes rounds to a whole minute: it carries into minutes and degrees.
        {12 + 59.99995 / 60, 3 + 41.99996 / 60, false, "$GPGLL,1300.0000,N,00342.0000,E,130405.00,A"},
        {12 + 59.99995 / 60, 0, true, "$GPGLL,1259.999950,N,00000.000000,E,130405.00,A"},
        {0, -170, true, "$GPGLL,0000.000000,N,17000.000000,W,130405.00,A"},
    };
    for (const Case& c : cases) {
        std::string s = Build(Level(c.lat, c.lon), GpsGLL, c.pos6);
        EXPECT_EQ(s.substr(0, s.find('*')), c.gll) << c.lat << " " << c.lon;
    }
    // The carry reaches the Garmin text too: thousandths 000 of minute 00 of degree 13.
    std::string g = Build(Level(12 + 59.99995 / 60, 0), GpsGTEXT);
    EXPECT_EQ(g.substr(13, 10), "N1300000E0") << g;
}

TEST(GpsDates, DayNumbersToDates) {
    struct Case { int day, year, month, dayOfMonth; };
    const Case cases[] = {{0, 2023, 1, 1}, {31, 2023, 2, 1}, {59, 2024, 2, 29}, {59, 2023, 3, 1},
                          {365, 2024, 12, 31}, {364, 2023, 12, 31}, {59, 1900, 3, 1}, {59, 2000, 2, 29},
                          {900, 2023, 12, 31}, {-5, 2023, 1, 1}};
    for (const Case& c : cases) {
        int m = 0, d = 0;
        DayOfYearToDate(c.day, c.year, &m, &d);
        EXPECT_EQ(m, c.month) << c.day << "/" << c.year;
        EXPECT_EQ(d, c.dayOfMonth) << c.day << "/" << c.year;
    }
}

TEST(GpsSentences, RmcVtgGgaAndTheOthersAsSent) {
    GpsOutInputs in = Level(-33.5, 151.25);
    in.magVar = -12;   // 12 degrees west
    std::string s = Build(in, GpsRMC | GpsVTG | GpsGGA | GpsPGRMZ | GpsRPY, true, true, 7);
    // Ground speed 120 kt + 0.05, track = heading (no wind), variation 348.05 -> 11.9 W.
    EXPECT_NE(s.find("$GPRMC,130405.07,A,3330.000000,S,15115.000000,E,120.0,90.0,290224,11.9,W,S*"), std::string::npos)
        << s;
    EXPECT_NE(s.find("$GPVTG,90.0,T,102.0,M,120.0,N,222.3,K*"), std::string::npos) << s;
    EXPECT_NE(s.find("$GPGGA,130405.07,3330.000000,S,15115.000000,E,1,05,0.0,1000.0,M,0.0,M,0.0,0000*"),
              std::string::npos) << s;
    EXPECT_NE(s.find("$PGRMZ,3280.8,f,2*"), std::string::npos) << s;
    EXPECT_NE(s.find("$RPY,0,0,-999,-999,-999,3281,0,0,-999,-999,0,0,1020,-999,-999\r\n"), std::string::npos) << s;
}

TEST(GpsSentences, DeviationsAtTheirLimits) {
    struct Case { double cdi, gsi; const char* part; };
    const Case cases[] = {{127, 119, ",-250,-250,"}, {300, -300, ",-250,250,"}, {0, 0, ",0,0,"}, {-127, 0, ",250,0,"}};
    for (const Case& c : cases) {
        GpsOutInputs in = Level(1, 1);
        in.cdi = c.cdi;
        in.gsi = c.gsi;
        std::string s = Build(in, GpsRPY);
        EXPECT_NE(s.find(std::string(",-999,-999") + c.part), std::string::npos) << s;
    }
}

TEST(GpsSentences, EveryChecksumAndTheOrderOfOneSend) {
    GpsOutInputs in = Level(51.4775, -0.4614);
    in.windSpeed = 1.5;
    in.windDirection = 250;
    std::string s = Build(in, 0xFFF);
    size_t at = 0;
    int checked = 0;
    while ((at = s.find('$', at)) != std::string::npos) {
        size_t star = s.find('*', at);
        size_t end = s.find("\r\n", at);
        if (s.compare(at, 4, "$RPY") == 0) {   // no checksum
            at = end;
            continue;
        }
        ASSERT_NE(star, std::string::npos);
        ASSERT_EQ(end, star + 3) << s.substr(at, end - at);
        uint8_t sum = 0;
        for (size_t i = at + 1; i < star; i++) sum ^= static_cast<uint8_t>(s[i]);
        char hex[3];
        snprintf(hex, sizeof hex, "%02X", sum);
        EXPECT_EQ(s.substr(star + 1, 2), hex) << s.substr(at, end - at);
        checked++;
        at = end;
    }
    EXPECT_EQ(checked, 10);   // GSA, two GSV, RMA, RMC, GLL, VTG, GGA, PGRMZ, PGRMM
    const char* order[] = {"$GPGSA", "$GPGSV,2,1", "$GPGSV,2,2", "$GPRMA", "$GPRMC", "$GPGLL", "$GPVTG",
                           "$GPGGA", "$PGRMZ", "$PGRMM", "\x02z", "$RPY", "@24"};
    size_t last = 0;
    for (const char* name : order) {
        size_t pos = s.find(name);
        ASSERT_NE(pos, std::string::npos) << name;
        EXPECT_GE(pos, last) << name;
        last = pos;
    }
    EXPECT_NE(s.find("\x03"), std::string::npos);
}

TEST(GpsTracks, WindAndSlowAircraftGiveNumbers) {
    struct Case { double knots, wind, windFrom, gpsTrack; const char* vtg; };
    const Case cases[] = {
        {1, 2, 0, 0, "$GPVTG,180.0,T,90.0,M,1.0,N,1.9,K"},        // wind faster than the aircraft: clamped drift
        {0.5, 2, 45, 0, "$GPVTG,90.0,T,90.0,M,0.5,N,1.0,K"},       // below a whole knot: track is heading
        {100, 10, 0, 1.0, "$GPVTG,57.2,T,90.0,M,100.0,N,185.2,K"},  // strong wind: the simulator's GPS track
    };
    for (const Case& c : cases) {
        GpsOutInputs in = Level(10, 10);
        in.groundSpeed = SpeedOffset(c.knots);
        in.windSpeed = c.wind;
        in.windDirection = c.windFrom;
        in.gpsMagneticTrack = c.gpsTrack;
        std::string s = Build(in, GpsVTG);
        EXPECT_EQ(s.substr(0, s.find('*')), c.vtg) << c.knots << " kt, wind " << c.wind;
    }
}

TEST(GpsSettings, SentenceNamesBothWays) {
    struct Case { const char* text; uint32_t mask; const char* written; };
    const Case cases[] = {
        {"RMC,GGA,GSA", 69, "RMC,GGA,GSA"},
        {"rmc, gga,GSAx", GpsRMC | GpsGSA, "RMC,GSA"},   // a leading blank matches nothing
        {"PGRM,RP,XYZ", 0, ""},
        {"RPY,GTEXT,AV400,PGRMM,PGRMZ,VTG,GSV,GSA,GLL,GGA,RMC,RMA", 0xFFF,
         "RMA,RMC,GGA,GLL,GSA,GSV,VTG,PGRMM,PGRMZ,AV400,GTEXT,RPY"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseGpsSentenceNames(c.text), c.mask) << c.text;
        char out[160];
        GpsSentenceNames(c.mask, out, sizeof out);
        EXPECT_STREQ(out, c.written);
    }
}

}  // namespace
