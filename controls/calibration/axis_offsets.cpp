// The axis-value offsets every axis control publishes, and the disconnect
// bits with which clients keep axes from the simulator.
#include <cstdio>

#include "controls/calibration/axis_calibration.h"
#include "controls/calibration/axis_output.h"
#include "controls/calibration/calibration.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"

int32_t ToeAxisValue[2];

namespace {

enum : int { SlotBrakeLeft = 100, SlotBrakeRight, SlotFlaps, SlotSpoilers, SlotSlew = 200, SlotNone = -1 };

struct SlotOf {
    uint32_t control;
    int slot;
};
const SlotOf Slots[] = {
    {65762, 0},  {67545, 0},  {65763, 1},  {67544, 1},  {65764, 2},  {65765, 3},  {67528, 3},  {64001, 3},
    {64004, 3},  {64005, 3},  {64006, 3},  {64007, 3},  {66420, 4},  {67534, 4},  {66423, 5},  {67540, 5},
    {66426, 6},  {66429, 7},  {65766, 8},  {65694, 16}, {65695, 17}, {65696, 18}, {65697, 19}, {67529, 19},
    {65820, 20}, {67535, 20}, {65821, 21}, {67541, 21}, {65822, 22}, {65823, 23}, {65706, 24},
    {66387, SlotBrakeLeft}, {65720, SlotBrakeLeft}, {66388, SlotBrakeRight}, {65721, SlotBrakeRight},
    {66534, SlotFlaps}, {65698, SlotFlaps}, {65786, SlotSpoilers}, {66382, SlotSpoilers},
};

int FindSlot(uint32_t control) {
    if (control >= 65867 && control <= 65872) return SlotSlew + int(control - 65867);
    for (const SlotOf& s : Slots)
        if (s.control == control) return s.slot;
    return SlotNone;
}

int16_t I16(int64_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
int8_t I8(int64_t v) { return static_cast<int8_t>(v < -128 ? -128 : v > 127 ? 127 : v); }

bool PfcOwnsThrottles() { return PeekOffset<uint16_t>(0x310E) == 0x5E5E && CalOptions.allowSuppressForPfcQuad; }

int Slew(int k, int32_t v) {
    PokeOffset<int16_t>(static_cast<uint16_t>(0x31D8 + 2 * k), I16(v));
    int64_t x = v;
    switch (k) {
        case 0: PokeOffset<int8_t>(0x05EB, I8(-(x / 256))); break;
        case 1: PokeOffset<int8_t>(0x05ED, I8(-(x / 256))); break;
        case 2: PokeOffset<int16_t>(0x05E6, I16(-x / 40)); break;
        case 3: PokeOffset<int16_t>(0x05E8, I16(x / 3 + 16384)); break;
        case 4: PokeOffset<int16_t>(0x05E4, I16(x * 6)); break;
        default: PokeOffset<int16_t>(0x05EE, I16(x + 16384)); break;
    }
    return (OffsetReadImage[0x310B] >> k) & 1;
}

int BrakesFlapsSpoilers(int slot, int32_t v) {
    static const int Axis[4] = {AxLeftBrake, AxRightBrake, AxFlaps, AxSpoilers};
    static const uint16_t At[4] = {0x3416, 0x3418, 0x3414, 0x3412};
    int k = slot - SlotBrakeLeft;
    int64_t b = ApplyCalibration(Axis[k], v, 1);
    if (k < 2) ToeAxisValue[k] = static_cast<int32_t>(b);
    if (!AxesWrongRange && k != 2) b = (b + 16384) / 2;
    PokeOffset<int16_t>(At[k], I16(b));
    return (PeekWriteImage<uint16_t>(0x341A) >> k) & 1;
}

int LeverSync(int index, int32_t s) {
    uint8_t type = OffsetReadImage[0x0609];
    if (!ThrottleSyncAll || type == 1 || type == 3) return 0;
    int selector = -1;
    if (index == AxPropPitch || index == AxPropPitch1) selector = 3;
    else if (index >= AxPropPitch2 && index <= AxPropPitch4) selector = 0;
    else if (index == AxMixture || index == AxMixture1) selector = 2;
    else if (index >= AxMixture2 && index <= AxMixture4) selector = 0;
    if (selector < 0) return 0;
    if (!SetEngineLeverOffsets(0, selector, s)) return 0;
    LogAxisSync(index, s);
    return 1;
}

bool TrimDisconnectsForAutopilot() {
    return CalOptions.disconnTrimForAp >= 0 ? CalOptions.disconnTrimForAp != 0 : DisconnTrimForAP;
}

}  // namespace

void LogAxisSync(int index, int32_t value) {
    if (!LogOn(60)) return;
    LogF("*** AXIS: Sync %s, Param= %d (0x%08x)", index >= 0 && index < 48 ? CalibrationAxisNames[index] : "?", value,
         static_cast<unsigned>(value));
}

int CheckAxisDisconnect(uint32_t c, int32_t v, int32_t s, int mode, int index) {
    int q = FindSlot(c);
    if (q >= SlotSlew) return Slew(q - SlotSlew, v);
    if (q >= SlotBrakeLeft) return BrakesFlapsSpoilers(q, v);
    if (q == SlotNone) return LeverSync(index, s);
    int n = q & 15;
    int d = (OffsetWriteImage[0x3109] & 2) ? q : n;
    int64_t w = n > 2 ? int64_t(v) : -int64_t(v);
    if (FiddleYokeReadsForPM && n <= 2 && w < 0) w = -w;
    if (mode >= 0) {
        bool halve = n == 3 || (n >= 4 && n <= 7 && !Calibrated(AxThrottle1 + n - 4) && !PfcOwnsThrottles());
        if (!AxesWrongRange && halve) w = (w + 16384) / 2;
        PokeOffset<int16_t>(static_cast<uint16_t>(0x3328 + 2 * n), I16(w));
    }
    if (n > 2) {
        if (mode != 0 && n < 8 && PfcOwnsThrottles()) return 1;
        if (n == 3 || n == 4) {
            if (c == 65765) {
                s = static_cast<int32_t>((int64_t(s) + 1) / 2 + 8191);
            } else if (c < 64109) {
                ThrottleSyncOn = false;
                PokeOffset<uint16_t>(0x330C, PeekOffset<uint16_t>(0x330C) & ~0x10);
            }
        }
        if (SetEngineLeverOffsets(0, n == 3 || n == 4 ? 1 : 0, s)) {
            LogAxisSync(index, s);
            return 1;
        }
    }
    bool dt = TrimDisconnectsForAutopilot();
    uint16_t disconnect = PeekWriteImage<uint16_t>(0x310A);
    uint8_t low = OffsetWriteImage[0x310A], high = OffsetWriteImage[0x310B];
    int bit;
    if (d < 16 && (disconnect & 0xC0EF)) bit = d <= 3 ? d : d <= 7 ? 3 : 5;
    else if (d == 8 && dt) bit = 5;
    else return 0;
    if ((low >> bit) & 1) return 1;
    if (d == 4 || d == 5) return (low >> (d + 2)) & 1;
    if (d == 6 || d == 7) return (high >> d) & 1;
    if (d != 8 || !dt) return 0;
    if (low & 1) return 1;
    if (!PeekOffset<uint32_t>(0x07BC)) return 0;
    if (PeekOffset<uint32_t>(0x07D0) || PeekOffset<uint32_t>(0x07D8) || PeekOffset<uint32_t>(0x07EC)) return 1;
    return PeekOffset<uint32_t>(0x07FC) != 0;
}
