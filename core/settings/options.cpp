#include "core/settings/options.h"

#include <strings.h>

#include "core/settings/ini_cache.h"
#include "core/log.h"

int StartMode;
bool WebSocketServerAutoStart;
bool DisableMSFSMonitor;
bool SimSearchByEnum;
bool KillLuasOnSimStop;
bool AutoConnectToSim = true;
bool ShowSplash = true;
bool EnableNewLog;
int OpenOnStart;
bool AutoExitWithSim = true;
bool AddTrafficOptions;
bool RunningOnClientPC;
bool UseKeyboardHook;
uint32_t ThreadAffinityMask;
uint32_t LuaAffinityMask;
int UseSimConnection = -1;
bool EnableWAPI = true;
bool NoGFDEV;
bool Lanvexenabled = true;
uint32_t DebugLua;
uint32_t HotKeyVirtualKey;
uint32_t HotKeyModifiers;

bool LogExtrasFlag;
bool LogRCwindow;
uint32_t LogLuaNew;
bool LogOptionProtect = true;

int32_t PreviousUpdatedByVersion;
bool Init3308Set;
uint16_t Init3308;
int TransmitErrorsReconnect = 5;
bool AutoLoadData;
bool SavePreviousFlight = true;
int OptionsDialogOffset[2];
bool CorvaneStartEarly;
bool UseEpsilon;
bool AutoTuneADF;
bool IgnoreAltGrande;
int SlopeCurveFlag = -1;
int SlopeMaximum[3];
int SlopeValue[3];
int DirectAxesToCalibs;
uint64_t DirectAxisMask;
uint16_t DirectAxisFlags;
bool AxesWrongRange;
bool FixedTCASoptions;
int TCASidIndex = 1;
int MaxNumberOfCustomEvents = 1024;
int TCASrange1 = 40, TCASrange2 = 3;
uint8_t TcasSettingsRecord[8];
bool LetRCseeAIrunways = true;
int TimeForLuaClosing = 2000;
int ComReadLoopTime = 10;
int ComWriteLoopTime = 10;
bool SB4support = true;
int TrafficStallTime = 2;
int NumberOfPumps;
int DetectToConnectDelay = 1;
int DetectToConnectDelayAuto = 60;
int InitialStallTime = 20;
int NormalStallTime = 2;
int StartUpTuningDoneVersion;
bool StartUpTuningActive;
uint32_t LuaRerunDelay = 66;
char TextFileForDisplay[255];
int TextFileMaxRead = 4095;
bool TextFileNumbers = true;
bool TextFilePhonetics = true;
double AIAboveGroundLimit;
int ForceTerminateTime;
bool NoActionOn7B91;
bool AxisIntercepts;
bool DontResetAxes;
bool FiddleMachForPM;
bool FiddleAppAltForPM;
bool FiddleYokeReadsForPM;
bool TrafficDataInTwoParts;
int WriteAxesDirect = 1;
int StartImmediately = -1;
bool AdjustNavForMagVar;
bool ProvideAIdata = true;
bool SU10ReleaseClientEventFix = true;
bool ObeyThrottleLowerLimit;
bool ProvideAIairports = true;
bool UseAIClient = true;
bool StopWAPIInMenu;

uint32_t AxesInputPriority = 10000000;
uint32_t AxesOutputPriority = 10000000;
uint32_t LogEventsPriority = 1899999999;
bool PrioritiesConfigured;

char AboutUserLine[127];
int PMDG737offsets;
int PMDG777offsets;
int MagicBattery = 1;
bool LuaTrapKeyEvent = true;
bool UseSystemTime;
int NewInterceptTextMenuPos[4] = {0, 0, 400, 150};
bool oldMpanelButtons;
bool JoyScanFile = true;
bool UseAirLocForProfiles;
bool TrapMSFSKeys;
int MaxButtonAssignments = 2099;
int JoystickTimeout = 20;
int ShortAircraftNameOk = -1;
int ProfileMode = 1;
int InitialKeyRepeatRate = 250;
int SubsequentKeyRepeatRate = 100;
int SpoilerIncrement = 512;
bool ShowPMcontrols;
bool ReversedElevatorTrim;
bool RudderSpikeRemoval;
bool ElevatorSpikeRemoval;
bool AileronSpikeRemoval;
bool DisconnTrimForAP;
bool ZeroElevForAPAlt;
bool ThrottleSyncAll;
bool EnableExtraButtons = true;
int BrakeReleaseStored = 150;
int BrakeReleaseCurrent = 150;
uint16_t MonitorJoys;
bool FixATCselect;
int SetForegroundOnKeySend = -1;
uint32_t GpsOutSwitches;
bool ClockSync;
int ClockSyncMins = 5;
bool ClearWeatherDynamics;
bool PauseAfterCrash;
bool LanvexLuaGlobals = true;
int SaveDataWithFlights;
int VRIDisableCMDRST = -1;

bool ZapSoundOn = true;
char ZapSoundFile[255] = "sound\\firework.wav";
double ZapAirRange = 1.5, ZapAirStoredRange = 1.5, ZapAirLimits[2] = {2.5, 5.0};
double ZapGroundRange = 0.25, ZapGroundStoredRange = 0.25, ZapGroundLimits[2] = {15.0, 5.0};
double ZapCylinderAltDiff;

int TargetFrameRate;
int TrafficLoLimit;
int TrafficHiLimit;
int AirportPreference = 50;
int GroundPreference = 50;
int PlannedAirportsPreference = 50;
int NearerPreference = 50;
bool GetNearestAirports;
uint8_t TrafficLimiterLastWritten[8];

bool ValueIsYes(const char* value) { return value && strncasecmp(value, "Yes", 3) == 0; }
bool ValueIsNo(const char* value) { return value && strncasecmp(value, "No", 2) == 0; }

int ReadGeneralKey(const char* key, char* dest, uint32_t destSize) {
    return ReadIniKey("General", key, "", dest, destSize, IniFilePath);
}
