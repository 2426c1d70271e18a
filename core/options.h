// [General] options read at start-up, and the small helpers every reader uses.
// A switch is on when its value begins with "Yes" and off when it begins with
// "No" (any case); an absent key or empty value leaves the default.
#pragma once
#include <cstdint>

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
extern bool Lanvexenabled;
extern uint32_t DebugLua;          // plug-in debug switch, 0 or 1
// The show/hide hot key registered by the main window from [General]
// InvokeTAVRIXOptionsKey: its virtual key and its RegisterHotKey modifiers
// (MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN); 0 when no hot key is set.
extern uint32_t HotKeyVirtualKey;
extern uint32_t HotKeyModifiers;

bool ValueIsYes(const char* value);
bool ValueIsNo(const char* value);

// Reads [General] key through the section cache into a 255-byte style buffer.
int ReadGeneralKey(const char* key, char* dest, uint32_t destSize);

// Later readers of the settings; each is a seam until its reader exists.
void ReadStartupOptions();
void ReadLogOptions();
void ReadGeneralLists();   // DontLogThese, DontLogTheseIE, StopThese
