// The program's log: one file a run, a 1 MB buffer in front of it, the "_prev"
// and numbered rotations, the fallback from LogPath to the program folder, the
// optional console that mirrors it, and the paths made at start.
#pragma once
#include <windows.h>
#include <cstdint>

constexpr int32_t LogBufferSize = 1048576;

// Paths made by SetupFilePaths.
extern char ComputerName[16];
extern char ProgramBasePath[MAX_PATH];  // program folder + "TAVRIX7." (up to the last '.')
extern char IniFilePath[MAX_PATH];
extern char LogPathFolder[MAX_PATH];    // [General] LogPath, empty when not set
extern char LogFilePath[MAX_PATH];      // current log file
extern int LogFolderState;              // 0 program folder, 1 LogPath in use, -1 LogPath failed
extern int LogFileNumber;               // N of TAVRIX7.N.log after New Log requests
extern HANDLE LogFile;                  // null while no log file is open

// Log switches; bit 4 (LogExtras) adds the thread id to every line.
extern uint64_t LogOptions;
extern bool LogCustomFlag;
constexpr uint64_t LogBit(int n) { return uint64_t(1) << n; }
inline bool LogOn(int bit) { return (LogOptions & LogBit(bit)) != 0; }

// Console options ([General] Console, ConsoleWindowTopMost).
extern bool ConsoleOption;
extern bool ConsoleTopMost;
extern bool ConsoleOpen;

// Shared raw-line buffer for the statistics and weather writers.
constexpr int RawLineSize = 8192;
extern char RawLineBuffer[RawLineSize];
extern int RawLineLength;
extern int WeatherLineKind;  // 0-7, label of the next weather line

// Kept by other parts of the program and printed when the log closes.
extern double FrameRateMin, FrameRateMax;
extern uint32_t RunningTimeMs, RunningFrameCount, WeatherWriteCount;
extern int32_t MaxAiTraffic, TrafficDeletions;
extern bool AiTrafficInhibited;
extern bool AircraftDataFlowing;   // set while the simulator link receives aircraft data
extern int IpcClientNumber;        // client number taken from the IPC mapping name
extern int DelayedWriteDelay;      // delay set for delayed writes through 0x3BD0

void SetupFilePaths(const char* modulePath);
// "<program folder>\\<file>" into dest (file may be empty: the folder with its backslash).
void ProgramFolderFile(char* dest, size_t size, const char* file);
void UseLogPathFolder(const char* folder);   // [General] LogPath given

// The lock around every log line; the stop sequence holds it while it
// terminates a thread, so that no thread dies inside a log write.
void EnterLogLock();
void LeaveLogLock();

void WriteLogLine(const char* text);
void LogF(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AppendLogBytes(const void* bytes, int32_t count);
void AppendLogText(const char* text);
void AppendLogF(const char* format, ...) __attribute__((format(printf, 1, 2)));
void FlushLogBuffer();   // caller holds LogLock
uint32_t WriteLogFile(const void* bytes, uint32_t count, int32_t* used);
HANDLE OpenLogFile(bool continuing);
void StartNewLogFile(int mode);   // 0 user request, 2 program start
void StartLogNote(bool note, DWORD errorCode, bool continuing, int mode);
void CloseLogFile();

void ConsoleLogWindow(int mode);   // <0 save and close, 0 (re)open, 1 close
BOOL WINAPI ConsoleCtrlHandler(DWORD event);

void LogIpcAccess(uint32_t offset, const void* data, uint32_t length, bool write, int32_t source);
int LogTimeLine(char* buffer);     // null: the line goes to the log
void LogWeatherLine();
const char* ControlName(uint32_t number);
