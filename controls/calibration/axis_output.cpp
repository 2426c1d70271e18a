#include "controls/calibration/axis_output.h"

#include <windows.h>

#include "controls/calibration/axis_calibration.h"
#include "controls/calibration/calibration.h"
#include "controls/control_send.h"
#include "controls/interception/axis_recognition.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/actions/operations.h"

thread_local int SendingOwnAxisControls;
bool ThrottleSyncOn;
int fInScanJoy;

namespace {

struct CalibrationLockHolder {
    CRITICAL_SECTION cs;
    volatile bool live = true;
    CalibrationLockHolder() { InitializeCriticalSection(&cs); }
} CalLock;

int32_t LastAileron, LastElevator;
int32_t SingleLeverRaw[3];   // throttle, mixture, prop as the interception kept them

struct Pending {
    volatile bool waiting;
    uint32_t control;
    int32_t value;
    int brakeMark, mapped;
};
Pending PendingValue[CalibrationAxes];

constexpr uint32_t Throttle1Set = 65820, Mixture1Set = 65919, PropPitch1Set = 65923;
constexpr uint32_t AxisThrottle1 = 66420, AxisMixture1 = 66422, AxisPropeller1 = 66421;
const uint16_t ThrottleLever[4] = {0x088C, 0x0924, 0x09BC, 0x0A54};
const uint16_t PropLever[4] = {0x088E, 0x0926, 0x09BE, 0x0A56};
const uint16_t MixtureLever[4] = {0x0890, 0x0928, 0x09C0, 0x0A58};

int Engines() { return PeekOffset<uint16_t>(0x0AEC); }
bool ReverseBlocked(int engine) { return (OffsetReadImage[0x32F8] >> (4 + engine)) & 1; }
void MarkReverseRequest(int engine) {
    PokeOffset<uint16_t>(0x3410, static_cast<uint16_t>(PeekOffset<uint16_t>(0x3410) | (1u << (4 + engine))));
}
// Throttle n (0-3) disconnected by a client.
bool ThrottleDisconnected(int n) {
    static const uint16_t Bits[4] = {0x0040, 0x0080, 0x4000, 0x8000};
    return (PeekWriteImage<uint16_t>(0x310A) & Bits[n]) != 0;
}
int16_t I16(int64_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
int32_t Clamp(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v); }

bool Nrz(int index) {
    return CalOptions.useAxisControlsForNrz && (Calibration[index].flags & CalFlagNoReverseZone);
}

// The lever kind of an axis: 0 throttle, 1 mixture, 2 prop; -1 other.
int LeverKind(int index) {
    if (index >= AxThrottle1 && index <= AxThrottle4) return 0;
    if (index >= AxMixture1 && index <= AxMixture4) return 1;
    if (index >= AxPropPitch1 && index <= AxPropPitch4) return 2;
    return -1;
}

// Engine n's (0-3) control of a lever kind, plain or in its AXIS_ form.
uint32_t LeverControl(int kind, int n, bool axisForm) {
    static const uint32_t Plain[3] = {Throttle1Set, Mixture1Set, PropPitch1Set};
    static const uint32_t Axis[3] = {AxisThrottle1, AxisMixture1, AxisPropeller1};
    return axisForm ? Axis[kind] + 3 * n : Plain[kind] + n;
}

void SendMasked(uint32_t control, int32_t v, int index) {
    CheckMasking(control, index);
    ExSendEvent(control, static_cast<DWORD>(v), -1);
}

// A throttle of engine n (0-3): a reverse value for a blocked engine goes as 0.
void SendThrottle(uint32_t control, int n, int32_t v, int index) {
    if (ReverseBlocked(n) && (v & 0x8000)) {
        MarkReverseRequest(n);
        v = 0;
    }
    SendMasked(control, v, index);
}

// The single lever mapped to engine 1 also drives engines 3, 2 and 4.
bool SpreadSingleLever(int index, int32_t v) {
    int kind = LeverKind(index);
    if (!fInScanJoy && !fInOptions) {
        static const int Order[3] = {2, 1, 3};
        static const int DisconnectOrder[3] = {2, 1, 3};
        uint8_t selected = OffsetReadImage[0x0888];
        for (int k = 0; k < 3; k++) {
            int n = Order[k];
            if (!((selected >> n) & 1)) continue;
            uint32_t c = LeverControl(kind, n, Nrz(index));
            if (kind == 0) {
                if (ThrottleDisconnected(DisconnectOrder[k])) continue;
                SendThrottle(c, n, v, index);
            } else {
                SendMasked(c, v, index);
            }
        }
    }
    int first = kind == 0 ? AxThrottle1 : kind == 1 ? AxMixture1 : AxPropPitch1;
    for (int e = 1; e < 4; e++) {
        Calibration[first + e].reversedInput = SingleLeverRaw[kind];
        Calibration[first + e].finalValue = v;
    }
    return (OffsetReadImage[0x0888] & 1) != 0;
}

struct MultiRule {
    bool CalibrationOptions::* threeEngines;
    bool CalibrationOptions::* fourEngines;
    int kind;   // 0 throttle, 1 mixture, 2 prop, 3 cowl
};
const MultiRule MultiRules[] = {
    {&CalibrationOptions::mapThr12to123, &CalibrationOptions::mapThr12to34, 0},
    {&CalibrationOptions::mapProp12to123, &CalibrationOptions::mapProp12to34, 2},
    {&CalibrationOptions::mapMix12to123, &CalibrationOptions::mapMix12to34, 1},
    {&CalibrationOptions::mapCowl12to123, &CalibrationOptions::mapCowl12to34, 3},
};

uint32_t KindControl(int kind, int n, bool axisForm) {
    if (kind == 3) return 66162 + n;
    return LeverControl(kind, n, axisForm);
}

// Levers 1 and 2 spread over three or four engines. Returns the control the
// value itself leaves as.
uint32_t SplitLevers(uint32_t c, int32_t v, int index, int engines) {
    for (const MultiRule& r : MultiRules) {
        if (!(engines == 3 ? CalOptions.*(r.threeEngines) : CalOptions.*(r.fourEngines))) continue;
        for (int form = 0; form < 2; form++) {
            if (r.kind == 3 && form) continue;
            bool axisForm = form == 1;
            uint32_t lever1 = KindControl(r.kind, 0, axisForm), lever2 = KindControl(r.kind, 1, axisForm);
            bool sendAxis = axisForm || Nrz(index);
            auto send = [&](int n) {
                uint32_t out = KindControl(r.kind, n, sendAxis && r.kind != 3);
                if (r.kind == 0) {
                    if (ThrottleDisconnected(n)) return;
                    SendThrottle(out, n, v, index);
                } else {
                    SendMasked(out, v, index);
                }
            };
            if (c == lever1) {
                send(1);
                return c;
            }
            if (c == lever2) {
                if (engines >= 4) send(3);
                if (r.kind == 0 && ThrottleDisconnected(2)) {
                    uint32_t own = KindControl(r.kind, 1, axisForm);
                    CheckMasking(own, index);
                    return own;
                }
                uint32_t own = KindControl(r.kind, 2, axisForm);
                CheckMasking(own, index);
                return own;
            }
        }
    }
    return c;
}

uint32_t CopyToEngines(uint32_t c, int32_t v, int index) {
    int n = Engines();
    struct OneToAll {
        bool CalibrationOptions::* on;
        int kind;
    };
    static const OneToAll Rules[] = {{&CalibrationOptions::mapCowl1to1234, 3},
                                     {&CalibrationOptions::mapThr1to234, 0},
                                     {&CalibrationOptions::mapProp1to234, 2},
                                     {&CalibrationOptions::mapMix1to234, 1}};
    for (const OneToAll& r : Rules) {
        if (!(CalOptions.*(r.on)) || c != KindControl(r.kind, 0, false) || n < 2) continue;
        for (int e = 1; e < 4 && e < n; e++) {
            if (r.kind == 0 && ThrottleDisconnected(e)) continue;
            SendMasked(KindControl(r.kind, e, Nrz(index) && r.kind != 3), v, index);
        }
        return c;
    }
    if (n > 2) return SplitLevers(c, v, index, n == 3 ? 3 : 4);
    return c;
}

uint32_t AxisForm(uint32_t c) {
    if (c >= 65820 && c <= 65823) return (c - 43680) * 3;
    if (c >= 65923 && c <= 65926) return 3 * c - 131348;
    if (c >= 65919 && c <= 65922) return 3 * c - 131335;
    return c;
}

bool BrakeOrToe(int index, uint32_t control, int32_t* v, int brakeMark, int* result) {
    int side = index == AxLeftBrake ? 0 : 1;
    if (*v == 0 && ToeBrakeValue(side) == 0 && brakeMark >= 0) {
        *result = 1;
        return true;
    }
    if (fInOptions) return false;
    if (CheckAxisDisconnect(control, *v, *v, 1, index)) {
        *result = 0;
        return true;
    }
    SetToeBrakeFromAxis(side, ToeAxisValue[side]);
    if (BrakeReleaseCurrent && ToeBrakeReleaseArmed() && ToeBrakeValue(0) >= BrakeReleaseCurrent &&
        ToeBrakeValue(1) >= BrakeReleaseCurrent) {
        DisarmToeBrakeRelease();
        if (LogOn(60)) WriteLogLine("*** Both toe brakes over threshold: FS BRAKES control sent");
        ExSendEvent(65588, 0, 0);
    }
    *result = 0;
    return true;
}

void ReverserForEngine(int e, int32_t v) {
    if (ReverseBlocked(e)) {
        if (v & 0x8000) MarkReverseRequest(e);
        return;
    }
    if (PeekOffset<int16_t>(ThrottleLever[e]) > CalOptions.maxThrottleForReverser) return;
    static const uint32_t Decrease[4] = {65966, 65971, 65976, 65981};
    if (PeekOffset<int16_t>(ThrottleLever[e]) >= 0) ExSendEvent(Decrease[e], 0, -1);
    int64_t limit = PeekOffset<int16_t>(0x0B00);
    ExSendEvent(Throttle1Set + e, static_cast<DWORD>(static_cast<int32_t>(-((limit * v - 2048) / 4096))), -1);
}

void ReverserAll(int32_t v) {
    if (Calibration[AxReverser].flags & CalFlagInvert) v = -4096 - v;
    int64_t limit = PeekOffset<int16_t>(0x0B00);
    auto r = static_cast<int32_t>(-((limit * v - 2048) / 4096));
    int32_t threshold = CalOptions.maxThrottleForReverser;
    if (PeekOffset<int16_t>(ThrottleLever[0]) > threshold) return;
    if (PeekOffset<int16_t>(ThrottleLever[0]) >= 0) ExSendEvent(65602, 0, -1);
    int n = Engines();
    for (int e = 1; e < 4 && e < n; e++)
        if (PeekOffset<int16_t>(ThrottleLever[e]) > threshold) return;
    for (int e = 3; e >= 0; e--) {
        if (e >= n && e) continue;
        if (ReverseBlocked(e)) MarkReverseRequest(e);
        else ExSendEvent(Throttle1Set + e, static_cast<DWORD>(r), -1);
    }
}

void AileronTrim(int32_t v) {
    if (!(Calibration[AxAileronTrim].flags & CalFlagInvert)) v = Clamp(-int64_t(v), INT32_MIN, INT32_MAX);
    if (CalOptions.applyHeloTrim == 3 && PeekOffset<int16_t>(0x0C02) == 0) {
        int32_t h = Clamp(v, -16383, 16383);
        PokeOffset<int16_t>(0x0C06, static_cast<int16_t>(h));
        int64_t d = int64_t(LastAileron) - h;
        int32_t out;
        if (d > 16382) out = 16382;
        else if (d < -16382) out = -16382;
        else if (d == 16382 || d == -16382) out = static_cast<int32_t>(d);
        else out = static_cast<int32_t>(d >= 0 ? d + 1 : d - 1);
        ExSendEvent(65763, static_cast<DWORD>(out), -1);
        return;
    }
    int16_t w = I16(v);
    WriteOffsetsInternal(0x0C02, 2, &w, 1);
}

void SendPassedOn(uint32_t control, int32_t value, int index, uint32_t upperBits) {
    if (control >= 64000 && control <= 64998) {
        SendCustomAxisControl(control, value);
        return;
    }
    if (control == 65764 || control == 65696) value = SteeringBlend(value, 1);
    SendingOwnAxisControls = 2;
    uint32_t full = control | upperBits;
    CheckMasking(full, index);
    ExSendEvent(full, static_cast<DWORD>(value), -1);
    SendingOwnAxisControls = 0;
}

}  // namespace

bool TryCalibrationLock() { return CalLock.live && TryEnterCriticalSection(&CalLock.cs); }
void ReleaseCalibrationLock() { LeaveCriticalSection(&CalLock.cs); }
void DeleteCalibrationLock() {
    if (!CalLock.live) return;
    CalLock.live = false;
    EnterCriticalSection(&CalLock.cs);   // the last holder finishes first
    LeaveCriticalSection(&CalLock.cs);
}

bool CalibrationPageBusy() { return fInScanJoy != 0; }

void KeepForNextHeartbeat(int index, uint32_t control, int32_t value, int brakeMark, int mapped) {
    if (index < 0 || index >= CalibrationAxes) return;
    Pending& p = PendingValue[index];
    p.waiting = false;
    p.control = control;
    p.value = value;
    p.brakeMark = brakeMark;
    p.mapped = mapped;
    p.waiting = true;
}

int CalibrateAxis(int i, uint32_t* control, int32_t* value, int brakeMark, int mapped) {
    if (i < 0 || i >= CalibrationAxes) return 1;
    AxisCalibration& a = Calibration[i];
    int32_t v = *value, original = v;
    uint32_t c = *control;
    if ((a.flags & CalFlagSet) && (a.flags & CalFlagReverse) && !SendingOwnAxisControls)
        v = v == INT32_MIN ? INT32_MAX : -v;
    a.reversedInput = v;
    if (!FlapDetents.count) FlapDetents.on = false;
    int kind = LeverKind(i);
    if (mapped && kind >= 0) SingleLeverRaw[kind] = v;
    if (a.flags && !SendingOwnAxisControls) {
        if (i == AxPropPitch) c = 66291;
        else if (i == AxMixture) c = 66292;
        else if (i == AxSpoilers) c = 66382;
        bool firstOfMapped = mapped && (i == AxThrottle1 || i == AxMixture1 || i == AxPropPitch1);
        bool skip = !firstOfMapped && ((CalOptions.mapThrottle && kind == 0) || (CalOptions.mapProp && kind == 2) ||
                                       (CalOptions.mapMixture && kind == 1));
        if (!skip) {
            if (i == AxLeftBrake || i == AxRightBrake) {
                int result;
                if (BrakeOrToe(i, c, &v, brakeMark, &result)) {
                    *control = c;
                    return result;
                }
            }
            v = ApplyCalibration(i, v, 0);
            if (i == AxSpoilers) {
                bool armed = v == SpoilerArmMarker;
                if (armed) v = -6784;
                if (v != a.lastSent) {
                    uint32_t flag = armed ? 1 : 0;
                    WriteOffsetsInternal(0x0BCC, 4, &flag, 1);
                }
            }
            if (i == AxElevator && (CalOptions.applyHeloTrim & 1) && PeekOffset<int16_t>(0x0BC2) == 0) {
                LastElevator = v;
                v = Clamp(int64_t(v) - PeekOffset<int16_t>(0x0BBE), -16382, 16382);
            }
            if (i == AxAileron && CalOptions.applyHeloTrim == 3 && PeekOffset<int16_t>(0x0C02) == 0) {
                LastAileron = v;
                v = Clamp(int64_t(v) - PeekOffset<int16_t>(0x0C06), -16382, 16382);
            }
        }
        if (v == a.lastSent) return 0;
        a.lastSent = v;
    }
    if (!SendingOwnAxisControls) {
        SendingOwnAxisControls = 1;
        if (mapped && (i == AxThrottle1 || i == AxMixture1 || i == AxPropPitch1)) {
            if (!SpreadSingleLever(i, v)) {
                SendingOwnAxisControls = 0;
                return 0;
            }
        }
        c = CopyToEngines(c, v, i);
        SendingOwnAxisControls = 0;
    }
    a.finalValue = v;
    uint32_t before = c;
    if (Nrz(i)) c = AxisForm(c);
    if (LogOn(7) && !fInOptions)
        LogF("Axis calibration: Control=%d, Original=%d, Calibrated=%d", static_cast<int>(before), original, v);
    *control = c;
    *value = v;
    return 1;
}

int SendCustomAxisControl(uint32_t control, int32_t v) {
    int engines = Engines();
    bool split = (CalOptions.mapRev12to123 || CalOptions.mapRev12to34) && engines >= 3;
    switch (control) {
        case 64001: ReverserAll(v); break;
        case 64004:
            if (split) ReverserForEngine(1, v);
            ReverserForEngine(0, v);
            break;
        case 64005:
            if (split) {
                ReverserForEngine(2, v);
                if (CalOptions.mapRev12to34 && engines >= 4) ReverserForEngine(3, v);
            } else {
                ReverserForEngine(1, v);
            }
            break;
        case 64006: ReverserForEngine(2, v); break;
        case 64007: ReverserForEngine(3, v); break;
        case 64002: AileronTrim(v); break;
        case 64003: {
            if (!(Calibration[AxRudderTrim].flags & CalFlagInvert)) v = Clamp(-int64_t(v), INT32_MIN, INT32_MAX);
            int16_t w = I16(v);
            WriteOffsetsInternal(0x0C04, 2, &w, 1);
            break;
        }
        case 64008:
            if (SteeringViaSteeringControl && !DirectlyDriven(AxSteeringTiller)) {
                ExSendEvent(66818, static_cast<DWORD>(v), -1);
            } else {
                SteeringViaSteeringControl = false;
                ExSendEvent(65764, static_cast<DWORD>(SteeringBlend(v, 0)), -1);
            }
            break;
        default: break;
    }
    return 0;
}

int SetEngineLeverOffsets(int force, int selector, int32_t value) {
    if (force) {
        uint8_t all = 15;
        WriteOffsets(0x0888, 1, &all, SourceInternal, false, false);
    }
    if (PeekWriteImage<uint16_t>(0x310A) & 0xC0C8) return 0;
    if (!ThrottleSyncOn && !(OffsetReadImage[0x310A] & 0x10)) return 0;
    auto write = [&](const uint16_t* levers, int own) {
        int16_t v = own == selector ? I16(value) : PeekOffset<int16_t>(levers[0]);
        if (own == selector || force)
            for (int e = 0; e < 4; e++) WriteOffsets(levers[e], 2, &v, SourceInternal, false, false);
    };
    write(ThrottleLever, 1);
    uint8_t type = OffsetReadImage[0x0609];
    if (!ThrottleSyncAll || type == 1 || type == 3) return 1;
    write(MixtureLever, 2);
    write(PropLever, 3);
    return 1;
}

void DirectAxisControl(int axis, int32_t v, int markDirect) {
    if (axis <= 0 || axis > CalibrationAxes) return;
    if (markDirect) DirectAxisList[axis] = 255;
    uint32_t control = static_cast<uint32_t>(axis);
    int32_t value = v;
    int index = axis - 1;
    if (CheckJoystickControls(&control, &value, &index, 1) < 0) return;
    if (CheckAxisDisconnect(control, v, value, 1, index)) {
        if (LogOn(7) && !fInOptions)
            LogF("Direct Axis Control %d=%d (cal=%d): suppressed!", static_cast<int>(control), v, value);
        return;
    }
    if (fInOptions || fInScanJoy) return;
    if (control >= 64000 && control <= 64998) {
        SendCustomAxisControl(control, value);
        return;
    }
    if (control >= 65820 && control <= 65823 && ReverseBlocked(int(control - 65820)) && (value & 0x8000)) {
        MarkReverseRequest(int(control - 65820));
        return;
    }
    if (control == 65764 || control == 65696) value = SteeringBlend(value, 1);
    if (LogOn(7)) LogF("Direct Axis Control %d=%d (cal=%d): sent as Event", static_cast<int>(control), v, value);
    if (markDirect && index >= 0 && index < CalibrationAxes) Calibration[index].filterState = value;
    ExSendEvent(control, static_cast<DWORD>(value), -1);
}

void AxisPeriodic() {
    for (int i = 0; i < CalibrationAxes; i++) {
        AxisCalibration& a = Calibration[i];
        Pending& p = PendingValue[i];
        bool filtered = i != AxLeftBrake && i != AxRightBrake && (a.flags & CalFlagSet) && (a.flags & CalFlagFilter) &&
                        a.filterControl;
        if (!filtered && !p.waiting) continue;
        uint32_t control;
        int32_t value;
        int brakeMark = 0, mapped;
        uint32_t upper = 0;
        if (filtered) {
            value = FilterStep(&a.filterState, a.filterInput);
            control = a.filterControl & 0x1FFFF;
            upper = a.filterControl & ~0x1FFFFu;
            mapped = (a.filterExtras & 2) ? 1 : 0;
        } else {
            control = p.control;
            value = p.value;
            brakeMark = p.brakeMark;
            mapped = p.mapped;
        }
        if (!TryCalibrationLock()) continue;
        p.waiting = false;
        if (CalibrateAxis(i, &control, &value, brakeMark, mapped) == 1 &&
            !CheckAxisDisconnect(control, value, value, 1, i) && !fInScanJoy && !fInOptions)
            SendPassedOn(control, value, i, upper);
        ReleaseCalibrationLock();
    }
}
