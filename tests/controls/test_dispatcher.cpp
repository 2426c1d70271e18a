// The control dispatcher in process: offset operations on the images, the
// radio and spoiler steppers, the PM queues with their ages, rate holds, the
// program's own switches and the [Auto] lines. No simulator is connected, so
// nothing here reaches one; what lands is read back from the offset images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "controls/added/added_controls.h"
#include "controls/added/added_list.h"
#include "controls/autos/auto_commands.h"
#include "controls/dispatcher/dispatcher.h"
#include "controls/dispatcher/pm_requests.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "core/timers/heartbeat.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/received/received_events.h"
#include "offsets/simlink/sim_link.h"
#include "offsets/simvars/controls_table.h"
#include "program_log.h"

namespace {

constexpr uint16_t Target = 0x66C0;   // the user area: no SimVar row, no special action

class Dispatcher : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = StartTestLog("dispatch_");
        memset(OffsetReadImage, 0, OffsetAreaSize);
        memset(OffsetWriteImage, 0, OffsetAreaSize);
        fStartedSim = 1;   // the write path copies into the read image only once the simulator runs
        ResetPmQueues();
        ResetReceivedEvents();
        BuildControlsList();
        TickNow = 100000;
        SlotCounter = 500;
    }
    void TearDown() override {
        CloseLogFile();
        LogOptions = 1;
        fStartedSim = 0;
    }
    std::string Log() {
        CloseLogFile();
        return ReadTextFile(dir + "TAVRIX7.log");
    }
    static void Put(uint16_t offset, const void* v, size_t n) {
        memcpy(OffsetReadImage + offset, v, n);
        memcpy(OffsetWriteImage + offset, v, n);
    }
    static uint32_t Get(uint16_t offset, size_t n) {
        uint32_t v = 0;
        memcpy(&v, OffsetReadImage + offset, n);
        return v;
    }
    static void Control(uint32_t control, int32_t parameter, uint32_t offset = 0) {
        DispatchControl(control, parameter, parameter, offset, 1, 0);
    }
};

// ---- offset operations ------------------------------------------------------------------

TEST_F(Dispatcher, OffsetOperationsOnTheImage) {
    struct Case {
        uint32_t control, parameter, initial, expected;
        size_t size;
    } cases[] = {
        {0x01000000, 0x5A, 0x00, 0x5A, 1},                  // byte set
        {0x04000000, 0xFF, 0x11, 0x11, 1},                  // size code 0, not a float: nothing
        {0x06000000, 0x0F00, 0x00F0, 0x0FF0, 2},            // word setbits
        {0x0B000000, 0xFF, 0x12345678, 0x12345600, 4},      // dword clrbits
        {0x0D000000, 0x81, 0x01, 0x80, 1},                  // byte togglebits
        {0x11000000, 0x00FF000A, 250, 255, 1},              // unsigned inc stops at the limit
        {0x21000000, 0x0002000A, 5, 2, 1},                  // unsigned dec stops at the limit
        {0x21000000, 0x0003000A, 1, 3, 1},                  // below the limit: raised to it
        {0x42000000, 0xFFF40005, 0xFFF6, 0xFFF4, 2},        // signed dec -10 by 5, limit -12
        {0x31000000, 0x007F0005, 0xFE, 0x03, 1},            // signed inc of byte -2 by 5
        {0x32000000, 0x00140005, 0x0012, 0x0014, 2},        // signed inc 18 by 5, limit 20
        {0x51000000, 0x00090001, 9, 0, 1},                  // cyclic inc past the limit gives 0
        {0x61000000, 0x00090001, 0, 9, 1},                  // cyclic dec below 0 gives the limit
        {0x13000000, 0xFFFF0001, 0x00012345, 0x00002346, 4},  // dword works on its low 16 bits
        {0x15000000, 0x77, 0x33, 0x33, 1},                  // unknown operation: value unchanged
    };
    for (const Case& c : cases) {
        Put(Target, &c.initial, 4);
        Control(c.control, static_cast<int32_t>(c.parameter), Target);
        EXPECT_EQ(Get(Target, c.size), c.expected & (c.size == 4 ? 0xFFFFFFFF : (1u << (8 * c.size)) - 1))
            << std::hex << "control 0x" << c.control << " param 0x" << c.parameter;
        uint32_t zero = 0;
        Put(Target, &zero, 4);
    }
}

TEST_F(Dispatcher, FloatOperationsWriteOnlyTheFloat) {
    float f = 1.0f;
    double d = 1.0;
    uint8_t guard = 0xEE;
    Put(Target + 8, &guard, 1);
    Control(0x70000000, -1500, Target);   // size code 0 is right for the floats
    memcpy(&f, OffsetReadImage + Target, 4);
    EXPECT_FLOAT_EQ(f, -1.5f);
    EXPECT_EQ(OffsetReadImage[Target + 4], 0);   // 4 bytes, no more

    Control(0x74000000, 2500, Target);
    memcpy(&d, OffsetReadImage + Target, 8);
    EXPECT_DOUBLE_EQ(d, 2.5);
    EXPECT_EQ(OffsetReadImage[Target + 8], guard);

    f = 1.0f;
    Put(Target, &f, 4);
    Control(0x78000000, 500, Target);
    memcpy(&f, OffsetReadImage + Target, 4);
    EXPECT_FLOAT_EQ(f, 1.5f);

    d = 1.0;
    Put(Target, &d, 8);
    Control(0x7C000000, -250, Target);
    memcpy(&d, OffsetReadImage + Target, 8);
    EXPECT_DOUBLE_EQ(d, 0.75);
}

TEST_F(Dispatcher, OffsetOperationsStayInsideTheArea) {
    memset(OffsetReadImage + 0xFFF0, 0xAB, 16);
    Control(0x74000000, 1000, 0xFFFC);   // a double there would run past the end
    Control(0x7C000000, 1000, 0xFFFC);
    Control(0x13000000, 0xFFFF0001, 0xFFFE);
    for (int i = 0xFFF0; i < 0x10000; i++) EXPECT_EQ(OffsetReadImage[i], 0xAB) << std::hex << i;
}

TEST_F(Dispatcher, PmWordsFallBackToTheirOldHome) {
    uint16_t old = 7;
    Put(0x04E0, &old, 2);
    Control(0x12000000, 0xFFFF0001, 0x5406);   // 0x5406 reads 0: the value at 0x04E0 is used
    EXPECT_EQ(Get(0x5406, 2), 8u);
    Control(0x12000000, 0xFFFF0001, 0x5406);   // now 0x5406 has its own value
    EXPECT_EQ(Get(0x5406, 2), 9u);
}

// ---- steppers ----------------------------------------------------------------------------

TEST_F(Dispatcher, RadioSteppers) {
    struct Case {
        const char* what;
        uint8_t (*step)(uint8_t, bool);
        uint8_t from;
        bool up;
        uint8_t to;
    } cases[] = {
        {"COM whole 136 up", ComWholeStep, 0x36, true, 0x18},   {"COM whole 118 down", ComWholeStep, 0x18, false, 0x36},
        {"COM whole 119 up", ComWholeStep, 0x19, true, 0x20},   {"COM whole 120 down", ComWholeStep, 0x20, false, 0x19},
        {"COM .07 up", ComFractionStep, 0x07, true, 0x10},      {"COM .97 up", ComFractionStep, 0x97, true, 0x00},
        {"COM .02 up", ComFractionStep, 0x02, true, 0x05},      {"COM .10 down", ComFractionStep, 0x10, false, 0x07},
        {"COM .05 down", ComFractionStep, 0x05, false, 0x02},   {"COM .00 down", ComFractionStep, 0x00, false, 0x97},
        {"NAV 117 up", NavWholeStep, 0x17, true, 0x08},         {"NAV 108 down", NavWholeStep, 0x08, false, 0x17},
        {"NAV .95 up", NavFractionStep, 0x95, true, 0x00},      {"NAV .45 up", NavFractionStep, 0x45, true, 0x50},
        {"NAV .50 down", NavFractionStep, 0x50, false, 0x45},   {"NAV .00 down", NavFractionStep, 0x00, false, 0x95},
        {"xpndr 77 up", TransponderPairStep, 0x77, true, 0x00}, {"xpndr 00 down", TransponderPairStep, 0x00, false, 0x77},
        {"xpndr 07 up", TransponderPairStep, 0x07, true, 0x10}, {"xpndr 10 down", TransponderPairStep, 0x10, false, 0x07},
    };
    for (const Case& c : cases) EXPECT_EQ(c.step(c.from, c.up), c.to) << c.what;

    struct Adf {
        uint16_t from;
        bool up;
        uint16_t to;
    } adf[] = {{0x0239, true, 0x0240}, {0x1799, true, 0x0100}, {0x0999, true, 0x1000}, {0x0100, false, 0x1799},
               {0x1000, false, 0x0999}, {0x0000, false, 0x1799}, {0x0250, false, 0x0249}};
    for (const Adf& a : adf) EXPECT_EQ(AdfWholeStep(a.from, a.up), a.to) << std::hex << a.from << (a.up ? " up" : " down");
}

TEST_F(Dispatcher, RadioControlsWriteTheirOffsets) {
    uint16_t com1 = 0x3697, adfMain = 0x0799, adfExt = 0x0005, xpndr = 0x1277;
    Put(0x034E, &com1, 2);
    Put(0x034C, &adfMain, 2);
    Put(0x0356, &adfExt, 2);
    Put(0x0354, &xpndr, 2);
    Control(1030, 0);   // COM1 whole up: 136 -> 118, fraction kept
    EXPECT_EQ(Get(0x034E, 2), 0x1897u);
    Control(1032, 0);   // COM1 fraction up: .97 -> .00, only the low byte
    EXPECT_EQ(Get(0x034E, 2), 0x1800u);
    Control(1046, 0);   // ADF1 0799.5 up: 0800.5
    EXPECT_EQ(Get(0x034C, 2), 0x0800u);
    EXPECT_EQ(Get(0x0356, 2), 0x0005u);
    for (int i = 0; i < 999; i++) Control(1046, 0);    // through 1000 (thousands in the extension word)
    EXPECT_EQ(Get(0x034C, 2), 0x0799u);                // 0800 + 999 steps = 1799
    EXPECT_EQ(Get(0x0356, 2), 0x0105u);
    Control(1046, 0);                                  // and round to 0100
    EXPECT_EQ(Get(0x034C, 2), 0x0100u);
    EXPECT_EQ(Get(0x0356, 2), 0x0005u);
    Control(1048, 0);   // ADF1 fraction up
    EXPECT_EQ(Get(0x0356, 2) & 0xFF, 0x06u);
    Control(1054, 0);   // transponder low pair up: 77 -> 00
    EXPECT_EQ(Get(0x0354, 2), 0x1200u);
    Control(1057, 0);   // high pair down: 12 -> 11
    EXPECT_EQ(Get(0x0354, 2), 0x1100u);
}

TEST_F(Dispatcher, AutopilotAndCourseSteppers) {
    struct Case {
        uint32_t control;
        uint16_t offset;
        size_t size;
        uint32_t from, to;
    } cases[] = {
        {1027, 0x0C4E, 2, 355, 5},               // VOR1 OBS up wraps into 0-359
        {1026, 0x0C4E, 2, 5, 355},
        {1016, 0x07D4, 4, 0x1000000, 0},         // altitude down below 1000 ft gives 0
        {1017, 0x07D4, 4, 0x77100000, 0x77100000},   // at the top: unchanged
        {1021, 0x07E2, 2, 985, 995},             // speed up while below 990
        {1020, 0x07E2, 2, 5, 5},                 // speed down below 10: unchanged
        {1022, 0x07F2, 2, 0xDECC, 0xDAE4},       // V/S down from -8500 to -9500
        {1025, 0x07CC, 2, 0xFFFF, 0x071B},       // heading bug wraps at 16 bits
    };
    for (const Case& c : cases) {
        Put(c.offset, &c.from, c.size);
        Control(c.control, 0);
        EXPECT_EQ(Get(c.offset, c.size), c.to) << c.control;
    }
    int16_t vs = -9000;
    Put(0x07F2, &vs, 2);
    Control(1022, 0);   // not above -9000: no further
    EXPECT_EQ(static_cast<int16_t>(Get(0x07F2, 2)), -9000);
}

TEST_F(Dispatcher, SpoilerSteps) {
    struct Case {
        bool up;
        int32_t position;
        bool armed, onGround;
        bool acts;
        int32_t handle;
        uint32_t arm, first;
    } cases[] = {
        {true, 0, false, false, true, 4800, 66066, 0},        // arms: handle to 4800, ARM_ON first
        {true, 0, true, false, true, 4800, 0, 0},             // already armed
        {true, 4800, true, false, true, 5748, 66067, 0},      // past the armed position disarms
        {true, 16000, false, false, true, 16383, 0, 0},       // stops at full
        {true, 16383, false, false, false, 0, 0, 0},          // at full: nothing
        {false, 0, false, false, false, 0, 0, 0},             // down at 0: nothing
        {false, 16384, false, true, true, 0, 0, 66065},       // on the ground: SPOILERS_OFF, then 0
        {false, 5748, false, false, true, 4800, 66066, 0},    // back into the armed position
        {false, 5000, true, false, true, 0, 66067, 0},        // armed and below 4800: disarmed, 0
        {false, 300, false, false, true, 0, 0, 0},            // not more than one step: 0
    };
    for (const Case& c : cases) {
        SpoilerStep s{};
        bool acts = c.up ? SpoilerIncrementStep(c.position, c.armed, 512, &s)
                         : SpoilerDecrementStep(c.position, c.armed, c.onGround, 512, &s);
        ASSERT_EQ(acts, c.acts) << (c.up ? "inc " : "dec ") << c.position;
        if (!acts) continue;
        EXPECT_EQ(s.handle, c.handle) << (c.up ? "inc " : "dec ") << c.position;
        EXPECT_EQ(s.armControl, c.arm) << (c.up ? "inc " : "dec ") << c.position;
        EXPECT_EQ(s.firstControl, c.first) << (c.up ? "inc " : "dec ") << c.position;
    }
}

// ---- PM requests and queues ----------------------------------------------------------------

TEST_F(Dispatcher, PmValueWaitsForTheClientOrItsAge) {
    struct Case {
        uint32_t control;
        uint16_t word;
        uint16_t present;     // already in the word when the value is queued
        uint32_t waitSlots;   // slots the value is held before it goes out regardless
    } cases[] = {
        {2995, 0x542C, 0x1041, 6},   // key-code word: more than 6 slots
        {2998, 0x04F2, 1205, 2},     // MCP code whose remainder by 100 is below 10: more than 2
        {2998, 0x04F2, 1250, 6},     // any other remainder: more than 6
    };
    for (const Case& c : cases) {
        ResetPmQueues();
        PokeOffset<uint16_t>(c.word, c.present);
        Control(c.control, 0x42);
        uint32_t slot = SlotCounter;
        SendPmQueue();   // held: the wait begins
        for (uint32_t s = 1; s <= c.waitSlots; s++) {
            SlotCounter = slot + s;
            SendPmQueue();
            EXPECT_EQ(PeekOffset<uint16_t>(c.word), c.present) << c.control << " slot " << s;
        }
        SlotCounter = slot + c.waitSlots + 1;
        SendPmQueue();
        EXPECT_NE(PeekOffset<uint16_t>(c.word), c.present) << c.control;
        EXPECT_EQ(PeekOffset<uint16_t>(c.word) % (c.word == 0x542C ? 0x1000 : 1000), 0x42) << c.control;
    }
}

TEST_F(Dispatcher, PmValuesAlternateAndKeepTheLastEight) {
    Control(2995, 0x41);
    Control(2995, 0x41);
    SendPmQueue();
    EXPECT_EQ(PeekOffset<uint16_t>(0x542C), 0x1041);
    SendPmQueue();
    EXPECT_EQ(PeekOffset<uint16_t>(0x542C), 0x1041);   // the client has not taken it yet
    PokeOffset<uint16_t>(0x542C, 0);
    SendPmQueue();
    EXPECT_EQ(PeekOffset<uint16_t>(0x542C), 0x2041);   // the same key again, told apart

    for (int v = 1; v <= 10; v++) Control(2996, v);   // faster than drained
    int seen[11] = {};
    for (int i = 0; i < 12; i++) {
        PokeOffset<uint16_t>(0x542A, 0);
        SendPmQueue();
        uint16_t w = PeekOffset<uint16_t>(0x542A);
        if (w) seen[w & 0xFF]++;
    }
    for (int v = 1; v <= 10; v++) EXPECT_EQ(seen[v], v <= 2 ? 0 : 1) << v;
}

TEST_F(Dispatcher, PmRingZeroIsDrained) {
    Control(2994, 0x33);
    SendPmQueue();
    EXPECT_EQ(PeekOffset<uint16_t>(0x542E), 0x1033);
}

TEST_F(Dispatcher, PmQueueGivesUpAfterTenSlots) {
    PokeOffset<uint32_t>(0x5424, 1);   // the client never clears the bit
    Control(2160, 0);                  // bit 0 of 0x5424
    uint32_t slot = SlotCounter;
    for (uint32_t s = 0; s <= 11; s++) {
        SlotCounter = slot + s;
        SendPmQueue();
    }
    PokeOffset<uint32_t>(0x5424, 0);
    SendPmQueue();
    EXPECT_EQ(PeekOffset<uint32_t>(0x5424), 0u);   // dropped, not sent late
}

TEST_F(Dispatcher, PmRequestBitsDeduplicateWithin500ms) {
    LogOptions |= LogBit(62);
    Control(2160, 0);
    Control(2160, 0);   // same bit of 0x5424 within 500 ms
    Sleep(600);         // log lines refresh TickNow from the clock, so real time must pass
    Control(2160, 0);   // again after 500 ms
    Control(2064 + 20, 0);        // 0x5418 bit 20: remembered
    Control(2064 + 20, 0);
    Control(2064 + 1, 0);         // 0x5418 bit 1: not remembered
    Control(2064 + 1, 0);
    Control(2000 + 3, 0);         // 0x5410: toggled at once
    EXPECT_EQ(PeekOffset<uint32_t>(0x5410), 8u);
    Control(2950 + 0x20 + 2, 0);  // 0x0510 bit 2 set
    Control(2950 + 0x00 + 5, 0);  // bit 5 toggled
    Control(2950 + 0x10 + 2, 0);  // bit 2 cleared
    EXPECT_EQ(PeekOffset<uint16_t>(0x0510), 0x20);
    std::string log = Log();
    size_t first = log.find("PM request: 5424 bit0 (0x00000001), [last 500 mSecs: 0x00000000] Queued (entry 0)");
    size_t second = log.find("PM request: 5424 bit0 (0x00000001), [last 500 mSecs: 0x00000001] **Discarded**");
    size_t third = log.find("PM request: 5424 bit0 (0x00000001), [last 500 mSecs: 0x00000000] Queued (entry 1)");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_NE(second, std::string::npos) << log;
    EXPECT_NE(third, std::string::npos) << log;
    EXPECT_NE(log.find("PM request: 5418 bit20 (0x00100000), [last 500 mSecs: 0x00100000] **Discarded**"),
              std::string::npos);
    EXPECT_EQ(log.find("bit1 (0x00000002), [last 500 mSecs: 0x00100000] **Discarded**"), std::string::npos);
    EXPECT_NE(log.find("PM action: 5410 bits toggled: 0x00000008"), std::string::npos);
}

// ---- rate holds -------------------------------------------------------------------------------

TEST_F(Dispatcher, RateHoldsByName) {
    int32_t bank = static_cast<int32_t>(10.0 / 360.0 * 4294967296.0);
    PokeOffset<int32_t>(0x057C, bank);
    PokeOffset<uint16_t>(0x11C6, 16384);   // Mach 0.8
    PokeOffset<uint16_t>(0x02BC, 250 * 128);
    struct Case {
        uint32_t control;
        int32_t parameter;
        uint16_t record;
        double target;
        uint8_t enable;
    } cases[] = {
        {1932, 15, 0x0718, 15.0, 0xFF},     // bank set
        {1930, 0, 0x0718, 15.0, 0},         // bank off keeps the target
        {1933, 0, 0x0718, 10.0, 0xFF},      // toggle from off: on at the present bank
        {1936, 78, 0x0748, 0.78, 0xFF},     // Mach set in hundredths
        {1935, 0, 0x0748, 0.8, 0xFF},       // Mach on at the present Mach
        {1940, -3, 0x0700, -3.0, 0xFF},     // pitch set, signed
        {1943, 0, 0x0730, 250.0, 0xFF},     // speed on at the present airspeed
        {1945, 0, 0x0730, 250.0, 0},        // toggle from on: off
    };
    for (const Case& c : cases) {
        Control(c.control, c.parameter);
        double target;
        memcpy(&target, OffsetReadImage + c.record, 8);
        EXPECT_NEAR(target, c.target, 1e-6) << c.control;
        EXPECT_EQ(OffsetReadImage[c.record + 8], c.enable) << c.control;
    }
}

// ---- the program's own controls ----------------------------------------------------------------

TEST_F(Dispatcher, LogSwitches) {
    LogOptions = 1;
    Control(1131, 0x108);
    EXPECT_EQ(LogOptions, 1 | LogBit(62) | LogBit(4));
    Control(1133, 0x9);   // toggle: bit 1 on, bit 62 off
    EXPECT_EQ(LogOptions, 1 | LogBit(1) | LogBit(4));
    Control(1132, 0x100);
    EXPECT_EQ(LogOptions, 1 | LogBit(1));
    Control(1136, 0xFF);
    EXPECT_EQ(LogOptions & 0xFF0, 0xFF0u);
    EXPECT_TRUE(LogCustomFlag);
    Control(1136, 0);
    EXPECT_EQ(LogOptions, 0x3u);   // bits 0-3 only
    EXPECT_FALSE(LogCustomFlag);
    Control(1138, 0x5);
    EXPECT_EQ(LogOptions >> 32, 0x5u);
    std::string log = Log();
    EXPECT_NE(log.find("LogOptions changed, now 40000000 00000011"), std::string::npos) << log;
}

TEST_F(Dispatcher, SteeringSpeed) {
    struct Case {
        int32_t parameter;
        int32_t knots;
        bool alternative;
    } cases[] = {{-80, 80, true}, {900, 500, true}, {0, 500, true}, {40, 40, true}};
    AlternativeSteerBlend = false;
    for (const Case& c : cases) {
        Control(1153, c.parameter);
        EXPECT_EQ(MaxSteerSpeed, c.knots) << c.parameter;
        EXPECT_EQ(MaxSteerSpeedMps, c.knots * 1852 / 3600) << c.parameter;
        EXPECT_EQ(AlternativeSteerBlend, c.alternative) << c.parameter;
    }
}

TEST_F(Dispatcher, KeySendRing) {
    Control(1006, 0);
    Control(1006, 256);
    EXPECT_EQ(OffsetReadImage[0x330F], 0);
    for (int i = 1; i <= 17; i++) Control(1006, i);
    EXPECT_EQ(OffsetReadImage[0x330F], 17);
    EXPECT_EQ(OffsetReadImage[0x3310], 17);   // the seventeenth overwrote the first slot
    EXPECT_EQ(OffsetReadImage[0x3311], 2);
}

TEST_F(Dispatcher, PauseIsCapped) {
    DWORD start = GetTickCount();
    Control(1152, 60000);
    DWORD took = GetTickCount() - start;
    EXPECT_LT(took, 30000u);   // far below the minute asked for: the cap holds
    EXPECT_GE(took, 4900u);
    EXPECT_NE(Log().find("pause of 60000 ms cut to 5000 ms"), std::string::npos);
}

TEST_F(Dispatcher, TrafficDensityFromAKeyWaitsForTheRegularActions) {
    LogOptions |= LogBit(62) | LogBit(4);
    DispatchControl(1009, 0, 0, 0, 0, 0);   // run-now 0: parked
    std::string log = Log();
    EXPECT_NE(log.find(".... Delayed to be executed synchronously"), std::string::npos);
    EXPECT_EQ(log.find("traffic density ="), std::string::npos);
    dir = StartTestLog("dispatch_");
    LogOptions |= LogBit(4);
    RunDeferredControl();
    RunDeferredControl();   // once only
    log = Log();
    size_t at = log.find("Setting Airline traffic density = 100");   // toggle with 0 means 100
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("traffic density =", log.find('\n', at)), std::string::npos);
}

// A key sends the zapper next to a density change: the density alone is
// parked, so neither displaces the other.
TEST_F(Dispatcher, ZapperFromKeysLeavesTheParkedDensityAlone) {
    for (uint32_t control : {1079u, 1085u}) {
        for (bool densityFirst : {true, false}) {
            dir = StartTestLog("dispatch_");
            LogOptions |= LogBit(4) | LogBit(47);
            if (densityFirst) DispatchControl(1009, 0, 0, 0, 0, 0);
            DispatchControl(control, 0, 0, 0, 0, 0);
            if (!densityFirst) DispatchControl(1009, 0, 0, 0, 0, 0);
            std::string before = Log();
            EXPECT_NE(before.find("### Zapper: 0 Aircraft meet criteria"), std::string::npos)
                << control << " acted on at once\n" << before;
            EXPECT_EQ(before.find("traffic density ="), std::string::npos) << control;
            dir = StartTestLog("dispatch_");
            LogOptions |= LogBit(4) | LogBit(47);
            RunDeferredControl();
            std::string after = Log();
            EXPECT_NE(after.find("Setting Airline traffic density = 100"), std::string::npos)
                << control << (densityFirst ? " after" : " before") << " the density\n" << after;
            EXPECT_EQ(after.find("### Zapper"), std::string::npos) << control << " ran twice";
        }
    }
}

TEST_F(Dispatcher, UnknownNumbersDoNothing) {
    LogOptions |= LogBit(62);
    static uint8_t before[OffsetAreaSize];
    memcpy(before, OffsetWriteImage, OffsetAreaSize);
    for (uint32_t control : {0u, 999u, 1012u, 1126u, 1946u, 2192u, 3000u, 0x400005u, 0x80000007u, 0x80000000u,
                             0x800000u})
        Control(control, 1);
    EXPECT_EQ(memcmp(before, OffsetWriteImage, OffsetAreaSize), 0);   // every write passes the write image
    std::string log = Log();
    EXPECT_NE(log.find("Preset number 5 refused"), std::string::npos) << log;
}

TEST_F(Dispatcher, AddedControlNames) {
    EXPECT_STREQ(ControlName(1010), "spoiler inc");
    EXPECT_STREQ(ControlName(1932), "Tavrix bank hold set");
    EXPECT_STREQ(ControlName(0x7C000000), "offset float64 inc/1000");
    EXPECT_STREQ(ControlName(65752), "PARKING_BRAKES");   // the simulator's table first
    EXPECT_STREQ(ControlName(1012), " <1012>");   // named as the option pages show it
    EXPECT_EQ(ControlName(150000), nullptr);
    EXPECT_EQ(AddedControlCount, 345);
    EXPECT_STREQ(AddedControlList[0].name, " <Custom control>");
    EXPECT_EQ(AddedControlList[AddedControlCount].name, nullptr);
}

TEST_F(Dispatcher, EngineAutoStartSequence) {
    struct Case {
        uint8_t engineType;
        int engine;
        uint16_t block, tank, generator;
        uint32_t firstWaitMs;
        uint16_t starterOn, mixture, starterAfter;
    } cases[] = {
        {0, 0, 0x088C, 0x3880, 0x3B78, 2000, 4, 16384, 3},
        {1, 1, 0x0924, 0x37C0, 0x3AB8, 19950, 1, 16384, 2},
        {5, 3, 0x0A54, 0x3640, 0x3938, 2000, 1, 6553, 2},
    };
    for (const Case& c : cases) {
        memset(OffsetReadImage, 0, OffsetAreaSize);
        memset(OffsetWriteImage, 0, OffsetAreaSize);
        OffsetReadImage[0x0609] = c.engineType;
        uint32_t start = TickNow;
        Control(1061 + c.engine, 0);
        EXPECT_EQ(OffsetReadImage[0x281C], 1);
        EXPECT_EQ(OffsetReadImage[0x2E80], 1);
        EXPECT_EQ(PeekOffset<uint32_t>(c.tank), 1u);
        EXPECT_EQ(OffsetReadImage[0x3125], 1u << c.engine);
        EXPECT_EQ(PeekOffset<uint16_t>(c.block + 6), c.starterOn);
        TickNow = start + c.firstWaitMs - 1;
        RunEngineAutoStarts();
        EXPECT_EQ(PeekOffset<uint16_t>(c.block + 2), 0) << "too early";
        TickNow = start + c.firstWaitMs;
        RunEngineAutoStarts();
        EXPECT_EQ(PeekOffset<uint16_t>(c.block + 2), 16384);
        EXPECT_EQ(PeekOffset<uint16_t>(c.block + 4), c.mixture);
        RunEngineAutoStarts();   // no combustion yet: waits
        EXPECT_EQ(OffsetReadImage[c.generator], 0);
        OffsetReadImage[c.block + 8] = 1;
        RunEngineAutoStarts();
        EXPECT_EQ(PeekOffset<uint16_t>(c.block + 6), c.starterAfter);
        EXPECT_EQ(OffsetReadImage[c.generator], 1);
        OffsetReadImage[c.generator] = 0;
        RunEngineAutoStarts();   // finished: nothing more
        EXPECT_EQ(OffsetReadImage[c.generator], 0);
    }
}

TEST_F(Dispatcher, FreezePosition) {
    Control(1058, 0);
    EXPECT_EQ(OffsetReadImage[0x3541], 0xFF);
    EXPECT_EQ(FreezePositionMode, 2);
    Control(1060, 0);   // toggle while frozen: off
    EXPECT_EQ(OffsetReadImage[0x3541], 0);
    EXPECT_EQ(FreezePositionMode, 0);
    Control(1060, 0);
    EXPECT_EQ(OffsetReadImage[0x3541], 0xFF);
    Control(1059, 0);
    EXPECT_EQ(OffsetReadImage[0x3541], 0);
}

// ---- received events without a simulator ------------------------------------------------------

TEST_F(Dispatcher, BrakeIndicatorThreshold) {
    uint32_t left = ControlNumberByName("AXIS_LEFT_BRAKE_SET");
    struct Case {
        int32_t from, to;
        bool raised;
    } cases[] = {{-16383, -15000, true}, {-16383, -15400, false}, {0, 2000, true}, {2000, 1000, false}};
    for (const Case& c : cases) {
        ResetReceivedEvents();
        LogReceivedEvent(left, static_cast<uint32_t>(c.from), 0, 0, 0, 0, 0);
        PokeOffset<uint8_t>(0x32F9, 0);
        LogReceivedEvent(left, static_cast<uint32_t>(c.to), 0, 0, 0, 0, 0);
        EXPECT_EQ(PeekOffset<uint8_t>(0x32F9), c.raised ? 0xFF : 0) << c.from << " -> " << c.to;
    }
    LogReceivedEvent(ControlNumberByName("BRAKES_LEFT"), 0, 0, 0, 0, 0, 0);
    TickNow += 999;
    ClearReceivedEventMarks();
    EXPECT_EQ(PeekOffset<uint8_t>(0x32F9), 0xFF);   // shown for a second
    TickNow += 1;
    ClearReceivedEventMarks();
    EXPECT_EQ(PeekOffset<uint8_t>(0x32F9), 0);
}

}  // namespace
