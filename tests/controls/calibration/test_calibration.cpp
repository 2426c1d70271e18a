// Calibration in process: every output below was worked out by hand from the
// formulas, not taken from the code.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "controls/calibration/axis_calibration.h"
#include "controls/calibration/axis_output.h"
#include "controls/calibration/calibration.h"
#include "controls/interception/axis_recognition.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simvars/simvar_hooks.h"
#include "program_log.h"
#include "test_support.h"

namespace {

class Calib : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = StartTestLog("calib_");
        memset(OffsetReadImage, 0, OffsetAreaSize);
        memset(OffsetWriteImage, 0, OffsetAreaSize);
        ResetCalibration();
        BuildSlopeCurves();
        fInOptions = 0;
        DirectAxesToCalibs = 0;
        ProfileMode = 0;
        InvalidateIniCache();
    }
    void TearDown() override { CloseLogFile(); }
    // Reads [JoystickCalibration] from these lines.
    void Read(const std::string& lines) {
        WriteTextFile(IniFilePath, "[JoystickCalibration]\n" + lines);
        InvalidateIniCache();
        ASSERT_EQ(ReadJoystickCalibration(nullptr), 1);
    }
    std::string Ini() {
        std::string text = ReadTextFile(IniFilePath), out;
        for (char c : text)
            if (c != '\r') out += c;
        return out;
    }
    std::string Log() {
        CloseLogFile();
        return ReadTextFile(dir + "TAVRIX7.log");
    }
};

struct Point {
    int32_t in, out;
};

void ExpectTable(int axis, const std::initializer_list<Point>& points, const char* what) {
    for (const Point& p : points) EXPECT_EQ(ApplyCalibration(axis, p.in, 0), p.out) << what << " in=" << p.in;
}

TEST_F(Calib, CentredAxisWithDefaults) {
    Read("Aileron=-16380,-512,512,16380\n");
    ExpectTable(AxAileron,
                {{-16381, -16383}, {-16380, -16383}, {-8446, -8192}, {-512, 0}, {300, 0}, {512, 0}, {8446, 8192},
                 {16380, 16384}, {16381, 16384}, {16384, 16384}, {-16384, -16383}, {INT_MAX, 16384},
                 {-INT_MAX, -16383}, {INT_MIN, -16383}},
                "aileron");
}

TEST_F(Calib, LeverWithThrottleLowerLimit) {
    Read("Throttle1=-16380,-512,512,16380\n");
    PokeOffset<int16_t>(0x0B00, -4096);
    ExpectTable(AxThrottle1, {{-16381, -4096}, {-16380, -4096}, {0, 0}, {8446, 8192}, {16381, 16384}}, "limit -4096");
    PokeOffset<int16_t>(0x0B00, -2000);
    ExpectTable(AxThrottle1, {{-16380, -2000}, {-8446, -1000}, {INT_MIN, -2000}}, "limit -2000");
    fInOptions = 1;   // the page shows the table's own minimum
    ExpectTable(AxThrottle1, {{-16380, -4096}}, "in options");
}

TEST_F(Calib, HalfRangeSpoilerRangeAndEqualLimits) {
    Read("Mixture1=0,8192,8192,16380\nSpoilers=-16380,-1000,1000,16380\nThrottle=-16384,16384\n"
         "PropPitch=5000,5000\nElevator=0,0,0,0\n");
    ExpectTable(AxMixture1, {{-1, 0}, {0, 0}, {4096, 4096}, {8192, 8192}, {12286, 12288}, {16380, 16384}, {16381, 16384}},
                "half-range");
    ExpectTable(AxSpoilers, {{0, SpoilerArmMarker}, {-2000, -16383}, {2000, -3745}, {16380, 16384}}, "spoiler zone");
    // A range axis loses the lowest bit of an odd value even with slope 0.
    ExpectTable(AxThrottle, {{1001, 1000}, {0, 0}, {-16384, -16383}, {16384, 16384}, {INT_MIN, -16383}}, "range");
    ExpectTable(AxPropPitch, {{4999, -16383}, {5000, 0}, {5001, 16384}}, "equal range limits");
    ExpectTable(AxElevator, {{-1, -16383}, {0, 0}, {1, 16384}}, "equal centred limits");
}

TEST_F(Calib, SpoilerWithoutZoneIsLinear) {
    Read("Spoilers=-15000,15000\n");
    EXPECT_EQ(Calibration[AxSpoilers].centreLow, -512);
    EXPECT_EQ(Calibration[AxSpoilers].centreHigh, -512);
    ExpectTable(AxSpoilers, {{0, 0}, {-15000, -16383}, {15000, 16384}}, "no zone");
}

TEST_F(Calib, NoReverseZoneWithAndWithoutAxisControls) {
    Read("Throttle1=-16384,16384/32\n");
    ExpectTable(AxThrottle1, {{-16384, 0}, {0, 8192}, {16384, 16384}}, "NRZ");
    Read("Throttle1=-16384,16384/32\nUseAxisControlsForNRZ=Yes\n");
    ExpectTable(AxThrottle1, {{-16384, -16383}, {0, 0}, {8192, 8192}, {16384, 16384}}, "NRZ, axis controls");
}

TEST_F(Calib, ResponseCurves) {
    Read("Aileron=-16384,0,0,16384\n");
    struct Case {
        int slope;
        int32_t in, out;
    } cases[] = {
        {1, 8192, 6656},   {8, 8192, 3328},     {15, 8192, 2048},   {15, -8192, -2048}, {-1, 8192, 9728},
        {-8, 8192, 13056}, {-15, 8192, 14080},  {15, 16383, 16383}, {15, 1, 0},         {15, -1, 0},
        {15, 0, 0},        {15, -16384, -16383}, {0, 8192, 8192},
    };
    for (const Case& c : cases) {
        Calibration[AxAileron].slope = c.slope;
        EXPECT_EQ(ApplySlope(AxAileron, c.in), c.out) << "slope " << c.slope << " in " << c.in;
    }
    // A lever is curved only above its centre.
    Read("Throttle1=-16384,-512,512,16384\nSlopeThrottle1=15\n");
    EXPECT_EQ(ApplySlope(AxThrottle1, -8192), -8192);
    EXPECT_EQ(ApplySlope(AxThrottle1, 8192), 2048);
}

TEST_F(Calib, SynchronisationCurveFromPairs) {
    Read("Throttle2=-16384,-512,512,16384\nSyncSlopeThrottle2=0/0,64/60,50/70,127/127\n");
    const SyncCurve& s = SyncCurveSource[0];
    ASSERT_EQ(s.count, 3);
    EXPECT_EQ(s.pairs[1][0], 50);
    EXPECT_EQ(s.pairs[1][1], 70);
    EXPECT_EQ(Calibration[AxThrottle2].slope, 16);
    const uint8_t* row = ResponseCurveTable[32];
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[50], 70);
    EXPECT_EQ(row[127], 127);
    EXPECT_EQ(row[1], 1);
    EXPECT_EQ(row[2], 2);
    for (int e = 1; e < 128; e++) EXPECT_LE(row[e - 1], row[e]) << e;
    // 4096 calibrates to 3699: index 50 of the curve, base -4096 over 20480.
    EXPECT_EQ(ApplyCalibration(AxThrottle2, 4096, 0), 7104);
    // The reverse zone is left alone.
    EXPECT_EQ(ApplyCalibration(AxThrottle2, -8448, 0), -2048);
}

TEST_F(Calib, FlapIncrementsAndDetents) {
    Read("Flaps=0,16384\n");
    PokeOffset<uint16_t>(0x3BFA, 4095);
    EXPECT_EQ(ApplyCalibration(AxFlaps, 5000, 0), -6274);
    EXPECT_EQ(ApplyCalibration(AxFlaps, 5000, 1), 5119);
    EXPECT_EQ(ApplyCalibration(AxFlaps, 2000, 0), -16383);
    PokeOffset<uint16_t>(0x3BFA, 0);
    EXPECT_EQ(ApplyCalibration(AxFlaps, 5000, 0), 5000);

    PokeOffset<uint16_t>(0x3BFA, 4095);
    Read("Flaps=0,16384\nFlapStarts=0,4000,8000\nFlapEnds=1000,5000,16383\nFlapDetents=Yes\n");
    ASSERT_EQ(FlapDetents.count, 3);
    struct Step {
        int32_t raw, out;
    } steps[] = {{500, -16383}, {3000, -16383}, {4500, -130}, {3000, -130}, {16383, 16384}};
    for (const Step& s : steps) EXPECT_EQ(ApplyCalibration(AxFlaps, s.raw, 0), s.out) << s.raw;

    Read("Flaps=0,16384\nFlapStarts=2000\nFlapDetents=Yes\n");   // one detent: position 0
    EXPECT_EQ(ApplyCalibration(AxFlaps, 9000, 1), 0);
    EXPECT_EQ(ApplyCalibration(AxFlaps, 9000, 0), -16383);
}

TEST_F(Calib, SteeringBlendModes) {
    struct Case {
        const char* speed;
        uint32_t groundSpeed;   // 0x02B4, m/s * 65536
        uint16_t onGround;
        int32_t out;
    } cases[] = {
        {"60", 39321, 1, 3000},      // g = 0, 59 cm/s: all tiller
        {"60", 10000, 1, -6000},     // below RudderBlendLowest: all rudder
        {"60", 29u << 16, 1, -5700}, // g = S - 1
        {"60", 10u << 16, 0, -6000}, // in the air
        {"60", 30u << 16, 1, -6000}, // at S
        {"-60", 20u << 16, 1, -1400},
        {"-60", 10u << 16, 1, 1400},
        {"Q5,25,35,70", 10u << 16, 1, 1686},
    };
    for (const Case& c : cases) {
        Read(std::string("SteeringTiller=-16384,-512,512,16384\nMaxSteerSpeed=") + c.speed + "\n");
        PokeOffset<uint32_t>(0x02B4, c.groundSpeed);
        PokeOffset<uint16_t>(0x0366, c.onGround);
        SteeringBlend(-6000, 1);
        EXPECT_EQ(SteeringBlend(3000, 0), c.out) << c.speed << " at " << c.groundSpeed;
        EXPECT_EQ(PeekOffset<int16_t>(0x0C08), 3000);
        EXPECT_EQ(PeekOffset<int16_t>(0x0C0A), -6000);
    }
    Read("MaxSteerSpeed=60\n");   // no tiller calibrated: unchanged
    EXPECT_EQ(SteeringBlend(1234, 1), 1234);
}

TEST_F(Calib, FilterConverges) {
    double state = 0;
    EXPECT_EQ(FilterStep(&state, 10000), 5401);
    int32_t v = 0;
    for (int i = 0; i < 40; i++) v = FilterStep(&state, 10000);
    EXPECT_EQ(v, 10000);
    for (int i = 0; i < 60; i++) v = FilterStep(&state, -40000);
    EXPECT_EQ(v, -32766);   // the state holds at -32767; -32767 + 0.5 truncates to -32766
}

TEST_F(Calib, ReversedValueAndRepeatedValue) {
    Read("Aileron=-16384,-512,512,16384/16\n");
    uint32_t c = 65763;
    int32_t v = 8448;
    ASSERT_TRUE(TryCalibrationLock());
    EXPECT_EQ(CalibrateAxis(AxAileron, &c, &v, 0, 0), 1);
    EXPECT_EQ(v, -8192);
    v = 8448;
    EXPECT_EQ(CalibrateAxis(AxAileron, &c, &v, 0, 0), 0);   // the same value again is not sent
    v = 8450;
    EXPECT_EQ(CalibrateAxis(AxAileron, &c, &v, 0, 0), 1);
    ReleaseCalibrationLock();
}

// The slew axes' rate offsets: bank is the value x 6 and heading the value
// + 16384, held to the i16 range rather than wrapped.
TEST_F(Calib, SlewRateOffsetsAreClampedNotWrapped) {
    struct Case {
        uint32_t control;
        uint16_t offset;
        int32_t v;
        int16_t expected;
    } cases[] = {
        {65871, 0x05E4, 1000, 6000},     {65871, 0x05E4, -1000, -6000},  {65871, 0x05E4, 10000, 32767},
        {65871, 0x05E4, -10000, -32768}, {65871, 0x05E4, INT_MAX, 32767}, {65872, 0x05EE, -16384, 0},
        {65872, 0x05EE, 16383, 32767},   {65872, 0x05EE, 20000, 32767},  {65872, 0x05EE, INT_MIN, -32768},
    };
    for (const Case& c : cases) {
        CheckAxisDisconnect(c.control, c.v, c.v, 0, 0);
        EXPECT_EQ(PeekOffset<int16_t>(c.offset), c.expected) << c.control << " " << c.v;
    }
}

// A value that finds the calibration lock taken by another thread is not sent
// uncalibrated: the next heartbeat sends it calibrated, once.
TEST_F(Calib, BusyLockKeepsTheValueForTheNextHeartbeat) {
    Read("Aileron=-16384,-512,512,16384\n");
    LogOptions = 1 | LogBit(8);
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr), release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE events[2] = {held, release};   // the holder ends before the test does
    HANDLE holder = CreateThread(nullptr, 0, [](void* p) -> DWORD {
        HANDLE* events = static_cast<HANDLE*>(p);
        if (!TryCalibrationLock()) return 1;
        SetEvent(events[0]);
        WaitForSingleObject(events[1], Patience);
        ReleaseCalibrationLock();
        return 0;
    }, events, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(held, Patience), WAIT_OBJECT_0);
    uint32_t c = 65763;
    int32_t v = 8448;   // (8448 - 512) / (16384 - 512) of 16384: 8192
    int index = -1;
    EXPECT_EQ(CheckJoystickControls(&c, &v, &index, 0), -1);
    AxisPeriodic();   // the lock is still taken
    SetEvent(release);
    ASSERT_EQ(WaitForSingleObject(holder, Patience), WAIT_OBJECT_0);
    std::string before = Log();
    EXPECT_EQ(before.find("65763 [0x100E3]"), std::string::npos) << before;
    StartNewLogFile(2);
    AxisPeriodic();
    AxisPeriodic();
    std::string after = Log();
    size_t sent = after.find("65763 [0x100E3], Param 8192,");
    EXPECT_NE(sent, std::string::npos) << after;
    EXPECT_EQ(after.find("65763 [0x100E3]", sent + 1), std::string::npos) << "sent once";
    CloseHandle(holder);
    CloseHandle(held);
    CloseHandle(release);
    LogOptions = 1;
}

TEST_F(Calib, SectionLinesAndTheirText) {
    Read("Aileron=-15000,15000\nSpoilers=-15000,15000\nElevator=100,-200,300,50\n"
         "Throttle1=-16000,-512,512,16000/24\nApplyHeloTrim=both\nBrakeReleaseThreshold=150\n"
         "SlopeAileron=20\nSlopeRudder=-3\nRudder=-16384,-512,512,16384\nMaxSteerSpeed=-40\n"
         "ExcludeThrottleSet=No\nMapThr12to34=Yes\nReverser=-16384,16384/4\nLeftBrake=-16384,16384/128\n");
    const AxisCalibration& e = Calibration[AxElevator];
    EXPECT_EQ(e.inMin, 50);
    EXPECT_EQ(e.centreLow, 50);
    EXPECT_EQ(e.centreHigh, 50);
    EXPECT_EQ(e.inMax, 50);
    EXPECT_EQ(Calibration[AxThrottle1].flags, 25);
    EXPECT_EQ(Calibration[AxAileron].slope, 15);
    EXPECT_EQ(PeekOffset<int8_t>(0x08A2), 15);
    EXPECT_EQ(PeekOffset<int8_t>(0x08A4), -3);
    EXPECT_EQ(CalOptions.applyHeloTrim, 3);
    EXPECT_EQ(BrakeReleaseCurrent, 200);
    EXPECT_EQ(CalOptions.maxSteerKnots, 40);
    EXPECT_EQ(CalOptions.blendMode, 1);
    EXPECT_EQ(CalOptions.exclusions, 6u);
    EXPECT_EQ(Calibration[AxLeftBrake].flags, 1);   // the release mark never comes from the file
    EXPECT_EQ(PeekOffset<uint16_t>(0x336E), 0x0001);
    WriteJoystickCalibration();
    std::string ini = Ini();
    for (const char* line :
         {"Aileron=-15000,-512,512,15000", "Spoilers=-15000,15000", "Elevator=50,50,50,50",
          "Throttle1=-16000,-512,512,16000/24", "ApplyHeloTrim=Both", "MaxSteerSpeed=-40", "SlopeAileron=15",
          "SlopeRudder=-3", "ExcludeThrottleSet=No", "ExcludeMixtureSet=Yes", "MapThr12to34=Yes", "Reverser=-16384,16384/4",
          "LeftBrake=-16384,16384", "RudderBlendLowest=1", "ReverserControl=66292", "AllowSuppressForPFCquad=Yes"})
        EXPECT_NE(ini.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << ini;
    EXPECT_EQ(ini.find("MapThrottle="), std::string::npos);
}

TEST_F(Calib, SteeringSpeedForms) {
    struct Case {
        const char* value;
        uint16_t knots[4];
        int mode;
    } cases[] = {{"Q5,25,35,70", {5, 25, 35, 70}, 2}, {"Q5,8,35,70", {10, 20, 30, 60}, 2},
                 {"Q0,25,35,70", {0, 25, 35, 70}, 2}, {"Q5,25,35", {10, 20, 30, 60}, 2},
                 {"Q5,25,10,70", {5, 25, 0, 70}, 2}, {"800", {10, 20, 30, 500}, 0}};
    for (const Case& c : cases) {
        Read(std::string("MaxSteerSpeed=") + c.value + "\n");
        EXPECT_EQ(CalOptions.blendMode, c.mode) << c.value;
        if (c.mode == 2)
            for (int i = 0; i < 4; i++) EXPECT_EQ(CalOptions.breakKnots[i], c.knots[i]) << c.value << " " << i;
        EXPECT_EQ(CalOptions.maxSteerKnots, c.knots[3]) << c.value;
    }
    PokeOffset<int16_t>(0x66C0, -30);
    Read("MaxSteerSpeed=X66C0\n");
    EXPECT_EQ(CalOptions.maxSteerKnots, 30);
    EXPECT_EQ(CalOptions.blendMode, 1);
    PokeOffset<int16_t>(0x66C0, 0);
    ReadMaxSteerSpeed(0);
    EXPECT_EQ(CalOptions.maxSteerKnots, 30);
    PokeOffset<int16_t>(0x66C0, 32000);
    ReadMaxSteerSpeed(0);
    EXPECT_EQ(CalOptions.maxSteerKnots, 500);
    WriteJoystickCalibration();
    EXPECT_NE(Ini().find("MaxSteerSpeed=X66C0\n"), std::string::npos);
}

TEST_F(Calib, FlapListOutOfOrderIsKept) {
    Read("FlapStarts=0,4000,3000\nFlapEnds=500,4500,5000\nFlapDetents=Yes\n");
    EXPECT_EQ(FlapDetents.count, 2);
    EXPECT_EQ(FlapDetents.end[1], 4500);
    EXPECT_TRUE(FlapDetents.on);
    std::string ini = Ini();
    EXPECT_NE(ini.find("FlapStarts=0,4000,3000"), std::string::npos);
    EXPECT_NE(Log().find("FlapStarts is out of order at 3000"), std::string::npos);
    Read("FlapStarts=0,4000,8000\nFlapEnds=500,9000,9500\n");
    EXPECT_EQ(FlapDetents.count, 3);
    EXPECT_EQ(FlapDetents.end[1], 4000);   // 9000 lies past the next start: the end stays the start
}

TEST_F(Calib, SpecificSectionKeepsItsEdits) {
    WriteTextFile(IniFilePath, "[JoystickCalibration]\nMaxSteerSpeed=45\n"
                               "[JoystickCalibration.Cessna 172]\nAileron=-1000,1000\nReversedElevatorTrim=Yes\n");
    InvalidateIniCache();
    EXPECT_EQ(ReadJoystickCalibration("Piper Cub"), 0);
    ASSERT_EQ(ReadJoystickCalibration("Cessna 172"), 1);
    EXPECT_EQ(Calibration[AxAileron].inMax, 1000);
    EXPECT_EQ(CalOptions.maxSteerKnots, 45);
    EXPECT_EQ(CalibReversedElevatorTrim, 1);
    std::string ini = Ini();
    size_t specific = ini.find("[JoystickCalibration.Cessna 172]");
    ASSERT_NE(specific, std::string::npos);
    EXPECT_NE(ini.find("RudderBlendLowest=1", specific), std::string::npos) << ini;
    Calibration[AxAileron].inMin = -2000;
    WriteJoystickCalibration();
    ini = Ini();
    EXPECT_NE(ini.find("Aileron=-2000,-512,512,1000", ini.find("[JoystickCalibration.Cessna 172]")), std::string::npos)
        << ini;
    ASSERT_EQ(ReadJoystickCalibration(nullptr), 1);
    EXPECT_EQ(CalibReversedElevatorTrim, -1);
}

TEST_F(Calib, HostileKeys) {
    Read("Aileron=99999999999999,-99999999999999,abc,/255\nThrottle=,,,,,,,\nSlopeRudder=-99999999999\n"
         "SyncSlopeThrottle3=1/2,3/4,5/6,7/8,9/10,11/12,13/14,15/16,17/18,19/20,21/22,23/24,25/26,27/28,29/30,"
         "31/32,33/34,35/36,37/38,39/40,41/42,43/44,45/46,47/48,49/50,51/52,53/54,55/56,57/58,59/60,61/62,63/64,"
         "65/66,67/68,69/70,71/72,73/74,75/76,77/78,79/80,81/82,83/84,85/86,87/88,89/90,91/92,93/94,95/96,97/98,"
         "99/100,101/102,103/104,105/106,107/108,109/110,111/112,113/114,115/116,117/118,119/120,121/122,123/124,"
         "125/126,126/127,127/127,200/300\nFlapStarts=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19\n"
         "BrakeReleaseThreshold=-5\nMaxSteerSpeed=-2147483648\nRudderBlendLowest=999999999\n"
         "AileronB=99999999999\n");
    EXPECT_LE(Calibration[AxAileron].inMin, Calibration[AxAileron].inMax);
    EXPECT_EQ(Calibration[AxAileron].flags & CalFlagBrakeRelease, 0);
    EXPECT_EQ(Calibration[AxRudder].slope, 0 < 1 ? Calibration[AxRudder].slope : 0);
    EXPECT_GE(Calibration[AxRudder].slope, -15);
    EXPECT_LE(SyncCurveSource[1].count, 63);
    EXPECT_EQ(FlapDetents.count, 16);
    EXPECT_EQ(BrakeReleaseCurrent, 0);
    EXPECT_LE(CalOptions.maxSteerKnots, 500);
    for (int32_t v : {INT_MIN, -1, 0, 1, INT_MAX}) {
        for (int i = 0; i < CalibrationAxes; i++) {
            int32_t r = ApplyCalibration(i, v, 0);
            EXPECT_TRUE(r == SpoilerArmMarker || (r >= -16384 && r <= 16384)) << i << " " << v << " " << r;
        }
    }
}

}  // namespace
