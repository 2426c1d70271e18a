#include "offsets/rate_holds/rate_holds.h"

#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/offset_images.h"

HoldStep LastHoldStep;

namespace {

const uint16_t Records[4] = {0x0700, 0x0718, 0x0730, 0x0748};
const uint16_t Levers[4] = {0x088C, 0x0924, 0x09BC, 0x0A54};
const uint16_t Combustion[4] = {0x0894, 0x092C, 0x09C4, 0x0A5C};
const uint16_t N1[4] = {0x0898, 0x0930, 0x09C8, 0x0A60};
const uint16_t LimitValues[4] = {0x08BC, 0x0954, 0x09EC, 0x0A84};

struct Record {
    double target;
    uint8_t enable, flags;
    uint16_t a, b;
    int16_t c, d, e;
    uint16_t limit, low;
};
static_assert(sizeof(double) == 8);

struct HoldState {
    uint32_t lastTick;
    double last;
    double thresholds[16], rates[17], gains[17];
};
HoldState State[4];
bool BankHoldForcing;
uint16_t BankHoldSaved;

Record ReadRecord(int hold) {
    Record r;
    const uint8_t* p = OffsetReadImage + Records[hold];
    memcpy(&r.target, p, 8);
    r.enable = p[8];
    r.flags = p[9];
    memcpy(&r.a, p + 10, 2);
    memcpy(&r.b, p + 12, 2);
    memcpy(&r.c, p + 14, 2);
    memcpy(&r.d, p + 16, 2);
    memcpy(&r.e, p + 18, 2);
    memcpy(&r.limit, p + 20, 2);
    memcpy(&r.low, p + 22, 2);
    return r;
}

int32_t Whole(double v) { return int32_t(std::floor(v + 0.5)); }

void Write(uint16_t at, int32_t v) {
    int16_t w = int16_t(v);
    WriteOffsets(at, 2, &w, SourceInternal, false, false);
}

void LogStep(int hold, double value, double error, double rate, double target, int32_t now, uint16_t control, int32_t adj,
             double dt) {
    if (LogOn(41))
        LogF("Hold%d: val=%.2f, diff=%.2f, actrate=%.2f, tgtrate=%.2f, ctrl: Now=%d (off=%04X), To Adj=%d (Time=%.3f)", hold,
             value, error, rate, target, now, control, adj, dt / 1000);
}

void BuildThrottleTables(HoldState& s, const Record& r) {
    double A = r.a, B = r.b, C = r.c, D = r.d, E = r.e;
    const double t[16] = {-5 * B / 1536, -2 * B / 768, -B / 1280, -2 * B / 3840, -B / 3840, -B / 7680, -A / 256, A / 256,
                          B / 7680,      B / 3840,     2 * B / 3840, B / 1280, B / 512,    2 * B / 768, 5 * B / 1536, B / 256};
    const double rt[17] = {C / 294,    C / 393,    C / 841,    C / 1472,   C / 2944,  C / 11776, C / 58880, 0,     -C / 58880,
                           -C / 11776, -C / 5888, -C / 1963, -C / 1178, -C / 841, -C / 588,  -C / 393,  -C / 256};
    const double g[17] = {D / 256, D / 256, D / 256, D / 256, 5 * D / 1536, 7 * D / 2560, 10 * E / 1792, 0, E / 256,
                          7 * D / 2560, 5 * D / 1536, D / 256, D / 256, D / 256, D / 256, D / 256, D / 256};
    memcpy(s.thresholds, t, sizeof t);
    memcpy(s.rates, rt, sizeof rt);
    memcpy(s.gains, g, sizeof g);
}

}  // namespace

void RunAttitudeHold(int hold, double value, uint32_t tick) {
    if (hold < 0 || hold > 1) return;
    HoldState& s = State[hold];
    Record r = ReadRecord(hold);
    if (!s.lastTick) {
        s.lastTick = tick ? tick : 1;
        s.last = value;
        LastHoldStep = {0, 0};
        return;
    }
    if (tick == s.lastTick) return;
    double dt = double(tick - s.lastTick);
    double error = r.target - value;
    double rate = (value - s.last) * 1000 / dt;
    s.last = value;
    double A = r.a, B = r.b, C = r.c;
    double m = std::fabs(error), targetRate, gain = r.d / 256.0;
    if (m < A / 512) {
        targetRate = 0;
        gain = 0;
    } else if (m < A / 256) {
        targetRate = C / 6144;
        gain = r.e / 256.0;
    } else if (m < B / 2560) {
        targetRate = C / 3072;
    } else if (m < B / 768) {
        targetRate = C / 1536;
    } else if (m < B / 512) {
        targetRate = C / 768;
    } else if (m < B / 256) {
        targetRate = C / 384;
    } else {
        targetRate = C / 256;
    }
    if (error < 0) targetRate = -targetRate;
    double adjust = dt * gain / 5 * (rate - targetRate);
    if ((rate < 0) != (targetRate < 0) && rate != 0 && targetRate != 0) adjust *= 1.2;
    int32_t adj = Whole(adjust);
    if (r.limit && adj > r.limit) adj = r.limit;
    if (r.limit && adj < -int32_t(r.limit)) adj = -int32_t(r.limit);
    uint16_t control = hold == 1 ? 0x0BB6 : (r.flags & 2) ? 0x0BC0 : 0x0BB2;
    int32_t now = PeekOffset<int16_t>(control);
    int32_t next = now + adj;
    next = next < -16383 ? -16383 : next > 16383 ? 16383 : next;
    LogStep(hold, value, error, rate, targetRate, now, control, adj, dt);
    Write(control, next);
    LastHoldStep = {adj, next};
    // Trim assistance: near the target, elevator beyond T moves into the trim.
    bool nearTarget = m < A / 256;
    int32_t elevator = PeekOffset<int16_t>(0x0BB2);
    if (hold == 0 && nearTarget && !(r.flags & 1) && r.low && elevator) {
        int32_t t = r.low, sign = elevator < 0 ? -1 : 1;
        int32_t moved = std::abs(elevator) > t ? t : std::abs(elevator);
        Write(0x0BB2, elevator - sign * moved);
        Write(0x0BC0, PeekOffset<int16_t>(0x0BC0) + sign * moved);
    }
    s.lastTick = tick ? tick : 1;
}

void RunThrottleHold(int hold, double value, uint32_t tick) {
    if (hold < 2 || hold > 3) return;
    HoldState& s = State[hold];
    Record r = ReadRecord(hold);
    if (!s.lastTick) {
        s.lastTick = tick ? tick : 1;
        s.last = value;
        BuildThrottleTables(s, r);
        LastHoldStep = {0, 0};
        return;
    }
    if (tick == s.lastTick) return;
    double dt = double(tick - s.lastTick);
    double target = hold == 3 ? r.target * 100 : r.target;
    double error = value - target;
    double rate = (value - s.last) * 1000 / dt;
    s.last = value;
    int k = 0;
    for (double t : s.thresholds) k += error >= t;
    s.lastTick = tick ? tick : 1;
    if (s.rates[k] == 0) {
        LastHoldStep = {0, 0};
        return;
    }
    double adjust = dt * s.gains[k] / 5 * (s.rates[k] - rate);
    if ((rate < 0) != (s.rates[k] < 0) && rate != 0) adjust *= 1.3;
    int32_t adj = Whole(adjust);
    // At most four engines have levers.
    int engines = PeekOffset<uint16_t>(0x0AEC);
    if (engines > 4) engines = 4;
    for (int e = 0; e < engines; e++) {
        if (!PeekOffset<uint16_t>(Combustion[e])) continue;
        if (r.limit) {
            uint16_t limitValue = PeekOffset<uint16_t>((r.flags & 4) ? LimitValues[e] : N1[e]);
            if (limitValue >= r.limit && adj > 0) adj = -320;
            else if (limitValue < r.low && adj < 0) adj = 320;
        }
        int32_t now = PeekOffset<int16_t>(Levers[e]);
        int32_t next = now + adj;
        next = next < 0 ? 0 : next > 16383 ? 16383 : next;
        LogStep(hold, value, error, rate, s.rates[k], now, Levers[e], adj, dt);
        Write(Levers[e], next);
        LastHoldStep = {adj, next};
    }
}

void ResetRateHolds() {
    for (HoldState& s : State) s.lastTick = 0;
}

void RunRateHolds() {
    if (PeekOffset<uint16_t>(0x0264) || PeekOffset<uint16_t>(0x05DC) || PeekOffset<uint16_t>(0x3364)) {
        ResetRateHolds();
        return;
    }
    auto angle = [](uint16_t at) { return PeekOffset<int32_t>(at) * 360.0 / 4294967296.0; };
    if (PeekOffset<uint8_t>(0x0708)) RunAttitudeHold(0, angle(0x0578), TickNow);
    else State[0].lastTick = 0;
    if (PeekOffset<uint8_t>(0x0720)) {
        if (!BankHoldForcing) {
            BankHoldForcing = true;
            BankHoldSaved = PeekOffset<uint16_t>(0x0278);
        }
        uint16_t one = 1;
        if (PeekOffset<uint16_t>(0x0278) != 1) WriteOffsets(0x0278, 2, &one, SourceInternal, false, false);
        RunAttitudeHold(1, angle(0x057C), TickNow);
    } else {
        State[1].lastTick = 0;
        if (BankHoldForcing) {
            BankHoldForcing = false;
            WriteOffsets(0x0278, 2, &BankHoldSaved, SourceInternal, false, false);
        }
    }
    if (PeekOffset<uint8_t>(0x0738)) {
        double speed = (PeekOffset<uint8_t>(0x0739) & 8) ? PeekOffset<uint32_t>(0x02B4) * 3600.0 * 3.28084 / 398204272.64
                                                        : PeekOffset<uint16_t>(0x02BC) / 128.0;
        PokeOffset<uint8_t>(0x0750, 0);
        RunThrottleHold(2, speed, TickNow);
    } else {
        State[2].lastTick = 0;
    }
    if (PeekOffset<uint8_t>(0x0750)) RunThrottleHold(3, PeekOffset<uint16_t>(0x11C6) / 204.8, TickNow);
    else State[3].lastTick = 0;
}
