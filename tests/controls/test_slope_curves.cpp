// Response-curve images and the Sync Pos capture in process: the pairs a
// capture leaves and the curve they give, worked out by hand.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "controls/calibration/axis_calibration.h"
#include "controls/calibration/calibration.h"
#include "controls/slope_curves.h"
#include "test_support.h"

namespace {

// Whether pixel (x, y) of an image is black.
bool Black(HBITMAP image, int x, int y) {
    DIBSECTION dib;
    if (!image || GetObjectA(image, sizeof dib, &dib) != sizeof dib) return false;
    const uint8_t* bits = static_cast<const uint8_t*>(dib.dsBm.bmBits);
    return !(bits[y * dib.dsBm.bmWidthBytes + x / 8] & (0x80 >> (x & 7)));
}

std::vector<std::pair<int, int>> Pairs(int curve) {
    std::vector<std::pair<int, int>> out;
    for (int p = 0; p < SyncCurveSource[curve].count; p++)
        out.push_back({SyncCurveSource[curve].pairs[p][0], SyncCurveSource[curve].pairs[p][1]});
    return out;
}

struct SlopeCurves : ::testing::Test {
    void SetUp() override {
        ResetCalibration();
        ClearSyncCapture();
        BuildSlopeCurves(0, 0, nullptr);
        // Page 3 of the calibration (0-based 2): Throttle1-4, levers in the
        // no-reverse-zone form, so positions are output * 128 / 16384.
        for (int i = AxThrottle1; i <= AxThrottle4; i++) Calibration[i].flags = CalFlagSet | CalFlagNoReverseZone;
    }
    void TearDown() override { FreeSlopeBitmaps(0); }
    static void Levers(int32_t one, int32_t two, int32_t three, int32_t four) {
        int32_t v[4] = {one, two, three, four};
        for (int e = 0; e < 4; e++) Calibration[AxThrottle1 + e].lastCalibrated = v[e];
    }
};

TEST_F(SlopeCurves, EveryPairButThirtyOneHasItsImagesAndTheStraightLineIsTheDiagonal) {
    for (int pair = 0; pair <= 30; pair++) {
        EXPECT_TRUE(SlopeImages[pair][0]) << pair;
        EXPECT_TRUE(SlopeImages[pair][1]) << pair;
    }
    EXPECT_FALSE(SlopeImages[31][0] || SlopeImages[31][1]);
    for (int x : {0, 40, 64, 127}) EXPECT_TRUE(Black(SlopeImages[0][0], x, 127 - x)) << x;
    // Slope 15's first image follows the table; its second keeps the diagonal
    // below the centre.
    EXPECT_TRUE(Black(SlopeImages[15][0], 100, 127 - ResponseCurveTable[14][100]));
    EXPECT_TRUE(Black(SlopeImages[15][1], 10, 117));
    FreeSlopeBitmaps(0);
    for (auto& pair : SlopeImages) EXPECT_FALSE(pair[0] || pair[1]);
}

TEST_F(SlopeCurves, PreviewIndexOfEachSlope) {
    const struct {
        int32_t slope;
        int pair;
    } Rows[] = {{0, 0}, {1, 1}, {15, 15}, {-1, 16}, {-15, 30}, {16, 32}, {24, 40}, {25, 0}, {-16, 0}};
    for (const auto& r : Rows) EXPECT_EQ(r.pair, SlopeImageIndex(r.slope)) << r.slope;
}

TEST_F(SlopeCurves, EngineThreeSixtyFourBehindGetsThePairThatRaisesIt) {
    Levers(12288, 0, 4096, 0);   // lever 1 at position 96, engine 3 at 32
    CaptureSyncPosition(2, nullptr);
    EXPECT_EQ(17, Calibration[AxThrottle3].slope);   // 16 + curve 1
    EXPECT_EQ((std::vector<std::pair<int, int>>{{32, 96}}), Pairs(1));
    EXPECT_EQ(96, ResponseCurveTable[33][32]);
    EXPECT_TRUE(SlopeImages[33][1]);
    // Engines 2 and 4 sat at 0: skipped.
    EXPECT_EQ(0, Calibration[AxThrottle2].slope);
    EXPECT_EQ(0, SyncCurveSource[0].count);
}

TEST_F(SlopeCurves, TwiceAtOnePositionKeepsOnePairAndOutsStayMonotonic) {
    Levers(12288, 4096, 0, 0);
    CaptureSyncPosition(2, nullptr);
    Levers(12288, 4200, 0, 0);   // position 33: within 2 of 32, replaces it
    CaptureSyncPosition(2, nullptr);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{33, 96}}), Pairs(0));
    Levers(4096, 8192, 0, 0);    // further up at a lower out: the earlier out comes down
    CaptureSyncPosition(2, nullptr);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{33, 32}, {64, 32}}), Pairs(0));
}

TEST_F(SlopeCurves, NoLeverToCaptureChangesNothing) {
    Calibration[AxThrottle1].flags = 0;
    Levers(12288, 4096, 4096, 4096);
    CaptureSyncPosition(2, nullptr);
    for (int c = 0; c < 3; c++) EXPECT_EQ(0, SyncCurveSource[c].count) << c;
    CaptureSyncPosition(5, nullptr);   // not a lever page
    EXPECT_EQ(0, Calibration[AxThrottle2].slope);
}

// The replace question answered by a thread that finds the box.
void Answer(int button) {
    std::thread([button] {
        HWND box = nullptr;
        WaitFor([&] { return (box = FindWindowA("#32770", "TAVRIX axis sychronisation")) != nullptr; });
        if (box) PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    }).detach();
}

TEST_F(SlopeCurves, TheReplaceQuestionsThreeAnswers) {
    struct Row {
        int button;
        std::vector<std::pair<int, int>> pairs;
    };
    const Row Rows[] = {{IDCANCEL, {{10, 96}}}, {IDYES, {{64, 96}}}, {IDNO, {{10, 96}, {64, 96}}}};
    for (const Row& r : Rows) {
        ClearSyncCapture();
        uint8_t existing[2] = {10, 96};
        BuildSlopeCurves(32, 1, existing);
        Calibration[AxThrottle2].slope = 16;
        Levers(12288, 8192, 0, 0);
        Answer(r.button);
        CaptureSyncPosition(2, nullptr);
        EXPECT_EQ(r.pairs, Pairs(0)) << r.button;
    }
}

TEST_F(SlopeCurves, SixtyThreePairsFromTheFileStaySixtyThree) {
    uint8_t full[126];
    for (int p = 0; p < 63; p++) full[2 * p] = uint8_t(2 * p), full[2 * p + 1] = uint8_t(2 * p);
    BuildSlopeCurves(32, 63, full);
    Calibration[AxThrottle2].slope = 16;
    Levers(16000, 16383, 0, 0);   // position 127: no pair within 2 of it
    Answer(IDNO);
    CaptureSyncPosition(2, nullptr);
    EXPECT_EQ(63, SyncCurveSource[0].count);
}

}  // namespace
