#include "lua_host/libs/ext_lib.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
}

#include "core/log.h"
#include "core/memory.h"
#include "devices/programs/ext_programs.h"
#include "lua_host/libs/ipc_lib.h"
#include "lua_host/plugins/plugin_log.h"
#include "offsets/ipc/ipc_windows.h"

namespace {

constexpr uint8_t ProgramHandle = 2;
constexpr uint32_t ExtFocus = 128;

// Which plug-in got which handle: one number can be shared by plug-ins that
// found the same program, so it is freed when its last holder ends.
struct HeldHandle {
    lua_State* owner;
    uint32_t number;
};
constexpr int HeldSlots = 1024;
HeldHandle Held[HeldSlots];
CRITICAL_SECTION HeldLock;
INIT_ONCE HeldOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK InitHeldLock(PINIT_ONCE, void*, void**) {
    InitializeCriticalSection(&HeldLock);
    return TRUE;
}

void LockHeld() {
    InitOnceExecuteOnce(&HeldOnce, InitHeldLock, nullptr, nullptr);
    EnterCriticalSection(&HeldLock);
}

void Hold(lua_State* L, uint32_t number) {
    if (!number) return;
    LockHeld();
    HeldHandle* free = nullptr;
    bool known = false;
    for (auto& h : Held) {
        if (h.owner == L && h.number == number) known = true;
        if (!h.owner && !free) free = &h;
    }
    if (!known && free) *free = {L, number};
    LeaveCriticalSection(&HeldLock);
}

uint32_t HandleFor(lua_State* L, ExtProgram* program) {
    uint32_t number = AddHandle(program, ProgramHandle);
    Hold(L, number);
    return number;
}

// A handle's program while it is still listed; anything else null.
ExtProgram* ProgramArg(lua_State* L, int index) {
    int64_t number = LuaIntegerArg(L, index);
    if (number <= 0 || number > 0xFFFF) return nullptr;
    auto* p = static_cast<ExtProgram*>(HandleOf(static_cast<uint32_t>(number), ProgramHandle));
    return ExtProgramKnown(p) ? p : nullptr;
}

// A handle (its program's path) or a name; null for an unknown handle.
const char* NameArg(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNUMBER) {
        ExtProgram* p = ProgramArg(L, index);
        return p ? p->path : nullptr;
    }
    return IpcTextArg(L, index);
}

void BringForward(HWND w) {
    ShowWindow(w, SW_SHOW);
    ShowWindow(w, SW_SHOW);
    BringWindowToTop(w);
    SetForegroundWindow(w);
}

void GiveFocusBack(HWND had) {
    Sleep(20);
    HWND w = had ? had : SimWindowHandle;
    if (w) BringForward(w);
}

int PushBool(lua_State* L, bool b) {
    lua_pushboolean(L, b);
    return 1;
}

enum StartKind { Run, RunIf, Shell };

int Start(lua_State* L, StartKind kind) {
    const char* path = IpcTextArg(L, 1);
    HWND had = GetFocus();
    int32_t error = -3;
    const char* parameters = nullptr;
    int first = 2;
    if (lua_type(L, 2) == LUA_TSTRING) {
        double n = lua_isnumber(L, 2) ? lua_tonumber(L, 2) : 0;
        if (!(n >= 1 && n <= 64)) {
            parameters = lua_tostring(L, 2);
            first = 3;
        }
    }
    uint32_t flags = 0;
    for (int i = first; i < first + 4; i++) flags |= static_cast<uint32_t>(LuaIntegerArg(L, i));
    uint32_t number = 0;
    if (path && *path) {
        ExtProgram* p = kind == Shell ? ShellStartProgram(path, parameters, flags, &error)
                                      : StartProgram(path, parameters, flags, kind == RunIf, &error);
        if (p) number = HandleFor(L, p);
    }
    lua_pushnumber(L, number);
    lua_pushnumber(L, error);
    if (!(flags & ExtFocus)) GiveFocusBack(had);
    return 2;
}

int ExtRun(lua_State* L) { return Start(L, Run); }
int ExtRunIf(lua_State* L) { return Start(L, RunIf); }
int ExtShell(lua_State* L) { return Start(L, Shell); }

int ExtIsRunning(lua_State* L) {
    const char* name = NameArg(L, 1);
    return PushBool(L, name && FindProcessByName(name, nullptr, nullptr));
}

bool OwnsForeground(DWORD processId) {
    DWORD owner = 0;
    HWND w = GetForegroundWindow();
    return w && GetWindowThreadProcessId(w, &owner) && owner == processId;
}

int ExtHasFocus(lua_State* L) {
    if (lua_gettop(L) < 1) return PushBool(L, OwnsForeground(GetCurrentProcessId()));
    const char* name = NameArg(L, 1);
    uint32_t pid = 0;
    return PushBool(L, name && FindProcessByName(name, &pid, nullptr) && pid && OwnsForeground(pid));
}

ExtProgram* RecordFoundWindow(HWND w, const char* name) {
    auto* p = static_cast<ExtProgram*>(MyAllocMem(sizeof(ExtProgram)));
    if (!p) return nullptr;
    memset(p, 0, sizeof *p);
    snprintf(p->path, sizeof p->path, "%s", name);
    p->mainWindow = w;
    DWORD pid = 0;
    p->threadId = GetWindowThreadProcessId(w, &pid);
    p->processId = pid;
    p->process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    AddExtProgram(p);
    if (LogOn(4) || LogOn(47)) LogF("Ext: Found \"%s\"", name);
    if (LogOn(47)) {
        auto h = static_cast<long long>(reinterpret_cast<intptr_t>(p->process));
        LogF("     TID=%d [%04X], PID=%d [%X], hProc=%I64d [%I64X]", p->threadId, p->threadId, p->processId,
             p->processId, h, h);
    }
    return p;
}

int ExtGetHandle(lua_State* L) {
    const char* name = IpcTextArg(L, 1);
    HWND w = name && *name ? FindProgramWindow(nullptr, name) : nullptr;
    uint32_t number = 0;
    if (w) {
        // A program already listed keeps its one record, however often it is asked for.
        ExtProgram* p = FindExtProgramOfWindow(w);
        if (!p) p = RecordFoundWindow(w, name);
        if (p) number = HandleFor(L, p);
    }
    lua_pushnumber(L, number);
    return 1;
}

int ExtClose(lua_State* L) {
    ExtProgram* p = ProgramArg(L, 1);
    int64_t timeout = LuaIntegerArg(L, 2);
    if (timeout < 0) timeout = 0;
    if (timeout > 0x7FFFFFFF) timeout = 0x7FFFFFFF;
    if (p) CloseProgram(p, static_cast<uint32_t>(timeout));
    return 0;
}

int ExtKill(lua_State* L) {
    ExtProgram* p = ProgramArg(L, 1);
    if (!p) return 0;
    if (LogOn(4)) LogF("Ext: Killing \"%s\"", p->path);
    if (p->process) TerminateProcess(p->process, 0);
    return 0;
}

int Place(lua_State* L, int mode) {
    char name[64];
    const char* text = IpcTextArg(L, 1);
    if (lua_type(L, 1) == LUA_TNUMBER) {
        snprintf(name, sizeof name, "%lld", static_cast<long long>(LuaIntegerArg(L, 1)));
        text = name;
    }
    int values[4] = {};
    int count = mode == 3 ? 4 : 2;
    for (int i = 0; i < count; i++) values[i] = LuaInt32Arg(L, 2 + i);
    int monitor = LuaInt32Arg(L, 2 + count);
    int x = mode == 2 ? 0 : values[0], y = mode == 2 ? 0 : values[1];
    int width = mode == 2 ? values[0] : values[2], height = mode == 2 ? values[1] : values[3];
    return PushBool(L, text && PlaceProgramWindow(text, x, y, width, height, monitor, mode));
}

int ExtMove(lua_State* L) { return Place(L, 1); }
int ExtSize(lua_State* L) { return Place(L, 2); }
int ExtPosition(lua_State* L) { return Place(L, 3); }

int ExtState(lua_State* L) {
    ExtProgram* p = nullptr;
    const char* name = nullptr;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        p = ProgramArg(L, 1);
        if (!p) return PushBool(L, false);
    } else {
        name = IpcTextArg(L, 1);
        if (!name) return PushBool(L, false);
    }
    return PushBool(L, ShowProgramWindow(p, name, static_cast<uint32_t>(LuaIntegerArg(L, 2))) != 0);
}

int ExtFocusWindow(lua_State* L) {
    HWND w = SimWindowHandle;
    if (lua_gettop(L) >= 1) {
        ExtProgram* p = ProgramArg(L, 1);
        w = p ? FindProgramWindow(p, nullptr) : nullptr;
    }
    if (w) BringForward(w);
    return 0;
}

// Sends the pairs (key, shifts) from argument 2 on; text keys typed by
// character with the Shift bit following each character's need.
bool SendKeys(lua_State* L, ExtProgram* p, bool send) {
    int top = lua_gettop(L);
    bool any = false, first = true;
    for (int i = 2; i <= top; i += 2) {
        uint32_t shifts = static_cast<uint32_t>(LuaIntegerArg(L, i + 1));
        auto one = [&](uint32_t key) {
            int ok = send ? SendInputToProgram(p, key, shifts, first) : PostKeysToProgram(p, key, shifts);
            first = false;
            if (ok) any = true;
            return ok != 0;
        };
        if (lua_type(L, i) == LUA_TNUMBER) {
            if (!one(static_cast<uint32_t>(LuaIntegerArg(L, i)) & 0xFF) && !any) return false;
        } else if (const char* text = IpcTextArg(L, i)) {
            for (const char* c = text; *c; c++) {
                SHORT scan = VkKeyScanA(*c);
                if (scan == -1) continue;
                if (scan & 0x100) shifts |= 1; else shifts &= ~1u;
                if (!one(static_cast<uint32_t>(scan & 0xFF)) && !any) return false;
            }
        }
        if (!any) return false;
    }
    return any;
}

int Keys(lua_State* L, bool send) {
    HWND had = GetFocus();
    bool any = false;
    if (lua_gettop(L) >= 2) {
        ExtProgram* p = ProgramArg(L, 1);
        if (p) any = SendKeys(L, p, send);
    }
    if (send) GiveFocusBack(had);
    return PushBool(L, any);
}

int ExtSendKeys(lua_State* L) { return Keys(L, true); }
int ExtPostKeys(lua_State* L) { return Keys(L, false); }

int ExtPostMessage(lua_State* L) {
    ExtProgram* p = ProgramArg(L, 1);
    HWND w = p ? FindProgramWindow(p, nullptr) : nullptr;
    if (!w) return PushBool(L, false);
    auto message = static_cast<UINT>(LuaIntegerArg(L, 2));
    auto wParam = static_cast<int32_t>(LuaIntegerArg(L, 3));
    auto lParam = static_cast<int32_t>(LuaIntegerArg(L, 4));
    PostMessageA(w, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    Sleep(2);
    return PushBool(L, true);
}

const luaL_Reg ExtFunctions[] = {
    {"run", ExtRun}, {"runif", ExtRunIf}, {"shell", ExtShell}, {"isrunning", ExtIsRunning},
    {"hasfocus", ExtHasFocus}, {"gethandle", ExtGetHandle}, {"GetHandle", ExtGetHandle}, {"close", ExtClose},
    {"terminate", ExtClose}, {"kill", ExtKill}, {"move", ExtMove}, {"size", ExtSize}, {"position", ExtPosition},
    {"state", ExtState}, {"focus", ExtFocusWindow}, {"sendkeys", ExtSendKeys}, {"SendKeys", ExtSendKeys},
    {"postkeys", ExtPostKeys}, {"PostKeys", ExtPostKeys}, {"postmessage", ExtPostMessage},
    {"PostMessage", ExtPostMessage}, {nullptr, nullptr},
};

}  // namespace

void OpenExtLibrary(lua_State* L) {
    luaL_register(L, "ext", ExtFunctions);
    lua_pop(L, 1);
}

void HoldExtHandleOwners() { LockHeld(); }
void ReleaseExtHandleOwners() { LeaveCriticalSection(&HeldLock); }

void FreeExtHandles(lua_State* owner) {
    if (!owner) return;
    LockHeld();
    for (auto& h : Held) {
        if (h.owner != owner) continue;
        uint32_t number = h.number;
        h = {};
        bool shared = false;
        for (const auto& other : Held) shared = shared || (other.owner && other.number == number);
        if (!shared) FreeHandleNumber(number, ProgramHandle);
    }
    LeaveCriticalSection(&HeldLock);
}
