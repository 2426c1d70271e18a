#include "controls/calibration/calibration.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/calibration/axis_calibration.h"
#include "controls/profiles/profiles.h"
#include "controls/params.h"
#include "controls/slope_curves.h"
#include "core/log.h"
#include "offsets/actions/helo_trim.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "core/settings/settings.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simvars/simvar_hooks.h"

namespace {

constexpr int32_t D16 = 16380;
#define CENTRED(n, c) {n, c, CalCentred, -16384, 0, 16384, {-D16, -512, 512, D16}}
#define RANGE(n, c, lo, hi) {n, c, CalRange, lo, 0, hi, {-D16, -512, 512, D16}}
#define LEVER(n, c, first) {n, c, CalLever, -4096, 0, 16384, {first, -512, 512, D16}}
#define HALF(n, c) {n, c, CalHalfRange, 0, 8192, 16384, {0, 8192, 8192, D16}}
#define COWL(n, c) {n, c, CalRange, 0, 0, 16384, {0, -512, 512, D16}}

}  // namespace

const CalibrationAxisInfo CalibrationAxisTable[CalibrationAxes] = {
    CENTRED("Aileron", 65763), CENTRED("Elevator", 65762), CENTRED("Rudder", 65764),
    RANGE("Throttle", 65765, -16384, 16384), RANGE("PropPitch", 66291, -16384, 16384),
    RANGE("Mixture", 66292, -16384, 16384), RANGE("LeftBrake", 66387, -16384, 16384),
    RANGE("RightBrake", 66388, -16384, 16384),
    LEVER("Throttle1", 66420, -D16), LEVER("Throttle2", 66423, -D16), LEVER("Throttle3", 66426, -D16),
    LEVER("Throttle4", 66429, -D16),
    HALF("Mixture1", 66422), HALF("Mixture2", 66425), HALF("Mixture3", 66428), HALF("Mixture4", 66431),
    LEVER("PropPitch1", 66421, 0), LEVER("PropPitch2", 66424, 0), LEVER("PropPitch3", 66427, 0),
    LEVER("PropPitch4", 66430, 0),
    CENTRED("ElevatorTrim", 65766),
    {"Spoilers", 66382, CalSpoiler, -16384, 0, 16384, {-D16, -512, -512, D16}},
    COWL("Flaps", 66534), CENTRED("Spare1", 0),
    RANGE("Reverser", 64001, -4096, 0), RANGE("(Unused)", 0, -16384, 16384),
    CENTRED("Aileron Trim", 64002), CENTRED("Rudder Trim", 64003),
    COWL("CowlFlaps1", 66162), COWL("CowlFlaps2", 66163), COWL("CowlFlaps3", 66164), COWL("CowlFlaps4", 66165),
    CENTRED("PanHeading", 66504), CENTRED("PanPitch", 66503), CENTRED("PanTilt", 66505),
    CENTRED("SteeringTiller", 64008),
    CENTRED("SlewAlt", 65870), CENTRED("SlewSide", 65868), CENTRED("SlewAhead", 65867), CENTRED("SlewHeading", 65869),
    RANGE("Reverser1", 64004, -4096, 0), RANGE("Reverser2", 64005, -4096, 0), RANGE("Reverser3", 64006, -4096, 0),
    RANGE("Reverser4", 64007, -4096, 0),
};

const char* const CalibrationAxisNames[48] = {
    "Aileron", "Elevator", "Rudder", "Throttle", "PropPitch", "Mixture", "LeftBrake", "RightBrake",
    "Throttle1", "Throttle2", "Throttle3", "Throttle4", "Mixture1", "Mixture2", "Mixture3", "Mixture4",
    "PropPitch1", "PropPitch2", "PropPitch3", "PropPitch4", "ElevatorTrim", "Spoilers", "Flaps", "Spare1",
    "Reverser", "(Unused)", "Aileron Trim", "Rudder Trim", "CowlFlaps1", "CowlFlaps2", "CowlFlaps3", "CowlFlaps4",
    "PanHeading", "PanPitch", "PanTilt", "SteeringTiller", "SlewAlt", "SlewSide", "SlewAhead", "SlewHeading",
    "Reverser1", "Reverser2", "Reverser3", "Reverser4",
    "Aileron/SlewSide", "Elev/SlewAhead", "Rudder/SlewHdg", "Throttle/SlewAlt",
};

AxisCalibration Calibration[CalibrationAxes];
CalibrationOptions CalOptions;
FlapDetentTable FlapDetents = {{}, {}, 0, false, -255};
int64_t AlternateAxisEvents[24];
bool AlternatesInUse;
int64_t AlternateLastValue[24];
int64_t BaseAxisLastValue[8];
SyncCurve SyncCurveSource[9];
bool SteeringViaSteeringControl;
uint8_t DirectAxisList[49];
char CalibrationSpecificName[260];
uint32_t MaxSteerSpeedOffset = 65535;

namespace {

struct DefaultsSetter {
    DefaultsSetter() { ResetCalibration(); }
} SetDefaultsAtStart;

char Section[300] = "JoystickCalibration";
char File[MAX_PATH];
int SpecificLength, SpecificPosition;

// The alternate keys, in slot order; the "2" keys share the B slots.
const char* const AlternateBases[8] = {"Aileron", "Elevator", "Rudder", "Throttle", nullptr, nullptr, "LeftBrake",
                                       "RightBrake"};

int32_t ReadNumber(const char*& p) {
    while (*p == ' ' || *p == '\t') p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v < 0x100000000LL) v = v * 10 + (*p - '0');
        p++;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t Number(const char* text) {
    const char* p = text;
    return ReadNumber(p);
}

bool Key(const char* key, char* value, uint32_t size) {
    return ReadIniKey(Section, key, "", value, size, File) > 0 && value[0];
}

bool IsYes(const char* v) { return _strnicmp(v, "Yes", 3) == 0; }
bool IsNo(const char* v) { return _strnicmp(v, "No", 2) == 0; }

void Put(const char* key, const char* value) { WriteIniKey(Section, key, value, File); }
void PutNumber(const char* key, int32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    Put(key, text);
}

struct SwitchKey {
    const char* key;
    bool CalibrationOptions::* field;
    bool onByDefault;
};
const SwitchKey SwitchKeys[] = {
    {"AllowSuppressForPFCquad", &CalibrationOptions::allowSuppressForPfcQuad, true},
    {"UseAxisControlsForNRZ", &CalibrationOptions::useAxisControlsForNrz, false},
    {"MapThrottle", &CalibrationOptions::mapThrottle, false},
    {"SepRevsJetsOnly", &CalibrationOptions::sepRevsJetsOnly, false},
    {"MapThr1to234", &CalibrationOptions::mapThr1to234, false},
    {"MapProp1to234", &CalibrationOptions::mapProp1to234, false},
    {"MapMix1to234", &CalibrationOptions::mapMix1to234, false},
    {"MapThr12to34", &CalibrationOptions::mapThr12to34, false},
    {"MapRev12to34", &CalibrationOptions::mapRev12to34, false},
    {"MapProp12to34", &CalibrationOptions::mapProp12to34, false},
    {"MapMix12to34", &CalibrationOptions::mapMix12to34, false},
    {"MapThr12to123", &CalibrationOptions::mapThr12to123, false},
    {"MapRev12to123", &CalibrationOptions::mapRev12to123, false},
    {"MapProp12to123", &CalibrationOptions::mapProp12to123, false},
    {"MapMixture", &CalibrationOptions::mapMixture, false},
    {"MapMix12to123", &CalibrationOptions::mapMix12to123, false},
    {"MapCowl1to1234", &CalibrationOptions::mapCowl1to1234, false},
    {"MapCowl12to123", &CalibrationOptions::mapCowl12to123, false},
    {"MapCowl12to34", &CalibrationOptions::mapCowl12to34, false},
    {"MapProp", &CalibrationOptions::mapProp, false},
};
// Written as Yes or No; the map switches are written only when on.
const char* const PlainSwitches[] = {"AllowSuppressForPFCquad", "SepRevsJetsOnly", "UseAxisControlsForNRZ"};
const char* const MapSwitchOrder[] = {"MapThrottle",   "MapProp",        "MapMixture",    "MapThr1to234",
                                      "MapProp1to234", "MapMix1to234",   "MapThr12to34",  "MapRev12to34",
                                      "MapProp12to34", "MapMix12to34",   "MapRev12to123", "MapThr12to123",
                                      "MapProp12to123", "MapMix12to123"};
const char* const CowlSwitchOrder[] = {"MapCowl1to1234", "MapCowl12to123", "MapCowl12to34"};
const char* const ExclusionKeys[3] = {"ExcludeThrottleSet", "ExcludeMixtureSet", "ExcludePropPitchSet"};

const SwitchKey* FindSwitch(const char* key) {
    for (const SwitchKey& s : SwitchKeys)
        if (strcmp(s.key, key) == 0) return &s;
    return nullptr;
}

struct ControlKey {
    const char* key;
    int32_t* field;
    int32_t fallback;
};

void ControlKeys(ControlKey* keys, int& count) {
    CalibrationOptions& o = CalOptions;
    ControlKey list[] = {
        {"FlapsSetControl", &o.flapsSetControl, 0},
        {"ReverserControl", &o.reverserControl, 66292},
        {"Reverser1Control", &o.reverserNControl[0], 66422},
        {"Reverser2Control", &o.reverserNControl[1], 66425},
        {"Reverser3Control", &o.reverserNControl[2], 66428},
        {"Reverser4Control", &o.reverserNControl[3], 66431},
        {"MaxThrottleForReverser", &o.maxThrottleForReverser, 256},
        {"AileronTrimControl", &o.aileronTrimControl, 66731},
        {"RudderTrimControl", &o.rudderTrimControl, 66732},
        {"CowlFlaps1Control", &o.cowlFlapsControl[0], 66162},
        {"CowlFlaps2Control", &o.cowlFlapsControl[1], 66163},
        {"CowlFlaps3Control", &o.cowlFlapsControl[2], 66164},
        {"CowlFlaps4Control", &o.cowlFlapsControl[3], 66165},
        {"SteeringTillerControl", &o.steeringTillerControl, 0},
    };
    count = 0;
    for (const ControlKey& k : list) keys[count++] = k;
}

bool TitleHasFsLabs() {
    char title[257];
    memcpy(title, OffsetReadImage + 0x3D00, 256);
    title[256] = 0;
    for (const char* p = title; *p; p++)
        if (_strnicmp(p, "FSLabs", 6) == 0) return true;
    return false;
}

uint16_t KnotsToMps(int32_t knots) { return static_cast<uint16_t>(int64_t(knots) * 1852 / 3600); }
int32_t BlendLowestKnots() { return (CalOptions.rudderBlendLowest * 3600 + 92600) / 185200; }

void SetSteerSpeed(int32_t knots) {
    CalOptions.maxSteerKnots = static_cast<uint16_t>(knots);
    CalOptions.maxSteerMps = KnotsToMps(knots);
}

void SteerSpeedFromOffset(bool starting) {
    if (MaxSteerSpeedOffset == 65535) return;
    int16_t v = PeekOffset<int16_t>(static_cast<uint16_t>(MaxSteerSpeedOffset & 0xFFFE));
    if (v == 0) {
        if (LogOn(4))
            WriteLogLine(starting ? "MaxSteerSpeed of zero found in user-defined offset - probably not initialised so ignoring"
                                  : "MaxSteerSpeed of zero found in user-defined offset - ignoring");
        return;
    }
    int32_t knots = v;
    if (knots < 0) {
        knots = -knots;
        CalOptions.blendMode = 1;
    }
    if (knots > 500) knots = 500;
    if (knots != CalOptions.maxSteerKnots) {
        SetSteerSpeed(knots);
        if (LogOn(4)) LogF("MaxSteerSpeed set from offset 0x%X to %d", static_cast<unsigned>(MaxSteerSpeedOffset), knots);
    }
}

// "Q" a, b, c, S: each positive and, from the second on, above the default of
// the position before it; a failing b or S (or a missing comma) ends the list.
void ReadBreakpoints(const char* p) {
    static const int32_t Defaults[4] = {10, 20, 30, 60};
    int32_t got[4] = {};
    bool haveS = false;
    for (int i = 0; i < 4; i++) {
        int32_t v = ReadNumber(p);
        bool ok = v > 0 && (i == 0 || v > Defaults[i - 1]);
        if (!ok && (i == 1 || i == 3)) break;
        got[i] = ok ? v : 0;
        if (i == 3) haveS = true;
        if (i < 3) {
            while (*p == ' ') p++;
            if (*p != ',') break;
            p++;
        }
    }
    for (int i = 0; i < 4; i++) {
        int32_t knots = haveS ? got[i] : Defaults[i];
        if (knots > 500) knots = 500;
        CalOptions.breakKnots[i] = static_cast<uint16_t>(knots);
        CalOptions.breakMps[i] = KnotsToMps(knots);
    }
    if (haveS) SetSteerSpeed(CalOptions.breakKnots[3]);
    else SetSteerSpeed(60);
}

void ReadFlapDetents() {
    FlapDetents.count = 0;
    FlapDetents.on = false;
    char v[512];
    if (Key("FlapStarts", v, 511)) {
        const char* p = v;
        while (FlapDetents.count < 16 && *p) {
            int32_t n = ReadNumber(p);
            if (FlapDetents.count && n < FlapDetents.start[FlapDetents.count - 1]) {
                LogF("**** [%s] FlapStarts is out of order at %d: only the %d detents before it are used", Section, n,
                     FlapDetents.count);
                break;
            }
            FlapDetents.start[FlapDetents.count] = FlapDetents.end[FlapDetents.count] = n;
            FlapDetents.count++;
            while (*p == ' ') p++;
            if (*p != ',') break;
            p++;
        }
    }
    if (Key("FlapEnds", v, 511)) {
        if (!FlapDetents.count) {
            Put("FlapEnds", nullptr);
        } else {
            const char* p = v;
            for (int d = 0; d < FlapDetents.count && *p; d++) {
                int32_t n = ReadNumber(p);
                bool bad = n < FlapDetents.start[d] || (d + 1 < FlapDetents.count && n > FlapDetents.start[d + 1]) ||
                           (d && n < FlapDetents.end[d - 1]);
                if (bad) {
                    LogF("**** [%s] FlapEnds is out of order at %d: the ends after it are the starts", Section, n);
                    break;
                }
                FlapDetents.end[d] = n;
                while (*p == ' ') p++;
                if (*p != ',') break;
                p++;
            }
        }
    }
    if (FlapDetents.count && Key("FlapDetents", v, 16)) FlapDetents.on = IsYes(v);
}

// Pairs "in/out" kept as bytes; a pair whose in is not above the last one replaces it.
int ReadSyncPairs(const char* p, uint8_t pairs[63][2]) {
    int count = 0;
    while (*p && count <= 63) {
        int32_t in = ReadNumber(p);
        while (*p == ' ') p++;
        if (*p != '/') break;
        p++;
        int32_t out = ReadNumber(p);
        uint8_t i = static_cast<uint8_t>(in), o = static_cast<uint8_t>(out);
        int at = count;
        if (count && i <= pairs[count - 1][0]) at = count - 1;
        if (at == 63) break;
        if (at && o < pairs[at - 1][1]) o = pairs[at - 1][1];
        pairs[at][0] = i;
        pairs[at][1] = o;
        count = at + 1;
        while (*p == ' ') p++;
        if (*p != ',') break;
        p++;
    }
    return count;
}

void PublishSlope(int index) {
    static const struct {
        int index;
        uint16_t at;
    } SlopeBytes[] = {{AxAileron, 0x08A2}, {AxElevator, 0x08A3}, {AxRudder, 0x08A4}, {AxSteeringTiller, 0x08A5}};
    for (const auto& s : SlopeBytes)
        if (s.index == index) PokeOffset<int8_t>(s.at, static_cast<int8_t>(Calibration[index].slope));
}

void ReadAxisLines() {
    char v[256], key[64];
    for (int i = 0; i < CalibrationAxes; i++) {
        AxisCalibration& a = Calibration[i];
        a.flags = 0;
        a.slope = 0;
        PublishSlope(i);
        const char* name = CalibrationAxisTable[i].name;
        if (Key(name, v, 255)) ParseCalibrationLine(i, v);
        snprintf(key, sizeof key, "Slope%s", name);
        int32_t slope = Key(key, v, 32) ? Number(v) : 0;
        a.slope = slope < -15 ? -15 : slope > 15 ? 15 : slope;
        int curve = SyncCurveOf(i);
        if (curve >= 0) {
            snprintf(key, sizeof key, "SyncSlope%s", name);
            uint8_t pairs[63][2];
            int count = Key(key, v, 255) ? ReadSyncPairs(v, pairs) : 0;
            if (count) {
                BuildSlopeCurves(32 + curve, count, &pairs[0][0]);   // the curve and its image
                a.slope = 16 + curve;
            }
        }
        PublishSlope(i);
    }
}

void ReadAlternates() {
    AlternatesInUse = false;
    char v[32], key[32];
    static const char Letters[3] = {'B', 'C', 'D'};
    for (int group = 0; group < 3; group++)
        for (int s = 0; s < 8; s++) {
            if (!AlternateBases[s]) continue;
            snprintf(key, sizeof key, "%s%c", AlternateBases[s], Letters[group]);
            if (Key(key, v, sizeof v)) AlternateAxisEvents[group * 8 + s] = static_cast<uint32_t>(Number(v));
        }
    for (int s = 0; s < 8; s++) {
        if (!AlternateBases[s] || s == 3) continue;   // no Throttle2
        snprintf(key, sizeof key, "%s2", AlternateBases[s]);
        if (Key(key, v, sizeof v)) AlternateAxisEvents[s] = static_cast<uint32_t>(Number(v));
    }
    for (int64_t e : AlternateAxisEvents)
        if (e) AlternatesInUse = true;
}

}  // namespace

void SetAxisSlope(int index, int32_t slope) {
    if (index < 0 || index >= CalibrationAxes) return;
    Calibration[index].slope = slope < -15 ? -15 : slope > 15 ? 15 : slope;
    PublishSlope(index);
}

int SyncCurveOf(int index) {
    if (index >= AxThrottle2 && index <= AxThrottle4) return index - AxThrottle2;
    if (index >= AxMixture2 && index <= AxMixture4) return 3 + index - AxMixture2;
    if (index >= AxPropPitch2 && index <= AxPropPitch4) return 6 + index - AxPropPitch2;
    return -1;
}

void ParseCalibrationLine(int index, const char* text) {
    AxisCalibration& a = Calibration[index];
    int32_t n[4];
    int count = 0;
    const char* p = text;
    while (count < 4) {
        n[count++] = ReadNumber(p);
        while (*p == ' ') p++;
        if (*p != ',') break;
        p++;
    }
    a.flags = CalFlagSet;
    if (const char* slash = strchr(text, '/')) a.flags |= static_cast<uint8_t>(Number(slash + 1) & 0x7E);
    switch (count) {
        case 1: a.inMin = n[0]; break;
        case 2:
            a.inMin = n[0];
            a.inMax = n[1];
            a.centreLow = -512;
            a.centreHigh = index == AxSpoilers ? -512 : 512;
            break;
        case 3:
            a.inMin = n[0];
            a.centreLow = a.centreHigh = n[1];
            a.inMax = n[2];
            break;
        default:
            a.inMin = n[0];
            a.centreLow = n[1];
            a.centreHigh = n[2];
            a.inMax = n[3];
    }
    if (a.inMin > a.inMax) a.inMin = a.inMax;
    if (a.centreLow < a.inMin) a.centreLow = a.inMin;
    if (a.centreHigh > a.inMax) a.centreHigh = a.inMax;
    if (a.centreHigh < a.centreLow) a.centreHigh = a.centreLow;
}

void ResetCalibration() {
    for (int i = 0; i < CalibrationAxes; i++) {
        AxisCalibration& a = Calibration[i];
        a = {};
        const int32_t* d = CalibrationAxisTable[i].defaults;
        a.inMin = d[0];
        a.centreLow = d[1];
        a.centreHigh = d[2];
        a.inMax = d[3];
        a.lastSent = NoValueSent;
    }
    CalOptions = CalibrationOptions{};
    FlapDetents = {{}, {}, 0, false, -255};
    memset(AlternateAxisEvents, 0, sizeof AlternateAxisEvents);
    AlternatesInUse = false;
    memset(SyncCurveSource, 0, sizeof SyncCurveSource);
    memset(DirectAxisList, 0, sizeof DirectAxisList);
    MaxSteerSpeedOffset = 65535;
    CalibrationSpecificName[0] = 0;
}

void ReadMaxSteerSpeed(int full) {
    if (!full) {
        SteerSpeedFromOffset(false);
        return;
    }
    CalibrationOptions& o = CalOptions;
    o.rudderBlendLowest = 51;
    SetSteerSpeed(60);
    o.blendMode = 0;
    char v[128];
    if (ReadIniKey("JoystickCalibration", "MaxSteerSpeed", "", v, 127, IniFilePath) <= 0 || !v[0]) return;
    const char* p = v;
    while (*p && static_cast<unsigned char>(*p) < 33) p++;
    if (*p == 'Q' || *p == 'q') {
        MaxSteerSpeedOffset = 65535;
        o.blendMode = 2;
        ReadBreakpoints(p + 1);
    } else if (*p == 'X' || *p == 'x') {
        MaxSteerSpeedOffset = static_cast<uint32_t>(ParseParamValue(p)) & 0xFFFF;
        SteerSpeedFromOffset(true);
    } else {
        MaxSteerSpeedOffset = 65535;
        int32_t knots = Number(p);
        if (knots < 0) {
            knots = knots == INT32_MIN ? INT32_MAX : -knots;
            o.blendMode = 1;
        }
        SetSteerSpeed(knots > 500 ? 500 : knots);
    }
}

int ReadJoystickCalibration(const char* name) {
    // The steering speed always comes from the general section: read it before
    // this section's own edits are made in the cache, so they are not lost.
    ReadMaxSteerSpeed(1);
    snprintf(Section, sizeof Section, "JoystickCalibration");
    snprintf(File, sizeof File, "%s", IniFilePath);
    for (AxisCalibration& a : Calibration) a.lastSent = NoValueSent;
    CalOptions.disconnTrimForAp = CalOptions.zeroElevForApAlt = -1;
    CalibReversedElevatorTrim = -1;
    char v[512];
    if (name) {
        char section[256] = "JoystickCalibration";
        char path[MAX_PATH];
        snprintf(path, sizeof path, "%s", IniFilePath);
        int length = 0, position = 0;
        if (!FindSpecificSection(section, name, &length, &position, path)) return 0;
        snprintf(Section, sizeof Section, "%s", section);
        snprintf(File, sizeof File, "%s", path);
        snprintf(CalibrationSpecificName, sizeof CalibrationSpecificName, "%s", name);
        SpecificLength = length;
        SpecificPosition = position;
        struct {
            const char* key;
            int32_t* field;
        } overrides[] = {{"ReversedElevatorTrim", &CalibReversedElevatorTrim},
                         {"DisconnTrimForAP", &CalOptions.disconnTrimForAp},
                         {"ZeroElevForAPAlt", &CalOptions.zeroElevForApAlt}};
        for (auto& o : overrides)
            if (Key(o.key, v, 16)) *o.field = IsYes(v) ? 1 : IsNo(v) ? 0 : *o.field;
    } else {
        CalibrationSpecificName[0] = 0;
    }
    // Toe-brake threshold: Airbus aircraft have their own brake release.
    BrakeReleaseCurrent = BrakeReleaseStored;
    if (_strnicmp(reinterpret_cast<const char*>(OffsetReadImage + 0x3160), "airbus", 6) == 0) BrakeReleaseCurrent = 0;
    CalOptions.brakeThresholdFromSection = false;
    if (Key("BrakeReleaseThreshold", v, 16)) {
        int64_t t = int64_t(Number(v)) * 2;
        BrakeReleaseCurrent = static_cast<int>(t < 0 ? 0 : t > 200 ? 200 : t);
        CalOptions.brakeThresholdFromSection = true;
    }
    if (SetPriorityGroups("JoystickCalibration")) {
        SimSendLock lock;
        if (SimConnectHandle) {
            SimConnect_SetNotificationGroupPriority(SimConnectHandle, 1, LogEventsPriority);
            SimConnect_SetNotificationGroupPriority(SimConnectHandle, 5, LogEventsPriority - 1);
            SimConnect_SetNotificationGroupPriority(SimConnectHandle, 2, AxesInputPriority);
        }
        if (LogOn(8))
            LogF("**** Event group priorities changed: log=%ld, axis=%ld", static_cast<long>(LogEventsPriority),
                 static_cast<long>(AxesInputPriority));
    } else if (!PrioritiesConfigured && TitleHasFsLabs()) {
        LogEventsPriority = 10000500;
        {
            SimSendLock lock;
            if (SimConnectHandle) {
                SimConnect_SetNotificationGroupPriority(SimConnectHandle, 1, 10000500);
                SimConnect_SetNotificationGroupPriority(SimConnectHandle, 5, 10000499);
            }
        }
        WriteLogLine("**** FSlabs aircraft detected - priority levels adjusted accordingly");
        PrioritiesConfigured = true;
    }
    // Switches: keys absent take their defaults.
    for (const SwitchKey& s : SwitchKeys) {
        bool& field = CalOptions.*(s.field);
        field = s.onByDefault;
        if (Key(s.key, v, 16)) field = s.onByDefault ? !IsNo(v) : IsYes(v);
    }
    CalOptions.exclusions = 7;
    for (int b = 0; b < 3; b++)
        if (Key(ExclusionKeys[b], v, 16) && IsNo(v)) CalOptions.exclusions &= ~(1u << b);
    CalOptions.applyHeloTrim = 0;
    if (Key("ApplyHeloTrim", v, 16)) CalOptions.applyHeloTrim = _strnicmp(v, "Both", 4) == 0 ? 3 : IsYes(v) ? 1 : 0;
    ApplyHeloTrim = CalOptions.applyHeloTrim;   // the offsets' trim emulation reads it
    ReadFlapDetents();
    if (Key("RudderBlendLowest", v, 32)) {
        CalOptions.rudderBlendLowest = static_cast<uint16_t>(int64_t(Number(v) < 0 ? 0 : Number(v) > 1000 ? 1000 : Number(v)) *
                                                             185200 / 3600);
    } else {
        PutNumber("RudderBlendLowest", BlendLowestKnots());
    }
    ReadAxisLines();
    PokeOffset<uint16_t>(0x336E, static_cast<uint16_t>(
                                     (Calibration[AxLeftBrake].flags + 256 * Calibration[AxRightBrake].flags) & 0x0101));
    ReadAlternates();
    ControlKey keys[16];
    int count = 0;
    ControlKeys(keys, count);
    for (int k = 0; k < count; k++) {
        *keys[k].field = keys[k].fallback;
        if (Key(keys[k].key, v, 32)) *keys[k].field = ParseParamValue(v);
    }
    if (DirectAxesToCalibs) {
        for (int a = 1; a <= 8; a++) DirectAxisList[a] = 255;
        if (DirectAxesToCalibs == 1) {
            DirectAxisList[7] = DirectAxisList[8] = 128;
            Calibration[AxLeftBrake].flags = Calibration[AxRightBrake].flags = 0;
        }
    }
    WriteIniKey(Section, nullptr, nullptr, File);
    return 1;
}

void WriteJoystickCalibration(const char*) {
    char section[300] = "JoystickCalibration";
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s", IniFilePath);
    if (CalibrationSpecificName[0])
        ProfilePath(section, sizeof section, CalibrationSpecificName, SpecificLength, SpecificPosition, path);
    snprintf(Section, sizeof Section, "%s", section);
    snprintf(File, sizeof File, "%s", path);
    const CalibrationOptions& o = CalOptions;
    Put("ExclThrottleSet", nullptr);
    Put("AllowSuppressForPFCquad", o.allowSuppressForPfcQuad ? "Yes" : "No");
    for (int b = 0; b < 3; b++) Put(ExclusionKeys[b], (o.exclusions >> b) & 1 ? "Yes" : "No");
    Put("SepRevsJetsOnly", o.sepRevsJetsOnly ? "Yes" : "No");
    Put("ApplyHeloTrim", o.applyHeloTrim == 3 ? "Both" : o.applyHeloTrim ? "Yes" : "No");
    Put("UseAxisControlsForNRZ", o.useAxisControlsForNrz ? "Yes" : "No");
    (void)PlainSwitches;
    for (const char* key : MapSwitchOrder) Put(key, CalOptions.*(FindSwitch(key)->field) ? "Yes" : nullptr);
    Put("Map12to123", nullptr);
    for (const char* key : CowlSwitchOrder) Put(key, CalOptions.*(FindSwitch(key)->field) ? "Yes" : nullptr);
    PutNumber("FlapsSetControl", o.flapsSetControl);
    if (!FlapDetents.count) FlapDetents.on = false;
    Put("FlapDetents", FlapDetents.count && FlapDetents.on ? "Yes" : "No");
    if (FlapDetents.count) {
        char starts[16 * 12] = "", ends[16 * 12] = "";
        for (int d = 0; d < FlapDetents.count; d++) {
            snprintf(starts + strlen(starts), sizeof starts - strlen(starts), "%s%d", d ? "," : "", FlapDetents.start[d]);
            snprintf(ends + strlen(ends), sizeof ends - strlen(ends), "%s%d", d ? "," : "", FlapDetents.end[d]);
        }
        Put("FlapStarts", starts);
        Put("FlapEnds", ends);
    }
    ControlKey keys[16];
    int count = 0;
    ControlKeys(keys, count);
    for (int k = 1; k < count; k++) PutNumber(keys[k].key, *keys[k].field);
    char v[64];
    if (o.blendMode == 2)
        snprintf(v, sizeof v, "Q%d,%d,%d,%d", o.breakKnots[0], o.breakKnots[1], o.breakKnots[2], o.breakKnots[3]);
    else if (MaxSteerSpeedOffset != 65535)
        snprintf(v, sizeof v, "X%X", static_cast<unsigned>(MaxSteerSpeedOffset));
    else
        snprintf(v, sizeof v, "%d", o.blendMode == 1 ? -o.maxSteerKnots : o.maxSteerKnots);
    Put("MaxSteerSpeed", v);
    PutNumber("RudderBlendLowest", BlendLowestKnots());
    char key[64], line[1100];
    for (int i = 0; i < CalibrationAxes; i++) {
        const AxisCalibration& a = Calibration[i];
        const CalibrationAxisInfo& info = CalibrationAxisTable[i];
        if (a.flags & 0x7F) {
            CalKind kind = info.kind;
            bool four = kind == CalCentred || kind == CalLever || kind == CalHalfRange ||
                        (kind == CalSpoiler && a.centreLow != a.centreHigh);
            if (four) snprintf(line, sizeof line, "%d,%d,%d,%d", a.inMin, a.centreLow, a.centreHigh, a.inMax);
            else snprintf(line, sizeof line, "%d,%d", a.inMin, a.inMax);
            if (a.flags & 62) snprintf(line + strlen(line), sizeof line - strlen(line), "/%d", a.flags & 62);
            Put(info.name, line);
        } else {
            Put(info.name, nullptr);
        }
        snprintf(key, sizeof key, "Slope%s", info.name);
        if (a.slope >= -15 && a.slope <= 15 && a.slope) PutNumber(key, a.slope);
        else Put(key, nullptr);
        int curve = SyncCurveOf(i);
        if (curve < 0) continue;
        snprintf(key, sizeof key, "SyncSlope%s", info.name);
        if (a.slope < 16) {
            Put(key, nullptr);
            continue;
        }
        line[0] = 0;
        const SyncCurve& s = SyncCurveSource[a.slope - 16 < 9 ? a.slope - 16 : curve];
        for (int p = 0; p < s.count; p++)
            snprintf(line + strlen(line), sizeof line - strlen(line), "%s%d/%d", p ? "," : "", s.pairs[p][0],
                     s.pairs[p][1]);
        Put(key, line);
    }
    static const char Letters[3] = {'B', 'C', 'D'};
    static const int BaseAxis[8] = {AxAileron, AxElevator, AxRudder, AxThrottle, -1, -1, AxLeftBrake, AxRightBrake};
    for (int group = 0; group < 3; group++)
        for (int s = 0; s < 8; s++) {
            if (!AlternateBases[s]) continue;
            snprintf(key, sizeof key, "%s%c", AlternateBases[s], Letters[group]);
            int64_t e = AlternateAxisEvents[group * 8 + s];
            if (AlternatesInUse && e && Calibrated(BaseAxis[s])) PutNumber(key, static_cast<int32_t>(e));
            else Put(key, nullptr);
        }
    for (int s = 0; s < 8; s++) {
        if (!AlternateBases[s] || s == 3) continue;
        snprintf(key, sizeof key, "%s2", AlternateBases[s]);
        Put(key, nullptr);
    }
    WriteIniKey(Section, nullptr, nullptr, File);
}
