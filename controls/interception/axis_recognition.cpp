#include "controls/interception/axis_recognition.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "controls/calibration/axis_output.h"
#include "controls/calibration/calibration.h"
#include "controls/joysticks/joy_letters.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simvars/controls_table.h"
#include "simconnect/simconnect.h"

namespace {

const uint32_t BaseControls[8] = {65763, 65762, 65764, 65765, 0, 0, 65720, 65721};
const int8_t DisconnectAxis[16] = {AxElevator, AxAileron, AxRudder, AxThrottle, -1, AxElevatorTrim, AxThrottle1,
                                   AxThrottle2, AxSlewAhead, AxSlewSide, AxSlewHeading, AxSlewAlt, -1, -1,
                                   AxThrottle3, AxThrottle4};

struct Recognised {
    uint32_t control;
    int8_t index;
};
const Recognised Table[] = {
    {65695, 0}, {65763, 0}, {67544, 0}, {65694, 1}, {65762, 1}, {67545, 1}, {65696, 2}, {65764, 2},
    {65765, 3}, {67096, 3}, {67528, 3}, {67529, 3}, {66291, 4}, {65767, 4}, {67131, 4}, {67492, 4},
    {65773, 5}, {66292, 5}, {65720, 6}, {66387, 6}, {65721, 7}, {66388, 7},
    {65820, 8}, {65821, 9}, {65822, 10}, {65823, 11}, {66420, 8}, {66423, 9}, {66426, 10}, {66429, 11},
    {67103, 8}, {67110, 9}, {67117, 10}, {67124, 11}, {67534, 8}, {67535, 8}, {67540, 9}, {67541, 9},
    {65919, 12}, {65920, 13}, {65921, 14}, {65922, 15}, {66422, 12}, {66425, 13}, {66428, 14}, {66431, 15},
    {65923, 16}, {65924, 17}, {65925, 18}, {65926, 19}, {66421, 16}, {66424, 17}, {66427, 18}, {66430, 19},
    {67138, 16}, {67145, 17}, {67152, 18}, {67159, 19},
    {65706, 20}, {65766, 20}, {65786, 21}, {66382, 21}, {65698, 22}, {66534, 22},
    {66504, 32}, {66503, 33}, {66505, 34}, {65870, 36}, {65868, 37}, {65867, 38}, {65869, 39},
};

uint16_t DisconnectBitOf(int index) {
    for (int k = 0; k < 16; k++)
        if (DisconnectAxis[k] == index) return static_cast<uint16_t>(1u << k);
    return 0;
}

char JoyLetterText(int i, char* text) {
    text[0] = 0;
    if (i >= 0 && i < 16 && JoystickLetterOf[i]) snprintf(text, 8, "(%c)", JoystickLetterOf[i]);
    return text[0];
}

bool OwnRule(uint32_t c, int32_t setting, int axis) {
    return setting && static_cast<uint32_t>(setting) == c && Calibrated(axis) && !DirectlyDriven(axis);
}

// The twin of a mixture control between its AXIS_ and plain forms.
bool MixtureTwin(uint32_t c, int32_t setting, int engine) {
    uint32_t axisForm = engine < 0 ? 66292 : 66422 + 3 * engine, plain = engine < 0 ? 65773 : 65919 + engine;
    if (static_cast<uint32_t>(setting) == axisForm) return c == plain;
    if (static_cast<uint32_t>(setting) == plain) return c == axisForm;
    return false;
}

bool JetOrAny(bool onlyJets) { return !onlyJets || OffsetReadImage[0x0609] == 1; }

// Step 3: the controls the options name as the program's own axes.
bool OwnAxis(uint32_t& c, int& i) {
    const CalibrationOptions& o = CalOptions;
    if (o.flapsSetControl && Calibrated(AxFlaps) && !DirectlyDriven(AxFlaps) &&
        (c == static_cast<uint32_t>(o.flapsSetControl) || c == 66534))
        c = 66534;
    bool reverserCalibrated = Calibrated(AxReverser) && !DirectlyDriven(AxReverser) && o.reverserControl;
    if (reverserCalibrated && (c == static_cast<uint32_t>(o.reverserControl) || MixtureTwin(c, o.reverserControl, -1)) &&
        JetOrAny(Calibration[AxReverser].flags & CalFlagJetsOnly)) {
        i = AxReverser;
        c = 64001;
        return true;
    }
    if (OwnRule(c, o.aileronTrimControl, AxAileronTrim)) {
        i = AxAileronTrim;
        c = 64002;
        return true;
    }
    if (OwnRule(c, o.rudderTrimControl, AxRudderTrim)) {
        i = AxRudderTrim;
        c = 64003;
        return true;
    }
    for (int e = 0; e < 4; e++) {
        int axis = AxReverser1 + e;
        int32_t setting = o.reverserNControl[e];
        if (!setting || !Calibrated(axis) || DirectlyDriven(axis)) continue;
        if ((c == static_cast<uint32_t>(setting) || MixtureTwin(c, setting, e)) && JetOrAny(o.sepRevsJetsOnly)) {
            i = axis;
            c = 64004 + e;
            return true;
        }
    }
    for (int e = 0; e < 4; e++)
        if (OwnRule(c, o.cowlFlapsControl[e], AxCowlFlaps1 + e)) {
            i = AxCowlFlaps1 + e;
            c = 66162 + e;
            return true;
        }
    if (OwnRule(c, o.steeringTillerControl, AxSteeringTiller) && !SteeringViaSteeringControl) {
        i = AxSteeringTiller;
        c = 64008;
        return true;
    }
    return false;
}

// Step 4: excluded controls pass on; AXIS_ forms of calibrated levers become the plain ones.
bool Excluded(uint32_t c) {
    uint32_t x = CalOptions.exclusions;
    return ((x & 1) && c >= 65820 && c <= 65823) || ((x & 2) && c >= 65919 && c <= 65922) ||
           ((x & 4) && c >= 65923 && c <= 65926);
}

void Convert(uint32_t& c, int& brakeMark) {
    for (int n = 0; n < 4; n++) {
        if (!CalOptions.mapThrottle && c == 66420u + 3 * n && Calibrated(AxThrottle1 + n)) c = 65820 + n;
        else if (!CalOptions.mapProp && c == 66421u + 3 * n && Calibrated(AxPropPitch1 + n)) c = 65923 + n;
        else if (!CalOptions.mapMixture && c == 66422u + 3 * n && Calibrated(AxMixture1 + n)) c = 65919 + n;
    }
    if (c == 66387 && Calibrated(AxLeftBrake)) {
        c = 65720;
        brakeMark = -1;
    } else if (c == 66388 && Calibrated(AxRightBrake)) {
        c = 65721;
        brakeMark = -1;
    }
}

void Recognise(uint32_t& c, int& i) {
    if (c == 66818 || c == 67466) {
        if (!DirectlyDriven(AxSteeringTiller) && (fInOptions || Calibrated(AxSteeringTiller))) {
            SteeringViaSteeringControl = true;
            c = 64008;
            i = AxSteeringTiller;
        }
        return;
    }
    for (const Recognised& r : Table)
        if (r.control == c) {
            if ((r.index == AxLeftBrake || r.index == AxRightBrake) && !Calibrated(r.index)) return;
            i = r.index;
            return;
        }
    if (CalOptions.flapsSetControl && c == static_cast<uint32_t>(CalOptions.flapsSetControl)) i = AxFlaps;
}

}  // namespace

int DisconnectBitAxis(int bit) { return bit >= 0 && bit < 16 ? DisconnectAxis[bit] : -1; }

int CheckJoystickControls(uint32_t* control, int32_t* value, int* index, int direct) {
    uint32_t c = *control, received = *control;
    int32_t v = *value;
    int i = *index;
    int brakeMark = 0, mapped = 0;
    int step;   // where to go on: 3, 4 or 6
    if (direct) {
        if (i < 0 || i >= CalibrationAxes || !CalibrationAxisTable[i].control) return -1;
        c = CalibrationAxisTable[i].control;
        if (LogOn(7) && !fInOptions)
            LogF("Direct Axis %d, Ctrl %d=%d : in calibration ...", i + 1, static_cast<int>(c), v);
    }
    if (AlternatesInUse) {
        for (int k = 0; k < 24; k++)
            if (AlternateAxisEvents[k] && c == static_cast<uint64_t>(AlternateAxisEvents[k]) && BaseControls[k % 8]) {
                i = k % 8;
                c = BaseControls[k % 8];
                AlternateLastValue[k] = v;
                break;
            }
        if (i == -1 || direct)
            for (int j = 0; j < 8; j++)
                if (BaseControls[j] && c == BaseControls[j]) {
                    i = j;
                    BaseAxisLastValue[j] = v;
                    break;
                }
        if (i == -1) {
            step = 3;
        } else if (direct) {
            step = 4;
        } else if (i < 8 && BaseControls[i]) {
            if (!SendingOwnAxisControls && DirectlyDriven(i)) return -1;
            int64_t best = BaseAxisLastValue[i];
            for (int g = 0; g < 3; g++) {
                int64_t x = AlternateLastValue[g * 8 + i];
                if (llabs(x) > llabs(best)) best = x;
            }
            v = static_cast<int32_t>(best);
            step = 6;
        } else {
            step = 6;
        }
    } else {
        step = i == -1 ? 3 : direct ? 4 : 6;
    }
    if (step == 3) step = OwnAxis(c, i) ? (direct ? 5 : 6) : 4;
    if (step == 4) {
        if (Excluded(c)) {
            step = 6;
        } else {
            Convert(c, brakeMark);
            step = 5;
        }
    }
    if (step == 5) Recognise(c, i);
    // Step 6: the single levers, then the calibration itself.
    if (CalOptions.mapThrottle && i == AxThrottle) {
        i = AxThrottle1;
        c = 65820;
        mapped = 1;
    } else if (CalOptions.mapProp && i == AxPropPitch && c != 67492) {
        i = AxPropPitch1;
        c = 65923;
        mapped = 1;
    } else if (CalOptions.mapMixture && i == AxMixture) {
        i = AxMixture1;
        c = 65919;
        mapped = 1;
    } else if (i == -1) {
        *control = c;
        *value = v;
        *index = i;
        return 0;
    }
    if (i < 0 || i >= CalibrationAxes) return -1;
    if (!direct && !SendingOwnAxisControls && DirectlyDriven(i)) return -1;
    if (CheckMasking(received, i) && ((received ^ c) & 0xFFF)) CheckMasking(c, i);
    if (LogOn(7) || LogOn(14)) {
        char letter[8];
        JoyLetterText(i, letter);
        LogF("###JOY### Event seen, ID=%d (0x%08X), Joy=%d%s, value=%d %s", static_cast<int>(c), c, i, letter, v,
             direct ? "(Direct)" : "");
    }
    AxisCalibration& a = Calibration[i];
    if ((a.flags & CalFlagSet) && (a.flags & CalFlagFilter) && i != AxLeftBrake && i != AxRightBrake &&
        !SendingOwnAxisControls && !fInOptions) {
        a.filterInput = static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
        a.filterControl = c;
        a.filterExtras = mapped ? 2 : 0;
        if (LogOn(7)) LogF("... Gone for filtering as axis %d, ctrl %d=%d", i, static_cast<int>(c), v);
        return -1;
    }
    if (!TryCalibrationLock()) {
        // Never sent uncalibrated: the next heartbeat sends it calibrated.
        KeepForNextHeartbeat(i, c, v, brakeMark, mapped);
        return -1;
    }
    if (!CalibrateAxis(i, &c, &v, brakeMark, mapped)) {
        if (LogOn(7) && !fInOptions)
            LogF("... Calibrated axis %d: Ctrl %d=%d already sent", i, static_cast<int>(c), v);
        ReleaseCalibrationLock();
        return -1;
    }
    ReleaseCalibrationLock();
    *control = c;
    *value = v;
    *index = i;
    return 0;
}

int CheckMasking(uint32_t c, int i) {
    ControlsRow* row = ControlsTableRow(c);
    if (!row || (row->flags & 3) != 1 || DirectlyDriven(i)) return 0;
    if (!Calibrated(i) && !(i >= 0 && (PeekWriteImage<uint16_t>(0x310A) & DisconnectBitOf(i)))) {
        static const struct {
            int axis, bit;
        } Others[] = {{AxLeftBrake, 0}, {AxRightBrake, 1}, {AxFlaps, 2}, {AxSpoilers, 3}};
        bool allowed = false;
        for (const auto& o : Others)
            if (o.axis == i && ((PeekWriteImage<uint16_t>(0x341A) >> o.bit) & 1)) allowed = true;
        if (!allowed) return 0;
    }
    if (c < 0x10000 || c > 0x10FFF) return 0;
    row->flags |= ControlMaskedFlag;
    {
        SimSendLock lock;
        if (HANDLE h = SimConnectHandle) {
            SimConnect_RemoveClientEvent(h, 2, c);
            if (SU10ReleaseClientEventFix && row->name &&
                SimConnect_MapClientEventToSimEvent(h, c, row->name) == static_cast<HRESULT>(0x80004005))
                LogF("**** fSU10ReleaseClientEventFix: Failed re-mapping control '%s' (%d)", row->name,
                     static_cast<int>(c));
            SimConnect_AddClientEventToNotificationGroup(h, 2, c, TRUE);
        }
    }
    if (LogOn(8))
        LogF("**** CheckMasking: event '%s' [%d] re-mapped and flagged as maskable", row->name ? row->name : "",
             static_cast<int>(c));
    if (LogOn(7)) {
        char letter[8];
        JoyLetterText(i, letter);
        LogF("Re-masking (Joy=%d%s, Calib=%d, Direct=%d), Event %d (%s)", i, letter,
             i >= 0 && i < CalibrationAxes ? Calibration[i].flags : 0, i >= 0 && i < 48 ? DirectAxisList[i + 1] : 0,
             static_cast<int>(c), row->name ? row->name : "Unknown!");
    }
    return 1;
}

void MaskDisconnectedAxes() {
    uint16_t word = PeekWriteImage<uint16_t>(0x310A);
    for (int k = 0; k < 16; k++) {
        int axis = DisconnectAxis[k];
        if (axis >= 0 && ((word >> k) & 1)) CheckMasking(CalibrationAxisTable[axis].control, axis);
    }
    uint16_t others = PeekWriteImage<uint16_t>(0x341A);
    if (others & 1) CheckMasking(66387, AxLeftBrake);
    if (others & 2) CheckMasking(66388, AxRightBrake);
    if (others & 4) CheckMasking(66534, AxFlaps);
    if (others & 8) CheckMasking(66382, AxSpoilers);
}
