// Client writes at 0x86E0-0x86E7 change the traffic limiter for the run: each
// value whose bytes the write meets, preferences held to 100; controls
// 1089-1091 work the antipodal switch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "controls/added/added_controls.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/actions/offset_actions.h"
#include "offsets/traffic/ai_deletion.h"

namespace {

struct Options {
    int hi, fps, ground, planned, airport, nearer, lo;
};

Options Current() {
    return {TrafficHiLimit, TargetFrameRate, GroundPreference, PlannedAirportsPreference, AirportPreference,
            NearerPreference, TrafficLoLimit};
}

void Reset() {
    TrafficHiLimit = 11;
    TargetFrameRate = 12;
    GroundPreference = 13;
    PlannedAirportsPreference = 14;
    AirportPreference = 15;
    NearerPreference = 16;
    TrafficLoLimit = 17;
    memset(OffsetReadImage + 0x86D8, 0, 0x18);
}

void ClientWrite(uint32_t offset, const std::vector<uint8_t>& bytes) {
    memcpy(OffsetWriteImage + offset, bytes.data(), bytes.size());
    ProcessSpecialOffsetWrite(offset, uint32_t(bytes.size()));
}

TEST(LimiterOffsets, EachValueWrittenTakesEffect) {
    struct Case {
        const char* what;
        uint32_t offset;
        std::vector<uint8_t> bytes;
        Options expected;
    } cases[] = {
        {"upper limit", 0x86E0, {0x2C, 0x01}, {300, 12, 13, 14, 15, 16, 17}},
        {"its high byte alone", 0x86E1, {0x02}, {0x02 << 8, 12, 13, 14, 15, 16, 17}},
        {"all eight", 0x86E0, {100, 0, 25, 1, 2, 3, 4, 5}, {100, 25, 1, 2, 3, 4, 5}},
        {"preferences over 100", 0x86E3, {250, 101, 100, 255}, {11, 12, 100, 100, 100, 100, 17}},
        {"target and lower limit across the block's end", 0x86E6, {9, 40, 0xAA}, {11, 12, 13, 14, 15, 9, 40}},
        {"just before the block", 0x86D8, {1, 2, 3, 4, 5, 6, 7, 8}, {11, 12, 13, 14, 15, 16, 17}},
        {"just after it", 0x86E8, {1, 2}, {11, 12, 13, 14, 15, 16, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        memset(OffsetWriteImage + 0x86D8, 0, 0x18);
        ClientWrite(c.offset, c.bytes);
        Options o = Current();
        EXPECT_EQ(c.expected.hi, o.hi);
        EXPECT_EQ(c.expected.fps, o.fps);
        EXPECT_EQ(c.expected.ground, o.ground);
        EXPECT_EQ(c.expected.planned, o.planned);
        EXPECT_EQ(c.expected.airport, o.airport);
        EXPECT_EQ(c.expected.nearer, o.nearer);
        EXPECT_EQ(c.expected.lo, o.lo);
    }
    // The offsets keep the bytes as written, preferences over 100 too.
    Reset();
    ClientWrite(0x86E3, {250});
    EXPECT_EQ(250, OffsetReadImage[0x86E3]);
    EXPECT_EQ(100, GroundPreference);
}

}  // namespace


namespace {

// Controls 1089-1091 toggle, set and clear the antipodal switch.
TEST(AntipodalSwitch, ControlsToggleSetAndClear) {
    struct Step {
        uint32_t control;
        bool on;
    } steps[] = {{1090, true}, {1090, true}, {1089, false}, {1089, true}, {1091, false}, {1091, false}, {1089, true}};
    for (const Step& s : steps) {
        RunAddedControl(s.control, 0, 1);
        EXPECT_EQ(s.on, AntipodalSwitchOn()) << s.control;
    }
}

}  // namespace
