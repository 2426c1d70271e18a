// GPS output through real ports: COM31-COM32 (first output) and COM33-COM34
// (second), the settings read and written back, and the close.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/settings/options.h"
#include "devices/gps_out/gps_out.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simvars/simvar_receive.h"
#include "offsets/simvars/simvar_table.h"
#include "nmea_reader.h"
#include "program_log.h"
#include "pty_ports.h"
#include "test_support.h"

namespace {

void UseIni(const std::string& text) {
    std::string folder = FreshFolder("gps_out");
    std::string path = folder + "TAVRIX7.ini";
    WriteTextFile(path, text);
    snprintf(IniFilePath, sizeof IniFilePath, "%s", path.c_str());
}

// The log's stamps of the sends whose text begins with `opener`.
std::vector<long> SendStamps(const std::string& log, const std::string& opener) {
    std::vector<long> stamps;
    for (long at; (at = LogLineTime(log, "GPSout data sent:\r\n" + opener, stamps.size())) >= 0;) stamps.push_back(at);
    return stamps;
}

std::string Key(const char* section, const char* key) {
    char v[256];
    GetPrivateProfileStringA(section, key, "<missing>", v, sizeof v, IniFilePath);
    return v;
}

TEST(GpsOutSettings, PortsIntervalsAndSentencesReadAndWrittenBack) {
    struct Case {
        const char* ini;
        int opened0, opened1;
        int interval;
        const char* sentences0;
        const char* port1;
    };
    const Case cases[] = {
        // No Sentences key: RMC, GGA and GSA, written back in that order.
        {"[GPSout]\nPort=COM199\nInterval=1000\n[GPSout2]\nPort=COM198\nInterval=500\n", 0, 0, 500, "RMC,GGA,GSA",
         "COM198"},
        {"[GPSout]\nPort=COM199\nInterval=1000\nSentences=XX\n[GPSout2]\nPort=COM198\nInterval=3000\n", 0, 0, 1000,
         "RMC,GGA,GSA", "COM198"},
        {"[GPSout]\nPort=COM199\nInterval=20\n[GPSout2]\nPort=COM198\n", 0, 0, 100, "RMC,GGA,GSA", "COM198"},
        // Only one output may go to the LAN clients.
        {"[GPSout]\nPort=Lanvex\nSentences=GLL\n[GPSout2]\nPort=lanvex\nInterval=700\n", 1, 0, 700, "GLL",
         "lanvex"},
        {"[GPSout]\n[GPSout2]\nPort=<none set>\n", 0, 0, 2000, "<missing>", "<none set>"},
    };
    for (const Case& c : cases) {
        UseIni(c.ini);
        GpsOutputs[0] = GpsOutputs[1] = {};
        GpsOutSwitches = 3;
        EXPECT_EQ(OpenGpsOutPort(0), c.opened0) << c.ini;
        EXPECT_EQ(OpenGpsOutPort(1), c.opened1) << c.ini;
        EXPECT_EQ(GpsInterval, c.interval) << c.ini;
        EXPECT_EQ(Key("GPSout", "Sentences"), c.sentences0) << c.ini;
        EXPECT_EQ(Key("GPSout2", "Port"), c.port1) << c.ini;
        CloseGpsOutPorts(true);
        EXPECT_EQ(GpsOutActive, 0u);
    }
    UseIni("[GPSout]\nPort=Lanvex\n");
    GpsOutputs[0] = GpsOutputs[1] = {};
    ASSERT_EQ(OpenGpsOutPort(0), 1);
    EXPECT_EQ(Key("GPSout", "Port"), "Lanvex");
    EXPECT_EQ(Key("GPSout", "PosTo6Decimal"), "Yes");
    EXPECT_EQ(Key("GPSout", "Speed"), "4800");
    CloseGpsOutPorts(true);
}

// The settings as read, before any port opens: what the dialog shows and OK writes.
TEST(GpsOutSettings, DefaultsBelongToTheSettingsAsRead) {
    struct Case {
        const char* ini;
        int32_t speed;
        uint32_t pos6, sentences;
        bool configured;
    };
    const Case cases[] = {
        {"[General]\nShowSplash=No\n", 4800, 1, 69, false},
        {"[GPSout]\nSpeed=0\nPosTo6Decimal=No\n", 4800, 0, 69, false},   // as an earlier release wrote it
        {"[GPSout]\nPort=COM7\nSpeed=19200\nSentences=GLL,VTG\n", 19200, 1, 2 | 8, true},
        {"[GPSout]\nSpeed=fast\nSentences=\n", 4800, 1, 69, false},
    };
    for (const Case& c : cases) {
        UseIni(c.ini);
        GpsOutputs[0] = GpsOutputs[1] = {};
        EXPECT_EQ(ReadGpsOutSettings(0), c.configured) << c.ini;
        EXPECT_EQ(GpsOutputs[0].speed, c.speed) << c.ini;
        EXPECT_EQ(GpsOutputs[0].posTo6Decimal, c.pos6) << c.ini;
        EXPECT_EQ(GpsOutputs[0].sentences, c.sentences) << c.ini;
    }
}

TEST(GpsOutPorts, BothOutputsSendTheirSentencesAtTheInterval) {
    std::string logDir = StartTestLog("gps_out_");
    LogOptions = 1 | LogBit(6);   // each send logged with its stamp
    UseIni("[GPSout]\nPort=COM31\nSpeed=9600\nInterval=300\nSentences=RMC,GGA\n"
           "[GPSout2]\nPort=COM33\nInterval=500\nSentences=GLL\nPosTo6Decimal=No\n");
    GpsOutputs[0] = GpsOutputs[1] = {};
    HANDLE peer0 = OpenPeerPort("COM32");
    HANDLE peer1 = OpenPeerPort("COM34");
    ASSERT_TRUE(peer0 && peer1);
    // 10.5 N, 20.25 W, 120 kt on 090 at 13:04:05 on 29 February 2024.
    PokeOffset<int64_t>(0x0560, std::llround(10.5 * 10001750.0 * 4294967296.0 / 90.0));
    PokeOffset<int64_t>(0x0568, std::llround(-20.25 / 360.0 * 18446744073709551616.0));
    PokeOffset<int64_t>(0x0570, static_cast<int64_t>(300.0 * 4294967296.0));
    PokeOffset<uint32_t>(0x02B4, static_cast<uint32_t>(120 * 121372672.0 / 3600.0 + 1));
    PokeOffset<uint8_t>(0x3364, 0);
    MirrorPlaneHeading = 90;
    ZuluHours = 13;
    ZuluMinutes = 4;
    ZuluSeconds = 5;
    MirrorZuluYear = 2024;
    MirrorZuluDayOfYear = 59;
    GpsOutSwitches = 3;
    GpsOutOpened = 0;
    GpsOutTick();   // opens both and starts the thread
    EXPECT_NE(GpsOutOpened, 0u);
    EXPECT_EQ(GpsInterval, 300);
    std::vector<GpsSend> first = CollectSends(peer0, Patience, 4);
    CloseGpsOutPorts(true);
    EXPECT_EQ(GpsOutOpened, 0u);
    std::vector<GpsSend> second = CollectSends(peer1, Patience, 1);   // whatever the second port held meanwhile
    ASSERT_GE(first.size(), 3u) << "sends at 300 ms";
    for (size_t i = 0; i < first.size(); i++) {
        int count = 0;
        EXPECT_TRUE(ChecksumsHold(first[i].text, &count)) << first[i].text;
        EXPECT_EQ(count, 2) << first[i].text;
        EXPECT_EQ(first[i].text.find("$GPRMC,130405."), 0u) << first[i].text;
        EXPECT_NE(first[i].text.find(",1030.000000,N,02015.000000,W,120.0,90.0,290224,"), std::string::npos)
            << first[i].text;
        EXPECT_NE(first[i].text.find("$GPGGA"), std::string::npos);
    }
    // The spacing by the sending thread's own log stamps. Right: it gathers
    // data every fourth 100 ms pass, so a send follows 400 ms after the last
    // (later, never sooner, on a busy machine). Wrong on the short side: a
    // send on each pass the 300 ms interval allows, 300 ms; on the long side:
    // a gathering passed over, 800 ms, or three times the interval, 900 ms.
    std::vector<long> stamps = SendStamps(ReadTextFile(logDir + "TAVRIX7.log"), "$GPRMC");
    ASSERT_GE(stamps.size(), 3u);
    for (size_t i = 1; i < stamps.size(); i++) {
        EXPECT_GE(stamps[i] - stamps[i - 1], 350) << "send " << i;
        EXPECT_LT(stamps[i] - stamps[i - 1], 650) << "send " << i;
    }
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second[0].text.find("$GPGLL,1030.0000,N,02015.0000,W,130405."), 0u) << second[0].text;
    CloseHandle(peer0);
    CloseHandle(peer1);
}

}  // namespace
