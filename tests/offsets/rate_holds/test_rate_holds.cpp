// One step at a time of the rate holds: the error bands, the gains, the trim
// assistance of the pitch hold and the engine limits of the throttle holds.
#include <gtest/gtest.h>

#include <cstring>

#include "offsets/simlink/sim_link.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/rate_holds/rate_holds.h"

namespace {

struct Record {
    double target;
    uint8_t enable, flags;
    uint16_t a, b;
    int16_t c, d, e;
    uint16_t limit, low;
};

void PutRecord(uint16_t at, const Record& r) {
    uint8_t* p = OffsetReadImage + at;
    memcpy(p, &r.target, 8);
    p[8] = r.enable;
    p[9] = r.flags;
    memcpy(p + 10, &r.a, 2);
    memcpy(p + 12, &r.b, 2);
    memcpy(p + 14, &r.c, 2);
    memcpy(p + 16, &r.d, 2);
    memcpy(p + 18, &r.e, 2);
    memcpy(p + 20, &r.limit, 2);
    memcpy(p + 22, &r.low, 2);
}

class RateHolds : public ::testing::Test {
protected:
    void SetUp() override {
        memset(OffsetReadImage, 0, OffsetAreaSize);
        memset(OffsetWriteImage, 0, OffsetAreaSize);
        fStartedSim = 1;
        ResetRateHolds();
    }
    void TearDown() override { fStartedSim = 0; }
};

// Bands: t0 1, t1 2, t2 1 (B 2560), t3 3.33, t4 5, t5 10; rates r1 1 .. r6 24; gain 1, near gain 0.5.
const Record Pitch = {5.0, 0xFF, 0, 512, 2560, 6144, 256, 128, 0, 0};

TEST_F(RateHolds, AttitudeSteps) {
    struct Case {
        double first, second;   // measured values 100 ms apart
        int16_t elevator;
        uint16_t largest;
        int32_t adjustment, value;
    };
    const Case cases[] = {
        {4.5, 4.5, 0, 0, 0, 0},           // inside the inner band: no adjustment
        {0.0, 0.0, 0, 0, -320, -320},     // error 5: target rate 16, not moving
        {0.0, 0.0, 0, 100, -100, -100},   // limited by the largest adjustment
        {0.0, 0.0, -16300, 0, -320, -16383},   // the elevator ends at full travel
        {10.0, 10.0, 0, 0, 320, 320},     // above the target: the other way
        {3.5, 3.5, 0, 0, -10, -10},       // near: target rate 1 with the near gain
    };
    for (const Case& c : cases) {
        ResetRateHolds();
        Record r = Pitch;
        r.limit = c.largest;
        PutRecord(0x0700, r);
        PokeOffset<int16_t>(0x0BB2, c.elevator);
        RunAttitudeHold(0, c.first, 1000);
        EXPECT_EQ(LastHoldStep.adjustment, 0);   // the first step only measures
        RunAttitudeHold(0, c.second, 1100);
        EXPECT_EQ(LastHoldStep.adjustment, c.adjustment) << c.first << " " << c.second << " " << c.largest;
        // The elevator goes to the simulator; its offset follows what the simulator reports.
        if (c.adjustment) EXPECT_EQ(PeekWriteImage<int16_t>(0x0BB2), c.value);
    }
}

TEST_F(RateHolds, TrimAssistanceMovesDeflectionIntoTheTrim) {
    const struct {
        int16_t elevator, trim;
        uint16_t t;
        int16_t elevatorAfter, trimAfter;
    } cases[] = {{3000, 100, 1000, 2000, 1100}, {-3000, 0, 1000, -2000, -1000}, {500, 0, 1000, 0, 500}};
    for (auto c : cases) {
        ResetRateHolds();
        Record r = Pitch;
        r.low = c.t;
        PutRecord(0x0700, r);
        PokeOffset<int16_t>(0x0BB2, c.elevator);
        PokeOffset<int16_t>(0x0BC0, c.trim);
        RunAttitudeHold(0, 4.5, 1000);
        RunAttitudeHold(0, 4.5, 1100);   // inside the inner band: near, no adjustment
        EXPECT_EQ(PeekWriteImage<int16_t>(0x0BB2), c.elevatorAfter) << c.elevator;
        EXPECT_EQ(PeekOffset<int16_t>(0x0BC0), c.trimAfter) << c.elevator;
    }
    // With flag bit 0 (no assistance) nothing moves into the trim.
    ResetRateHolds();
    Record r = Pitch;
    r.low = 1000;
    r.flags = 1;
    PutRecord(0x0700, r);
    PokeOffset<int16_t>(0x0BB2, 3000);
    PokeOffset<int16_t>(0x0BC0, 0);
    RunAttitudeHold(0, 4.5, 1000);
    PokeWriteImage<int16_t>(0x0BB2, 3000);
    RunAttitudeHold(0, 4.5, 1100);
    EXPECT_EQ(PeekWriteImage<int16_t>(0x0BB2), 3000);
}

TEST_F(RateHolds, ThrottleStepsAndTheEngineLimit) {
    // Speed hold at 250 knots; A 256 gives an inner band of +-1.
    const Record speed = {250.0, 0xFF, 0, 256, 2560, 2560, 256, 256, 9000, 2000};
    struct Case {
        double measured;
        uint16_t n1;
        int32_t adjustment;
    };
    const Case cases[] = {
        {250.0, 5000, 0},      // on the target: target rate 0, nothing moves
        {240.0, 5000, 174},    // slow: open the throttles
        {240.0, 9500, -320},   // at the N1 limit: pulled back instead
        {260.0, 1000, 320},    // fast but below the lower limit: pushed up
    };
    for (const Case& c : cases) {
        ResetRateHolds();
        PutRecord(0x0730, speed);
        PokeOffset<uint16_t>(0x0AEC, 6);   // six counted engines: only four levers move
        for (int e = 0; e < 4; e++) {
            PokeOffset<uint16_t>(uint16_t(0x0894 + 0x98 * e), 1);
            PokeOffset<uint16_t>(uint16_t(0x0898 + 0x98 * e), c.n1);
            PokeOffset<int16_t>(uint16_t(0x088C + 0x98 * e), 8000);
        }
        RunThrottleHold(2, c.measured, 1000);
        RunThrottleHold(2, c.measured, 1100);
        EXPECT_EQ(LastHoldStep.adjustment, c.adjustment) << c.measured << " " << c.n1;
        for (int e = 0; e < 4; e++) EXPECT_EQ(PeekOffset<int16_t>(uint16_t(0x088C + 0x98 * e)), 8000 + c.adjustment);
    }
}

}  // namespace
