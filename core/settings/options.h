// [General] options and the few kept in other sections, with their defaults.
// A switch is on when its value begins with "Yes" and off when it begins with
// "No" (any case); an absent key or empty value leaves the default. The readers
// (settings_read.cpp) fill and clamp these; the writers (settings_write.cpp)
// store them back normalised at every start.
#pragma once
#include <cstdint>

// ---- read by the start-up sequence itself ----
extern int StartMode;              // 0 user, 1 "-auto" (EXE.xml), 2 "-auto2" (MSFS.bat)
extern bool WebSocketServerAutoStart;
extern bool DisableMSFSMonitor;
extern bool SimSearchByEnum;
extern bool KillLuasOnSimStop;
extern bool AutoConnectToSim;
extern bool ShowSplash;
extern bool EnableNewLog;
extern int OpenOnStart;            // 1 open at start, -1 never, 0 otherwise
extern bool AutoExitWithSim;
extern bool AddTrafficOptions;
extern bool RunningOnClientPC;
extern bool UseKeyboardHook;
extern uint32_t ThreadAffinityMask;
extern uint32_t LuaAffinityMask;
extern int UseSimConnection;
extern bool EnableWAPI;
extern bool NoGFDEV;
extern bool Lanvexenabled;         // [Corvane]
extern uint32_t DebugLua;          // plug-in debug switch, 0 or 1
// The show/hide hot key registered by the main window from [General]
// InvokeTAVRIXOptionsKey: its virtual key and its RegisterHotKey modifiers
// (MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN); 0 when no hot key is set.
extern uint32_t HotKeyVirtualKey;
extern uint32_t HotKeyModifiers;

// ---- log flags (ReadLogOptions) ----
extern bool LogExtrasFlag;         // stored back as LogExtras
extern bool LogRCwindow;
extern uint32_t LogLuaNew;
extern bool LogOptionProtect;      // guard of offset 0x3400

// ---- start-up options (ReadStartupOptions) ----
extern int32_t PreviousUpdatedByVersion;
extern bool Init3308Set;
extern uint16_t Init3308;
extern int TransmitErrorsReconnect;
extern bool AutoLoadData;
extern bool SavePreviousFlight;
extern int OptionsDialogOffset[2];
extern bool CorvaneStartEarly;     // [Corvane] StartEarly
extern bool UseEpsilon;
extern bool AutoTuneADF;
extern bool IgnoreAltGrande;
// AxisCalibration: -1 off, 0 "Yes", 1 "SET"; maxima and slopes per axis
// (0 rudder, 1 elevator, 2 aileron).
extern int SlopeCurveFlag;
extern int SlopeMaximum[3];
extern int SlopeValue[3];
extern int DirectAxesToCalibs;     // 0 off, 1 Yes, -1 All
extern uint64_t DirectAxisMask;
extern uint16_t DirectAxisFlags;
extern bool AxesWrongRange;
extern bool FixedTCASoptions;
extern int TCASidIndex;            // 0 Tail, 1 Flight, 2 Type, 3 Title, 4 Type+, 5 Model
extern int MaxNumberOfCustomEvents;
extern int TCASrange1, TCASrange2;
extern uint8_t TcasSettingsRecord[8];
extern bool LetRCseeAIrunways;
extern int TimeForLuaClosing;      // milliseconds
extern int ComReadLoopTime;
extern int ComWriteLoopTime;
extern bool SB4support;
extern int TrafficStallTime;
extern int NumberOfPumps;
extern int DetectToConnectDelay;
extern int DetectToConnectDelayAuto;
extern int InitialStallTime;
extern int NormalStallTime;
extern int StartUpTuningDoneVersion;
extern bool StartUpTuningActive;
extern uint32_t LuaRerunDelay;
extern char TextFileForDisplay[255];
extern int TextFileMaxRead;
extern bool TextFileNumbers;
extern bool TextFilePhonetics;
extern double AIAboveGroundLimit;
extern int ForceTerminateTime;     // milliseconds
extern bool NoActionOn7B91;
extern bool AxisIntercepts;
extern bool DontResetAxes;
extern bool FiddleMachForPM;
extern bool FiddleAppAltForPM;
extern bool FiddleYokeReadsForPM;
extern bool TrafficDataInTwoParts;
extern int WriteAxesDirect;        // 1 on, 0 No, -1 Post
extern int StartImmediately;       // -1 unset, 1 Yes, 0 No
extern bool AdjustNavForMagVar;
extern bool ProvideAIdata;
extern bool SU10ReleaseClientEventFix;
extern bool ObeyThrottleLowerLimit;
extern bool ProvideAIairports;
extern bool UseAIClient;
extern bool StopWAPIInMenu;

// SimConnect notification-group priorities (SetPriorityGroups).
extern uint32_t AxesInputPriority;
extern uint32_t AxesOutputPriority;
extern uint32_t LogEventsPriority;
extern bool PrioritiesConfigured;

// ---- general options (ReadGeneralOptions) ----
extern char AboutUserLine[127];
extern int PMDG737offsets;         // 1 Yes, -1 No, 0 Auto
extern int PMDG777offsets;
extern int MagicBattery;           // 0 Yes, 1 No, else a number up to 999
extern bool LuaTrapKeyEvent;
extern bool UseSystemTime;
extern int NewInterceptTextMenuPos[4];
extern bool oldMpanelButtons;
extern bool JoyScanFile;
extern bool UseAirLocForProfiles;
extern bool TrapMSFSKeys;
extern int MaxButtonAssignments;
extern int JoystickTimeout;
extern int ShortAircraftNameOk;    // 1 Yes, 0 No, -1 substring matching
extern int ProfileMode;            // UseProfiles: 1 Yes, 0 No, -1 Files
extern int InitialKeyRepeatRate;
extern int SubsequentKeyRepeatRate;
extern int SpoilerIncrement;
extern bool ShowPMcontrols;
extern bool ReversedElevatorTrim;
extern bool RudderSpikeRemoval;
extern bool ElevatorSpikeRemoval;
extern bool AileronSpikeRemoval;
extern bool DisconnTrimForAP;
extern bool ZeroElevForAPAlt;
extern bool ThrottleSyncAll;
extern bool EnableExtraButtons;
extern int BrakeReleaseStored;     // BrakeReleaseThreshold doubled
extern int BrakeReleaseCurrent;    // the calibration code's current threshold
extern uint16_t MonitorJoys;
extern bool FixATCselect;
extern int SetForegroundOnKeySend; // -1 unset
extern uint32_t GpsOutSwitches;    // bit 0 [GPSout], bit 1 [GPSout2]
extern bool ClockSync;
extern int ClockSyncMins;
extern bool ClearWeatherDynamics;
extern bool PauseAfterCrash;
extern bool LanvexLuaGlobals;
extern int SaveDataWithFlights;    // 0 No, 1 Menu, 2 Auto, 3 Yes
extern int VRIDisableCMDRST;       // -1 unset

// AI zapper criteria: the current ranges, the stored ranges and the further
// limits (bearing, elevation) scaled with them.
extern bool ZapSoundOn;
extern char ZapSoundFile[255];     // "sound\<name>.wav"
extern double ZapAirRange, ZapAirStoredRange, ZapAirLimits[2];
extern double ZapGroundRange, ZapGroundStoredRange, ZapGroundLimits[2];
extern double ZapCylinderAltDiff;

// Traffic limiter ([Traffic Limiter]).
extern int TargetFrameRate;
extern int TrafficLoLimit;
extern int TrafficHiLimit;
extern int AirportPreference;
extern int GroundPreference;
extern int PlannedAirportsPreference;
extern int NearerPreference;
extern bool GetNearestAirports;
extern uint8_t TrafficLimiterLastWritten[8];   // copy of 0x86E0-0x86E7

bool ValueIsYes(const char* value);
bool ValueIsNo(const char* value);

// Reads [General] key through the section cache into a 255-byte style buffer.
int ReadGeneralKey(const char* key, char* dest, uint32_t destSize);

// The readers and writers of these options.
#include "core/settings/settings.h"
