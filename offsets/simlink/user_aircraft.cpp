#include "lua_host/plugins/plugin_host.h"
#include "offsets/simlink/user_aircraft.h"

#include <windows.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "controls/autos/auto_commands.h"
#include "controls/calibration/calibration.h"
#include "controls/profiles/profiles.h"
#include "core/settings/ini_cache.h"
#include "core/log.h"
#include "core/window/main_window.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "lan_server/lan_server.h"
#include "offsets/flights/autosave.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/keys/key_events.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_dispatch.h"
#include "offsets/simlink/sim_link.h"
#include "offsets/simvars/simvar_hooks.h"
#include "offsets/simlink/simvar_log.h"
#include "offsets/simvars/simvar_receive.h"
#include "offsets/simvars/simvar_table.h"
#include "simconnect/simconnect.h"
#include "wasm/client/wapi_start.h"
#include "wasm/lvar_offsets/lvar_log_window.h"
#include "options_ui/monitor/monitor.h"

uint32_t DefinitionRequestSendId[25];
uint32_t PositionSeen;
bool DmeInRange[2];
int StartUpOpenFailures;
int DataStallReconnects;

namespace {

constexpr uint64_t SvDifferenceSide = SimVarBit(32);   // one side of the difference at 0x3BFC
constexpr uint64_t SvDifferenceB = SimVarBit(33);      // the integer side
constexpr uint64_t SvAircraftWind = SimVarBit(37);
constexpr uint64_t SvAmbientWind = SimVarBit(38);
constexpr uint64_t SvMaxBank = SimVarBit(39);
constexpr uint64_t SvSeason = SimVarBit(41);
constexpr uint64_t SvAircraftType = SimVarBit(49);

constexpr double Pi = 3.14159265358979323846;

// Per-run state of the reactions.
bool IpcInitStarted, IpcReadyStarted;
bool AircraftAutosRunning;
double LastBatteryVoltage;
bool TouchdownLatch;
int AutoBrakeState;
int TorqueCountdown;
int32_t SpoilerHandle;
int32_t SpoilerArmed = -1;   // not known yet
double DifferenceA;
int32_t DifferenceB;

template <typename T>
T ValueOf(const uint8_t* value, uint32_t size) {
    T v{};
    if (size >= sizeof(T)) memcpy(&v, value, sizeof(T));
    return v;
}

void SetInitialStallTime(int seconds) {
    InitialStallTime = seconds;
    RunInitialStallTime = seconds;
    WriteGeneralNumberNow("InitialStallTime", seconds);
}

void KeepTuningActive() { WriteGeneralNow("StartUpTuningActive", "Yes"); }
void EndTuning() { WriteGeneralNow("StartUpTuningActive", nullptr); }

// The first flying camera state of an auto-tuning run: the connect delay and
// the initial stall time are adjusted from the failures this start needed.
void FinishStartUpTuning() {
    StartUpTuningActive = false;
    int f = StartUpOpenFailures, r = DataStallReconnects, s = InitialStallTime;
    int d = DetectToConnectDelayAuto;
    if (r > 1) f += r - 1;
    if (f == 0 && r == 0) {
        if (d < 31) {
            if (InitialStallTime != 15) {
                SetInitialStallTime(15);
                WriteLogLine("**** Auto-start tuning complete: initial stall time set to 15 seconds");
            } else {
                WriteLogLine("**** Auto-start tuning complete: no action required");
            }
            EndTuning();
        } else {
            d = d - 10 < 30 ? 30 : d - 10;
            if (InitialStallTime == 15) {
                LogF("**** Auto-start tuning complete: DetectToConnectDelayAuto reduced to %d. Auto-tuning will run "
                     "again on next auto-start.",
                     d);
            } else {
                SetInitialStallTime(15);
                LogF("**** Auto-start tuning complete: DetectToConnectDelayAuto reduced to %d, InitialStallTime set to "
                     "%d. Auto-tuning will run again on next auto-start.",
                     d, 15);
            }
            DetectToConnectDelayAuto = d;
            WriteGeneralNumberNow("DetectToConnectDelayAuto", d);
            KeepTuningActive();
        }
    } else if (f == 0) {
        WriteLogLine("**** Auto-start tuning complete: one re-connection detected but this should not cause issues (no "
                     "changes made)");
        EndTuning();
    } else {
        d += f * s + 5 * r;
        if (d <= 500) {
            EndTuning();
            SetInitialStallTime(15);
            LogF("**** Auto-start tuning complete: DetectToConnectDelayAuto increased to %d, InitialStallTime set to %d "
                 "seconds",
                 d, 15);
        } else {
            d = 500;
            // The stall time grows to its cap of 60; once there, the next run
            // gives up with the maximum values instead of repeating forever.
            if (InitialStallTime < 60) {
                SetInitialStallTime(InitialStallTime + 5 > 60 ? 60 : InitialStallTime + 5);
                KeepTuningActive();
                LogF("**** Auto-start tuning done: DetectToConnectDelayAuto set to %d (maximum value), InitialStallTime "
                     "increased to %d. Auto-tuning will run again on next auto-start.",
                     d, InitialStallTime);
            } else {
                SetInitialStallTime(100);
                EndTuning();
                WriteLogLine("**** Auto-start tuning complete: maximum values set. Please contact TAVRIX7 support (and "
                             "attach your log file).");
            }
        }
        DetectToConnectDelayAuto = d;
        WriteGeneralNumberNow("DetectToConnectDelayAuto", d);
    }
    StartUpTuningDoneVersion = 1;
    WriteGeneralNumberNow("StartUpTuningDoneVersion", 1);
}

void KillAircraftAutos(const char* line) {
    if (!AircraftAutosRunning) return;
    WriteLogLine(line);
    KillAutoGroupPlugins();
    AircraftAutosRunning = false;
}

void StopWapiInMenu(const char* line) {
    if (!WapiClientRunning() || !StopWAPIInMenu) return;
    WriteLogLine(line);
    StopWapiClient();
}

// Leaving for a menu: what runs only while flying is stopped.
void EnterMenuState() {
    OffsetReadImage[0x3365] |= 1;
    PokeOffset<uint16_t>(0x0264, 0);
}

void ForgetInputEvents() {
    if (!InputEventsRequested()) return;
    DropInputEvents();
    RefreshWelcomeText();
}

bool IsFlying(uint8_t state) { return state >= 2 && state <= 10; }

bool IsMenuState(uint8_t state) {
    return state <= 1 || (state >= 11 && state <= 15) || (state >= 17 && state <= 24) || state == 36;
}

void CameraStateReadiness(uint8_t state) {
    bool flying = IsFlying(state);
    if (StartUpTuningActive && flying) {
        FinishStartUpTuning();
    } else if (!StartUpTuningActive && StartUpOpenFailures && StartMode != 0 && StartUpTuningDoneVersion != -1) {
        // While a tuning is pending for this run the failures are its input;
        // only otherwise are they noted for the next automatic start.
        WriteLogLine("**** Some re-connection attempts during start-up were detected. TAVRIX7 will run auto-start "
                     "tuning when next auto-started.");
        WriteGeneralNow("StartUpTuningActive", "Yes");
        StartUpOpenFailures = 0;
    }
    if (!InputEventsRequested() && flying) RequestInputEventList();
    if (!WasmClientPresent() && flying) StartAircraftAutos("Checking aircraft lua Autos (no WAPI)....");
    if (SimVersion != 2024) return;
    if (flying) {
        OffsetReadImage[0x3365] &= ~1;
        InstallKeyboardHook();
        if (WasmClientPresent()) {
            if (!WapiClientRunning())
                StartWapiClient("Starting WAPI (WAPI enabled)...");
            else
                EnableWasmMenu();
        }
        RefreshWelcomeText();
    } else if (IsMenuState(state)) {
        char line[64];
        snprintf(line, sizeof line, "Killing aircraft lua Autos (%d)....", state);
        KillAircraftAutos(line);
        CloseLvarLogWindow();
        EnterMenuState();
        StopWapiInMenu("Stopping WAPI (as MSFS in menu)...");
        DisableWasmMenu();
        RefreshWelcomeText();
        RemoveKeyboardHook();
        AutoSaveSuspended = false;
        ForgetInputEvents();
    }
}

void ParkingStateReadiness(uint8_t state) {
    if (LogOn(43))
        LogF("## WHYSTART: Plane Parking state change: %d (Camera State=%d, luasLoaded=%d)", state,
             OffsetReadImage[0x026D], AircraftAutosRunning ? 1 : 0);
    if (state == 0) {
        OffsetReadImage[0x3365] &= ~1;
        InstallKeyboardHook();
        return;
    }
    EnterMenuState();
    KillAircraftAutos("Killing aircraft lua Autos..");
    StopWapiInMenu("Stopping WAPI (as MSFS in main menu)...");
    DisableWasmMenu();
    RefreshWelcomeText();
    RemoveKeyboardHook();
    AutoSaveSuspended = false;
    ForgetInputEvents();
    CloseLvarLogWindow();
}

// The battery voltage may only fall by 1/MagicBattery of each drop (never with
// 0), so aircraft whose battery drains too fast stay usable.
void AdjustBatteryVoltage(double v) {
    double p = LastBatteryVoltage;
    if (p != 0 && MagicBattery != 1 && v < p) {
        double kept = MagicBattery == 0 ? p : p - (p - v) / MagicBattery;
        PokeOffset<double>(0x2834, kept);
        WriteOffsets(0x2834, 8, &kept, SourceInternal, false, false);
        LastBatteryVoltage = kept;
    } else {
        LastBatteryVoltage = v;
    }
}

void CheckAirbus() {
    char type[24] = {};
    memcpy(type, OffsetReadImage + 0x3160, 23);
    bool overridden = CalOptions.brakeThresholdFromSection;
    if (!overridden && _strnicmp(type, "airbus", 6) == 0) {
        BrakeReleaseCurrent = 0;
        if (LogOn(4)) WriteLogLine("*** CHECKAIRBUS: AirBus detected and brake release not overridden - brake release set to 0");
    } else if (LogOn(4)) {
        LogF("*** CHECKAIRBUS: Airbus not detected or brake release not overridden (fBrakeReleaseOverridden=%d, "
             "nBrakeRelease=%d, 0x3160='%s')",
             overridden ? 1 : 0, BrakeReleaseCurrent, type);
    }
}

void VerticalSpeedReaction(const SimVarEntry& row, double v) {
    if (!row.secondOffset || !row.thirdOffset) return;
    if (PeekOffset<uint16_t>(0x0366) == 0 && PeekOffset<uint16_t>(0x3364) == 0)
        PokeOffset<int32_t>(uint16_t(row.thirdOffset), PeekOffset<int32_t>(uint16_t(row.offset)));
    PokeOffset<uint16_t>(uint16_t(row.secondOffset), uint16_t(int32_t(0.5f - float(v) * 60.0f)));
}

// Touchdown G: airborne the word follows; on the ground it keeps rising with
// the value and holds the peak from the first fall.
void GForceReaction(const SimVarEntry& row) {
    if (PeekOffset<uint16_t>(0x3364) != 0 || !row.thirdOffset) return;
    int16_t now = PeekOffset<int16_t>(uint16_t(row.offset));
    uint16_t third = uint16_t(row.thirdOffset);
    if (PeekOffset<uint16_t>(0x0366) == 0) {
        PokeOffset<int16_t>(third, now);
        TouchdownLatch = false;
    } else if (!TouchdownLatch) {
        if (now >= PeekOffset<int16_t>(third)) PokeOffset<int16_t>(third, now);
        else TouchdownLatch = true;
    }
}

uint16_t TimeWord(double x) {
    x += 0.5;
    if (!(x > 0)) return 0;
    return x >= 65535 ? 65535 : uint16_t(x);
}

int DmeIndex(const SimVarEntry& row) { return row.offset < 0x0306 ? 0 : 1; }

void PutText(uint32_t offset, const char* text) {
    size_t n = strlen(text) + 1;
    if (offset && offset + n <= OffsetAreaSize) memcpy(OffsetReadImage + offset, text, n);
}

// The stored distance is in tenths of a mile; the time word is derived from
// the distance and the speed word beside it.
void DmeDistanceReaction(const SimVarEntry& row, double scaled) {
    uint16_t at = uint16_t(row.offset);
    int32_t d = PeekOffset<uint16_t>(at);
    // A negative distance means no station in range.
    bool inRange = scaled >= 0;
    if (!inRange) {
        d = 0;
        scaled = 0;
        PokeOffset<uint16_t>(at, 0);
    }
    DmeInRange[DmeIndex(row)] = inRange;
    int shown = d > 9999 ? 9999 : d;
    char text[8];
    if (shown < 1000) snprintf(text, sizeof text, "%02d.%c", shown / 10, '0' + shown % 10);
    else snprintf(text, sizeof text, "%d.", shown / 10);
    PutText(row.secondOffset, text);
    uint16_t speed = PeekOffset<uint16_t>(uint16_t(at + 2));
    PokeOffset<uint16_t>(uint16_t(at + 4), speed ? TimeWord(scaled * 36000.0 / speed) : 0);
}

void DmeSpeedReaction(const SimVarEntry& row, double v, double scaled) {
    uint16_t at = uint16_t(row.offset);
    int32_t s = PeekOffset<uint16_t>(at);
    if (scaled < 0) {
        s = 0;
        PokeOffset<uint16_t>(at, 0);
    }
    int shown = s > 9999 ? 9999 : s;
    char text[8];
    snprintf(text, sizeof text, "%03d", shown / 10);
    PutText(row.secondOffset, text);
    // Below a knot the station is as good as not closing: no time to go.
    uint16_t distance = PeekOffset<uint16_t>(uint16_t(at - 2));
    PokeOffset<uint16_t>(uint16_t(at + 2), v <= 0.9 ? 9999 : TimeWord(distance * 36000.0 / scaled));
}

void SeasonReaction(const SimVarEntry& row) {
    uint16_t day = PeekOffset<uint16_t>(uint16_t(row.offset));
    uint16_t season = day < 80 ? 0 : day < 172 ? 1 : day < 264 ? 2 : day < 355 ? 3 : 0;
    PokeOffset<uint16_t>(0x0248, season);
}

void AutoBrakeReaction(uint8_t n) {
    static const char* const Names[] = {"OFF", "LO", "MED", "MAX"};
    if (n == 0) {
        if (AutoBrakeState == 1) return;
        AutoBrakeState = 1;
        if (LogOn(4)) LogF("AutoBrake-Status change (only for A320Neo): %s", "LO");
    } else if (n != AutoBrakeState + 1) {
        AutoBrakeState = n - 1;
        if (LogOn(4))
            LogF("AutoBrake-Status change (only for A320Neo): %s",
                 AutoBrakeState >= 1 && AutoBrakeState <= 3 ? Names[AutoBrakeState] : Names[0]);
    }
}

void TorqueReaction(const SimVarEntry& row) {
    if (row.offset == 0x08F4) {
        TorqueCountdown = 2;
    } else if (TorqueCountdown > 0) {
        TorqueCountdown--;
    } else {
        PokeOffset<int32_t>(0x08F4, int32_t(PeekOffset<float>(0x0920) * 16384.0 / 600.0 + 0.5));
    }
}

void SpoilerReaction(const SimVarEntry& row) {
    if (row.offset == 0x0BD0) SpoilerHandle = PeekOffset<int32_t>(0x0BD0);
    else SpoilerArmed = PeekOffset<int32_t>(0x0BCC);
    if (SpoilerArmed < 0) return;
    if (SpoilerHandle < 5620 && !SpoilerArmed) {
        PokeOffset<int32_t>(0x0BD0, 0);
        SpoilerHandle = 0;
        return;
    }
    PokeOffset<int32_t>(0x0BD0, SpoilerHandle);
    if (SpoilerHandle <= 5620 && SpoilerArmed) {
        PokeOffset<int32_t>(0x0BD0, 4800);
        PokeOffset<uint16_t>(0x0BCC, 1);
        SpoilerHandle = 4800;
    }
}

struct EngineSwitches {
    uint16_t word, starter, leftMagneto, rightMagneto, alternator;
};
const EngineSwitches Engines[4] = {
    {0x0892, 0x3B00, 0x3810, 0x3814, 0x3B9C},
    {0x092A, 0x3A40, 0x3750, 0x3754, 0x3ADC},
    {0x09C2, 0x3980, 0x3690, 0x3694, 0x3A1C},
    {0x0A5A, 0x38C0, 0x35D0, 0x35D4, 0x395C},
};

void EngineSwitchWord(int engine) {
    const EngineSwitches& e = Engines[engine - 1];
    bool starter = PeekOffset<uint32_t>(e.starter) != 0;
    uint16_t word;
    if (OffsetReadImage[0x0609] == 0)
        word = starter ? 4 : uint16_t(2 * (PeekOffset<uint32_t>(e.leftMagneto) != 0) + (PeekOffset<uint32_t>(e.rightMagneto) != 0));
    else
        word = starter ? 1 : PeekOffset<uint32_t>(e.alternator) ? 2 : 0;
    PokeOffset<uint16_t>(e.word, word);
}

// Direction a wind blows from, from its x and z components, in its quadrant.
double WindDirection(double x, double z) {
    double a = std::fabs(z) <= 0.1 ? 90.0 : std::atan(std::fabs(x) / std::fabs(z)) * 180.0 / Pi;
    if (x >= 0) return z >= 0 ? a : 180.0 - a;
    return z >= 0 ? 360.0 - a : 180.0 + a;
}

double Below360(double d) {
    while (d >= 360.0) d -= 360.0;
    while (d < 0) d += 360.0;
    return d;
}

void LogAircraftWind() {
    double x = PeekOffset<double>(0x2DC8), z = PeekOffset<double>(0x2DD8);
    double direction = Below360(WindDirection(x, z) + MirrorMagVar);
    double speed = std::sqrt(x * x + z * z) * 381.0 * 3600.0 / 2315000.0;
    LogF("Aircraft wind: %03.0f/%.0f (Act %03.0f/%.0f)", direction, speed, MirrorAmbientWindDirection,
         MirrorAmbientWindVelocity);
}

void LogAmbientWind() {
    double x = PeekOffset<double>(0x3470), z = PeekOffset<double>(0x3480);
    double direction = Below360(WindDirection(x, z) + 180.0 + MirrorMagVar);
    double speed = std::sqrt(x * x + z * z) * 3600.0 / 1852.0;
    double actual = MirrorAmbientWindVelocity, actualDirection = MirrorAmbientWindDirection;
    bool mismatch = (actual > 2 && std::fabs(direction - actualDirection) > 3) || std::fabs(speed - actual) > 3;
    LogF("Ambient wind: %03.0f/%.0f (Act %03.0f/%.0f) %s", direction, speed, actualDirection, actual,
         mismatch ? "MISMATCH!" : "OKAY");
}

// Logs the datum when due; true when it was logged.
bool LogDatum(int32_t rowIndex, const uint8_t* item, uint32_t available, double v, int logAlways) {
    SimVarEntry& row = SimVarTable[rowIndex];
    if (!logAlways) {
        if (v == row.lastLoggedValue) return false;
        row.lastLoggedValue = v;
    }
    LogSimVarReceived(rowIndex, item, available, logAlways != 0);
    return true;
}

void Mirror(const SimVarEntry& row, const uint8_t* value, uint32_t size) {
    uint32_t type = SimVarDefinitions[row.definitionId].dataType;
    if (type == SvFloat64) *row.mirror = ValueOf<double>(value, size);
    else if (type == SvFloat32) *row.mirror = ValueOf<float>(value, size);
    else if (type == SvInt32 && row.code == 2) *row.mirror = ValueOf<int32_t>(value, size);
}

void Difference(const SimVarEntry& row, const uint8_t* value, uint32_t size) {
    if (row.flags & SvDifferenceB) DifferenceB = ValueOf<int32_t>(value, size);
    else DifferenceA = ValueOf<double>(value, size);
    double x = (DifferenceA - DifferenceB) * 256.0 + 0.5;
    PokeOffset<uint32_t>(0x3BFC, uint32_t(int64_t(x)));
}

void RowReactions(int32_t rowIndex, const uint8_t* value, uint32_t size, double v, bool logged, int logAlways,
                  bool first, const uint8_t* item, uint32_t available) {
    SimVarEntry& row = SimVarTable[rowIndex];
    uint64_t flags = row.flags;
    double scaled = double(row.scale) * v;
    if (row.code == 2 && (flags & SvBatteryVoltage)) AdjustBatteryVoltage(v);
    if (flags & SvAircraftType) CheckAirbus();
    if (flags & SvVerticalSpeed) VerticalSpeedReaction(row, v);
    if (flags & SvGForce) GForceReaction(row);
    if (flags & SvDmeDistance) DmeDistanceReaction(row, scaled);
    if (flags & SvDmeSpeed) DmeSpeedReaction(row, v, scaled);
    if (flags & SvSeason) SeasonReaction(row);
    ShowMonitoredValues(0);
    if (!logged && MonitorLogsToLogFile() && IsMonitoredSimVarRow(rowIndex)) {
        LogDatum(rowIndex, item, available, v, logAlways);
        logged = true;
    }
    if ((flags & SvGear) && OffsetReadImage[0x060C] == 0)
        for (uint16_t at : {0x0BEC, 0x0BF0, 0x0BF4}) PokeOffset<uint32_t>(at, 0x3FFF);
    if (AdjustNavForMagVar && (row.offset == 0x0C40 || row.offset == 0x0C42)) {
        int k = row.offset == 0x0C40 ? 0 : 1;
        if (LocaliserKept[k])
            PokeOffset<uint16_t>(k == 0 ? 0x0870 : 0x0844,
                                 uint16_t(LocaliserNoMagVar[k] + PeekOffset<int16_t>(uint16_t(row.offset))));
    }
    if (row.offset == 0x2F80) AutoBrakeReaction(OffsetReadImage[0x2F80]);
    if (row.offset == 0x026D) CameraStateReadiness(OffsetReadImage[0x026D]);
    if (row.offset == 0x062B) ParkingStateReadiness(OffsetReadImage[0x062B]);
    if ((flags & SvSpecialReceive) && row.offset == 0x0020)
        PokeOffset<uint16_t>(0x0B4C, uint16_t(PeekOffset<int32_t>(0x0020) / 256));
    if ((flags & SvSpecialReceive) && (row.offset == 0x08F4 || row.offset == 0x0920)) TorqueReaction(row);
    if (flags & SvSpoilers) SpoilerReaction(row);
    if (flags & SvRotorBrake) RememberedRotorBrake = PeekOffset<uint16_t>(0x0822);
    if (flags & SvMaxBank) RememberedMaxBank = PeekOffset<uint32_t>(0x2E04);
    if (row.offset >= 0x05C4 && row.offset <= 0x05D0 && (row.offset & 3) == 0)
        RememberedComFrequencies[(row.offset - 0x05C4) / 4] = ValueOf<uint32_t>(value, size);
    for (int i = 1; i < 4; i++) PokeOffset<uint32_t>(uint16_t(0x05C4 + 4 * i), RememberedComFrequencies[i]);
    if ((flags & SvAircraftWind) && logged) LogAircraftWind();
    if ((flags & SvAmbientWind) && logged) LogAmbientWind();
    int engine = int(flags & SvEngineMask);
    if (engine >= 1 && engine <= 4) EngineSwitchWord(engine);
    if (first && LogOn(36) && (flags & SvSimWrite) && !(flags & (SvReadOnly | SvWriteBlocked)) && row.length &&
        row.offset + row.length <= OffsetAreaSize)
        LogIpcAccess(row.offset, OffsetReadImage + row.offset, row.length, true, int32_t(SourceInternal));
    if (OffsetChangeEventsHook) OffsetChangeEventsHook();
}

}  // namespace

bool AircraftAutosRunningNow() { return AircraftAutosRunning; }

void KillAircraftAutosOnSimStop() { KillAircraftAutos("Killing aircraft lua Autos..."); }

// "ipcReady.lua" once per run, then [Auto] and the aircraft's or profile's
// section; nothing while the automatic plug-ins run already.
void StartAircraftAutos(const char* line) {
    if (AircraftAutosRunning) return;
    WriteLogLine(line);
    if (!IpcReadyStarted) {
        IpcReadyStarted = true;
        StartAutomaticPlugin("ipcReady.lua");
    }
    RunAutoSection(nullptr);
    const char* profile = CurrentProfileNameText();
    RunAutoSection(profile[0] ? profile : reinterpret_cast<const char*>(OffsetReadImage + 0x3D00));
    AircraftAutosRunning = true;
}

void StartUserAircraftRequests() {
    RequestKeyboardInput();
    WriteLogLine("Requesting user aircraft data...");
    for (uint32_t d = 0; d <= SimVarDefinitionCount; d++) {
        if (!DefinitionRowCount[d]) continue;
        if (LogOn(14)) LogF("RequestData for DDEF %u Aircraft (item count = %d)", d, DefinitionRowCount[d]);
        uint32_t period = DefinitionPeriod(d);
        // Logging every value: once-only values come every second so they show.
        if (LogOn(14) && period == SIMCONNECT_PERIOD_ONCE) period = SIMCONNECT_PERIOD_SECOND;
        SimSendLock lock;
        SimConnect_RequestDataOnSimObject(SimConnectHandle, d, d, UserObjectId, period,
                                          SIMCONNECT_DATA_REQUEST_FLAG_CHANGED | SIMCONNECT_DATA_REQUEST_FLAG_TAGGED);
        DWORD id = 0;
        SimConnect_GetLastSentPacketID(SimConnectHandle, &id);
        DefinitionRequestSendId[d] = id;
    }
    if (!IpcInitStarted) {
        IpcInitStarted = true;
        StartAutomaticPlugin("ipcInit.lua");
    }
}

void ReceiveUserAircraftData(const uint8_t* message, uint32_t size, bool mainConnection) {
    StallCountdown = 0;
    AircraftDataFlowing = true;
    if (!message || size < 40) return;
    uint32_t count;
    memcpy(&count, message + 36, 4);
    uint32_t at = 40;
    bool stamped = false;
    for (uint32_t n = 0; n < count; n++) {
        // Every item is checked against the message and the live table before
        // anything of it is read: the message comes from outside.
        if (size - at < 4) {
            LogF("**** SimObjectData: %u items announced but only %u in the message", count, n);
            return;
        }
        uint32_t rowIndex;
        memcpy(&rowIndex, message + at, 4);
        if (rowIndex == 0 || rowIndex >= uint32_t(SimVarRowCount) || !SimVarTable[rowIndex].definitionId ||
            SimVarTable[rowIndex].definitionId > SimVarDefinitionCount) {
            LogF("**** SimObjectData: datum %u (item %u) has no SimVar definition, rest of message ignored", rowIndex, n);
            return;
        }
        const SimVarEntry& row = SimVarTable[rowIndex];
        uint32_t itemSize = SimVarDefinitions[row.definitionId].itemSize;
        if (size - at < itemSize) {
            LogF("**** SimObjectData: datum %u (item %u) runs past the message, rest of message ignored", rowIndex, n);
            return;
        }
        if (mainConnection && (row.flags & SvPosition)) {
            if (!stamped) {
                UpdateTickOffsets();   // the clock offsets at the moment the value arrives
                PokeOffset<double>(0x0588, ElapsedMs / 1000.0);
                PokeOffset<uint32_t>(0x0584, 0);
                stamped = true;
            }
            uint32_t bit = (row.offset - 0x0560) / 4;
            if (row.offset >= 0x0560 && bit < 32) PokeOffset<uint32_t>(0x0584, PeekOffset<uint32_t>(0x0584) | (1u << bit));
            if (row.offset == 0x0560) PositionSeen |= 1;
            if (row.offset == 0x0568) PositionSeen |= 2;
        }
        ProcessUserSimVarDatum(message + at, itemSize, 1);
        at += itemSize;
    }
    // New values go to the LAN clients now rather than at the next frame.
    if (Lanvexenabled) KickLanSendCycle();
}

void ProcessUserSimVarDatum(const uint8_t* item, uint32_t available, int logAlways) {
    if (!item || available < 4 || !SimVarTable) return;
    uint32_t rowIndex;
    memcpy(&rowIndex, item, 4);
    if (rowIndex == 0 || rowIndex >= uint32_t(SimVarRowCount)) return;
    SimVarEntry& row = SimVarTable[rowIndex];
    if (!row.definitionId || row.definitionId > SimVarDefinitionCount) return;
    uint32_t size = SimVarValueSize(row.definitionId);
    if (available - 4 < size) return;
    const uint8_t* value = item + 4;
    int32_t index = int32_t(rowIndex);

    row.receptionCount++;
    bool first = row.firstReception == 0;
    if (first) {
        UpdateTickOffsets();   // the clock offsets at the moment the value arrives
        row.firstReception = TickNow ? TickNow : 1;
    }
    double v = SimVarDatumNumber(row, value, size);
    bool logged = false;
    if ((row.flags & SvAlwaysLog) || LogOn(14)) logged = LogDatum(index, item, 4 + size, v, logAlways);
    if (row.mirror) Mirror(row, value, size);
    if (row.flags & SvDifferenceSide) Difference(row, value, size);
    ConvertSimVarDatum(row, value, size);
    RowReactions(index, value, size, v, logged, logAlways, first, item, 4 + size);
}
