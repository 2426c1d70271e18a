#include "controls/calibration/axis_calibration.h"

#include <cmath>

#include "controls/calibration/calibration.h"
#include "core/log.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"

uint8_t ResponseCurveTable[41][128];

namespace {

const int32_t CurveC[15] = {12000, 8000, 5800, 4000, 2800, 2000, 1400, 1000, 700, 500, 350, 250, 175, 110, 0};
const double FilterAlpha = 1.0 - std::exp(-0.7767674143491239);

int32_t LastTiller, LastRudder;

// Every product below is taken in 64 bits: the limits come from the settings
// file and the values from outside, and no size of either may wrap.
int32_t Scale(int64_t base, int64_t span, int64_t part, int64_t whole) {
    int64_t r = base + span * part / whole;
    return static_cast<int32_t>(r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : r);
}

int32_t ApplySyncCurve(int index, int32_t result) {
    const AxisCalibration& a = Calibration[index];
    const CalibrationAxisInfo& info = CalibrationAxisTable[index];
    bool nrz = (a.flags & CalFlagNoReverseZone) != 0, axisForm = nrz && CalOptions.useAxisControlsForNrz;
    int32_t f = result & 255;
    if (f == 0 && result < 0) f = 256;
    int64_t base;
    if (!nrz) {
        if (result < 0) return result;   // the reverse zone is not synchronised
        base = info.outMin;
    } else {
        base = 0;
        if (axisForm) {
            result = static_cast<int32_t>((int64_t(result) + 16384) / 2);
            if (result == 16384) result = 16383;
        }
    }
    int64_t span = info.outMax - base;
    if (span <= 0) return result;
    int64_t p = result - base;
    if (p < 0) p = 0;
    int64_t at = static_cast<uint8_t>((span / 2 + p * 128) / span + 1);
    if (at > 127) at = 127;
    int32_t out = static_cast<int32_t>(base + ResponseCurveTable[32 + a.slope - 16][at] * span / 128);
    if (axisForm) out = f + (out - 8192) * 2;
    return out;
}

int32_t FlapPosition(int32_t value, int32_t raw, int keepRange, bool detents) {
    int32_t n = PeekOffset<uint16_t>(0x3BFA);
    if (n == 0) return detents ? raw : value;
    int64_t q;
    if (detents) {
        FlapDetentTable& t = FlapDetents;
        int d = 0;
        while (d < t.count && t.end[d] <= raw) d++;
        if (d != t.last && d < t.count) {
            if (d == t.last + 1 && raw < t.start[d]) d = t.last;
            else if (d != 0 && d != t.last - 1 && raw < (int64_t(t.end[d - 1]) + t.start[d]) / 2) d--;
        }
        t.last = d;
        // Fewer than two detents have no steps between them: position 0.
        q = t.count < 2 ? 0 : int64_t(16383 / (t.count - 1)) * d;
        if (q > 16384) q = 16384;
    } else {
        int32_t h = (n + 1) / 2;
        if (value < h) {
            q = 0;
        } else {
            int64_t w = int64_t(value) + h;
            q = w >= 16384 ? 16383 : w - (w % n) + (n + 1) / 4;
        }
    }
    if (keepRange) return static_cast<int32_t>(q);
    int64_t r = 2 * q - 16512;
    if (r < -16127) r = -16383;
    if (r > 16128) r = 16384;
    return static_cast<int32_t>(r);
}

}  // namespace

void BuildSlopeCurves() {
    for (int n = 1; n <= 15; n++) {
        int64_t c = CurveC[n - 1], d = 63 * (c + 3969);
        uint8_t* centred = ResponseCurveTable[n - 1];
        uint8_t* s = ResponseCurveTable[n + 14];
        centred[0] = 0;
        for (int64_t x = 0; x <= 63; x++) {
            auto y = static_cast<uint8_t>((d / 2 + 63 * x * (x * x + c)) / d);
            centred[64 + x] = static_cast<uint8_t>(64 + y);
            centred[64 - x] = static_cast<uint8_t>(64 - y);
            s[x] = y;
            s[127 - x] = static_cast<uint8_t>(127 - y);
        }
    }
}

void BuildSyncCurve(int curve) {
    if (curve < 0 || curve > 8) return;
    uint8_t* row = ResponseCurveTable[32 + curve];
    const SyncCurve& source = SyncCurveSource[curve];
    row[0] = 0;
    row[127] = 127;
    int p = 1;
    for (int k = 0; k <= source.count && p < 127; k++) {
        int t = 127;
        if (k < source.count && source.pairs[k][0] < 127) {
            t = source.pairs[k][0];
            row[t] = source.pairs[k][1] & 127;
        }
        if (p < t) {
            int32_t carry = 0;
            for (int e = p; e < t; e++) {
                carry += (int32_t(row[t]) - row[e - 1]) * 256 / (t - e + 1);
                int32_t v = row[e - 1] + (carry >> 8);
                row[e] = static_cast<uint8_t>(v > 127 ? 127 : v < 0 ? 0 : v);
                carry &= 255;
            }
        }
        if (t >= p) p = t + 1;
    }
}

int32_t ApplySlope(int index, int32_t v) {
    const AxisCalibration& a = Calibration[index];
    const CalibrationAxisInfo& info = CalibrationAxisTable[index];
    bool range = info.kind == CalRange;
    int64_t p = range ? (int64_t(v) + 16384) / 2 : v;
    if (a.slope < 16 && !range) {
        if (v > info.outCentre && info.kind == CalHalfRange) return v;
        if (v <= info.outCentre && info.kind != CalCentred) return v;
    }
    if (a.slope != 0 && a.slope >= -15 && a.slope <= 15 && p != 0 && p < 16384 && p >= -16384) {
        const uint8_t* row = a.slope > 0 ? ResponseCurveTable[a.slope - 1] : ResponseCurveTable[14 - a.slope];
        int64_t position = 64 * 256 + p;   // 64 + p / 256 in 1/256 steps
        int64_t lowerAt = position >> 8, fraction = position & 255;
        int32_t lower = row[lowerAt], upper = lowerAt >= 127 ? 128 : row[lowerAt + 1];
        int64_t r = int64_t(lower) * 256 + (upper - lower) * fraction;
        if (r < 1) r = 1;
        if (r > 32767) r = 32767;
        p = r - 16384;
    }
    if (LogOn(4) && LogOn(7) && a.slope)
        LogF("Slope adjustment: axis=%s, slope=%d - in=%d, out=%d", info.name, a.slope, v,
             static_cast<int32_t>(range ? 2 * p - 16384 : p));
    return static_cast<int32_t>(range ? 2 * p - 16384 : p);
}

int32_t ApplyCalibration(int i, int32_t v, int keepRange) {
    if (i < 0 || i >= CalibrationAxes) return v;
    AxisCalibration& a = Calibration[i];
    const CalibrationAxisInfo& info = CalibrationAxisTable[i];
    CalKind kind = info.kind;
    int32_t centre = kind == CalSpoiler || kind == CalRange ? -5144 : info.outCentre;
    if (i == AxFlaps && FlapDetents.on && FlapDetents.count) return FlapPosition(v, v, keepRange, true);
    int32_t low = info.outMin;
    bool nrz = (a.flags & CalFlagNoReverseZone) != 0;
    if (nrz) {
        low = centre = CalOptions.useAxisControlsForNrz ? -16383 : 0;
    } else if (i >= AxThrottle1 && i <= AxThrottle4 && !fInOptions) {
        int16_t limit = PeekOffset<int16_t>(0x0B00);
        if (limit) low = limit;
    }
    int32_t r;
    bool centredForm = !nrz && kind != CalRange &&
                       (kind == CalCentred || kind == CalLever || kind == CalHalfRange || a.centreLow != a.centreHigh);
    if (v < a.inMin) {
        r = low;
    } else if (v > a.inMax) {
        r = info.outMax;
    } else if (centredForm) {
        if (v < a.centreLow) {
            if (kind == CalSpoiler) r = low;
            else if (a.inMin == a.centreLow) r = centre;
            else r = Scale(low, int64_t(centre) - low, int64_t(v) - a.inMin, int64_t(a.centreLow) - a.inMin);
        } else if (v > a.centreHigh) {
            if (a.inMax == a.centreHigh) r = centre;
            else r = Scale(centre, int64_t(info.outMax) - centre, int64_t(v) - a.centreHigh, int64_t(a.inMax) - a.centreHigh);
        } else {
            r = kind == CalSpoiler ? SpoilerArmMarker : info.outCentre;
        }
    } else {
        r = a.inMin == a.inMax ? 0 : Scale(low, int64_t(info.outMax) - low, int64_t(v) - a.inMin, int64_t(a.inMax) - a.inMin);
    }
    a.lastCalibrated = r;
    if (info.outMax != 0 && r != SpoilerArmMarker && (kind == CalRange || r != info.outCentre)) {
        if (a.slope >= 16 && a.slope <= 24) r = ApplySyncCurve(i, r);
        else if (a.slope) r = ApplySlope(i, r);
        else if (kind == CalRange) r = ApplySlope(i, r);
    }
    if (r == -16384) r = -16383;
    if (i != AxFlaps) return r;
    return FlapPosition(r, v, keepRange, false);
}

int32_t SteeringBlend(int32_t v, int which) {
    if (which) {
        LastRudder = v;
        PokeOffset<int16_t>(0x0C0A, static_cast<int16_t>(v));
    } else {
        LastTiller = v;
        PokeOffset<int16_t>(0x0C08, static_cast<int16_t>(v));
    }
    if (!Calibrated(AxSteeringTiller) || SteeringViaSteeringControl) return v;
    int64_t s = CalOptions.maxSteerMps;
    int64_t g = PeekOffset<uint32_t>(0x02B4) >> 16;
    if (PeekOffset<uint16_t>(0x0366) == 0 || g >= s || s == 0) return LastRudder;
    int64_t r = LastRudder, t = LastTiller;
    uint32_t cms = static_cast<uint32_t>((uint64_t(PeekOffset<uint32_t>(0x02B4)) * 100) >> 16);
    if (cms < CalOptions.rudderBlendLowest) return static_cast<int32_t>(r);
    int64_t out;
    int64_t base = t * (s - g) / s;
    if (CalOptions.blendMode == 0) {
        out = (t * (s - g) + r * g) / s;
    } else if (CalOptions.blendMode == 1) {
        out = base + r / 10;
        if (g > s / 2) out += (g - s / 2) * r * 9 / (s * 5);
    } else {
        int64_t a = CalOptions.breakMps[0], b = CalOptions.breakMps[1], c = CalOptions.breakMps[2];
        if (g <= a) out = base;
        else if (g < b) out = a && b > a ? base + (g - a) * r / ((b - a) * 10) : base + r / 10;
        else if (c && c > b && s > c) out = g < c ? base + r / 10 + (g - b) * r / ((c - b) * 5)
                                                  : base + 3 * r / 10 + (g - c) * r * 7 / ((s - c) * 10);
        else out = s > b ? base + r / 10 + (g - b) * r * 9 / ((s - b) * 10) : base + r / 10;
    }
    return static_cast<int32_t>(out);
}

int32_t FilterStep(double* state, int32_t input) {
    double y = FilterAlpha * input + (1.0 - FilterAlpha) * *state;
    if (y > 32767) y = 32767;
    if (y < -32767) y = -32767;
    *state = y;
    return static_cast<int32_t>(y + 0.5);
}
