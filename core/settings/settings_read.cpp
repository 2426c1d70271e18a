// Readers of the main settings file: the log keys, the control lists, the
// start-up options with their upgrades and the general options. They only fill
// and clamp the option variables; SaveOptions writes them back normalised.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "controls/assignments.h"
#include "controls/control_send.h"
#include "controls/params.h"
#include "core/control_lists.h"
#include "controls/control_block.h"
#include "core/settings/ini_cache.h"
#include "core/log.h"
#include "core/offset_features.h"
#include "core/settings/options.h"
#include "core/share_paths/share_paths.h"
#include "devices/gps_out/gps_out.h"
#include "offsets/ipc/offset_images.h"
#include "options_ui/monitor/monitor.h"
#include "wasm/packages.h"

namespace {

constexpr int ValueSize = 255;
constexpr const char* ProgramReleaseText = "7505";

// ---- value helpers ----

// Value of a [General] key through the cache, or null when absent or empty.
const char* Value(const char* key, char* buffer) { return ReadGeneralKey(key, buffer, ValueSize) ? buffer : nullptr; }

const char* SectionValue(const char* section, const char* key, char* buffer) {
    return ReadIniKey(section, key, "", buffer, ValueSize, IniFilePath) ? buffer : nullptr;
}

// Read straight from the file, bypassing the cache.
const char* FileValue(const char* section, const char* key, char* buffer) {
    return GetPrivateProfileStringA(section, key, "", buffer, ValueSize, IniFilePath) ? buffer : nullptr;
}

// Yes turns a switch on, No off; anything else leaves it.
void ApplySwitch(const char* value, bool& option) {
    if (ValueIsYes(value))
        option = true;
    else if (ValueIsNo(value))
        option = false;
}

void Switch(const char* key, bool& option) {
    char v[ValueSize];
    if (const char* value = Value(key, v)) ApplySwitch(value, option);
}

bool Number(const char* key, int& option) {
    char v[ValueSize];
    const char* value = Value(key, v);
    if (value) option = atoi(value);
    return value != nullptr;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void ClampedNumber(const char* key, int& option, int lo, int hi) {
    if (Number(key, option)) option = Clamp(option, lo, hi);
}

bool StartedBySim() { return StartMode != 0; }

// ---- log options ----

struct LogBitKey {
    const char* key;
    int bit;
};

const LogBitKey LogBitKeys[] = {
    {"LogEvents", 61}, {"LogInputEvents", 38}, {"LogAxes", 60}, {"LogButtonsKeys", 62}, {"LogLua", 63},
};

const LogBitKey LogLaterBitKeys[] = {{"LogWeather", 1}, {"LogWrites", 2}, {"LogReads", 3}};

void SetLogBitFrom(const LogBitKey& k) {
    char v[ValueSize];
    if (const char* value = Value(k.key, v))
        if (ValueIsYes(value)) LogOptions |= LogBit(k.bit);
}

// LogSimC: hexadecimal offsets and ranges; every item names rows to log.
void MarkLogSimC(const char* value) {
    uint32_t first = 0, current = 0;
    bool range = false;
    for (const char* p = value;; p++) {
        char c = *p;
        if (isxdigit(static_cast<unsigned char>(c))) {
            current = current * 16 + static_cast<uint32_t>(isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                                 : (c | 0x20) - 'a' + 10);
            continue;
        }
        if (c == '-' && !range) {
            first = current;
            current = 0;
            range = true;
            continue;
        }
        if (current != 0) MarkSimVarRowsForLogging(range ? first : current, current);
        first = current = 0;
        range = false;
        if (!c) break;
    }
}

// ---- priorities ----

struct PriorityKey {
    const char* key;
    uint32_t* target;
    uint32_t signedBase;   // the base of a value that starts with a sign
    const char* logLine;
};

uint32_t ParsePriority(const char* value, uint32_t signedBase) {
    static const char Letters[] = "HMSDL";
    static const uint32_t Bases[] = {1, 10000000, 1900000000, 2000000000, 4000000000u};
    uint32_t base = 0;
    if (*value && strchr(Letters, *value)) base = Bases[strchr(Letters, *value++) - Letters];
    if (*value == '+' || *value == '-') {
        bool minus = *value++ == '-';
        if (!base) base = signedBase;
        uint32_t n = static_cast<uint32_t>(ParseParamValue(value));
        return minus ? base - n : base + n;
    }
    return base + static_cast<uint32_t>(ParseParamValue(value));
}

// ---- control lists ----

// Items "n" or "n-m" separated by ','; returns the number of entries made.
int ParseControlRanges(const char* value, uint32_t* lower, uint32_t* upper, int capacity) {
    int count = 0;
    const char* p = value;
    while (*p && count < capacity) {
        const char* comma = strchr(p, ',');
        const char* end = comma ? comma : p + strlen(p);
        uint32_t first = static_cast<uint32_t>(atoi(p));
        if (first != 0) {
            // The '-' of a range comes after the first number (not its sign).
            const char* q = p;
            while (q < end && (*q == ' ' || *q == '\t')) q++;
            if (q < end && (*q == '-' || *q == '+')) q++;
            while (q < end && isdigit(static_cast<unsigned char>(*q))) q++;
            const char* dash = static_cast<const char*>(memchr(q, '-', end - q));
            lower[count] = first;
            upper[count] = 0;
            if (dash) {
                uint32_t second = static_cast<uint32_t>(atoi(dash + 1));
                lower[count] = second < first ? second : first;
                upper[count] = second < first ? first : second;
            }
            count++;
        }
        if (!comma) break;
        p = comma + 1;
    }
    return count;
}

// Comma-separated names, each cut to 63 characters; an overlong last name
// continues as a further entry.
int ParseInputEventNames(const char* value, char (*names)[InputEventNameSize], int capacity) {
    int count = 0;
    const char* p = value;
    while (*p && count < capacity) {
        size_t n = 0;
        while (p[n] && p[n] != ',' && n < InputEventNameSize - 1) n++;
        memcpy(names[count], p, n);
        names[count][n] = 0;
        count++;
        p += n;
        if (*p == ',') {
            p++;
        } else if (*p) {
            // Cut at 63: the rest of a middle item is dropped, of the last one kept.
            if (const char* comma = strchr(p, ',')) p = comma + 1;
        }
    }
    return count;
}

int ReadRangesFrom(const char* section, const char* key, uint32_t* lower, uint32_t* upper, int capacity) {
    if (capacity <= 0) return 0;
    char v[1024];
    if (!ReadIniKey(section, key, "", v, sizeof v, IniFilePath)) return 0;
    return ParseControlRanges(v, lower, upper, capacity);
}

int ReadNamesFrom(const char* section, char (*names)[InputEventNameSize], int capacity) {
    if (capacity <= 0) return 0;
    char v[2048];
    if (!ReadIniKey(section, "DontLogTheseIE", "", v, sizeof v, IniFilePath)) return 0;
    return ParseInputEventNames(v, names, capacity);
}

// ---- start-up options ----

void SetFixedOffsets() {
    PokeOffset<uint32_t>(0x3304, 0x75050000);
    PokeOffset<uint16_t>(0x330A, 0xFADE);
    PokeOffset<uint8_t>(0x7B91, 1);
    PokeOffset<uint32_t>(0x0358, 1);
    PokeOffset<uint32_t>(0x035C, 1);
    PokeOffset<uint32_t>(0x320C, 56);
    PokeOffset<uint32_t>(0x290C, 56);
    PokeOffset<uint8_t>(0x3364, 0xFF);
    PokeOffset<uint16_t>(0x11D4, 0);
    PokeOffset<uint8_t>(0x062B, 1);
    PokeOffset<uint32_t>(0x0BF8, 99419);
    PokeWriteImage<uint8_t>(0x7B91, 1);
    PokeWriteImage<uint16_t>(0x0262, 0xF00D);
    PokeWriteImage<uint16_t>(0x05DC, 0xF00D);
}

void ReadOptionsDialogOffset() {
    char v[ValueSize];
    const char* value = Value("OptionsDialogOffset", v);
    if (!value) return;
    OptionsDialogOffset[0] = atoi(value);
    const char* comma = strchr(value, ',');
    OptionsDialogOffset[1] = comma ? atoi(comma + 1) : 0;
}

void ReadCorvaneKeys() {
    char v[ValueSize];
    if (const char* value = FileValue("Corvane", "Lanvexenabled", v)) ApplySwitch(value, Lanvexenabled);
    if (const char* value = FileValue("Corvane", "StartEarly", v)) ApplySwitch(value, CorvaneStartEarly);
}

// AxisCalibration and the [AxisCalibration] keys of the three slope curves.
void ReadSlopeCurves() {
    char v[ValueSize];
    if (const char* value = Value("AxisCalibration", v)) {
        if (strncmp(value, "SET", 3) == 0)
            SlopeCurveFlag = 1;
        else if (ValueIsYes(value))
            SlopeCurveFlag = 0;
    }
    if (SlopeCurveFlag != 0 && SlopeCurveFlag != 1) return;
    static const int DefaultSlopes[3] = {50, 40, 40};
    for (int axis = 0; axis < 3; axis++) {
        SlopeMaximum[axis] = 0;
        SlopeValue[axis] = DefaultSlopes[axis];
    }
    struct { const char* key; int axis; int slopeWithoutComma; } curves[] = {
        {"Aileron", 2, 1}, {"Rudder", 0, 10}, {"Elevator", 1, 1},
    };
    for (auto& c : curves) {
        const char* value = FileValue("AxisCalibration", c.key, v);
        if (!value) continue;
        if (SlopeCurveFlag == 0) SlopeMaximum[c.axis] = Clamp(abs(atoi(value)), 0, 16384);
        const char* comma = strchr(value, ',');
        SlopeValue[c.axis] = comma ? Clamp(abs(atoi(comma + 1)), 0, 100) : c.slopeWithoutComma;
        ComputeSlopeCoefficients(c.axis, SlopeMaximum[c.axis], SlopeValue[c.axis]);
    }
}

void ApplyDirectAxisMode() {
    if (DirectAxesToCalibs == 0) return;
    DirectAxisMask = ~uint64_t(0);
    if (DirectAxesToCalibs > 0) {
        DirectAxisMask = (DirectAxisMask & 0x0000FFFFFFFFFFFFull) | 0x8080000000000000ull;
        DirectAxisFlags = 0;
    }
}

void ReadDirectAxesToCalibs() {
    char v[ValueSize];
    const char* value = Value("DirectAxesToCalibs", v);
    if (!value) return;
    if (ValueIsYes(value))
        DirectAxesToCalibs = 1;
    else if (strncasecmp(value, "All", 3) == 0)
        DirectAxesToCalibs = -1;
    ApplyDirectAxisMode();
}

// Matched by the start of the value; "Type+" before "Type" so that it is not taken for it.
const char* const TcasIdNames[] = {"Tail", "Flight", "Type", "Title", "Type+", "Model"};

void ReadTcasId() {
    char v[ValueSize];
    if (const char* value = Value("TCASbyTailNumbers", v))
        if (ValueIsYes(value)) TCASidIndex = 0;
    const char* value = Value("TCASid", v);
    if (!value) return;
    static const int MatchOrder[] = {5, 4, 3, 2, 1, 0};
    for (int index : MatchOrder) {
        const char* name = TcasIdNames[index];
        if (strncasecmp(value, name, strlen(name)) == 0) {
            TCASidIndex = index;
            return;
        }
    }
}

void ReadTcasRange() {
    char v[ValueSize];
    if (const char* value = Value("TCASrange", v)) {
        TCASrange1 = TCASrange2 = Clamp(atoi(value), 0, 255);
        if (const char* comma = strchr(value, ',')) TCASrange2 = Clamp(atoi(comma + 1), 0, 255);
    }
    PokeOffset<uint8_t>(0x0371, 1);
    PokeWriteImage<uint8_t>(0x0371, 1);
}

void BuildTcasSettingsRecord() {
    uint8_t record[8] = {static_cast<uint8_t>(TCASrange1), static_cast<uint8_t>(TCASrange2),
                         static_cast<uint8_t>(TCASidIndex), 0, 0, static_cast<uint8_t>(TCASrange1), 0, 0};
    memcpy(TcasSettingsRecord, record, sizeof record);
}

void ReadTimingKeys() {
    int seconds;
    if (Number("TimeForLuaClosing", seconds)) TimeForLuaClosing = (seconds > 20 ? 20 : seconds) * 1000;
    if (Number("ComReadLoopTime", ComReadLoopTime) && ComReadLoopTime > 20) ComReadLoopTime = 20;
    if (Number("ComWriteLoopTime", ComWriteLoopTime) && ComWriteLoopTime > 20) ComWriteLoopTime = 20;
    Switch("NoGFDEV", NoGFDEV);
    Switch("SB4support", SB4support);
    // The stall time had an older name; it is read only when the new one is absent.
    if (Number("TrafficStallTime", TrafficStallTime) || Number("SimConnectStallTime", TrafficStallTime))
        TrafficStallTime = Clamp(TrafficStallTime, 1, 30);
    if (Number("NumberOfPumps", NumberOfPumps)) NumberOfPumps = NumberOfPumps >= 16 ? 16 : NumberOfPumps < 1 ? 0 : NumberOfPumps;
    if (Number("DetectToConnectDelay", DetectToConnectDelay))
        DetectToConnectDelay = DetectToConnectDelay >= 300 ? 300 : DetectToConnectDelay < 2 ? 1 : DetectToConnectDelay;
    if (Number("DetectToConnectDelayAuto", DetectToConnectDelayAuto))
        DetectToConnectDelayAuto =
            DetectToConnectDelayAuto >= 500 ? 500 : DetectToConnectDelayAuto < 2 ? 1 : DetectToConnectDelayAuto;
    if (Number("InitialStallTime", InitialStallTime)) InitialStallTime = Clamp(InitialStallTime, -100, 120);
    if (StartedBySim() && InitialStallTime < 15 && InitialStallTime != 0) InitialStallTime = 15;
    ClampedNumber("NormalStallTime", NormalStallTime, -10, 10);
}

void ReadStartUpTuning() {
    Number("StartUpTuningDoneVersion", StartUpTuningDoneVersion);
    if (!StartedBySim()) return;
    if (!StartUpTuningActive && StartUpTuningDoneVersion != -1 &&
        (StartUpTuningDoneVersion < 0 || (StartUpTuningDoneVersion == 0 && DetectToConnectDelayAuto == 60)))
        StartUpTuningActive = true;
    char v[ValueSize];
    if (const char* value = Value("StartUpTuningActive", v))
        if (ValueIsYes(value)) StartUpTuningActive = true;
}

void ReadTextFileKeys() {
    char v[ValueSize];
    if (!Value("TextFileForDisplay", TextFileForDisplay)) return;
    TextFileMaxRead = GetPrivateProfileIntA("General", "TextFileMaxRead", 0, IniFilePath);
    if (TextFileMaxRead < 81 || TextFileMaxRead > 4095) TextFileMaxRead = 4095;
    if (const char* value = Value("TextFileNumbers", v))
        if (ValueIsNo(value)) TextFileNumbers = false;
    if (const char* value = Value("TextFilePhonetics", v))
        if (ValueIsNo(value)) TextFilePhonetics = false;
}

// The first table of start-up keys, in the order they are read.
void ReadStartupKeys() {
    char v[ValueSize];
    if (const char* value = Value("Init3308", v)) {
        Init3308Set = true;
        Init3308 = static_cast<uint16_t>(atoi(value));
        PokeOffset<uint16_t>(0x3308, Init3308);
    }
    if (Number("TransmitErrorsReconnect", TransmitErrorsReconnect) && TransmitErrorsReconnect < 1)
        TransmitErrorsReconnect = 1;
    Switch("AutoLoadData", AutoLoadData);
    Switch("SavePreviousFlight", SavePreviousFlight);
    ReadOptionsDialogOffset();
    ReadCorvaneKeys();
    Switch("UseEpsilon", UseEpsilon);
    Switch("AutoTuneADF", AutoTuneADF);
    Switch("IgnoreAltGrande", IgnoreAltGrande);
    ReadDirectAxesToCalibs();
    ReadSlopeCurves();
    ReadMonitorSettings();
    Switch("AxesWrongRange", AxesWrongRange);
    Switch("FixedTCASoptions", FixedTCASoptions);
    ReadTcasId();
    ClampedNumber("MaxNumberOfCustomEvents", MaxNumberOfCustomEvents, 1024, 8192);
    ReadTcasRange();
    BuildTcasSettingsRecord();
    Switch("LetRCseeAIrunways", LetRCseeAIrunways);
    ReadTimingKeys();
    ReadStartUpTuning();
    int delay;
    if (Number("LuaRerunDelay", delay)) LuaRerunDelay = static_cast<uint32_t>(delay) > 1000 ? 1000 : delay;
    ReadTextFileKeys();
    if (const char* value = Value("AIAboveGroundLimit", v)) {
        int limit = atoi(value);
        AIAboveGroundLimit = limit != 0 && limit < 30 ? 30 : limit;
    }
}

// The second table, read after the general options.
void ReadLaterStartupKeys() {
    char v[ValueSize];
    int seconds;
    if (Number("ForceTerminateTime", seconds)) ForceTerminateTime = (seconds < 0 ? 0 : seconds) * 1000;
    Switch("NoActionOn7B91", NoActionOn7B91);
    Switch("AxisIntercepts", AxisIntercepts);
    Switch("DontResetAxes", DontResetAxes);
    Switch("FiddleMachForPM", FiddleMachForPM);
    Switch("FiddleAppAltForPM", FiddleAppAltForPM);
    Switch("FiddleYokeReadsForPM", FiddleYokeReadsForPM);
    Switch("TrafficDataInTwoParts", TrafficDataInTwoParts);
    WriteIniKey("General", "SupportTrafficTCAS", nullptr, IniFilePath);
    if (const char* value = Value("WriteAxesDirect", v)) {
        if (ValueIsNo(value))
            WriteAxesDirect = 0;
        else if (strncasecmp(value, "Post", 4) == 0)
            WriteAxesDirect = -1;
    }
    if (const char* value = Value("StartImmediately", v)) {
        if (ValueIsYes(value))
            StartImmediately = 1;
        else if (ValueIsNo(value))
            StartImmediately = 0;
    }
    Switch("AdjustNavForMagVar", AdjustNavForMagVar);
    Switch("ProvideAIdata", ProvideAIdata);
    if (!ProvideAIdata) UseAIClient = false;
    Switch("SU10ReleaseClientEventFix", SU10ReleaseClientEventFix);
    Switch("ObeyThrottleLowerLimit", ObeyThrottleLowerLimit);
    if (ProvideAIdata) {
        Switch("ProvideAIairports", ProvideAIairports);
        Switch("UseAIClient", UseAIClient);
    }
    Switch("StopWAPIInMenu", StopWAPIInMenu);
}

void PublishPackagesPath() {
    char path[256] = "";
    if (!FindFsPath(path, sizeof path)) path[0] = 0;
    path[255] = 0;
    MakeSharePath(path, 0);
    memcpy(OffsetReadImage + 0x3E00, path, strlen(path) + 1);
    if (LogFile) LogF("FS %spath = \"%s\"", SharePathUsed ? "UNC " : "", path);
}

void LogStartSummary() {
    if (DirectAxesToCalibs) WriteLogLine("N.B. \"DirectAxesToCalibs\" is enabled!");
    if (AxisIntercepts) WriteLogLine("N.B. All Axis Intercepts are enabled!");
    LogF("LogOptions=%08X %08X", static_cast<uint32_t>(LogOptions >> 32), static_cast<uint32_t>(LogOptions));
    PokeOffset<uint16_t>(0x3400, PackLogOptions(LogOptions));
    if (StartMode == 2)
        LogF("Auto-started via MSFS.bat with DetectToConnectDelayAuto=%d, InitialStallTime=%d", DetectToConnectDelayAuto,
             InitialStallTime);
    else if (StartMode == 1)
        LogF("Auto-started via EXE.xml with DetectToConnectDelayAuto=%d, InitialStallTime=%d", DetectToConnectDelayAuto,
             InitialStallTime);
    else
        LogF("Manually started with DetectToConnectDelay=%d, InitialStallTime=%d", DetectToConnectDelay,
             InitialStallTime);
    if (StartUpTuningActive) WriteLogLine("**** Auto-start tuning is active");
}

void PrepareAiTrafficTables() {
    memset(OffsetReadImage + 0xE000, 0, 4096);
    memset(OffsetReadImage + 0xF000, 0, 4096);
    ClearAiSlotStates();
    for (uint16_t table : {uint16_t(0xE000), uint16_t(0xF000)}) {
        PokeOffset<uint16_t>(table, 40);
        PokeOffset<uint16_t>(table + 2, 96);
        memcpy(OffsetReadImage + table + 0x68, TcasSettingsRecord, sizeof TcasSettingsRecord);
    }
    PokeOffset<uint8_t>(0xE068, static_cast<uint8_t>(TCASrange2));
    PokeOffset<uint8_t>(0xE06C, 12);
}

// ---- general options ----

void ReadPmdgSwitch(const char* key, int& option) {
    char v[ValueSize];
    if (const char* value = Value(key, v)) {
        if (ValueIsYes(value))
            option = 1;
        else if (ValueIsNo(value))
            option = -1;
    }
}

void ReadMagicBattery() {
    char v[ValueSize];
    const char* value = Value("MagicBattery", v);
    if (!value) return;
    MagicBattery = ValueIsYes(value) ? 0 : ValueIsNo(value) ? 1 : Clamp(atoi(value), 0, 999);
}

void ReadNewInterceptTextMenuPos() {
    char v[ValueSize];
    const char* p = Value("NewInterceptTextMenuPos", v);
    for (int i = 0; p && i < 4; i++) {
        const char* comma = strchr(p, ',');
        size_t length = comma ? static_cast<size_t>(comma - p) : strlen(p);
        if (strspn(p, " \t") < length) NewInterceptTextMenuPos[i] = atoi(p);
        p = comma ? comma + 1 : nullptr;
    }
}

// A main settings file with aircraft-specific sections keeps profiles off.
bool HasAircraftSpecificSections() {
    static char names[65536];
    DWORD got = GetPrivateProfileSectionNamesA(names, sizeof names, IniFilePath);
    static const char* const Prefixes[] = {"KEYS.", "AXES.", "AUTO.", "BUTTONS.", "JOYSTICKCALIBRATION."};
    for (const char* name = names; name < names + got && *name; name += strlen(name) + 1) {
        for (const char* prefix : Prefixes) {
            size_t n = strlen(prefix);
            if (strncasecmp(name, prefix, n) == 0 && name[n]) return true;
        }
    }
    return false;
}

void ReadProfileKeys() {
    char v[ValueSize];
    if (const char* value = Value("ShortAircraftNameOk", v)) {
        if (ValueIsYes(value))
            ShortAircraftNameOk = 1;
        else if (ValueIsNo(value))
            ShortAircraftNameOk = 0;
        else if (strncasecmp(value, "SUB", 3) == 0)
            ShortAircraftNameOk = -1;
    }
    const char* value = Value("UseProfiles", v);
    if (!value) return;
    if (strncasecmp(value, "Files", 5) == 0) {
        ProfileMode = -1;
    } else if (ValueIsYes(value)) {
        ProfileMode = 1;
    } else if (ValueIsNo(value)) {
        if (HasAircraftSpecificSections()) {
            ProfileMode = 0;
        } else {
            ProfileMode = 1;
            ShortAircraftNameOk = -1;
            WriteGeneralNow("UseProfiles", "Yes");
            WriteGeneralNow("ShortAircraftNameOk", "Substring");
        }
    }
}

void ReadJoystickTimeout() {
    if (!Number("JoystickTimeout", JoystickTimeout)) return;
    // Versions 4570 and 3960 wrote a default of 15 that is too short.
    if ((PreviousUpdatedByVersion == 4570 || PreviousUpdatedByVersion == 3960) && JoystickTimeout == 15) {
        JoystickTimeout = 20;
        WriteGeneralNow("JoystickTimeout", "20");
    }
    if (JoystickTimeout < 5)
        JoystickTimeout = 5;
    else if (JoystickTimeout > 5000)
        JoystickTimeout = 5000;
}

void ReadAssignmentKeys() {
    Switch("JoyScanFile", JoyScanFile);
    Switch("UseAirLocForProfiles", UseAirLocForProfiles);
    Switch("TrapMSFSKeys", TrapMSFSKeys);
    if (Number("MaxButtonAssignments", MaxButtonAssignments)) {
        int clamped = Clamp(MaxButtonAssignments, 99, 9999);
        if (clamped != MaxButtonAssignments) WriteGeneralNow("MaxButtonAssignments", clamped == 99 ? "99" : "9999");
        MaxButtonAssignments = clamped;
    }
    ReadJoystickTimeout();
    ReadProfileKeys();
    ClampedNumber("InitialKeyRepeatRate", InitialKeyRepeatRate, 10, 500);
    ClampedNumber("SubsequentKeyRepeatRate", SubsequentKeyRepeatRate, 10, 500);
    if (Number("SpoilerIncrement", SpoilerIncrement)) {
        SpoilerIncrement &= 0xFFFF;
        if (SpoilerIncrement > 16383) SpoilerIncrement = 16383;
        if (SpoilerIncrement == 0) SpoilerIncrement = 512;
    }
    Switch("ShowPMcontrols", ShowPMcontrols);
    Switch("ReversedElevatorTrim", ReversedElevatorTrim);
    Switch("RudderSpikeRemoval", RudderSpikeRemoval);
    Switch("ElevatorSpikeRemoval", ElevatorSpikeRemoval);
    Switch("AileronSpikeRemoval", AileronSpikeRemoval);
    Switch("DisconnTrimForAP", DisconnTrimForAP);
    Switch("ZeroElevForAPAlt", ZeroElevForAPAlt);
    Switch("ThrottleSyncAll", ThrottleSyncAll);
    Switch("EnableExtraButtons", EnableExtraButtons);
    int threshold;
    if (Number("BrakeReleaseThreshold", threshold)) BrakeReleaseStored = Clamp(threshold * 2, 0, 200);
    BrakeReleaseCurrent = BrakeReleaseStored;
}

void ReadGpsOutSwitches() {
    char v[ValueSize];
    GpsOutSwitches = 0;
    if (const char* value = SectionValue("GPSout", "GPSoutEnabled", v))
        if (ValueIsYes(value)) GpsOutSwitches |= 1;
    if (const char* value = SectionValue("GPSout2", "GPSoutEnabled", v))
        if (ValueIsYes(value)) GpsOutSwitches |= 2;
    // Each output's own keys with their defaults, so that an output never set
    // up shows and saves 4800 baud and 6 decimals rather than zeros.
    ReadGpsOutSettings();
}

void ReadZapSound() {
    char v[ValueSize];
    const char* value = Value("ZapSound", v);
    if (!value) return;
    if (strcasecmp(value, "None") == 0) {
        ZapSoundOn = false;
        return;
    }
    size_t n = strlen(value);
    if (n >= 4 && strcasecmp(value + n - 4, ".wav") == 0) n -= 4;
    snprintf(ZapSoundFile, sizeof ZapSoundFile, "sound\\%.*s.wav", static_cast<int>(n), value);
    ZapSoundOn = true;
}

// A new range scales the further limits with it; 0 or less keeps the stored one.
void ReadZapRange(const char* key, double& current, double& stored, double* limits, bool cutToHundredths) {
    char v[ValueSize];
    const char* value = Value(key, v);
    if (!value) return;
    double range = atof(value);
    if (range <= 0) {
        current = stored;
        return;
    }
    if (cutToHundredths) range = std::trunc(range * 100) / 100;
    limits[0] *= stored / range;
    limits[1] *= stored / range;
    stored = current = range;
}

void ReadZapperKeys() {
    ReadZapSound();
    ReadZapRange("ZapAirRange", ZapAirRange, ZapAirStoredRange, ZapAirLimits, true);
    ReadZapRange("ZapGroundRange", ZapGroundRange, ZapGroundStoredRange, ZapGroundLimits, false);
    char v[ValueSize];
    if (const char* value = Value("ZapCylinderAltDiff", v)) {
        ZapCylinderAltDiff = atof(value);
        if (ZapCylinderAltDiff < 0) ZapCylinderAltDiff = 0;
        if (ZapCylinderAltDiff > 10000) ZapCylinderAltDiff = 10000;
    }
}

bool LimiterNumber(const char* key, int& option) {
    char v[ValueSize];
    const char* value = SectionValue("Traffic Limiter", key, v);
    if (value) option = atoi(value);
    return value != nullptr;
}

void WriteLimiterNow(const char* key, int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA("Traffic Limiter", key, text, IniFilePath);
}

void ReadTrafficLimiter() {
    char v[ValueSize];
    // The older [General] place of TrafficLimit is copied over before the section is read.
    if (const char* value = Value("TrafficLimit", v))
        WritePrivateProfileStringA("Traffic Limiter", "TrafficLimit", value, IniFilePath);
    if (LimiterNumber("TargetFrameRate", TargetFrameRate)) TargetFrameRate = Clamp(TargetFrameRate, 0, 60);
    int limit;
    if (LimiterNumber("TrafficLimit", limit)) {
        GetNearestAirports = true;
        if (limit < 0) limit = 0;
        if (TargetFrameRate)
            TrafficLoLimit = limit > 255 ? 255 : limit;
        else
            TrafficHiLimit = limit > 2000 ? 2000 : limit;
    }
    if (LimiterNumber("LoLimit", TrafficLoLimit)) {
        GetNearestAirports = true;
        TrafficLoLimit = Clamp(TrafficLoLimit, 0, 255);
    }
    if (LimiterNumber("HiLimit", TrafficHiLimit)) {
        GetNearestAirports = true;
        TrafficHiLimit = Clamp(TrafficHiLimit, 0, 2000);
    }
    if (LimiterNumber("AirportPreference", AirportPreference)) AirportPreference = Clamp(AirportPreference, 0, 100);
    bool ground = LimiterNumber("GroundPreference", GroundPreference);
    if (ground) GroundPreference = Clamp(GroundPreference, 0, 100);
    if (LimiterNumber("PlannedAirportsPreference", PlannedAirportsPreference))
        PlannedAirportsPreference = Clamp(PlannedAirportsPreference, 0, 100);
    else if (ground)
        PlannedAirportsPreference = GroundPreference;
    if (LimiterNumber("NearerPreference", NearerPreference)) NearerPreference = Clamp(NearerPreference, 0, 100);

    if (TrafficHiLimit != 0 && TrafficLoLimit > TrafficHiLimit) {
        if (TargetFrameRate)
            TrafficHiLimit = 0;
        else
            TrafficLoLimit = 0;
    }
    PokeOffset<uint16_t>(0x86E0, static_cast<uint16_t>(TrafficHiLimit));
    PokeOffset<uint8_t>(0x86E2, static_cast<uint8_t>(TargetFrameRate));
    PokeOffset<uint8_t>(0x86E3, static_cast<uint8_t>(GroundPreference));
    PokeOffset<uint8_t>(0x86E4, static_cast<uint8_t>(PlannedAirportsPreference));
    PokeOffset<uint8_t>(0x86E5, static_cast<uint8_t>(AirportPreference));
    PokeOffset<uint8_t>(0x86E6, static_cast<uint8_t>(NearerPreference));
    PokeOffset<uint8_t>(0x86E7, static_cast<uint8_t>(TrafficLoLimit));
    memcpy(TrafficLimiterLastWritten, OffsetReadImage + 0x86E0, sizeof TrafficLimiterLastWritten);

    WriteLimiterNow("AirportPreference", AirportPreference);
    WriteLimiterNow("PlannedAirportsPreference", PlannedAirportsPreference);
    WriteLimiterNow("GroundPreference", GroundPreference);
    WriteLimiterNow("NearerPreference", NearerPreference);
    WriteLimiterNow("TargetFrameRate", TargetFrameRate);
    WriteLimiterNow("LoLimit", TrafficLoLimit);
    WriteLimiterNow("HiLimit", TrafficHiLimit);
    WritePrivateProfileStringA("Traffic Limiter", "TrafficLimit", nullptr, IniFilePath);
}

void ReadMonitorJoys() {
    char v[ValueSize];
    const char* p = Value("MonitorJoys", v);
    if (!p) return;
    MonitorJoys = 0;
    while (p && isdigit(static_cast<unsigned char>(*p))) {
        int n = atoi(p);
        if (n < 16) MonitorJoys |= static_cast<uint16_t>(1u << n);
        const char* comma = strchr(p, ',');
        p = comma ? comma + 1 : nullptr;
    }
}

void ReadSaveDataWithFlights() {
    static const char* const Names[] = {"No", "Menu", "Auto", "Yes"};
    SaveDataWithFlights = 0;
    char v[ValueSize];
    const char* value = Value("SaveDataWithFlights", v);
    if (!value) return;
    for (int i = 0; i < 4; i++) {
        if (strncasecmp(value, Names[i], strlen(Names[i])) == 0) {
            SaveDataWithFlights = i;
            return;
        }
    }
}

// Unset (-1) unless present: 1 for Yes, 0 for any other value.
void ReadTriState(const char* key, int& option) {
    char v[ValueSize];
    if (const char* value = Value(key, v)) option = ValueIsYes(value) ? 1 : 0;
}

}  // namespace

// ---- entry points ----

void ReadLogOptions() {
    char v[ValueSize];
    if (const char* value = Value("Debug", v))
        if (strncasecmp(value, "vostig", 6) == 0) LogCustomFlag = true;
    if (const char* value = Value("LogSimC", v)) MarkLogSimC(value);
    if (const char* value = Value("LogExtras", v)) {
        if (ValueIsYes(value)) {
            LogOptions |= LogBit(4);
            LogExtrasFlag = true;
        }
    }
    for (auto& k : LogBitKeys) SetLogBitFrom(k);
    if (const char* value = Value("LogLuaNew", v))
        if (ValueIsYes(value)) LogLuaNew = 1;
    if (const char* value = Value("DebugLua", v))
        if (ValueIsYes(value)) DebugLua = 1;
    if (const char* value = Value("Log", v)) {
        if (strncasecmp(value, "All", 3) == 0)
            LogOptions |= 0xFFFFFFFFull | (0xFull << 60);
        else if (ValueIsYes(value))
            LogOptions |= LogBit(0);
    }
    if (const char* value = Value("LogRCwindow", v))
        if (ValueIsYes(value)) LogRCwindow = true;
    for (auto& k : LogLaterBitKeys) SetLogBitFrom(k);
    if (const char* value = Value("LogOptionProtect", v)) ApplySwitch(value, LogOptionProtect);
}

int SetPriorityGroups(const char* section) {
    char specific[256], file[MAX_PATH], aircraft[260];
    snprintf(specific, sizeof specific, "%s", section);
    snprintf(file, sizeof file, "%s", IniFilePath);
    LoadedAircraftName(aircraft, sizeof aircraft);
    int length, position;
    const char* from = section;
    const char* fromFile = IniFilePath;
    if (FindSpecificSection(specific, aircraft, &length, &position, file)) {
        from = specific;
        fromFile = file;
    }
    if (LogCustomFlag) {
        AxesInputPriority = AxesOutputPriority = 10000000;
        if (LogOn(8))
            WriteLogLine("**** Axes Priority groups set to SIMCONNECT_GROUP_PRIORITY_HIGHEST_MASKABLE (as debug set)");
    }
    const PriorityKey keys[] = {
        {"EventsInPriority", &AxesInputPriority, 9999700, "**** Axes Input Priority group set to %ld"},
        {"EventsOutPriority", &AxesOutputPriority, 10000000, "**** Axes Output Priority group set to %ld"},
        {"LogEventsInPriority", &LogEventsPriority, 9999700, "**** Log Priority group set to %ld"},
    };
    int found = 0;
    for (auto& k : keys) {
        char v[ValueSize];
        if (!ReadIniKey(from, k.key, "", v, sizeof v, fromFile)) continue;
        *k.target = ParsePriority(v, k.signedBase);
        PrioritiesConfigured = true;
        found = 1;
        if (LogOn(8)) LogF(k.logLine, static_cast<long>(static_cast<int32_t>(*k.target)));
    }
    SendPriority[2] = AxesOutputPriority;   // the priority axis sends go out with
    return found;
}

int ReadControlRangeList(const char* key, int32_t* count, uint32_t* lower, uint32_t* upper) {
    *count = ReadRangesFrom("General", key, lower, upper, ControlListSize);
    return *count;
}

int ReadDontLogThese(const char* section, uint32_t* lower, uint32_t* upper, int capacity) {
    DontLogTheseList.count = ReadRangesFrom(section, "DontLogThese", lower, upper, capacity);
    return DontLogTheseList.count;
}

void ReadGeneralDontLogTheseIE() {
    DontLogTheseIEList.count = ReadNamesFrom("General", DontLogTheseIEList.names, ControlListSize);
}

int ReadDontLogTheseIE(const char* section, char (*names)[InputEventNameSize], int capacity) {
    DontLogTheseIEList.count = ReadNamesFrom(section, names, capacity);
    return DontLogTheseIEList.count;
}

void ReadGeneralLists() {
    ControlRangeList& d = DontLogTheseList;
    int general = ReadControlRangeList("DontLogThese", &d.count, d.lower, d.upper);
    ReadGeneralDontLogTheseIE();
    int generalIE = DontLogTheseIEList.count;
    char profile[65];
    memcpy(profile, OffsetReadImage + 0x9540, 64);
    profile[64] = 0;
    if (profile[0]) {
        char section[80];
        snprintf(section, sizeof section, "Profile.%s", profile);
        // Only the room left behind the general entries is given to the profile.
        ReadDontLogThese(section, d.lower + general, d.upper + general, ControlListSize - general);
        d.count += general;
        ReadDontLogTheseIE(section, DontLogTheseIEList.names + generalIE, ControlListSize - generalIE);
        DontLogTheseIEList.count += generalIE;
    }
    ReadControlRangeList("StopThese", &StopTheseList.count, StopTheseList.lower, StopTheseList.upper);
}

void ReadGeneralOptions() {
    ReadGeneralKey("AboutUserLine", AboutUserLine, sizeof AboutUserLine);
    SetPriorityGroups("General");
    ReadPmdgSwitch("PMDG737offsets", PMDG737offsets);
    ReadPmdgSwitch("PMDG777offsets", PMDG777offsets);
    ReadMagicBattery();
    Switch("LuaTrapKeyEvent", LuaTrapKeyEvent);
    Switch("UseSystemTime", UseSystemTime);
    ReadNewInterceptTextMenuPos();
    Switch("oldMpanelButtons", oldMpanelButtons);
    ReadAssignmentKeys();
    ReadGpsOutSwitches();
    Switch("ClockSync", ClockSync);
    ClampedNumber("ClockSyncMins", ClockSyncMins, 0, 60);
    Switch("ClearWeatherDynamics", ClearWeatherDynamics);
    Switch("PauseAfterCrash", PauseAfterCrash);
    Switch("LanvexLuaGlobals", LanvexLuaGlobals);
    ReadZapperKeys();
    ReadTrafficLimiter();
    ReadMonitorJoys();
    Switch("FixATCselect", FixATCselect);
    ReadSaveDataWithFlights();
    ReadTriState("VRIDisableCMDRST", VRIDisableCMDRST);
    ReadTriState("SetForegroundOnKeySend", SetForegroundOnKeySend);

    if (ProfileMode == -1) ConvertProfileSections();
    if (ProfileMode != 0) ListProfiles(0, 0);
    InitAxisScanning(0, "GetRegisteredOptions");
    ReadJoystickCalibration(nullptr);
    ReadAxesSection(nullptr);
    ReadButtonsSection(0, 1);
    ReadKeysSection(0, 1);
}

void ReadStartupOptions() {
    SetFixedOffsets();
    char v[ValueSize];
    if (const char* value = Value("UpdatedByVersion", v)) PreviousUpdatedByVersion = atoi(value);
    PruneEmptyProfileSections();
    WriteIniKey("General", "UpdatedByVersion", ProgramReleaseText, IniFilePath);
    ReadStartupKeys();
    WriteIniKey("General", nullptr, nullptr, IniFilePath);
    WriteGeneralNow("FSVersionUsed", nullptr);
    WriteGeneralNow("SimConnectUsed", nullptr);
    PublishPackagesPath();
    ReadGeneralOptions();
    WriteIniKey("General", "DeleteVehiclesForAES", nullptr, IniFilePath);
    ReadLaterStartupKeys();
    if (!ProvideAIdata)
        WriteLogLine("### Note: AI Traffic related facilities and data are inhibited!");
    else if (!ProvideAIairports)
        WriteLogLine("### Note: AI Traffic Dep/Arr airports not being obtained!");
    SaveOptions();
    LogStartSummary();
    PrepareAiTrafficTables();
}
