// The table of running plug-ins: starting, stopping and ending them, their
// ipcPARAM values and flags, and the names of their scripts.
#pragma once
#include <windows.h>

#include <cstdint>

extern "C" {
#include <lua.h>
}

struct LuaEventNode;

constexpr int LuaSlotCount = 256;

// LuaPluginFlags.
constexpr uint32_t PluginLog = 1;
constexpr uint32_t PluginDebug = 2;
constexpr uint32_t PluginQuiet = 4;
constexpr uint32_t PluginAskWaiting = 8;
constexpr uint32_t PluginAskComplete = 16;
constexpr uint32_t PluginOverlayReads = 0x20;
constexpr uint32_t PluginAutoGroup = 64;
constexpr uint32_t PluginAskColour = 128;
constexpr uint32_t PluginEventsCancelled = 0x100;

struct LuaWindowEntry {
    HWND window;
    LuaWindowEntry* next;
};

struct LuaPluginRecord {
    uint32_t id;
    char scriptPath[MAX_PATH];
    uint32_t flags;
    int32_t ipcParam;
    HANDLE thread;
    lua_State* state;
    void (*exitHook)(lua_State*, int);
    uint32_t luaFlags[8];
    HANDLE logFile;
    LuaEventNode* eventList;
    char* askReply;
    uint32_t askReplySize;               // bytes of askReply, bounding the edits
    HWND savedForeground;
    volatile uint32_t inMainLog;
    uint32_t gfdButtons[2];
    int16_t gfdDials[8];
    uint8_t gfdLevers[8];
    uint8_t gfdSelectors[8];
    const char* vriModel;
    const char* vriDevice;
    const char* vriDriver;
    uint32_t startTick;
    UINT_PTR timerId;
    volatile uint32_t timerDue;
    char timerFunction[64];
    volatile uint32_t inDisplay;
    volatile uint32_t inUse;
    LuaWindowEntry* windowList;
    uint32_t generation;                 // raised by every start in this slot
    volatile uint32_t stopRequested;     // told to stop before its state existed
    DWORD threadId;
    volatile uint32_t stateClosed;       // its own exit closed the state (heap, sockets)
};

extern LuaPluginRecord LuaPluginTable[LuaSlotCount];
extern uint32_t LuaNextSlot;
extern lua_State* GlobalLuaState;
extern CRITICAL_SECTION GlobalValuesLock;
extern CRITICAL_SECTION LuaEventLock;
extern CRITICAL_SECTION AskLock;
extern CRITICAL_SECTION DisplayLock;

// Made once by InitSubsystemLocks; deleted by the stop sequence after the
// last plug-in thread has gone.
void InitPluginLocks();
void DeletePluginLocks();
// False before InitPluginLocks and after DeletePluginLocks: nothing to start or stop.
bool PluginLocksReady();

// LuaKillLock, between a plug-in's own exit and a killer's clean-up. A mutex:
// a thread that dies holding it (a fault in a finalizer during its exit)
// hands it to the next taker instead of blocking every later kill and the
// program's stop.
void TakeKillLock();
void GiveKillLock();
// Gives back every hold of the calling thread (a plug-in thread ending on a fault).
void GiveKillLocksHeld();

uint32_t StartLuaPlugin(const char* name, int32_t logMode, int32_t ipcParam, int32_t debugOrPanel, int32_t autoGroup,
                        int32_t stopOnly);
uint32_t KillLuaPlugins(const char* name, int32_t alwaysLog, int32_t unused, int32_t stopOnly, int32_t group);
[[noreturn]] void ExitLuaThread(lua_State* L);
void LuaExitHook(lua_State* L, int code);
void SetLuaParam(const char* name, int32_t value);
void SetLuaFlag(const char* name, int32_t operation, uint32_t flag);
// 1 with the full file name in out, 0 when it can't be made (no program folder,
// or a result longer than MAX_PATH - 1).
int ResolveLuaPath(char out[MAX_PATH], const char* name);
// The same for names that come from outside the program (offset text
// commands): only a plain file name, taken under the plug-in folder.
int ResolveConfinedLuaPath(char out[MAX_PATH], const char* name);
void CloseLuaWindows(LuaWindowEntry* first);

// What a plug-in leaves behind when it ends, taken out of its record
// (caller holds LuaKillLock), and freed after the lock is given back.
struct PluginLeftovers {
    LuaEventNode* events;
    UINT_PTR timer;
    HANDLE log;
    LuaWindowEntry* windows;
};
PluginLeftovers DetachPluginLeftovers(LuaPluginRecord* record);
// Closes the record's thread handle and frees the slot (caller holds LuaKillLock).
void ReleasePluginRecord(LuaPluginRecord* record);

// The record of the state's plug-in, or null for a state without one.
LuaPluginRecord* PluginOf(lua_State* L);
// [LuaFiles] LuaPath, read once; empty when not set.
const char* LuaPathSetting();
void SetLuaPathSetting(const char* path);   // tests and the Lua file scanner
// Waits, serving messages sent to the GUI thread when called there.
void WaitServing(DWORD ms);
