#include "lua_host/plugins/plugin_log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <lauxlib.h>
}

#include "core/app.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "lua_host/plugins/plugin_records.h"
#include "lua_host/runtime/host_data.h"

int32_t (*JoystickLetterHook)(char letter);

namespace {

constexpr int MaxFileLine = 2044;
constexpr uint32_t HandleTableSize = 1024;

struct HandleEntry {
    void* handle;
    uint8_t type;
};
HandleEntry HandleTable[HandleTableSize];
uint32_t HandleCount;
CRITICAL_SECTION HandleTableLock;
bool HandleLockReady;

void WriteRaw(HANDLE file, const char* text, size_t length) {
    DWORD written;
    WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
}

void LogUsedHandles(bool withType) {
    WriteLogLine("###    Used handle table entries now are:");
    for (uint32_t i = 1; i <= HandleCount; i++) {
        if (!HandleTable[i].handle) continue;
        if (withType)
            LogF("###    %u, %u, %llX", i, HandleTable[i].type, (unsigned long long)(uintptr_t)(HandleTable[i].handle));
        else
            LogF("###    %u, %llX", i, (unsigned long long)(uintptr_t)(HandleTable[i].handle));
    }
}

}  // namespace

void OpenLuaLog(LuaPluginRecord* r) {
    r->logFile = nullptr;
    char name[MAX_PATH];
    snprintf(name, sizeof name, "%s", r->scriptPath);
    char* dot = strrchr(name, '.');
    size_t stem = dot ? static_cast<size_t>(dot - name) : strlen(name);
    if (stem + 5 > sizeof name) return;
    memcpy(name + stem, ".log", 5);
    HANDLE f = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, LogLuaNew ? CREATE_ALWAYS : OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    SetFilePointer(f, 0, nullptr, FILE_END);
    const char* base = strrchr(r->scriptPath, '\\');
    base = base ? base + 1 : r->scriptPath;
    const char* ext = strrchr(base, '.');
    int baseLength = ext ? static_cast<int>(ext - base) : static_cast<int>(strlen(base));
    char line[MAX_PATH + 128];
    int n = snprintf(line, sizeof line, "********* LUA: \"%.*s\" Log [from TAVRIX version %s] *********\r\n", baseLength,
                     base, ProgramVersionText);
    WriteRaw(f, line, static_cast<size_t>(n));
    char time[200];
    WriteRaw(f, time, static_cast<size_t>(LogTimeLine(time)));
    r->logFile = f;
}

void WriteLuaLogLine(HANDLE file, const char* text) {
    if (!file) return;
    UpdateTickOffsets();
    char line[16 + MaxFileLine + 2];
    int n = snprintf(line, sizeof line - 2, "%9lu %.*s", static_cast<unsigned long>(ElapsedMs), MaxFileLine,
                     text ? text : "");
    if (n < 0) return;
    if (n > static_cast<int>(sizeof line) - 3) n = static_cast<int>(sizeof line) - 3;
    line[n++] = '\r';
    line[n++] = '\n';
    WriteRaw(file, line, static_cast<size_t>(n));
}

void PluginLogLine(LuaPluginRecord* r, const char* text) {
    if (r->logFile) {
        WriteLuaLogLine(r->logFile, text);
        return;
    }
    // A line of this thread cut short inside the writer (a crash) left the log
    // lock held by this very thread: give it back before writing again.
    if (r->inMainLog && r->threadId == GetCurrentThreadId()) LeaveLogLock();
    r->inMainLog = 1;
    WriteLogLine(text);
    r->inMainLog = 0;
}

void CloseLuaLog(HANDLE file) {
    if (!file) return;
    char time[200];
    WriteRaw(file, time, static_cast<size_t>(LogTimeLine(time)));
    static const char Closing[] = "********* LUA execution terminated: Log Closed *********\r\n\r\n";
    WriteRaw(file, Closing, sizeof Closing - 1);
    CloseHandle(file);
}

void LuaLogLine(lua_State* L, const char* text) {
    LuaPluginRecord* r = PluginOf(L);
    char line[1024];
    if (!r || r->logFile)
        snprintf(line, sizeof line, "LUA: %s", text ? text : "<bad string>");
    else
        snprintf(line, sizeof line, "LUA.%u: %s", r->id, text ? text : "<bad string>");
    if (r)
        PluginLogLine(r, line);
    else
        WriteLogLine(line);
}

void InitHandleTableLock() {
    if (HandleLockReady) return;
    HandleLockReady = true;
    InitializeCriticalSection(&HandleTableLock);
}

void EnterHandleTableLock() { EnterCriticalSection(&HandleTableLock); }
void LeaveHandleTableLock() { LeaveCriticalSection(&HandleTableLock); }

uint32_t AddHandle(void* handle, uint8_t type) {
    EnterCriticalSection(&HandleTableLock);
    uint32_t number = 0;
    for (uint32_t i = 1; i <= HandleCount && !number; i++)
        if (HandleTable[i].handle == handle && HandleTable[i].type == type) number = i;
    bool added = false;
    for (uint32_t i = 1; i < HandleTableSize && !number; i++) {
        if (HandleTable[i].handle) continue;
        HandleTable[i] = {handle, type};
        if (i > HandleCount) HandleCount = i;
        number = i;
        added = true;
    }
    if (added && LogOn(17)) {
        LogF("### DEBUG_COM: AddHandle Called, Assigned %u, Type=%u, Real handle=%llX", number, type,
             (unsigned long long)(uintptr_t)(handle));
        LogUsedHandles(true);
    }
    LeaveCriticalSection(&HandleTableLock);
    return number;
}

namespace {

// Empties entry `i` (the lock held); the count comes down when it was the last.
void EmptyHandleEntry(uint32_t i) {
    if (LogOn(17))
        LogF("### DEBUG_COM: FreeHandle Called, Assigned %u, Type=%u, Real handle=%llX", i, HandleTable[i].type,
             (unsigned long long)(uintptr_t)(HandleTable[i].handle));
    HandleTable[i] = {nullptr, 0};
    if (i == HandleCount) HandleCount = i - 1;
    if (LogOn(17)) LogUsedHandles(true);
}

}  // namespace

void FreeHandle(void* handle) {
    if (!HandleLockReady || !handle) return;
    EnterCriticalSection(&HandleTableLock);
    for (uint32_t i = 1; i <= HandleCount; i++) {
        if (HandleTable[i].handle != handle || HandleTable[i].type != 1) continue;
        EmptyHandleEntry(i);
        break;
    }
    LeaveCriticalSection(&HandleTableLock);
}

void FreeHandleNumber(uint32_t number, uint8_t type, void* handle) {
    if (number == 0 || number >= HandleTableSize || !HandleLockReady) return;
    EnterCriticalSection(&HandleTableLock);
    const HandleEntry& e = HandleTable[number];
    if (e.handle && (!type || e.type == type) && (!handle || e.handle == handle)) EmptyHandleEntry(number);
    LeaveCriticalSection(&HandleTableLock);
}

void* HandleOf(uint32_t number, uint8_t type) {
    if (number == 0 || number >= HandleTableSize) return nullptr;
    EnterCriticalSection(&HandleTableLock);
    void* h = HandleTable[number].type == type ? HandleTable[number].handle : nullptr;
    LeaveCriticalSection(&HandleTableLock);
    return h;
}

int64_t LuaIntegerArg(lua_State* L, int index) {
    if (!lua_isnumber(L, index)) return 0;
    double d = lua_tonumber(L, index);
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}

int32_t LuaInt32Arg(lua_State* L, int index) {
    int64_t v = LuaIntegerArg(L, index);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t GetJoystickArg(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING) {
        const char* s = lua_tostring(L, 1);
        char c = static_cast<char>(toupper(static_cast<unsigned char>(s[0])));
        if (c >= 'A' && c <= 'Z') return JoystickLetterHook ? JoystickLetterHook(c) : -1;
        return static_cast<int32_t>(strtol(s, nullptr, 10));
    }
    if (lua_type(L, 1) == LUA_TNUMBER) return LuaInt32Arg(L, 1);
    return 0;
}

int32_t GetOffsetArg(lua_State* L, int32_t size, int32_t index) {
    int64_t offset;
    if (lua_type(L, index) == LUA_TSTRING) {
        const char* s = lua_tostring(L, index);
        offset = 0;
        for (; isxdigit(static_cast<unsigned char>(*s)) && offset <= 0x10000; s++)
            offset = offset * 16 + (isdigit(static_cast<unsigned char>(*s)) ? *s - '0' : (toupper(*s) - 'A' + 10));
    } else if (lua_type(L, index) == LUA_TNUMBER) {
        offset = LuaIntegerArg(L, index);
    } else {
        return luaL_error(L, "Bad IPC offset, parameter %d", index);
    }
    if (offset < 0 || offset + size > 0x10000) return luaL_error(L, "Bad IPC offset, parameter %d", index);
    return static_cast<int32_t>(offset);
}
