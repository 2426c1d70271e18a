#include "options_ui/framework/axes_copy.h"

#include <cstring>
#include <vector>

#include "controls/axes/axis_table.h"
#include "controls/calibration/axis_calibration.h"
#include "controls/calibration/calibration.h"
#include "controls/profiles/profiles.h"
#include "controls/slope_curves.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"

int AxesPageChanged;
int SpecificCalibration;

namespace {

// The settings of one calibration axis; the live values stay out.
struct AxisSettings {
    int32_t inMin, centreLow, centreHigh, inMax;
    uint8_t flags;
    int32_t slope;
};

struct CalibrationCopy {
    AxisSettings axes[CalibrationAxes];
    FlapDetentTable detents;
    CalibrationOptions options;
    SyncCurve curves[9];
    int specific;
};

std::vector<AxisEntry> TableCopy(AxisEntries);
uint32_t MaskCopy[AxisSlots], RawMaskCopy[AxisSlots];
char NameCopy[sizeof SpecificAxesName];
CalibrationCopy CalCopy;

CalibrationCopy TakeCalibration() {
    CalibrationCopy c{};
    for (int i = 0; i < CalibrationAxes; i++) {
        const AxisCalibration& a = Calibration[i];
        c.axes[i] = {a.inMin, a.centreLow, a.centreHigh, a.inMax, a.flags, a.slope};
    }
    c.detents = FlapDetents;
    memcpy(static_cast<void*>(&c.options), &CalOptions, sizeof c.options);   // byte copy: compared by bytes
    memcpy(c.curves, SyncCurveSource, sizeof c.curves);
    c.specific = SpecificCalibration;
    return c;
}

bool SameCalibration(const CalibrationCopy& x, const CalibrationCopy& y) {
    for (int i = 0; i < CalibrationAxes; i++) {
        const AxisSettings &a = x.axes[i], &b = y.axes[i];
        if (a.inMin != b.inMin || a.centreLow != b.centreLow || a.centreHigh != b.centreHigh || a.inMax != b.inMax ||
            a.flags != b.flags || a.slope != b.slope)
            return false;
    }
    const FlapDetentTable &d = x.detents, &e = y.detents;
    if (d.on != e.on || d.count != e.count || memcmp(d.start, e.start, sizeof d.start) || memcmp(d.end, e.end, sizeof d.end))
        return false;
    return memcmp(static_cast<const void*>(&x.options), &y.options, sizeof x.options) == 0 && memcmp(x.curves, y.curves, sizeof x.curves) == 0 &&
           x.specific == y.specific;
}

void TakeAssignments() {
    memcpy(TableCopy.data(), AxisTable, sizeof AxisTable);
    memcpy(MaskCopy, AxisScanMask, sizeof MaskCopy);
    memcpy(RawMaskCopy, RawAxisScanMask, sizeof RawMaskCopy);
    memcpy(NameCopy, SpecificAxesName, sizeof NameCopy);
}

bool AssignmentsChanged() {
    return memcmp(TableCopy.data(), AxisTable, sizeof AxisTable) || memcmp(MaskCopy, AxisScanMask, sizeof MaskCopy) ||
           memcmp(RawMaskCopy, RawAxisScanMask, sizeof RawMaskCopy) || strcmp(NameCopy, SpecificAxesName);
}

void PutSlopeOffsets() {
    static const int SlopeAxes[4] = {AxAileron, AxElevator, AxRudder, AxSteeringTiller};
    for (int k = 0; k < 4; k++) {
        int32_t s = Calibration[SlopeAxes[k]].slope;
        PokeOffset<uint8_t>(uint16_t(0x08A2 + k), uint8_t(s >= -15 && s <= 15 ? s : 0));
    }
}

}  // namespace

void PrepareAxesCopy() {
    TakeAssignments();
    CalCopy = TakeCalibration();
}

void RetakeAxesAssignmentsCopy() { TakeAssignments(); }

bool AxesCopyDiffers() { return AssignmentsChanged() || !SameCalibration(CalCopy, TakeCalibration()); }

void RestoreAxesCopy() {
    memcpy(AxisTable, TableCopy.data(), sizeof AxisTable);
    memcpy(AxisScanMask, MaskCopy, sizeof MaskCopy);
    memcpy(RawAxisScanMask, RawMaskCopy, sizeof RawMaskCopy);
    memcpy(SpecificAxesName, NameCopy, sizeof NameCopy);
    for (int i = 0; i < CalibrationAxes; i++) {
        AxisCalibration& a = Calibration[i];
        const AxisSettings& s = CalCopy.axes[i];
        a.inMin = s.inMin;
        a.centreLow = s.centreLow;
        a.centreHigh = s.centreHigh;
        a.inMax = s.inMax;
        a.flags = s.flags;
        a.slope = s.slope;
    }
    FlapDetents = CalCopy.detents;
    memcpy(static_cast<void*>(&CalOptions), &CalCopy.options, sizeof CalOptions);
    for (int c = 0; c < 9; c++) BuildSlopeCurves(32 + c, CalCopy.curves[c].count, &CalCopy.curves[c].pairs[0][0]);
    SpecificCalibration = CalCopy.specific;
    PutSlopeOffsets();
}

void SaveAxesChanges(bool profileChanged) {
    // A toe brake calibrated before the sheet and not after it is released once.
    for (int side = 0; side < 2; side++) {
        AxisCalibration& brake = Calibration[side ? AxRightBrake : AxLeftBrake];
        if (CalCopy.axes[side ? AxRightBrake : AxLeftBrake].flags && !brake.flags) brake.flags = CalFlagBrakeRelease;
    }
    if (profileChanged || AxesPageChanged) {
        WriteAxesSection(0);
        char name[260] = "";
        LoadedAircraftName(name, sizeof name);
        ReadAxesSection(name);
    } else if (AssignmentsChanged()) {
        WriteAxesSection(0);
    }
    RedoAxisMasking();
    if (!CalibrationSpecificName[0]) SpecificCalibration = 0;
    CalibrationCopy now = TakeCalibration();
    // The release flag is no setting: it must not count as a change.
    for (int side = 0; side < 2; side++) {
        int i = side ? AxRightBrake : AxLeftBrake;
        if (now.axes[i].flags == CalFlagBrakeRelease) now.axes[i].flags = 0;
    }
    if (profileChanged || !SameCalibration(now, CalCopy)) WriteJoystickCalibration();
    uint16_t brakes = uint16_t(Calibration[AxLeftBrake].flags | (Calibration[AxRightBrake].flags << 8));
    PokeOffset<uint16_t>(0x336E, uint16_t(brakes & 0x101));
}
