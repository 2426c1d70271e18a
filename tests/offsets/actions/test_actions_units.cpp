// The special offsets' arithmetic and their effect on the offset images, in
// process: what is sent is proven end to end; here the numbers behind it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "controls/added/added_controls.h"
#include "controls/calibration/axis_calibration.h"
#include "controls/calibration/calibration.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "lan_server/broadcast/lan_display.h"
#include "offsets/simtext/sim_text.h"
#include "offsets/simlink/sim_link.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/magnetos/magnetos.h"
#include "offsets/received/received_events.h"
#include "offsets/actions/flight_controls.h"
#include "offsets/actions/helo_trim.h"
#include "offsets/actions/operations.h"
#include "offsets/actions/sim_clock.h"
#include "offsets/actions/action_common.h"
#include "offsets/actions/offset_actions.h"
#include "offsets/actions/systems.h"

namespace {

class SpecialUnits : public ::testing::Test {
protected:
    void SetUp() override {
        memset(OffsetReadImage, 0, OffsetAreaSize);
        memset(OffsetWriteImage, 0, OffsetAreaSize);
        fStartedSim = 1;
    }
    void TearDown() override { fStartedSim = 0; }
    template <typename T>
    void ClientWrite(uint16_t at, T v) {
        ASSERT_EQ(WriteOffsets(at, sizeof v, &v, SourceInProcess, false, false), 1);
    }
};

TEST_F(SpecialUnits, PressureAltitude) {
    struct Case {
        uint16_t setting, ambient;   // 1/16 mbar
        double altitudeFeet;
        uint16_t units;
        uint32_t expected;
    };
    const Case cases[] = {
        {16211, 16211, 0, 0, 2},                  // standard day at sea level: the constant only
        {16211, 16211, 1000, 0, 1002},            // the altitude itself
        {16371, 16211, 1000, 0, 1297},            // 10 mbar above: 295 feet higher
        {16211, 16371, 0, 0, 0},                  // below zero rounds to 0
        {16211, 16211, 3280.84, 2, 1001},         // metric: metres
    };
    for (const Case& c : cases) {
        PokeOffset<uint16_t>(0x3542, c.setting);
        PokeOffset<uint16_t>(0x0EC6, c.ambient);
        PokeOffset<int64_t>(0x0570, int64_t(c.altitudeFeet / 3.28084 * 4294967296.0));
        PokeOffset<uint16_t>(0x0C18, c.units);
        UpdatePressureAltitude();
        int32_t got = PeekOffset<int32_t>(0x3544);
        EXPECT_EQ(got < 0 ? 0 : uint32_t(got), c.expected) << c.setting << " " << c.altitudeFeet;
    }
}

TEST_F(SpecialUnits, SlopeCoefficientsAndCalibration) {
    struct Case {
        int maximum, slope;
        double a, b;
        int32_t input, output;
    };
    const Case cases[] = {
        {16383, 0, 0, 1, 8000, 8000},                          // no slope: straight line
        {16383, 40, 1.0 / 17383, 1000.0 / 17383, -16383, -16383},
        {16383, 50, 1.0 / 16383, 0, 8192, 4096},               // 50: purely quadratic, reaching 16383 at the maximum
        {16383, 60, 1.0 / 16383, 0, 16383, 16383},
        {0, 40, 0, 0, 0, 0},                                   // a maximum of 0: no division by zero
    };
    for (const Case& c : cases) {
        ComputeSlopeCoefficients(1, c.maximum, c.slope);
        double a, b;
        SlopeCoefficients(1, &a, &b);
        EXPECT_NEAR(a * 16383, c.a * 16383, 1e-9) << c.slope;
        EXPECT_NEAR(b, c.b, 1e-9) << c.slope;
        EXPECT_NEAR(SlopeCalibrateOffsetValue(1, c.input), c.output, 1) << c.slope;
    }
    // An input beyond the largest seen stretches the curve to it.
    ComputeSlopeCoefficients(2, 8000, 50);
    EXPECT_EQ(SlopeCalibrateOffsetValue(2, 16000), 16383);
    // With bit 0 of 0x3109 the value passes unchanged.
    OffsetWriteImage[0x3109] = 1;
    EXPECT_EQ(SlopeCalibrateOffsetValue(2, 8000), 8000);
}

// A slope byte written by a client is the axis' own slope: its response curve
// follows at once.
TEST_F(SpecialUnits, SlopeBytesSetTheAxesCurves) {
    BuildSlopeCurves();
    struct Case {
        uint16_t at;
        int axis;
        int8_t written, slope;
    } cases[] = {{0x08A2, AxAileron, 5, 5}, {0x08A3, AxElevator, -7, -7}, {0x08A4, AxRudder, 15, 15},
                 {0x08A5, AxSteeringTiller, -40, -15}, {0x08A2, AxAileron, 0, 0}};
    for (const Case& c : cases) {
        Calibration[c.axis].slope = 0;
        int32_t straight = ApplySlope(c.axis, 6000);
        OffsetWriteImage[c.at] = uint8_t(c.written);
        ProcessSpecialOffsetWrite(c.at, 1);
        EXPECT_EQ(Calibration[c.axis].slope, c.slope) << std::hex << c.at;
        EXPECT_EQ(PeekOffset<int8_t>(c.at), c.slope) << std::hex << c.at;
        if (c.slope) {
            EXPECT_NE(ApplySlope(c.axis, 6000), straight) << std::hex << c.at;
        }
    }
    for (int axis : {AxAileron, AxElevator, AxRudder, AxSteeringTiller}) Calibration[axis].slope = 0;
}

// The light bytes merge into the lights word; the rest of a long write is
// left for the rows after the lights to compare.
TEST_F(SpecialUnits, LightBytesMergeIntoTheWord) {
    struct Case {
        uint16_t word;
        uint8_t b0280, b0281, b028C;
        uint16_t merged;
    } cases[] = {{0x0000, 1, 0, 0, 0x00A9}, {0x0000, 0, 1, 1, 0x0016}, {0x03FF, 0, 0, 0, 0x03FF},
                 {0x00BF, 0, 1, 0, 0x00BF}};
    for (const Case& c : cases) {
        memset(OffsetReadImage + 0x0280, 0, 0x20);
        PokeOffset<uint16_t>(0x0D0C, c.word);
        OffsetWriteImage[0x0280] = c.b0280;
        OffsetWriteImage[0x0281] = c.b0281;
        OffsetWriteImage[0x028C] = c.b028C;
        OffsetWriteImage[0x029B] = 1;
        ProcessSpecialOffsetWrite(0x0280, 0x20);
        EXPECT_EQ(PeekOffset<uint16_t>(0x0D0C), c.merged) << c.word;
        EXPECT_EQ(OffsetReadImage[0x0281], c.b0281);
        EXPECT_EQ(OffsetReadImage[0x029B], 0) << "compared later, not taken early";
    }
}

TEST_F(SpecialUnits, ToeBrakeFromAxisAndExport) {
    const struct {
        int32_t axis;
        int expected;
    } cases[] = {{-16384, 0}, {16383, 200}, {0, 100}, {-16000, 2}, {8192, 150}};
    for (auto c : cases) {
        SetToeBrakeFromAxis(0, c.axis);
        EXPECT_EQ(ToeBrakeValue(0), c.expected) << c.axis;
        EXPECT_EQ(OffsetWriteImage[0x0C01], c.expected);
        SetToeBrakeFromAxis(1, c.axis);
        EXPECT_EQ(OffsetWriteImage[0x0C00], c.expected);
    }
    ExSetToeBrake(3, 255);   // side 3 is the right side, 255 is capped
    EXPECT_EQ(ToeBrakeValue(1), 200);
    ExSetToeBrake(0, 7);
    EXPECT_EQ(ToeBrakeValue(0), 7);
}

TEST_F(SpecialUnits, ReleasedToeBrakeRampsDownInTwentyHeartbeats) {
    SetToeBrakeValue(0, 200);
    ApplyToeBrakes();
    EXPECT_EQ(OffsetReadImage[0x0C01], 200);
    SetToeBrakeValue(0, 0);
    int beats = 0;
    uint8_t last = 200;
    while (OffsetReadImage[0x0C01] && beats < 30) {
        ApplyToeBrakes();
        beats++;
        EXPECT_LT(OffsetReadImage[0x0C01], last);
        last = OffsetReadImage[0x0C01];
    }
    EXPECT_EQ(beats, 20);
    // A negative brake write gives 0, and a parked aircraft undoes the write.
    ClientWrite<int16_t>(0x0BC4, -16384);
    EXPECT_EQ(ToeBrakeValue(0), 0);
    PokeOffset<uint16_t>(0x0BC8, 32767);
    PokeOffset<int16_t>(0x0BC6, 0);
    ClientWrite<int16_t>(0x0BC6, 9000);
    EXPECT_EQ(PeekOffset<int16_t>(0x0BC6), 0);
}

TEST_F(SpecialUnits, ClockSyncDecision) {
    struct Case {
        int sysMinute, sysSecond, simMinute, simSecond;
        int send;   // at the next system second 0
    };
    const Case cases[] = {
        {10, 30, 10, 30, 0},        // in step: nothing
        {10, 40, 10, 30, 2 | 4},    // the simulator is behind: minute on, seconds zero
        {10, 20, 10, 30, 4},        // ahead: seconds zero only
        {12, 30, 10, 30, 1 | 4},    // two minutes behind: minute set, seconds zero (direction -1)
        {12, 30, 10, 20, 1 | 4},
        {40, 30, 10, 30, 0},        // beyond ClockSyncMins: left alone
    };
    for (const Case& c : cases) {
        ClockSyncState s{0, false};
        EXPECT_EQ(ClockSyncStep(s, c.sysMinute, c.sysSecond, c.simMinute, c.simSecond, 5), 0);
        EXPECT_EQ(ClockSyncStep(s, c.sysMinute + 1, 0, c.simMinute, c.simSecond, 5), c.send)
            << c.sysMinute << ":" << c.sysSecond << " " << c.simMinute << ":" << c.simSecond;
    }
}

TEST_F(SpecialUnits, RadioStatusWord) {
    struct Case {
        uint16_t adf1, adf2, nav1, nav2;
        uint8_t navFlags, nav2Flags;
        uint32_t gsHold;
        int8_t gsNeedle, locNeedle;
        uint16_t expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {50, 49, 0, 0, 0, 0, 0, 0, 0, 0x0008},
        {0, 60, 0, 60, 0, 0, 0, 0, 0, 0x0804},
        {0, 0, 80, 0, 0x80, 0, 1, 10, 50, 0x0342},    // localiser, glide slope hold, both needles in
        {0, 0, 80, 0, 0x80, 0, 1, 20, -110, 0x0042},  // needles out
        {0, 0, 80, 0, 0x10, 0, 0, 0, 0, 0x0012},      // NAV 1 with DME
        {0, 0, 0, 60, 0, 0x10, 0, 0, 0, 0x0024},      // NAV 2 with DME
        {0, 0, 0, 60, 0, 0x50, 0, 0, 0, 0x1024},      // NAV 2 with DME and glide slope
        {0, 0, 40, 40, 0x10, 0x10, 0, 0, 0, 0},       // DME without a usable signal
    };
    for (const Case& c : cases) {
        PokeOffset<uint16_t>(0x0C1C, c.adf1);
        PokeOffset<uint16_t>(0x0C14, c.adf2);
        PokeOffset<uint16_t>(0x0C52, c.nav1);
        PokeOffset<uint16_t>(0x0C62, c.nav2);
        PokeOffset<uint8_t>(0x0C4D, c.navFlags);
        PokeOffset<uint8_t>(0x0C70, c.nav2Flags);
        PokeOffset<uint32_t>(0x07FC, c.gsHold);
        PokeOffset<int8_t>(0x0C49, c.gsNeedle);
        PokeOffset<int8_t>(0x0C48, c.locNeedle);
        PokeOffset<uint8_t>(0x0C4C, 1);
        EXPECT_EQ(RadioStatusWord(), c.expected) << c.adf1 << " " << c.nav1 << " " << c.nav2;
    }
}

// A tuned station without localiser or glide slope stands in for the glide
// slope transmitter; with one, the glide slope group keeps its own values.
TEST_F(SpecialUnits, StationPositionFillsTheGlideSlopeGroup) {
    struct Case {
        uint16_t signal, flags, vor, group;
        bool copied;
    };
    const Case cases[] = {
        {0x0C52, 0x0C4D, 0x0874, 0x085C, true},   // NAV 1, VOR only
        {0x0C52, 0x0C4D, 0x0874, 0x085C, false},  // NAV 1, localiser
        {0x0C62, 0x0C70, 0x084C, 0x0858, true},   // NAV 2, VOR only
        {0x0C62, 0x0C70, 0x084C, 0x0858, false},  // NAV 2, glide slope
    };
    const int32_t station[3] = {5100000, -1200000000, 432};
    for (const Case& c : cases) {
        memset(OffsetReadImage + 0x0834, 0, 0x0880 - 0x0834);
        memcpy(OffsetReadImage + c.vor, station, sizeof station);
        PokeOffset<uint16_t>(c.signal, 90);
        PokeOffset<uint8_t>(c.flags, c.copied ? 0x10 : 0xC0);
        RadioStatusWord();
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(PeekOffset<int32_t>(uint16_t(c.group + 8 * k)), c.copied ? station[k] : 0)
                << std::hex << c.group << " " << k;
        PokeOffset<uint16_t>(c.signal, 0);
    }
}

// Helicopter trims subtracted from the elevator and aileron a client writes.
TEST_F(SpecialUnits, HelicopterTrimEmulation) {
    const struct {
        int32_t raw, trim, expected;
    } values[] = {{5000, 1000, 4001}, {0, 0, 1},        {-1, 0, -2},         {16381, 0, 16382},
                  {16383, -100, 16382}, {-16383, 0, -16382}, {-16381, 0, -16382}, {-16000, 500, -16382}};
    for (auto v : values) EXPECT_EQ(HeloTrimmedValue(v.raw, v.trim), v.expected) << v.raw << " - " << v.trim;

    struct Case {
        int apply;
        uint16_t axis, trim, indicator;
        bool trimmed;
    };
    const Case cases[] = {
        {1, 0x0BB2, 0x0BBE, 0x0BC2, true},    // "Yes": the elevator
        {1, 0x0BB6, 0x0C06, 0x0C02, false},   // "Yes" leaves the aileron alone
        {3, 0x0BB6, 0x0C06, 0x0C02, true},    // "Both"
        {0, 0x0BB2, 0x0BBE, 0x0BC2, false},   // "No"
    };
    for (const Case& c : cases) {
        ApplyHeloTrim = c.apply;
        PokeOffset<int16_t>(c.axis, 123);
        PokeOffset<int16_t>(c.trim, 1000);
        ClientWrite<int16_t>(c.axis, 5000);
        // Untrimmed, the value is a simulator write: the read image waits for the simulator.
        EXPECT_EQ(PeekOffset<int16_t>(c.axis), c.trimmed ? 4001 : 123) << std::hex << c.axis << " " << c.apply;
        if (c.trimmed) {
            // The simulator's own trim in use: the emulation stands aside.
            PokeOffset<int16_t>(c.indicator, 1);
            PokeOffset<int16_t>(c.axis, 123);
            ClientWrite<int16_t>(c.axis, 5000);
            EXPECT_EQ(PeekOffset<int16_t>(c.axis), 123) << std::hex << c.axis;
            PokeOffset<int16_t>(c.indicator, 0);
        }
    }
    // A trim written beyond full travel is clamped; control 1 recomputes the
    // elevator from the write image's trim without sending.
    ApplyHeloTrim = 1;
    ClientWrite<int16_t>(0x0BB2, 5000);
    ClientWrite<int16_t>(0x0BBE, 20000);
    EXPECT_EQ(PeekOffset<int16_t>(0x0BBE), 16383);
    EXPECT_EQ(PeekWriteImage<int16_t>(0x0BBE), 16383);
    PokeWriteImage<int16_t>(0x0BBE, 500);
    HeloElevatorTrimEvent(1, 0);
    EXPECT_EQ(PeekOffset<int16_t>(0x0BBE), 500);
    EXPECT_EQ(PeekOffset<int16_t>(0x0BB2), 4501);

    // Trim controls the simulator reports move the emulated trims.
    struct Received {
        const char* control;
        int apply;
        uint32_t parameter;
        uint16_t trim;
        int16_t before, after;
    };
    const Received received[] = {
        {"ELEV_TRIM_UP", 1, 0, 0x0BBE, 100, 148},
        {"ELEV_TRIM_DN", 1, 0, 0x0BBE, -16370, -16383},
        {"ELEVATOR_TRIM_SET", 1, 2000, 0x0BBE, 0, 2000},
        {"AILERON_TRIM_LEFT", 3, 0, 0x0C06, 0, 48},
        {"ROTOR_LATERAL_TRIM_SET", 3, uint32_t(-700), 0x0C06, 0, -700},
        {"AILERON_TRIM_RIGHT", 1, 0, 0x0C06, 10, 10},   // "Yes" is the elevator only
        {"ELEV_TRIM_UP", 0, 0, 0x0BBE, 10, 10},
    };
    for (const Received& r : received) {
        ApplyHeloTrim = r.apply;
        PokeOffset<int16_t>(r.trim, r.before);
        LogReceivedEvent(ControlNumber(r.control), r.parameter, 0, 0, 0, 0, 0);
        EXPECT_EQ(PeekOffset<int16_t>(r.trim), r.after) << r.control << " " << r.apply;
    }
    ApplyHeloTrim = 0;
}

TEST_F(SpecialUnits, SpoilersRatesBanksAndAdf) {
    const struct {
        uint32_t v;
        int32_t arm, handle;
    } spoilers[] = {{0, 0, 0}, {4799, 0, 0}, {4800, 1, 0}, {5620, 1, 0}, {5621, 0, 1}, {16383, 0, 16383}, {20000, 0, 16383}};
    for (auto c : spoilers) {
        int32_t arm, handle;
        SpoilerControls(c.v, &arm, &handle);
        EXPECT_EQ(arm, c.arm) << c.v;
        EXPECT_EQ(handle, c.handle) << c.v;
    }
    EXPECT_EQ(SimRateSteps(256, 16), -4);
    EXPECT_EQ(SimRateSteps(256, 1024), 2);
    EXPECT_EQ(SimRateSteps(256, 256), 0);
    EXPECT_EQ(SimRateSteps(0, 65535), 16);   // no rate read yet: bounded
    EXPECT_EQ(PackAdfFrequency(0x0234, 0x0105), 0x12345000u);
    EXPECT_EQ(TrimOffsetValue(0.1), 8192);
    EXPECT_EQ(TrimOffsetValue(-0.2), -16384);
}

TEST_F(SpecialUnits, ThrottleReverseHold) {
    PokeOffset<uint8_t>(0x32F8, 0x10);
    ClientWrite<int16_t>(0x089A, -2000);
    EXPECT_EQ(PeekOffset<int16_t>(0x089A), -1);
    EXPECT_EQ(PeekOffset<int16_t>(0x088C), -1);
    EXPECT_EQ(PeekOffset<uint16_t>(0x3410) & 0x10, 0x10);
    EXPECT_EQ(PeekOffset<int16_t>(0x3330), -2000);
    // Without the hold the reverse goes through.
    PokeOffset<uint8_t>(0x32F8, 0);
    ClientWrite<int16_t>(0x089A, -2000);
    EXPECT_EQ(PeekOffset<int16_t>(0x088C), -2000);
}

// The disconnect lives in the write image: the read image's byte is always 0.
TEST_F(SpecialUnits, TimedDisconnectIsUndoneAndCut) {
    TickNow = 100000;
    ClientWrite<uint8_t>(0x341A, 5);
    EXPECT_EQ(PeekWriteImage<uint8_t>(0x341A), 5);
    TickNow = 101000;
    ClientWrite<uint8_t>(0x341A, 0);
    EXPECT_EQ(PeekWriteImage<uint8_t>(0x341A), 0);   // undone: the read image's byte
    PokeWriteImage<uint8_t>(0x341A, 5);
    TickNow = 105900;
    for (int i = 0; i < 8; i++) SyncSimClock();
    EXPECT_EQ(PeekWriteImage<uint8_t>(0x341A), 5);
    TickNow = 106100;
    for (int i = 0; i < 8; i++) SyncSimClock();
    EXPECT_EQ(PeekWriteImage<uint8_t>(0x341A), 0);   // about 5 s after the release, not 21
}

// A client's axis disconnect ends 15 s after its last write; while the added
// throttle controls hold the throttles off, the bits 0x37 stay.
TEST_F(SpecialUnits, ExpiredAxisDisconnectKeepsTheThrottleControlsBits) {
    struct Case {
        uint32_t throttleControl;   // 1065 off, 1066 on
        uint16_t written, kept;
    } cases[] = {
        {1066, 0x00FF, 0},
        {1065, 0x00FF, 0x37},
        {1065, 0x0008, 0},
    };
    for (const Case& c : cases) {
        RunAddedControl(c.throttleControl, 0, 1);
        TickNow = 200000;
        ClientWrite<uint16_t>(0x310A, c.written);
        TickNow = 214900;
        for (int i = 0; i < 8; i++) SyncSimClock();
        EXPECT_EQ(PeekWriteImage<uint16_t>(0x310A), c.written) << c.throttleControl;   // still in force
        TickNow = 215100;
        for (int i = 0; i < 8; i++) SyncSimClock();
        EXPECT_EQ(PeekOffset<uint16_t>(0x310A), c.kept) << c.throttleControl << " " << std::hex << c.written;
        EXPECT_EQ(PeekWriteImage<uint16_t>(0x310A), c.kept) << c.throttleControl << " " << std::hex << c.written;
    }
    RunAddedControl(1066, 0, 1);
    PokeOffset<uint16_t>(0x310A, 0);
    PokeWriteImage<uint16_t>(0x310A, 0);
}

// Control 1144 marks a menu published for LAN clients as removed (the block
// keeps its text); without a menu shown it leaves the block alone.
TEST_F(SpecialUnits, RemoteMenuClearMarksThePublishedMenuRemoved) {
    struct Case {
        uint32_t type;   // of the record published first
        bool cleared;
    } cases[] = {{512, true}, {1, false}};
    for (const Case& c : cases) {
        DisplayShownMask = 0;
        SimTextRecordData shown{};
        shown.type = c.type;
        shown.length = 5;
        strcpy(shown.text, "Pick");
        BroadcastDisplayText(&shown, 0, 0);
        PokeOffset<uint32_t>(0xB000, 0);
        RunAddedControl(1144, 0, 1);
        EXPECT_EQ(PeekOffset<uint32_t>(0xB004), c.cleared ? 0x200u : c.type) << c.type;
        EXPECT_STREQ(reinterpret_cast<const char*>(OffsetReadImage + 0xB004 + 16), "Pick") << c.type;
        EXPECT_EQ(PeekOffset<uint32_t>(0xB000) != 0, c.cleared) << c.type;   // republished with its time
        EXPECT_FALSE(DisplayKindShown(2)) << c.type;
        EXPECT_EQ(DisplayKindShown(1), c.type == 1) << c.type;
    }
    DisplayShownMask = 0;
}

TEST_F(SpecialUnits, MagnetoStartsPending) {
    struct Case {
        uint8_t engineType;
        uint16_t before, written;
        bool pending;
    };
    const Case cases[] = {{0, 3, 4, true}, {0, 4, 3, false}, {1, 0, 1, true}, {1, 1, 3, false}, {1, 2, 9, false}};
    for (const Case& c : cases) {
        PokeOffset<uint8_t>(0x0609, c.engineType);
        PokeOffset<uint16_t>(0x0892, c.before);
        PokeWriteImage<uint16_t>(0x0892, c.written);
        OnMagnetoOffsetWrite(0);
        EXPECT_EQ(MagnetoStartPending(0), c.pending) << int(c.engineType) << " " << c.before << "->" << c.written;
    }
}

}  // namespace
