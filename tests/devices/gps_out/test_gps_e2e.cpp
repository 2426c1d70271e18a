// GPS output from TAVRIX7.exe while the stand-in flies: COM41-COM42 carries
// the first output, COM43-COM44 the second.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "nmea_reader.h"
#include "pty_ports.h"
#include "tests/controls/connected_program.h"

namespace {

// Degrees from "ddmm.mmmmmm,H" (latitude) or "dddmm.mmmmmm,H" (longitude).
double Degrees(const std::string& field, char hemisphere, int degreeDigits) {
    double v = atof(field.substr(0, static_cast<size_t>(degreeDigits)).c_str()) +
               atof(field.substr(static_cast<size_t>(degreeDigits)).c_str()) / 60;
    return hemisphere == 'S' || hemisphere == 'W' ? -v : v;
}

std::vector<std::string> Fields(const std::string& sentence) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = sentence.find_first_of(",*", start);
        out.push_back(sentence.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos || sentence[comma] == '*') break;
        start = comma + 1;
    }
    return out;
}

double Number(Standin& sim, const char* name, const char* unit) {
    std::string r = sim.Command(std::string("get user \"") + name + "\" " + unit);
    return r.rfind("OK ", 0) == 0 ? atof(r.c_str() + 3) : NAN;
}

TEST(GpsE2e, BothOutputsFollowTheFlyingStandin) {
    ConnectedProgram p;
    ASSERT_NO_FATAL_FAILURE(p.Start("gps_e2e",
        "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\n[WAPI]\r\nEnableWAPI=No\r\n"
        "[GPSout]\r\nGPSoutEnabled=Yes\r\nPort=COM41\r\nSpeed=4800\r\nInterval=500\r\nSentences=RMC,GGA,VTG,GSA\r\n"
        "[GPSout2]\r\nGPSoutEnabled=Yes\r\nPort=COM43\r\nInterval=1000\r\nSentences=GLL,PGRMZ\r\n"));
    HANDLE peer0 = OpenPeerPort("COM42");
    HANDLE peer1 = OpenPeerPort("COM44");
    ASSERT_TRUE(peer0 && peer1);
    PurgeComm(peer0, PURGE_RXCLEAR);
    ASSERT_TRUE(WaitFor([&] {
        char c;
        DWORD n = 0;
        return ReadFile(peer0, &c, 1, &n, nullptr) && n == 1;
    })) << "no GPS data";

    SYSTEMTIME utc;
    GetSystemTime(&utc);
    char today[8];
    snprintf(today, sizeof today, "%02d%02d%02d", utc.wDay, utc.wMonth, utc.wYear % 100);
    for (int i = 0; i < 5; i++) {
        // Two sends in a row, read as they come: what came while the stand-in
        // was asked is passed over.
        std::vector<GpsSend> two = CollectSends(peer0, Patience, 2, true);
        ASSERT_EQ(two.size(), 2u);
        double lat = Number(p.sim, "PLANE LATITUDE", "degrees"), lon = Number(p.sim, "PLANE LONGITUDE", "degrees");
        double speed = Number(p.sim, "GROUND VELOCITY", "meters per second");
        EXPECT_EQ(two[0].text.substr(0, 7), "$GPGSA,") << two[0].text;
        EXPECT_GE(LongestGap(two[0], two[1]), 460u) << "never sooner than the interval";
        const std::string& s = two[1].text;
        int count = 0;
        EXPECT_TRUE(ChecksumsHold(s, &count)) << s;
        EXPECT_EQ(count, 4) << s;
        size_t gsa = s.find("$GPGSA"), rmc = s.find("$GPRMC"), vtg = s.find("$GPVTG"), gga = s.find("$GPGGA");
        ASSERT_TRUE(gsa != std::string::npos && rmc != std::string::npos && vtg != std::string::npos &&
                    gga != std::string::npos) << s;
        EXPECT_TRUE(gsa < rmc && rmc < vtg && vtg < gga) << s;
        std::vector<std::string> f = Fields(s.substr(rmc));
        ASSERT_GE(f.size(), 12u) << s;
        double gotLat = Degrees(f[3], f[4][0], 2), gotLon = Degrees(f[5], f[6][0], 3);
        // Within the travel of one interval, a gathering period and the time the
        // reply took (3 s at the stand-in's ground speed).
        double north = (gotLat - lat) * 111320, east = (gotLon - lon) * 111320 * cos(lat * 3.14159265 / 180);
        EXPECT_LT(std::sqrt(north * north + east * east), speed * 3 + 1) << s;
        EXPECT_EQ(f[9], today) << "the simulator's day of the year, counted from 1";
        EXPECT_EQ(f[10], "15.0");
        EXPECT_EQ(f[11], "E") << "the stand-in's variation is 15 degrees east";
    }
    std::vector<GpsSend> second = CollectSends(peer1, Patience, 1, true);
    ASSERT_FALSE(second.empty());
    int count = 0;
    EXPECT_TRUE(ChecksumsHold(second.back().text, &count));
    size_t z = second.back().text.find("$PGRMZ,");
    ASSERT_NE(z, std::string::npos);
    double feet = atof(second.back().text.c_str() + z + 7);
    EXPECT_NEAR(feet, Number(p.sim, "PLANE ALTITUDE", "feet"), 60);
    EXPECT_NE(second.back().text.find("$GPGLL,"), std::string::npos);
    CloseHandle(peer0);
    CloseHandle(peer1);
    p.Stop();
}

// Seconds of the day from a "hhmmss.cc" field; -1 when it is none.
double TimeField(const std::string& f) {
    int h, m, s, cc;
    if (f.size() != 9 || sscanf(f.c_str(), "%2d%2d%2d.%2d", &h, &m, &s, &cc) != 4) return -1;
    return h * 3600 + m * 60 + s + cc / 100.0;
}

// The time field of every RMC and GGA in a send: its sentence name and value.
std::vector<std::pair<std::string, double>> SentenceTimes(const std::string& send) {
    std::vector<std::pair<std::string, double>> out;
    for (const char* name : {"$GPRMC", "$GPGGA"}) {
        size_t at = send.find(name);
        if (at == std::string::npos) continue;
        std::vector<std::string> f = Fields(send.substr(at));
        out.push_back({name, f.size() > 1 ? TimeField(f[1]) : -1});
    }
    return out;
}

// The simulator's clock is set just before 11:00 on 29 February 2024 (day 60):
// the sentences follow it across the minute and the hour, and RMC carries the
// date. The zulu time comes once a second, so a sentence may be as old as that
// value plus one gathering and the time the send and our question took.
TEST(GpsE2e, TimesAndDateFollowTheSimulatorsZuluClock) {
    ConnectedProgram p;
    ASSERT_NO_FATAL_FAILURE(p.Start("gps_zulu",
        "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\n[WAPI]\r\nEnableWAPI=No\r\n"
        "[GPSout]\r\nGPSoutEnabled=Yes\r\nPort=COM41\r\nInterval=250\r\nSentences=RMC,GGA\r\n"));
    HANDLE peer = OpenPeerPort("COM42");
    ASSERT_TRUE(peer);
    const double start = 10 * 3600 + 59 * 60 + 55;   // 10:59:55
    ASSERT_TRUE(p.sim.Ok("set user \"ZULU YEAR\" 2024"));
    ASSERT_TRUE(p.sim.Ok("set user \"ZULU DAY OF YEAR\" 59"));
    ASSERT_TRUE(p.sim.Ok("set user \"ZULU TIME\" " + std::to_string(int(start))));
    // Sends from before the clock was set are passed over.
    bool set = WaitFor([&] {
        std::vector<GpsSend> one = CollectSends(peer, 1000, 1, true);
        if (one.empty()) return false;
        std::vector<std::pair<std::string, double>> t = SentenceTimes(one[0].text);
        return !t.empty() && t[0].second >= start && t[0].second < start + 4;
    });
    ASSERT_TRUE(set) << "no sentence with the simulator's time";

    bool minuteCrossed = false, hourCrossed = false;
    double last = 0;
    for (int i = 0; i < 80 && !(hourCrossed && last >= start + 8); i++) {
        std::vector<GpsSend> one = CollectSends(peer, Patience, 1, true);   // not one sent while we asked
        ASSERT_EQ(one.size(), 1u);
        double sim = Number(p.sim, "ZULU TIME", "seconds");
        const std::string& s = one[0].text;
        std::vector<std::pair<std::string, double>> times = SentenceTimes(s);
        ASSERT_EQ(times.size(), 2u) << s;
        for (const auto& [name, t] : times) {
            EXPECT_GE(t, sim - 3) << name << " behind the simulator's " << sim << "\n" << s;
            EXPECT_LE(t, sim + 1) << name << " ahead of the simulator's " << sim << "\n" << s;
            EXPECT_GE(t, last - 0.01) << name << " went back\n" << s;
        }
        double t = times[0].second;
        if (last && last < start + 5 && t >= start + 5) {
            minuteCrossed = hourCrossed = true;   // 10:59:59 to 11:00:00
            EXPECT_EQ(s.substr(s.find("$GPRMC,") + 7, 4), "1100") << s;
        }
        std::vector<std::string> f = Fields(s.substr(s.find("$GPRMC")));
        ASSERT_GE(f.size(), 10u) << s;
        EXPECT_EQ(f[9], "290224") << "day 59 of 2024 (from 0)\n" << s;
        last = t;
    }
    EXPECT_TRUE(minuteCrossed && hourCrossed) << "last time seen " << last;
    CloseHandle(peer);
    p.Stop();
}

}  // namespace
