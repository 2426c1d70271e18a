#include "core/options.h"

#include <cstring>
#include <strings.h>

#include "core/ini_cache.h"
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
bool Lanvexenabled;
uint32_t DebugLua;
uint32_t HotKeyVirtualKey;
uint32_t HotKeyModifiers;

bool ValueIsYes(const char* value) { return value && strncasecmp(value, "Yes", 3) == 0; }
bool ValueIsNo(const char* value) { return value && strncasecmp(value, "No", 2) == 0; }

int ReadGeneralKey(const char* key, char* dest, uint32_t destSize) {
    return ReadIniKey("General", key, "", dest, destSize, IniFilePath);
}

// Seams: the full start-up options reader and the list readers are not built yet.
void ReadStartupOptions() {}
void ReadLogOptions() {}
void ReadGeneralLists() {}
