#include "lua_host/plugins/plugin_records.h"

#include <malloc.h>

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "devices/display_windows/ext_window.h"
#include "devices/programs/ext_programs.h"
#include "lua_host/events/event_nodes.h"
#include "lua_host/libs/event_lib.h"
#include "lua_host/libs/ext_lib.h"
#include "lua_host/libs/ipc_display.h"
#include "lua_host/plugins/ask_keys.h"
#include "lua_host/plugins/plugin_log.h"
#include "devices/panels/vri_panels.h"
#include "devices/records/device_records.h"
#include "lua_host/plugins/plugin_thread.h"
#include "lua_host/runtime/host_data.h"
#include "lua_host/runtime/lua_bridges.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/simtext/sim_text.h"

LuaPluginRecord LuaPluginTable[LuaSlotCount];
uint32_t LuaNextSlot;
lua_State* GlobalLuaState;
CRITICAL_SECTION GlobalValuesLock;
CRITICAL_SECTION LuaEventLock;
CRITICAL_SECTION AskLock;
CRITICAL_SECTION DisplayLock;

namespace {

HANDLE LuaKillLock;   // a mutex
thread_local int KillLockDepth;
bool LocksReady;
SRWLOCK SlotLock = SRWLOCK_INIT;
bool AffinityLogged;
char LuaPath[MAX_PATH];
bool LuaPathRead;

// The program folder with its last backslash; false when it has none.
bool ProgramFolder(char* out, size_t size) {
    const char* slash = strrchr(ProgramBasePath, '\\');
    if (!slash) return false;
    snprintf(out, size, "%.*s", static_cast<int>(slash - ProgramBasePath) + 1, ProgramBasePath);
    return true;
}

bool OnGuiThread() {
    return InternalWindowHandle && GetWindowThreadProcessId(InternalWindowHandle, nullptr) == GetCurrentThreadId();
}

// Waits for the handle (or the time), serving sent messages on the GUI thread
// so that plug-ins sending requests there can finish.
bool WaitServingFor(HANDLE handle, DWORD ms) {
    if (!OnGuiThread()) return !handle ? (Sleep(ms), false) : WaitForSingleObject(handle, ms) == WAIT_OBJECT_0;
    DWORD start = GetTickCount();
    for (;;) {
        DWORD spent = GetTickCount() - start;
        DWORD left = spent >= ms ? 0 : ms - spent;
        DWORD r = MsgWaitForMultipleObjectsEx(handle ? 1 : 0, handle ? &handle : nullptr, left, QS_SENDMESSAGE, 0);
        if (handle && r == WAIT_OBJECT_0) return true;
        if (r == WAIT_TIMEOUT || r == WAIT_FAILED || left == 0) return false;
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// Clears a record for its next start; keeps its slot number and generation.
void ClearRecord(LuaPluginRecord* r) {
    uint32_t id = r->id, generation = r->generation;
    memset(r, 0, sizeof *r);
    r->id = id;
    r->generation = generation;
}

struct Victim {
    uint32_t generation;
    char path[MAX_PATH];
    lua_State* state;
    HANDLE thread;   // our own duplicate to wait on
    DWORD threadId;
    uint32_t startTick;
    void* heap;
};

bool StillSame(const LuaPluginRecord* r, uint32_t generation) { return r->inUse && r->generation == generation; }

bool Matches(const LuaPluginRecord* r, const char* wanted, int32_t group) {
    if (!r->inUse || !r->thread) return false;
    if (wanted && _stricmp(r->scriptPath, wanted) != 0) return false;
    return group <= 0 || (r->flags & PluginAutoGroup);
}

bool NoteVictim(LuaPluginRecord* r, const char* wanted, int32_t group, Victim* v) {
    if (!r->inUse) return false;   // spares the lock for the free slots
    TakeKillLock();
    bool match = Matches(r, wanted, group);
    if (match) {
        v->generation = r->generation;
        snprintf(v->path, sizeof v->path, "%s", r->scriptPath);
        v->state = r->state;
        v->threadId = r->threadId;
        v->startTick = r->startTick;
        v->heap = r->state ? LuaHostOf(r->state)->heap : nullptr;
        v->thread = nullptr;
        DuplicateHandle(GetCurrentProcess(), r->thread, GetCurrentProcess(), &v->thread, SYNCHRONIZE | THREAD_TERMINATE,
                        FALSE, 0);
    }
    GiveKillLock();
    return match;
}

// The stop flag goes only into the state the victim still runs.
void SetStopFlag(LuaPluginRecord* r, uint32_t generation) {
    TakeKillLock();
    if (StillSame(r, generation)) {
        r->stopRequested = 1;
        if (r->state) LuaHostOf(r->state)->stopflag = 1;
    }
    GiveKillLock();
}

// Ends a thread that did not stop: never inside its state making, its own
// exit, an event walk, the shared globals, an ext handle or program record,
// a program log line or a heap. A lock it died in would never be given back:
// the next start, the global state's close and the killer's own clean-up
// wait for them without a bound.
bool TerminateVictim(LuaPluginRecord* r, Victim& v) {
    // First: a plug-in closing its ports holds the device list for a while
    // (about half a second a port); killed there it would keep it for good.
    bool devices = LockDeviceList();
    TakeKillLock();
    EnterPluginStateLock();
    EnterCriticalSection(&LuaEventLock);
    EnterCriticalSection(&GlobalValuesLock);
    HoldExtHandleOwners();
    EnterHandleTableLock();
    LockProgramList();
    EnterLogLock();
    HoldSocketNotes();
    // The heaps last: a holder of any lock above may allocate.
    HANDLE heaps[] = {GetProcessHeap(), reinterpret_cast<HANDLE>(_get_heap_handle())};
    for (HANDLE heap : heaps) HeapLock(heap);
    bool done = false;
    if (StillSame(r, v.generation) && WaitForSingleObject(v.thread, 0) == WAIT_TIMEOUT) {
        done = TerminateThread(v.thread, 0) != 0;
        WaitForSingleObject(v.thread, 1000);
        r->inMainLog = 0;
        r->inDisplay = 0;
    }
    for (HANDLE heap : heaps) HeapUnlock(heap);
    ReleaseSocketNotes();
    LeaveLogLock();
    UnlockProgramList();
    LeaveHandleTableLock();
    ReleaseExtHandleOwners();
    LeaveCriticalSection(&GlobalValuesLock);
    LeaveCriticalSection(&LuaEventLock);
    LeavePluginStateLock();
    GiveKillLock();
    if (devices) UnlockDeviceList();
    return done;
}

// What the killer tidies for a thread that ended without its own exit.
void CleanUpAfterKill(LuaPluginRecord* r, const Victim& v, bool terminated) {
    TakeKillLock();
    if (!StillSame(r, v.generation)) {
        GiveKillLock();
        return;
    }
    // A thread stopped inside its own exit has closed its state (and heap and
    // sockets) already; freeing them again would touch a destroyed heap.
    bool closedItself = r->stateClosed != 0;
    if (v.state) ClearSimText();
    EndLuaAsk(static_cast<int32_t>(r->id));
    Sleep(1);
    PluginLeftovers left = DetachPluginLeftovers(r);
    FreeEventNodes(left.events);
    // Before the slot is free: a new plug-in there owns sockets of its own.
    // Those of a thread ended inside select or accept would keep their ports.
    CloseOwnedSockets(r);
    ReleasePluginRecord(r);
    GiveKillLock();
    KillPluginTimer(left.timer);
    if (left.log) {
        WriteLuaLogLine(left.log, ">>> Thread killed <<<");
        CloseLuaLog(left.log);
    }
    CloseLuaWindows(left.windows);
    if (v.state) CloseThreadDevices(v.state);
    FreeExtHandles(v.state);
    if (terminated && !closedItself) FreeAbandonedHeap(v.heap);
}

void WarnAll(bool& waited) {
    int count = RaiseTerminateEvents(nullptr, false);
    if (count) WaitServing(static_cast<DWORD>(count + 4));
    if (LuaEventTypeUsed[EvTerminate]) {
        if (LogOn(0)) WriteLogLine("Waiting for lua threads to process termination event...");
        WaitServing(static_cast<DWORD>(TimeForLuaClosing));
        waited = true;
    } else {
        WaitServing(150);
    }
}

void CloseGlobalState() {
    if (!GlobalLuaState) return;
    if (LogOn(0)) WriteLogLine("=== Closing global Lua thread");
    EnterCriticalSection(&GlobalValuesLock);
    ClosePluginState(GlobalLuaState);
    GlobalLuaState = nullptr;
    LeaveCriticalSection(&GlobalValuesLock);
    ClearSimText();
    Sleep(10);
    PostLuaDisplayRequest("", 0);
}

}  // namespace

void TakeKillLock() {
    // WAIT_ABANDONED: its holder died holding it; it is ours all the same.
    WaitForSingleObject(LuaKillLock, INFINITE);
    KillLockDepth++;
}

void GiveKillLock() {
    KillLockDepth--;
    ReleaseMutex(LuaKillLock);
}

void GiveKillLocksHeld() {
    while (KillLockDepth > 0) GiveKillLock();
}

PluginLeftovers DetachPluginLeftovers(LuaPluginRecord* r) {
    PluginLeftovers left{r->eventList, r->timerId, r->logFile, r->windowList};
    r->eventList = nullptr;
    r->timerId = 0;
    r->logFile = nullptr;
    r->windowList = nullptr;
    return left;
}

void ReleasePluginRecord(LuaPluginRecord* r) {
    if (r->thread) CloseHandle(r->thread);
    ClearRecord(r);
}

void InitPluginLocks() {
    if (LocksReady) return;
    LocksReady = true;
    LuaKillLock = CreateMutexA(nullptr, FALSE, nullptr);
    InitializeCriticalSection(&GlobalValuesLock);
    InitializeCriticalSection(&LuaEventLock);
    InitializeCriticalSection(&AskLock);
    InitializeCriticalSection(&DisplayLock);
    InitPluginStateLock();
    InitHandleTableLock();
}

void DeletePluginLocks() {
    if (!LocksReady) return;
    LocksReady = false;
    CloseHandle(LuaKillLock);
    LuaKillLock = nullptr;
    DeleteCriticalSection(&GlobalValuesLock);
    DeleteCriticalSection(&LuaEventLock);
    DeleteCriticalSection(&AskLock);
    DeleteCriticalSection(&DisplayLock);
}

bool PluginLocksReady() { return LocksReady; }

void WaitServing(DWORD ms) { WaitServingFor(nullptr, ms); }

const char* LuaPathSetting() {
    if (!LuaPathRead) {
        LuaPathRead = true;
        GetPrivateProfileStringA("LuaFiles", "LuaPath", "", LuaPath, sizeof LuaPath, IniFilePath);
    }
    return LuaPath;
}

void SetLuaPathSetting(const char* path) {
    snprintf(LuaPath, sizeof LuaPath, "%s", path ? path : "");
    LuaPathRead = true;
}

int ResolveLuaPath(char out[MAX_PATH], const char* name) {
    char result[2 * MAX_PATH + 8];
    int n;
    if (strchr(name, ':')) {
        n = snprintf(result, sizeof result, "%s", name);
    } else {
        char folder[MAX_PATH];
        if (!ProgramFolder(folder, sizeof folder)) return 0;
        const char* luaPath = LuaPathSetting();
        char base[2 * MAX_PATH];
        if (luaPath[0] && !strchr(name, '\\')) {
            size_t len = strlen(luaPath);
            const char* sep = luaPath[len - 1] == '\\' ? "" : "\\";
            if (strchr(luaPath, ':'))
                snprintf(base, sizeof base, "%s%s", luaPath, sep);
            else
                snprintf(base, sizeof base, "%s%s%s", folder, luaPath, sep);
        } else {
            snprintf(base, sizeof base, "%s", folder);
        }
        n = snprintf(result, sizeof result, "%s%s", base, name);
    }
    if (n < 0 || static_cast<size_t>(n) >= sizeof result) return 0;
    bool hasLua = n >= 4 && _stricmp(result + n - 4, ".lua") == 0;
    if (!hasLua) n += snprintf(result + n, sizeof result - n, ".lua");
    if (n >= MAX_PATH) return 0;
    memcpy(out, result, static_cast<size_t>(n) + 1);
    return 1;
}

int ResolveConfinedLuaPath(char out[MAX_PATH], const char* name) {
    if (!name || !name[0] || strpbrk(name, ":\\/") || strstr(name, "..")) return 0;
    return ResolveLuaPath(out, name);
}

LuaPluginRecord* PluginOf(lua_State* L) { return LuaHostOf(L)->hostrecord; }

uint32_t StartLuaPlugin(const char* name, int32_t logMode, int32_t ipcParam, int32_t debugOrPanel, int32_t autoGroup,
                        int32_t stopOnly) {
    if (!name || !LocksReady) return 0;
    uint32_t flags = logMode < 0 ? (PluginLog | PluginQuiet) : logMode > 0 ? PluginLog : 0;
    if (debugOrPanel > 0) flags |= PluginDebug;
    if (autoGroup) flags |= PluginAutoGroup;
    if (!GlobalLuaState) {
        EnterCriticalSection(&GlobalValuesLock);
        if (!GlobalLuaState) GlobalLuaState = NewPluginState(nullptr);
        LeaveCriticalSection(&GlobalValuesLock);
    }
    char path[MAX_PATH];
    if (!ResolveLuaPath(path, name)) return 0;
    if (!KillLuaPlugins(path, logMode, 0, stopOnly, 0)) return 0;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if ((flags & (PluginLog | PluginQuiet)) == PluginLog) LogF("LUA: \"%s\": not found", path);
        return 0;
    }
    Sleep(50);
    LuaPluginRecord* r = nullptr;
    AcquireSRWLockExclusive(&SlotLock);
    for (int i = 0; i < LuaSlotCount && !r; i++) {
        LuaNextSlot = (LuaNextSlot + 1) % LuaSlotCount;
        LuaPluginRecord* candidate = &LuaPluginTable[LuaNextSlot];
        if (!candidate->inUse) {
            r = candidate;
            TakeKillLock();
            ClearRecord(r);
            r->id = LuaNextSlot;
            r->generation++;
            r->inUse = 1;
            GiveKillLock();
        }
    }
    ReleaseSRWLockExclusive(&SlotLock);
    if (!r) {
        WriteLogLine("LUA: Toom many Lua plug-ins already running!");
        return 0;
    }
    r->ipcParam = ipcParam;
    if (debugOrPanel < 0) AttachVriPanel(r, -debugOrPanel - 1);
    snprintf(r->scriptPath, sizeof r->scriptPath, "%s", path);
    r->flags = flags;
    r->exitHook = LuaExitHook;
    if (LogOn(14)) WriteLogLine("About to create Lua thread");
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, LuaThreadProc, reinterpret_cast<void*>(static_cast<uintptr_t>(r->id)),
                                 CREATE_SUSPENDED, &id);
    if (!thread) {
        LogF("LUA: \"%s\": no thread could be made for it (error %lu)", path, GetLastError());
        TakeKillLock();
        ClearRecord(r);
        GiveKillLock();
        return 0;
    }
    if (LuaAffinityMask) {
        DWORD_PTR old = SetThreadAffinityMask(thread, LuaAffinityMask);
        if (!AffinityLogged) {
            AffinityLogged = true;
            if (old)
                LogF("### Changed Lua thread affinity mask from %d [x%02X] to %d [x%02X]", int(old), unsigned(old),
                     int(LuaAffinityMask), unsigned(LuaAffinityMask));
            else
                LogF("### Failed to set Lua thread affinity mask to %d [x%02X], Error = %lu", int(LuaAffinityMask),
                     unsigned(LuaAffinityMask), GetLastError());
        }
    }
    r->thread = thread;
    r->threadId = id;
    r->startTick = GetTickCount();
    ResumeThread(thread);
    if (LogOn(14)) {
        Sleep(3000);
        WriteLogLine("... Thread started okay");
    }
    return 1;
}

uint32_t KillLuaPlugins(const char* name, int32_t alwaysLog, int32_t, int32_t stopOnly, int32_t group) {
    if (!LocksReady) return 1;
    char wanted[MAX_PATH];
    if (name) {
        if (strchr(name, ':'))
            snprintf(wanted, sizeof wanted, "%s", name);
        else if (!ResolveLuaPath(wanted, name))
            return 1;
    }
    bool waited = false;   // one TimeForLuaClosing a call
    if (group < 0 || (!name && group <= 0)) WarnAll(waited);
    bool listed = false;
    for (int slot = 0; slot < LuaSlotCount; slot++) {
        LuaPluginRecord* r = &LuaPluginTable[slot];
        Victim v;
        if (!NoteVictim(r, name ? wanted : nullptr, group, &v)) continue;
        if (group != 0 && LogOn(0)) {
            if (!listed) WriteLogLine("Lua threads being terminated:");
            listed = true;
            LogF("      %d = \"%s\"", slot, v.path);
        }
        bool self = v.threadId == GetCurrentThreadId();
        if (v.state) {
            if (group >= 0 && LuaEventTypeUsed[EvTerminate]) {
                RaiseTerminateEvents(v.state, true);
                Sleep(5);
                if (LogOn(0)) WriteLogLine("Waiting for lua threads to process termination event....");
                if (!waited && !self) {
                    WaitServingFor(v.thread, static_cast<DWORD>(TimeForLuaClosing));
                    waited = true;
                }
            }
            SetStopFlag(r, v.generation);
            if (!stopOnly && !self) WaitServingFor(v.thread, 150);
        } else {
            SetStopFlag(r, v.generation);   // taken up when its state is made
        }
        // A plug-in ending itself through a kill of its own name only stops.
        if (self) {
            CloseHandle(v.thread);
            continue;
        }
        bool young = GetTickCount() - v.startTick < LuaRerunDelay / 2;
        if (stopOnly || (young && group >= 0)) {
            CloseHandle(v.thread);
            return 0;
        }
        if (v.state) WaitServingFor(v.thread, 250);
        bool terminated = TerminateVictim(r, v);
        CloseHandle(v.thread);
        ReleaseDisplayOwnership(v.state);
        CleanUpAfterKill(r, v, terminated);
        if (alwaysLog || LogOn(0)) LogF("LUA: \"%s\": killed", name ? name : v.path);
    }
    if (group >= 0) return 1;
    CloseGlobalState();
    return 1;
}

void ExitLuaThread(lua_State* L) {
    ReleaseDisplayOwnership(L);
    LuaHostData* host = LuaHostOf(L);
    LuaPluginRecord* r = host->hostrecord;
    TakeKillLock();
    host->acceptsocket = 0;   // closing the state closes its sockets
    if (r->inDisplay) {
        r->inDisplay = 0;
        LeaveCriticalSection(&DisplayLock);
    }
    r->state = nullptr;
    // A fault in a finalizer here is caught by the thread's crash handler,
    // which gives this lock back.
    ClosePluginState(L);
    CloseOwnedSockets(r);   // the finalizers closed all but sockets a script took from LuaSocket
    r->stateClosed = 1;
    PluginLeftovers left = DetachPluginLeftovers(r);
    GiveKillLock();
    KillPluginTimer(left.timer);
    FreeEventNodes(left.events);
    CloseLuaWindows(left.windows);
    ClearSimText();
    if (left.log) {
        WriteLuaLogLine(left.log, ">>> Thread forced exit (ipc.exit or os.exit) <<<");
        CloseLuaLog(left.log);
    }
    CloseThreadDevices(L);
    FreeExtHandles(L);
    EndPluginCrashCover();   // the slot goes to the next start
    TakeKillLock();
    ReleasePluginRecord(r);
    GiveKillLock();
    ExitThread(0);
}

void LuaExitHook(lua_State* L, int) { ExitLuaThread(L); }

void SetLuaParam(const char* name, int32_t value) {
    char path[MAX_PATH];
    if (!LocksReady || !name || !ResolveLuaPath(path, name)) return;
    EnterCriticalSection(&LuaEventLock);
    for (LuaPluginRecord& r : LuaPluginTable) {
        if (!r.thread || !r.inUse || _stricmp(r.scriptPath, path) != 0) continue;
        r.ipcParam = value;
        for (LuaEventNode* n = r.eventList; n; n = n->nextInPlugin) {
            if (n->kind != EvParam) continue;
            n->u.param.value = value;
            n->pending = 1;
            break;
        }
        break;
    }
    LeaveCriticalSection(&LuaEventLock);
}

void SetLuaFlag(const char* name, int32_t operation, uint32_t flag) {
    static const char* const Words[] = {"set", "clear", "toggled"};
    char path[MAX_PATH];
    if (!LocksReady || flag >= 256 || !name || !ResolveLuaPath(path, name)) return;
    for (LuaPluginRecord& r : LuaPluginTable) {
        if (!r.thread || !r.inUse || _stricmp(r.scriptPath, path) != 0) continue;
        if (operation < 0 || operation > 2) return;
        uint32_t bit = 1u << (flag % 32);
        uint32_t& word = r.luaFlags[flag / 32];
        word = operation == 0 ? (word | bit) : operation == 1 ? (word & ~bit) : (word ^ bit);
        if ((r.flags & PluginDebug) || DebugLua) {
            char line[MAX_PATH + 64];
            if (r.logFile) {
                snprintf(line, sizeof line, "LUA.%u: \"%s\": Flag %u %s", r.id, name, flag, Words[operation]);
                PluginLogLine(&r, line);
            } else {
                LogF("LUA: \"%s\": Flag %u %s", name, flag, Words[operation]);
            }
        }
        EnterCriticalSection(&LuaEventLock);
        for (LuaEventNode* n = r.eventList; n; n = n->nextInPlugin) {
            if (n->kind != EvLuaFlag || n->owner != r.state) continue;
            if (n->u.flag.filter >= 0 && static_cast<uint32_t>(n->u.flag.filter) != flag) continue;
            n->u.flag.flag = flag;
            n->pending |= 1;
            break;
        }
        LeaveCriticalSection(&LuaEventLock);
    }
}

void CloseLuaWindows(LuaWindowEntry* first) {
    for (LuaWindowEntry* e = first; e; e = e->next) {
        if (!e->window) continue;
        SendExtWindowRequest(e->window, WM_CLOSE, 0, 0, nullptr);
        e->window = nullptr;
    }
    if (!first) return;
    EnterCriticalSection(&LuaEventLock);
    while (first) {
        LuaWindowEntry* next = first->next;
        MyFree(first);
        first = next;
    }
    LeaveCriticalSection(&LuaEventLock);
}
