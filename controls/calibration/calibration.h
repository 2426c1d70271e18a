// The 44 calibration axes: their fixed table, the per-axis records and the
// calibration-wide options that [JoystickCalibration] (or an aircraft's or
// profile's own section) sets, with the reader and the writer of that section.
#pragma once
#include <cstdint>

constexpr int CalibrationAxes = 44;

enum CalKind : uint8_t { CalCentred, CalLever, CalHalfRange, CalSpoiler, CalRange };

// Axis indexes (axis number - 1) used by name in the code.
enum CalAxis {
    AxAileron = 0, AxElevator, AxRudder, AxThrottle, AxPropPitch, AxMixture, AxLeftBrake, AxRightBrake,
    AxThrottle1, AxThrottle2, AxThrottle3, AxThrottle4, AxMixture1, AxMixture2, AxMixture3, AxMixture4,
    AxPropPitch1, AxPropPitch2, AxPropPitch3, AxPropPitch4, AxElevatorTrim, AxSpoilers, AxFlaps, AxSpare1,
    AxReverser, AxUnused, AxAileronTrim, AxRudderTrim, AxCowlFlaps1, AxCowlFlaps2, AxCowlFlaps3, AxCowlFlaps4,
    AxPanHeading, AxPanPitch, AxPanTilt, AxSteeringTiller, AxSlewAlt, AxSlewSide, AxSlewAhead, AxSlewHeading,
    AxReverser1, AxReverser2, AxReverser3, AxReverser4
};

struct CalibrationAxisInfo {
    const char* name;
    uint32_t control;   // 0: none
    CalKind kind;
    int32_t outMin, outCentre, outMax;
    int32_t defaults[4];   // in min, centre-low, centre-high, in max
};
extern const CalibrationAxisInfo CalibrationAxisTable[CalibrationAxes];
// The 44 names and the four combined axes 45-48, by axis number - 1.
extern const char* const CalibrationAxisNames[48];

constexpr uint8_t CalFlagSet = 1, CalFlagJetsOnly = 2, CalFlagInvert = 4, CalFlagFilter = 8, CalFlagReverse = 16,
                  CalFlagNoReverseZone = 32, CalFlagBrakeRelease = 128;

constexpr int32_t SpoilerArmMarker = static_cast<int32_t>(0xAAAAAAAA);
constexpr int32_t NoValueSent = static_cast<int32_t>(0xAAAAAAAA);

struct AxisCalibration {
    int32_t inMin, centreLow, centreHigh, inMax;
    uint8_t flags;
    int32_t slope;            // 0, -15..15, or 16 + sync curve
    int32_t lastCalibrated;
    int32_t lastSent;         // NoValueSent since the last read
    double filterState;
    int16_t filterInput;
    uint32_t filterControl;   // 0: no filter input yet
    uint8_t filterExtras;     // 2: came through a single-to-engine-1 mapping
    int32_t reversedInput;
    int32_t finalValue;
};
extern AxisCalibration Calibration[CalibrationAxes];

struct FlapDetentTable {
    int32_t start[16], end[16];
    int count;
    bool on;
    int32_t last;   // -255: none yet
};

struct SyncCurve {
    int count;
    uint8_t pairs[63][2];   // in, out
};

// The options of the section, with their defaults before the first read.
struct CalibrationOptions {
    bool allowSuppressForPfcQuad = true, useAxisControlsForNrz = false;
    bool mapThrottle = false, mapProp = false, mapMixture = false;
    uint32_t exclusions = 7;   // bit 0 THROTTLEn_SET, bit 1 MIXTUREn_SET, bit 2 PROP_PITCHn_SET
    bool sepRevsJetsOnly = false;
    int applyHeloTrim = 0;     // 0 No, 1 Yes, 3 Both
    bool mapThr1to234 = false, mapProp1to234 = false, mapMix1to234 = false;
    bool mapThr12to34 = false, mapRev12to34 = false, mapProp12to34 = false, mapMix12to34 = false;
    bool mapThr12to123 = false, mapRev12to123 = false, mapProp12to123 = false, mapMix12to123 = false;
    bool mapCowl1to1234 = false, mapCowl12to123 = false, mapCowl12to34 = false;
    int32_t flapsSetControl = 0, reverserControl = 66292;
    int32_t reverserNControl[4] = {66422, 66425, 66428, 66431};
    int32_t maxThrottleForReverser = 256;
    int32_t aileronTrimControl = 66731, rudderTrimControl = 66732;
    int32_t cowlFlapsControl[4] = {66162, 66163, 66164, 66165};
    int32_t steeringTillerControl = 0;
    // steering
    uint16_t maxSteerKnots = 60, maxSteerMps = 30;
    int blendMode = 0;
    uint16_t breakKnots[4] = {10, 20, 30, 60}, breakMps[4] = {5, 10, 15, 30};
    uint16_t rudderBlendLowest = 51;   // cm/s
    int32_t disconnTrimForAp = -1, zeroElevForApAlt = -1;   // -1 not set here
    bool brakeThresholdFromSection = false;
};
extern CalibrationOptions CalOptions;
extern FlapDetentTable FlapDetents;
extern int64_t AlternateAxisEvents[24];
extern bool AlternatesInUse;
extern int64_t AlternateLastValue[24];
extern int64_t BaseAxisLastValue[8];
extern SyncCurve SyncCurveSource[9];
extern bool SteeringViaSteeringControl;
// Non-zero: the axis number is driven directly (255) or is a brake kept from the
// calibration (128). Indexed by axis number 1-48.
extern uint8_t DirectAxisList[49];
inline bool DirectlyDriven(int index) { return index >= 0 && index < 48 && DirectAxisList[index + 1] != 0; }
inline bool Calibrated(int index) { return index >= 0 && index < CalibrationAxes && Calibration[index].flags != 0; }

// The specific section the last read used (empty name: the general one).
extern char CalibrationSpecificName[260];

// name: the aircraft title or profile; null reads the general section. 1 read,
// 0 when no specific section exists for the name.
int ReadJoystickCalibration(const char* name);
void WriteJoystickCalibration(const char* unusedName = nullptr);
// full 1: every steering setting; 0: only the speed from the user offset.
void ReadMaxSteerSpeed(int full);
extern uint32_t MaxSteerSpeedOffset;   // 65535: none
// The synchronisation curve of a lever axis (Throttle2-4, Mixture2-4,
// PropPitch2-4), -1 for other axes.
int SyncCurveOf(int index);
// The values the section reader takes for one axis line ("a,b,c,d/f").
void ParseCalibrationLine(int index, const char* text);
// A response curve slope, -15..15 (0 straight), for one axis; the four
// primary axes show theirs at 0x08A2..0x08A5.
void SetAxisSlope(int index, int32_t slope);
// Records and options back to their state before any read (for tests).
void ResetCalibration();
