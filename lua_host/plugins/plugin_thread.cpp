#include "lua_host/plugins/plugin_thread.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
}

#include "core/log.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "devices/records/device_records.h"
#include "lua_host/events/event_calls.h"
#include "lua_host/events/event_nodes.h"
#include "lua_host/libs/event_lib.h"
#include "lua_host/libs/ext_lib.h"
#include "lua_host/libs/ipc_wasm.h"
#include "lua_host/libs/ipc_globals.h"
#include "lua_host/libs/plugin_libs.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/plugins/plugin_records.h"
#include "lua_host/runtime/host_data.h"
#include "lua_host/runtime/lua_bridges.h"
#include "lua_host/runtime/lua_runtime.h"

namespace {

CRITICAL_SECTION LuaStateLock;
bool StateLockReady;

// What the crash handler needs of the faulting thread.
thread_local int CurrentPluginSlot = -1;
thread_local bool HoldsEventLock;
thread_local uintptr_t ThreadStackTop;
thread_local DWORD CrashCode;
thread_local uint64_t CrashAddress;
thread_local lua_State* ThreadState;
thread_local bool Crashed;

void TakeEventLock() {
    EnterCriticalSection(&LuaEventLock);
    HoldsEventLock = true;
}

void GiveEventLock() {
    HoldsEventLock = false;
    LeaveCriticalSection(&LuaEventLock);
}

struct NumberName {
    const char* name;
    int value;
};

// The globals set before every script, in their order.
const NumberName PredefinedNumbers[] = {
    {"GF166", 5}, {"GF45", 1}, {"GF46", 8}, {"GFATC", 10}, {"GFEFIS", 13}, {"GFLGT", 4}, {"GFLGT2", 11},
    {"GFMCP", 6}, {"GFMCPPRO", 12}, {"GFP8", 2}, {"GFRP48", 7}, {"GFSECM", 14}, {"GFT8", 3}, {"GFTQ6", 9},
    {"GFMESM", 17}, {"GFTPM", 16}, {"GFFMC", 15}, {"GFWCP", 18}, {"GFWP6", 18}, {"GFDIO", 19},
    {"ANY", 0}, {"CLOSE", 1}, {"FLIGHTLOAD", 2}, {"FLIGHTSAVE", 3}, {"AIRCRAFTCHANGE", 4},
    {"EXT_NRML", 0}, {"EXT_HIDE", 1}, {"EXT_MIN", 2}, {"EXT_MAX", 4}, {"EXT_HIGH", 8}, {"EXT_LOW", 16},
    {"EXT_CLOSE", 32}, {"EXT_KILL", 64}, {"EXT_FOCUS", 128}, {"EXT_OPEN", 256}, {"EXT_EDIT", 512},
    {"EXT_EXPLORE", 1024}, {"EXT_PRINT", 2048}, {"EXT_FIND", 4096}, {"EXT_PROPS", 8192},
    {"WND_MAX", 0}, {"WND_MIN", 1}, {"WND_RESTORE", 2}, {"WND_TOPMOST", 4}, {"WND_ARIAL", 0}, {"WND_TIMES", 1},
    {"WND_COURIER", 2}, {"WND_BOLD", 1}, {"WND_ITALIC", 2}, {"WND_UNDER", 4}, {"WND_STRIKE", 8},
    {"BRAKE", 0}, {"WHEEL", 1}, {"SCRAPE", 2}, {"SKID", 3}, {"FLOAT", 4}, {"WRUDDER", 5}, {"SKI", 6},
    {"CONCRETE", 0}, {"GRASS", 1}, {"WATER", 2}, {"GRASS_BUMPY", 3}, {"ASPHALT", 4}, {"SHORT_GRASS", 5},
    {"LONG_GRASS", 6}, {"HARD_TURF", 7}, {"SNOW", 8}, {"ICE", 9}, {"URBAN", 10}, {"FOREST", 11}, {"DIRT", 12},
    {"CORAL", 13}, {"GRAVEL", 14}, {"OIL_TREATED", 15}, {"STEEL_MATS", 16}, {"BITUMINUS", 17}, {"BRICK", 18},
    {"MACADAM", 19}, {"PLANKS", 20}, {"SAND", 21}, {"SHALE", 22}, {"TARMAC", 23}, {"WRIGHT_FLYER_TRACK", 24},
    {"ROLLING", 0}, {"SLIDING", 1}, {"DRY", 0}, {"RAIN", 1}, {"ICE", 2}, {"SNOW", 3},
    {"RED", 0}, {"WHITE", 1}, {"SET_SCRN", 0}, {"SET_PCTS", 1},
};

// The built-in line trace of debug mode.
const char InternalDebug[] =
    "gvars = {}\n"
    "lvars = {}\n"
    "local function changes()\n"
    "  for k, v in pairs(_G) do\n"
    "    if v and type(v) ~= \"function\" then\n"
    "      local s = tostring(v)\n"
    "      if gvars[k] ~= s then ipc.log(\"Global: \" .. tostring(k) .. \" = \" .. s) end\n"
    "    end\n"
    "    gvars[k] = tostring(v)\n"
    "  end\n"
    "  local i = 1\n"
    "  while true do\n"
    "    local name, value = debug.getlocal(3, i)\n"
    "    if not name then break end\n"
    "    if string.sub(name, 1, 1) ~= \"(\" then\n"
    "      if value and type(value) ~= \"function\" then\n"
    "        local s = tostring(value)\n"
    "        if lvars[name] ~= s then ipc.log(\"Local: \" .. name .. \" = \" .. s) end\n"
    "      end\n"
    "      lvars[name] = tostring(value)\n"
    "    end\n"
    "    i = i + 1\n"
    "  end\n"
    "end\n"
    "local function hook(event, line)\n"
    "  local info = debug.getinfo(2, \"Sn\")\n"
    "  local text = info.short_src .. \":\" .. tostring(line)\n"
    "  if info.name then text = text .. \" fn: \" .. info.name end\n"
    "  ipc.log(text)\n"
    "  changes()\n"
    "end\n"
    "for k, v in pairs(_G) do\n"
    "  if k ~= \"ipcPARAM\" then gvars[k] = tostring(v) end\n"
    "end\n"
    "debug.sethook(hook, \"l\")\n";

// Logs "LUA: ..." into an own log, "LUA.<slot>: ..." into the program log.
void PluginLine(LuaPluginRecord* r, const char* format, const char* a, const char* b = nullptr,
                const char* c = nullptr) {
    char text[1024];
    snprintf(text, sizeof text, format, a, b, c);
    char line[1100];
    if (r->logFile)
        snprintf(line, sizeof line, "LUA: %s", text);
    else
        snprintf(line, sizeof line, "LUA.%u: %s", r->id, text);
    PluginLogLine(r, line);
}

// Reports the error on the top of the stack unless the plug-in is stopping.
void ReportError(lua_State* L, LuaPluginRecord* r) {
    if (!LuaStopping(L)) {
        const char* text = lua_tostring(L, -1);
        char line[1100];
        snprintf(line, sizeof line, "*** LUA Error: %s", text ? text : "(error object is not a string)");
        PluginLogLine(r, line);
    }
    lua_pop(L, 1);
}

int OpenEverything(lua_State* L) {
    auto* r = static_cast<LuaPluginRecord*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    OpenPluginStandardLibraries(L);
    OpenPluginLibraries(L);
    OpenLfsLibrary(L);
    lua_pushnumber(L, r->ipcParam);
    lua_setglobal(L, "ipcPARAM");
    if (r->vriModel) {
        lua_pushstring(L, r->vriModel);
        lua_setglobal(L, "VRImodel");
        lua_pushstring(L, r->vriDevice ? r->vriDevice : "");
        lua_setglobal(L, "VRIdevice");
        lua_pushstring(L, r->vriDevice && r->vriDriver ? r->vriDriver : "");
        lua_setglobal(L, "VRIdriver");
    }
    for (const NumberName& n : PredefinedNumbers) {
        lua_pushnumber(L, n.value);
        lua_setglobal(L, n.name);
    }
    return 0;
}

bool Debugging(const LuaPluginRecord* r) { return (r->flags & PluginDebug) || DebugLua; }

// The debug set-up; non-zero when the script must not run.
int DebugSetUp(lua_State* L, LuaPluginRecord* r) {
    LuaHostData* host = LuaHostOf(L);
    if (r->flags & PluginDebug) OpenLuaLog(r);
    const char* slash = strrchr(ProgramBasePath, '\\');
    if (!slash) return 0;
    int status = 1;
    if (!DebugLua) {
        char path[MAX_PATH];
        snprintf(path, sizeof path, "%.*sipcDebug.lua", static_cast<int>(slash - ProgramBasePath) + 1,
                 ProgramBasePath);
        status = PluginLoadFile(L, path);
        if (status) ReportError(L, r);
    }
    if (status) {
        if (host->stopflag) return 1;
        status = PluginLoadBuffer(L, InternalDebug, sizeof InternalDebug - 1, "internal debug");
        if (status) {
            ReportError(L, r);
            return status;
        }
    }
    if (host->stopflag) {
        lua_pop(L, 1);
        return 1;
    }
    status = lua_pcall(L, 0, 0, 0);
    if (status) ReportError(L, r);
    return status;
}

// Copies a due node under the lock; false when none is due at n.
bool TakeDue(LuaEventNode* n, NodeCall* call) {
    if (n->kind == EvLvarChange || n->kind == EvLvarById) {
        if (WasmLvarClientPresent() && GetTickCount() - n->u.lvar.lastCheck >= n->u.lvar.interval) {
            if (n->u.lvar.lvarId == -1) n->u.lvar.lvarId = WasmLvarId(n->u.lvar.name);
            double v = n->u.lvar.lvarId >= 0 ? WasmLvarValue(n->u.lvar.lvarId) : 2.2250738585072014e-308;
            if (v != n->u.lvar.value) {
                n->u.lvar.value = v;
                if (n->u.lvar.lvarId >= 0) n->pending = 1;
            }
            n->u.lvar.lastCheck = GetTickCount();
        }
    }
    if (!n->pending) return false;
    n->pending--;
    call->node = *n;
    call->morePending = n->pending != 0;
    call->isTimer = false;
    return true;
}

void DeliverCall(lua_State* L, LuaPluginRecord* r, NodeCall* call, const char* kindName) {
    if (Debugging(r)) PluginLine(r, "%s event: calling \"%s\" in \"%s\"", kindName, call->node.function, r->scriptPath);
    call->ipcParam = r->ipcParam;
    SimTextRecordCopy* text = nullptr;
    if (!call->isTimer && call->node.kind == EvTextMenu) {
        text = new SimTextRecordCopy(LuaTextMenuCopy);
        call->textMenu = text;
    }
    GiveEventLock();
    if (!LuaHostOf(L)->stopflag && lua_cpcall(L, CallNodeFunction, call) != 0) ReportError(L, r);
    delete text;
    TakeEventLock();
}

void EventLoop(lua_State* L, LuaPluginRecord* r) {
    LuaHostData* host = LuaHostOf(L);
    bool announce = true;
    auto* call = new NodeCall();
    while (!host->stopflag && !host->exiting && (r->eventList || (r->timerFunction[0] && r->timerId))) {
        ReadLuaClientGlobals();
        Sleep(1);
        if (announce && Debugging(r)) {
            PluginLine(r, "Waiting for an event in \"%s\"", r->scriptPath);
            announce = false;
        }
        TakeEventLock();
        for (LuaEventNode* n = r->eventList; n && !host->stopflag && !host->exiting;) {
            if (!TakeDue(n, call)) {
                n = n->nextInPlugin;
                continue;
            }
            DeliverCall(L, r, call, LuaEventKindNames[call->node.kind]);
            announce = true;
            if (r->flags & PluginEventsCancelled) {
                r->flags &= ~PluginEventsCancelled;
                n = r->eventList ? r->eventList->nextInPlugin : nullptr;
            } else {
                n = n->nextInPlugin;
            }
        }
        if (r->timerDue && !host->stopflag) {
            r->timerDue = 0;
            if (r->timerFunction[0]) {
                memset(&call->node, 0, sizeof call->node);
                snprintf(call->node.function, sizeof call->node.function, "%s", r->timerFunction);
                call->isTimer = true;
                call->tick = GetTickCount();
                DeliverCall(L, r, call, "Timer");
                announce = true;
            }
        }
        GiveEventLock();
    }
    delete call;
}

[[noreturn]] void CrashExit() {
    int slot = CurrentPluginSlot;
    LuaPluginRecord* r = &LuaPluginTable[slot];
    // A fault inside the plug-in's own exit (a C module's finalizer) comes
    // with LuaKillLock held; every kill and the program's stop wait for it.
    GiveKillLocksHeld();
    if (r->inMainLog) {
        r->inMainLog = 0;
        LeaveLogLock();
    }
    if (HoldsEventLock) GiveEventLock();
    // A second fault, while tidying up after the first: the thread just ends.
    if (Crashed) ExitThread(0);
    Crashed = true;
    // Its sockets close before the crash shows in the log: a copy started on
    // that line finds their ports free.
    TakeKillLock();
    CloseOwnedSockets(r);
    GiveKillLock();
    char line[MAX_PATH + 80];
    snprintf(line, sizeof line, "LUA.%d: Crash %08lX at %llX: \"%s\"", slot, static_cast<unsigned long>(CrashCode),
             static_cast<unsigned long long>(CrashAddress), r->scriptPath);
    PluginLogLine(r, line);
    // Nodes, timer and devices go with the thread, so the plug-in's write
    // intercepts no longer hold back other clients' writes.
    TakeKillLock();
    PluginLeftovers left = DetachPluginLeftovers(r);
    lua_State* state = ThreadState;   // the record no longer has it when the exit faulted
    r->state = nullptr;
    GiveKillLock();
    FreeEventNodes(left.events);
    KillPluginTimer(left.timer);
    if (left.log) CloseHandle(left.log);
    CloseLuaWindows(left.windows);
    if (state) CloseThreadDevices(state);
    FreeExtHandles(state);
    TakeKillLock();
    ReleasePluginRecord(r);
    GiveKillLock();
    CurrentPluginSlot = -1;
    ExitThread(0);
}

bool HardwareFault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return true;
    default:
        return false;
    }
}

// A hardware fault on a plug-in thread ends that thread only: execution goes
// on in CrashExit on the unused top of the thread's own stack.
LONG CALLBACK PluginCrashHandler(EXCEPTION_POINTERS* e) {
    if (CurrentPluginSlot < 0 || !HardwareFault(e->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    CrashCode = e->ExceptionRecord->ExceptionCode;
    CrashAddress = reinterpret_cast<uint64_t>(e->ExceptionRecord->ExceptionAddress);
    e->ContextRecord->Rip = reinterpret_cast<DWORD64>(&CrashExit);
    e->ContextRecord->Rsp = ((ThreadStackTop - 256) & ~static_cast<uintptr_t>(15)) - 8;
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

void InitPluginStateLock() {
    if (StateLockReady) return;
    StateLockReady = true;
    InitializeCriticalSection(&LuaStateLock);
    InstallPluginCrashHandler();
}

void EnterPluginStateLock() { EnterCriticalSection(&LuaStateLock); }
void LeavePluginStateLock() { LeaveCriticalSection(&LuaStateLock); }

void EndPluginCrashCover() { CurrentPluginSlot = -1; }

void InstallPluginCrashHandler() {
    static bool installed;
    if (!installed) installed = AddVectoredExceptionHandler(1, PluginCrashHandler) != nullptr;
}

DWORD WINAPI LuaThreadProc(void* argument) {
    volatile char stackMark[512];
    stackMark[0] = 0;
    ThreadStackTop = reinterpret_cast<uintptr_t>(&stackMark[0]);
    int slot = static_cast<int>(reinterpret_cast<uintptr_t>(argument));
    LuaPluginRecord* r = &LuaPluginTable[slot];
    EnterPluginStateLock();
    lua_State* L = NewPluginState(r);
    LeavePluginStateLock();
    if (!L) {
        WriteLogLine("not able to create Lua session!");
        TakeKillLock();
        ReleasePluginRecord(r);
        GiveKillLock();
        return 0;
    }
    LuaHostData* host = LuaHostOf(L);
    host->slot = slot;
    ThreadState = L;
    NoteSocketsOf(r);
    TakeKillLock();
    r->state = L;
    if (r->stopRequested) host->stopflag = 1;
    GiveKillLock();
    int status = lua_cpcall(L, OpenEverything, r);
    if (status) ReportError(L, r);
    if (!status && (Debugging(r))) status = DebugSetUp(L, r);
    if (LogOn(63)) {
        if (!r->logFile) OpenLuaLog(r);
        r->flags |= PluginLog;
    }
    CurrentPluginSlot = slot;
    if (!status && !host->stopflag) {
        if ((r->flags & (PluginLog | PluginDebug)) || DebugLua) PluginLine(r, "beginning \"%s\"", r->scriptPath);
        status = PluginLoadFile(L, r->scriptPath);
        if (!status && !host->stopflag) status = lua_pcall(L, 0, 0, 0);
        else if (!status) lua_pop(L, 1);
        if (status) ReportError(L, r);
    }
    if (!status) EventLoop(L, r);
    ExitLuaThread(L);   // still under the crash handler: finalizers run there
}
