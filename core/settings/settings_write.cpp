// Writers of the main settings file: every option back in the normalised form
// the readers accept. [General] is edited in the section cache and stored by one
// section write; keys of other sections go straight to the file.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/settings/ini_cache.h"
#include "core/log.h"
#include "core/offset_features.h"
#include "core/settings/options.h"
#include "offsets/simlink/sim_connection.h"
#include "options_ui/monitor/monitor.h"

namespace {

void Put(const char* key, const char* value) { WriteIniKey("General", key, value, IniFilePath); }
void Delete(const char* key) { Put(key, nullptr); }
void PutYesNo(const char* key, bool on) { Put(key, on ? "Yes" : "No"); }

void PutNumber(const char* key, long long n) {
    char text[24];
    snprintf(text, sizeof text, "%lld", n);
    Put(key, text);
}

void PutHex(const char* key, uint32_t n) {
    char text[16];
    snprintf(text, sizeof text, "x%X", n);
    Put(key, text);
}

void PutFile(const char* section, const char* key, const char* value) {
    WriteFileKey(section, key, value, IniFilePath);
}

void PutFileYesNo(const char* section, const char* key, bool on) { PutFile(section, key, on ? "Yes" : "No"); }

void PutFileNumber(const char* section, const char* key, int n) {
    char text[16];
    snprintf(text, sizeof text, "%d", n);
    PutFile(section, key, text);
}

void DeleteAll(std::initializer_list<const char*> keys) {
    for (const char* key : keys) Delete(key);
}

struct SwitchKey {
    const char* key;
    const bool* option;
};

void PutSwitches(std::initializer_list<SwitchKey> keys) {
    for (auto& k : keys) PutYesNo(k.key, *k.option);
}

const char* TriName(int value, const char* positive, const char* zero, const char* negative) {
    return value > 0 ? positive : value == 0 ? zero : negative;
}

double CutToHundredths(double v) { return std::trunc(v * 100) / 100; }

// The zap sound's name without "sound\" and without its extension.
void ZapSoundName(char* name, size_t size) {
    const char* file = strrchr(ZapSoundFile, '\\');
    file = file ? file + 1 : ZapSoundFile;
    snprintf(name, size, "%s", file);
    if (char* dot = strrchr(name, '.')) *dot = 0;
}

void WriteZapperKeys() {
    if (ZapSoundOn) {
        char name[255];
        ZapSoundName(name, sizeof name);
        Put("ZapSound", name);
    } else {
        Put("ZapSound", "None");
    }
    char text[32];
    ZapAirRange = CutToHundredths(ZapAirRange);
    snprintf(text, sizeof text, "%.2f", ZapAirRange);
    Put("ZapAirRange", text);
    ZapGroundRange = CutToHundredths(ZapGroundRange);
    snprintf(text, sizeof text, "%.2f", ZapGroundRange);
    Put("ZapGroundRange", text);
    PutNumber("ZapCylinderAltDiff", static_cast<long long>(ZapCylinderAltDiff));
}

void WriteTrafficLimiterKeys() {
    const char* s = "Traffic Limiter";
    PutFileNumber(s, "AirportPreference", AirportPreference);
    PutFileNumber(s, "GroundPreference", GroundPreference);
    PutFileNumber(s, "PlannedAirportsPreference", PlannedAirportsPreference);
    PutFileNumber(s, "NearerPreference", NearerPreference);
    PutFileNumber(s, "TargetFrameRate", TargetFrameRate);
    uint16_t hi;
    memcpy(&hi, TrafficLimiterLastWritten, sizeof hi);
    PutFileNumber(s, "HiLimit", hi);
    PutFileNumber(s, "LoLimit", TrafficLimiterLastWritten[7]);
}

void WriteTextFileKeys() {
    if (!TextFileForDisplay[0]) return;
    Put("TextFileForDisplay", TextFileForDisplay);
    if (TextFileMaxRead >= 1) PutNumber("TextFileMaxRead", TextFileMaxRead);
    PutYesNo("TextFileNumbers", TextFileNumbers);
    PutYesNo("TextFilePhonetics", TextFilePhonetics);
}

void PutTriState(const char* key, int value) {
    if (value != -1) PutYesNo(key, value == 1);
}

const char* const TcasIdNames[] = {"Tail", "Flight", "Type", "Title", "Type+", "Model"};

}  // namespace

void WriteGeneralNow(const char* key, const char* value) {
    EnterIniCacheLock();
    WritePrivateProfileStringA("General", key, value, IniFilePath);
    InvalidateIniCache();
    LeaveIniCacheLock();
}

void WriteGeneralNumberNow(const char* key, int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    WriteGeneralNow(key, text);
}

uint32_t HotKeyShiftCode(uint32_t modifiers) {
    // The inverse of the conversion made when the hot key is registered.
    struct { uint32_t modifier, code; } bits[] = {
        {MOD_SHIFT, 1}, {MOD_CONTROL, 2}, {MOD_ALT, 4}, {MOD_WIN, 16}, {0x10, 32}, {0x20, 64},
    };
    uint32_t code = 8;
    for (auto& b : bits)
        if (modifiers & b.modifier) code |= b.code;
    return code;
}

void WriteGeneralOptions() {
    EnterIniCacheLock();
    Put("PMDG737offsets", TriName(PMDG737offsets, "Yes", "Auto", "No"));
    Put("PMDG777offsets", TriName(PMDG777offsets, "Yes", "Auto", "No"));
    DeleteAll({"InterceptTextMenu", "SteamTerrainPatch", "SetMsgWindows", "NewInterceptTextMenu"});
    PutYesNo("UseSystemTime", UseSystemTime);
    PutNumber("JoystickTimeout", JoystickTimeout);
    Delete("AssignJoystickIDs");
    PutSwitches({{"DisconnTrimForAP", &DisconnTrimForAP},
                 {"ZeroElevForAPAlt", &ZeroElevForAPAlt},
                 {"ThrottleSyncAll", &ThrottleSyncAll},
                 {"EnableExtraButtons", &EnableExtraButtons},
                 {"ShowPMcontrols", &ShowPMcontrols}});
    PutNumber("SpoilerIncrement", SpoilerIncrement);
    if (MagicBattery == 0 || MagicBattery == 1)
        Put("MagicBattery", MagicBattery == 0 ? "Yes" : "No");
    else
        PutNumber("MagicBattery", MagicBattery);
    PutSwitches({{"RudderSpikeRemoval", &RudderSpikeRemoval},
                 {"ElevatorSpikeRemoval", &ElevatorSpikeRemoval},
                 {"AileronSpikeRemoval", &AileronSpikeRemoval},
                 {"ReversedElevatorTrim", &ReversedElevatorTrim},
                 {"ClockSync", &ClockSync}});
    PutNumber("ClockSyncMins", ClockSyncMins);
    PutYesNo("ClearWeatherDynamics", ClearWeatherDynamics);
    Delete("FixWindows");
    PutYesNo("PauseAfterCrash", PauseAfterCrash);
    PutNumber("BrakeReleaseThreshold", (BrakeReleaseStored + 1) / 2);
    static const char* const SaveDataNames[] = {"No", "Menu", "Auto", "Yes"};
    Put("SaveDataWithFlights", SaveDataNames[SaveDataWithFlights >= 0 && SaveDataWithFlights < 4 ? SaveDataWithFlights : 0]);
    if (!LuaTrapKeyEvent) Put("LuaTrapKeyEvent", "No");
    WriteZapperKeys();
    Put("ShortAircraftNameOk", TriName(ShortAircraftNameOk, "Yes", "No", "Substring"));
    Put("UseProfiles", TriName(ProfileMode, "Yes", "No", "Files"));
    if (SimVersion)
        PutFileYesNo(SimVersion == 2020 ? "AutoSave" : "AutoSave24", "AutoSaveEnabled", AutoSaveSwitch);
    PutFileYesNo("GPSout", "GPSoutEnabled", GpsOutSwitches & 1);
    PutFileYesNo("GPSout2", "GPSoutEnabled", GpsOutSwitches & 2);
    PutYesNo("LanvexLuaGlobals", LanvexLuaGlobals);
    WriteTrafficLimiterKeys();
    WriteTextFileKeys();
    PutTriState("VRIDisableCMDRST", VRIDisableCMDRST);
    PutTriState("SetForegroundOnKeySend", SetForegroundOnKeySend);
    LeaveIniCacheLock();
}

void WriteLogOptions() {
    EnterIniCacheLock();
    Delete("Log");
    struct { const char* key; bool on; } bits[] = {
        {"LogWeather", LogOn(1)}, {"LogWrites", LogOn(2)},  {"LogReads", LogOn(3)},
        {"LogEvents", LogOn(61)}, {"LogInputEvents", LogOn(38)}, {"LogLua", LogOn(63)},
        {"DebugLua", DebugLua != 0}, {"LogAxes", LogOn(60)}, {"LogButtonsKeys", LogOn(62)},
    };
    for (auto& b : bits) Put(b.key, b.on ? "Yes" : nullptr);
    Delete("NoAxisIntercepts");
    PutYesNo("AxisIntercepts", AxisIntercepts);
    PutYesNo("DontResetAxes", DontResetAxes);
    if (WriteAxesDirect > 0)
        Delete("WriteAxesDirect");
    else
        Put("WriteAxesDirect", WriteAxesDirect == 0 ? "No" : "Post");
    PutHex("ThreadAffinityMask", ThreadAffinityMask);
    PutHex("LuaAffinityMask", LuaAffinityMask);
    if (LogCustomFlag)
        PutHex("LogCustom", static_cast<uint32_t>((LogOptions & 0xFFFFFFE0ull) >> 4));
    else
        Delete("LogCustom");
    Put("LogExtras", LogExtrasFlag ? "Yes" : nullptr);
    PutSwitches({{"GetNearestAirports", &GetNearestAirports},
                 {"LogOptionProtect", &LogOptionProtect},
                 {"AutoConnectToSim", &AutoConnectToSim},
                 {"AutoExitWithSim", &AutoExitWithSim}});
    PutNumber("TimeForLuaClosing", TimeForLuaClosing / 1000);
    PutNumber("TrafficStallTime", TrafficStallTime);
    PutNumber("NormalStallTime", NormalStallTime);
    PutNumber("LuaRerunDelay", LuaRerunDelay);
    PutNumber("ComReadLoopTime", ComReadLoopTime);
    PutNumber("ComWriteLoopTime", ComWriteLoopTime);
    DeleteAll({"SimConnectStallTime", "TCAStables", "ReWriteXpndrTime", "ReWriteCOM1Time"});
    WriteMonitorSettings();
    LeaveIniCacheLock();
}

void SaveOptions() {
    EnterIniCacheLock();
    WriteGeneralOptions();
    if (HotKeyVirtualKey) {
        char text[32];
        snprintf(text, sizeof text, "%u,%u", HotKeyVirtualKey, HotKeyShiftCode(HotKeyModifiers));
        Put("InvokeTAVRIXOptionsKey", text);
    } else {
        Put("InvokeTAVRIXOptionsKey", "No");
    }
    PutYesNo("ProvideAIdata", ProvideAIdata);
    PutYesNo("ProvideAIairports", ProvideAIairports);
    PutYesNo("AxesWrongRange", AxesWrongRange);
    Put("TCASid", TcasIdNames[TCASidIndex >= 0 && TCASidIndex < 6 ? TCASidIndex : 1]);
    char text[32];
    if (TCASrange1 == TCASrange2)
        snprintf(text, sizeof text, "%d", TCASrange1);
    else
        snprintf(text, sizeof text, "%d,%d", TCASrange1, TCASrange2);
    Put("TCASrange", text);
    PutYesNo("AxisCalibration", SlopeCurveFlag >= 0);
    Put("DirectAxesToCalibs", TriName(DirectAxesToCalibs, "Yes", "No", "All"));
    PutFileYesNo("Corvane", "Lanvexenabled", Lanvexenabled);
    if (OptionsDialogOffset[0] == 0 && OptionsDialogOffset[1] == 0) {
        Delete("OptionsDialogOffset");
    } else {
        snprintf(text, sizeof text, "%d, %d", OptionsDialogOffset[0], OptionsDialogOffset[1]);
        Put("OptionsDialogOffset", text);
    }
    WriteLogOptions();
    WriteIniKey("General", nullptr, nullptr, IniFilePath);
    LeaveIniCacheLock();
}
