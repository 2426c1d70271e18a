// The rules of the axes and calibration pages that hold without a window:
// the order of calibration values, range bounds, slopes and default deltas.
#include <gtest/gtest.h>

#include <windows.h>

#include "controls/calibration/calibration.h"
#include "options_ui/axes/axes_page.h"
#include "options_ui/calibration/calibration_page.h"
#include "options_ui/calibration/slope_dialog.h"
#include "offsets/simlink/sim_dispatch.h"
#include "wasm/presets.h"

namespace {

TEST(CalibrationValues, SetButtonsKeepTheOrderAndRefuseWhatBreaksIt) {
    struct Row {
        const char* name;
        int what;
        int32_t live;
        bool accepted;
        int32_t after[4];
    };
    const Row Rows[] = {
        {"minimum below the maximum", 0, -9000, true, {-9000, -512, 512, 16380}},
        {"minimum above the maximum", 0, 17000, false, {-16380, -512, 512, 16380}},
        {"maximum above the minimum", 2, 9000, true, {-16380, -512, 512, 9000}},
        {"maximum below the minimum", 2, -17000, false, {-16380, -512, 512, 16380}},
        {"centre outside the range", 1, 16381, false, {-16380, -512, 512, 16380}},
        {"centre sets the low end first", 1, -100, true, {-16380, -100, 512, 16380}},
    };
    for (const Row& r : Rows) {
        int32_t v[4] = {-16380, -512, 512, 16380};
        bool high = false;
        EXPECT_EQ(r.accepted, SetCalibrationValue(v, r.what, r.live, &high)) << r.name;
        for (int i = 0; i < 4; i++) EXPECT_EQ(r.after[i], v[i]) << r.name << " " << i;
    }
}

TEST(CalibrationValues, TwoCentreSetsInEitherOrderGiveTheZoneBetween) {
    for (auto order : {std::pair<int32_t, int32_t>{-2000, 3000}, {3000, -2000}}) {
        int32_t v[4] = {-16380, 0, 0, 16380};
        bool high = false;
        ASSERT_TRUE(SetCalibrationValue(v, 1, order.first, &high));
        ASSERT_TRUE(SetCalibrationValue(v, 1, order.second, &high));
        EXPECT_EQ(-2000, v[1]);
        EXPECT_EQ(3000, v[2]);
        // A third set moves the end the alternation now points at, in order.
        ASSERT_TRUE(SetCalibrationValue(v, 1, 1000, &high));
        EXPECT_LE(v[1], v[2]);
    }
}

TEST(CalibrationValues, ResetDefaultsByAxis) {
    const struct {
        int axis;
        int32_t v[4];
    } Rows[] = {{AxAileron, {-16380, -512, 512, 16380}},  {AxMixture1, {0, 8192, 8192, 16380}},
                {AxPropPitch1, {0, -512, 512, 16380}},   {AxSpoilers, {-16380, -512, -512, 16380}},
                {AxFlaps, {0, -512, 512, 16380}},        {AxCowlFlaps1, {0, -512, 512, 16380}},
                {AxReverser4, {-16380, -512, 512, 16380}}};
    for (const auto& r : Rows) {
        int32_t v[4];
        CalibrationDefaults(r.axis, v);
        for (int i = 0; i < 4; i++) EXPECT_EQ(r.v[i], v[i]) << r.axis << " " << i;
    }
}

TEST(AxisRanges, BoundsSwappedAndNoDirectionMeansBoth) {
    const struct {
        int32_t from, to;
        uint32_t kind;
        int32_t wantFrom, wantTo;
        uint32_t wantKind;
    } Rows[] = {{9000, 1000, 0, 1000, 9000, 3}, {-5, 5, 1, -5, 5, 1}, {7, 7, 2, 7, 7, 2}, {3, -3, 4, -3, 3, 7}};
    for (const auto& r : Rows) {
        int32_t from = r.from, to = r.to;
        uint32_t kind = r.kind;
        NormaliseAxisRange(&from, &to, &kind);
        EXPECT_EQ(r.wantFrom, from);
        EXPECT_EQ(r.wantTo, to);
        EXPECT_EQ(r.wantKind, kind);
    }
}

TEST(AxisRanges, PresetsAndInputEventsFromListTextMustExist) {
    PresetCount = 3;
    InputEventTableCount = 2;
    const struct {
        uint32_t control;
        const char* name;
        bool known;
    } Rows[] = {{0x400000, "", true},          {0x400002, "", true},        {0x400003, "", false},
                {0x4FFFFF, "", false},         {0x200001, "", true},        {0x200002, "", true},
                {0x200003, "", false},         {0x200000, "", false},       {0x200000, "GEAR_HANDLE", true},
                {65752, "", true},             {0x02000BC0, "", true}};
    for (const auto& r : Rows) EXPECT_EQ(r.known, RangeControlKnown(r.control, r.name)) << std::hex << r.control;
    PresetCount = 0;
    InputEventTableCount = 0;
    EXPECT_FALSE(RangeControlKnown(0x400000, ""));
}

TEST(AxisRanges, DefaultDeltaBySlotAxisAndMode) {
    const struct {
        int slot, axis;
        bool raw;
        int32_t delta;
    } Rows[] = {{0, 0, false, 256}, {0, 8, false, 0}, {0, 0, true, 0}, {16, 0, false, 512}, {18, 5, true, 2}};
    for (const auto& r : Rows) EXPECT_EQ(r.delta, DefaultAxisDelta(r.slot, r.axis, r.raw)) << r.slot << r.axis;
}

TEST(SlopeScrolling, NeverBeyondFifteenEitherWay) {
    const struct {
        int32_t slope;
        int code, position;
        int32_t after;
    } Rows[] = {{0, SB_BOTTOM, 0, 15},       {15, SB_LINEDOWN, 0, 15},     {0, SB_TOP, 0, -15},
                {-15, SB_PAGEUP, 0, -15},    {3, SB_THUMBTRACK, -7, -7},   {3, SB_THUMBPOSITION, 40, 15},
                {3, SB_ENDSCROLL, 0, 3},     {-2, SB_LINEDOWN, 0, -1}};
    for (const auto& r : Rows) EXPECT_EQ(r.after, ScrolledSlope(r.slope, r.code, r.position)) << r.code;
}

}  // namespace
