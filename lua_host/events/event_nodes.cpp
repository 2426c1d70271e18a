#include "lua_host/events/event_nodes.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
}

#include "core/log.h"
#include "core/memory.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/plugins/plugin_records.h"
#include "lua_host/runtime/host_data.h"
#include "offsets/ipc/offset_images.h"

const char* const LuaEventKindNames[EvKindCount] = {
    "Key", "Button", "Offset Change", "Control", "Write Intercept", "GFD Input", "VRI read", "Lua Flag",
    "COM Input", "SIM event", "ipcPARAM", "Terminate", "LVar Change", "Text Menu", "MouseMove", "MouseWheel",
    "MouseHoriz", "MouseLeft", "MouseRight", "MouseMiddle", "HID Connection", "Menu result", "LVar Change"};
volatile uint32_t LuaEventTypeUsed[EvKindCount];
LuaEventNode* LuaEventLists[EvKindCount];
SimTextRecordCopy LuaTextMenuCopy;

namespace {

const char TypeLetters[] = "FLDBSTDDUBSBUWSWUDSD";
const int TypeSizes[10] = {4, 8, 0, 8, 1, 1, 2, 2, 4, 4};

int ListOf(int kind) { return kind == EvLvarById ? EvLvarChange : kind; }

void LogTableCheck() {
    WriteLogLine("Plug-in thread table check:");
    for (LuaPluginRecord& r : LuaPluginTable) {
        if (!r.thread) continue;
        int slot = static_cast<int>(&r - LuaPluginTable);
        if (!r.state) {
            LogF("% 2d: No Lua action yet: \"%s\"", slot, r.scriptPath);
            continue;
        }
        int stateSlot = LuaHostOf(r.state)->slot;
        int error = (stateSlot != slot ? 1 : 0) | (static_cast<int>(r.id) != slot ? 2 : 0);
        if (!error)
            LogF("% 2d: Okay: \"%s\"", slot, r.scriptPath);
        else
            LogF("% 2d: Error %d: DataId=%d, ThreadRef=%u, \"%s\"", slot, error, stateSlot, r.id, r.scriptPath);
    }
}

// The bytes a node compares and keeps of its offset.
void NodeLengths(const LuaEventNode* n, uint32_t* compare, uint32_t* copy) {
    uint32_t offset = n->u.offset.offset;
    uint32_t room = OffsetAreaSize - offset;
    if (n->u.offset.size) {
        *compare = *copy = n->u.offset.size;
    } else {
        *compare = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(n->value), 256)) + 1;
        *copy = 256;
    }
    if (*compare > room) *compare = room;
    if (*copy > room) *copy = room;
    if (*compare > 256) *compare = 256;
    if (*copy > 256) *copy = 256;
}

uint32_t Zext(const uint8_t* p, uint32_t length) {
    uint32_t v = 0;
    memcpy(&v, p, length > 4 ? 4 : length);
    return v;
}

}  // namespace

int OffsetTypeSize(int code) { return code >= 0 && code < 10 ? TypeSizes[code] : 0; }

LuaEventNode* AddEventNode(lua_State* L, int kind) {
    if (LogOn(63) && LogOn(4)) LogTableCheck();
    LuaPluginRecord* r = PluginOf(L);
    auto* n = r ? static_cast<LuaEventNode*>(MyAllocMem(sizeof(LuaEventNode))) : nullptr;
    if (!n) {
        luaL_error(L, "Can't allocate memory block for event trap!");
        return nullptr;
    }
    memset(n, 0, sizeof *n);
    for (int i = 0; i < 256; i += 4) memcpy(n->value + i, &NodeFillPattern, 4);
    n->value[255] = 0;
    n->kind = static_cast<uint8_t>(kind);
    n->owner = r->state ? r->state : L;   // the plug-in's main state, also from a coroutine
    EnterCriticalSection(&LuaEventLock);
    LuaEventNode** link = &r->eventList;
    while (*link) link = &(*link)->nextInPlugin;
    *link = n;
    LuaEventNode** head = &LuaEventLists[ListOf(kind)];
    LuaEventNode* last = nullptr;
    for (LuaEventNode* k = *head; k; k = k->nextOfKind) last = k;
    if (last) last->nextOfKind = n; else *head = n;
    n->prevOfKind = last;
    LuaEventTypeUsed[kind] = 1;
    return n;
}

void PushLuaFunction(lua_State* L, const char* dottedName) {
    char name[64];
    snprintf(name, sizeof name, "%s", dottedName);
    char* part = name;
    char* dot = strchr(part, '.');
    if (dot) *dot = 0;
    lua_getglobal(L, part);
    while (dot && lua_istable(L, -1)) {
        part = dot + 1;
        dot = strchr(part, '.');
        if (dot) *dot = 0;
        lua_getfield(L, -1, part);
        lua_remove(L, -2);
    }
}

const char* GetEventFunctionName(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING) luaL_error(L, "Event proc name must be a \"string\"");
    const char* name = lua_tostring(L, index);
    PushLuaFunction(L, name);
    bool found = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (!found) luaL_error(L, "Event proc not found");
    return name;
}

int RegisterOffsetEvent(lua_State* L, int kind, bool masking) {
    int32_t offset = GetOffsetArg(L, 1, 1);
    int args = lua_gettop(L);
    if (args < 3 || (masking && args < 4)) return luaL_error(L, "Not enough parameters");
    const char* type = lua_tostring(L, masking ? 3 : 2);
    const char* found = nullptr;
    if (type && type[0] && type[1]) {
        char two[3] = {type[0], type[1], 0};
        found = strstr(TypeLetters, two);
    }
    if (!found) return luaL_error(L, "Bad offset, type or size");
    int code = static_cast<int>(found - TypeLetters) / 2;
    if (masking) {
        if (code < 4) return luaL_error(L, "Illegal type for masking");
        if (code & 1) code--;
    }
    int64_t size = (code == 2 && args >= 4) ? LuaIntegerArg(L, 3) : TypeSizes[code];
    if (size < 0 || size > 0x10000 - offset) return luaL_error(L, "Bad offset, type or size");
    const char* function = GetEventFunctionName(L, args);
    uint32_t mask = masking ? static_cast<uint32_t>(LuaIntegerArg(L, 2)) : 0xFFFFFFFF;
    LuaEventNode* n = AddEventNode(L, kind);
    n->u.offset.size = static_cast<uint32_t>(size);
    snprintf(n->function, sizeof n->function, "%s", function);
    n->u.offset.offset = static_cast<uint16_t>(offset);
    n->u.offset.typeCode = static_cast<uint16_t>(code);
    if (kind == EvOffsetChange) {
        uint32_t take = size > 256 ? 256 : static_cast<uint32_t>(size);
        if (take) memcpy(n->value, OffsetReadImage + offset, take);
        n->pending = 1;
    }
    if (size >= 1 && size <= 4) n->u.offset.mask = mask;
    LeaveCriticalSection(&LuaEventLock);
    return 0;
}

void UnlinkFromKind(LuaEventNode* n) {
    if (n->prevOfKind)
        n->prevOfKind->nextOfKind = n->nextOfKind;
    else
        LuaEventLists[ListOf(n->kind)] = n->nextOfKind;
    if (n->nextOfKind) n->nextOfKind->prevOfKind = n->prevOfKind;
}

void FreeEventNodes(LuaEventNode* first) {
    if (!first) return;
    EnterCriticalSection(&LuaEventLock);
    while (first) {
        LuaEventNode* next = first->nextInPlugin;
        UnlinkFromKind(first);
        MyFree(first);
        first = next;
    }
    LeaveCriticalSection(&LuaEventLock);
}

void ScanOffsetEvents() {
    if (!LuaEventTypeUsed[EvOffsetChange]) return;
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode* n = LuaEventLists[EvOffsetChange]; n; n = n->nextOfKind) {
        uint32_t compare, copy;
        NodeLengths(n, &compare, &copy);
        const uint8_t* now = OffsetReadImage + n->u.offset.offset;
        bool changed;
        if (compare <= 4 && n->u.offset.size && n->u.offset.mask != 0xFFFFFFFF)
            changed = (Zext(now, compare) & n->u.offset.mask) != (Zext(n->value, compare) & n->u.offset.mask);
        else
            changed = memcmp(now, n->value, compare) != 0;
        if (!changed) continue;
        uint32_t old;
        memcpy(&old, n->value, 4);
        memcpy(n->value, now, copy);
        if (!n->u.offset.size) n->value[255] = 0;
        if (old != NodeFillPattern) n->pending |= 1;
    }
    LeaveCriticalSection(&LuaEventLock);
}

bool TakeInterceptedWrite(uint32_t offset, const void* data, uint32_t size) {
    if (!LuaEventTypeUsed[EvWriteIntercept]) return false;
    bool taken = false;
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode* n = LuaEventLists[EvWriteIntercept]; n; n = n->nextOfKind) {
        if (n->u.offset.offset != offset) continue;
        memcpy(n->value, data, size > 256 ? 256 : size);
        if (!n->u.offset.size) n->value[255] = 0;
        n->pending = 1;
        taken = true;
    }
    LeaveCriticalSection(&LuaEventLock);
    return taken;
}

int SignalKeyEvents(bool down, uint32_t key, int shifts, bool repeat, bool* passOn) {
    if (!LuaEventTypeUsed[EvKey]) return 0;
    int raised = 0;
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode* n = LuaEventLists[EvKey]; n; n = n->nextOfKind) {
        auto& k = n->u.key;
        if (k.keyCode != key) continue;
        bool raise = false;
        if (!down) {
            // Down implies the shifts matched at the press, whatever was let go first.
            raise = k.state && (k.modes & 2);
            k.state = 0;
        } else {
            if ((k.shifts & 0x77) != (shifts & 0x77) || (k.state && !repeat)) continue;
            // Repeats don't pile up while the plug-in has not taken the last one.
            raise = (k.modes & 1) && (!repeat || (k.modes & 4)) && (!n->pending || k.state != 3);
            k.state = repeat ? 3 : 1;
        }
        if (!raise) continue;
        if (n->pending < 255) n->pending++;
        if (k.keyFlag && passOn) *passOn = true;
        raised++;
    }
    LeaveCriticalSection(&LuaEventLock);
    return raised;
}

void SignalControlEvents(uint32_t control, int32_t parameter) {
    if (!LuaEventTypeUsed[EvControl]) return;
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode* n = LuaEventLists[EvControl]; n; n = n->nextOfKind) {
        if (n->u.control.control != control) continue;
        int32_t last = n->u.control.parameter;
        if (n->u.control.minChange && static_cast<uint32_t>(last) != ControlNoneYet) {
            int64_t moved = static_cast<int64_t>(parameter) - last;
            if (moved < 0) moved = -moved;
            if (moved < n->u.control.minChange) continue;
        }
        n->u.control.parameter = parameter;
        n->pending++;
    }
    LeaveCriticalSection(&LuaEventLock);
}

uint32_t SignalEventType(int kind, uint32_t keyWord, uint32_t position) {
    if (kind < EvMouseMove || kind > EvMouseMiddle || !LuaEventTypeUsed[kind]) return 0;
    uint32_t modes = 0;
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode* n = LuaEventLists[kind]; n; n = n->nextOfKind) {
        n->u.mouse.x = static_cast<int16_t>(position & 0xFFFF);
        n->u.mouse.y = static_cast<int16_t>(position >> 16);
        n->u.mouse.keyFlags = static_cast<uint16_t>(keyWord & 0xFFFF);
        n->u.mouse.value = static_cast<int16_t>(keyWord >> 16);
        n->pending |= 1;
        modes |= n->u.mouse.mode;
    }
    LeaveCriticalSection(&LuaEventLock);
    return modes;
}

void MatchButtonEvent(LuaEventNode* n, int w, uint32_t now, uint8_t pov) {
    auto& b = n->u.button;
    bool match = false;
    auto byMode = [&](uint32_t old) {
        if (b.mode == 3) return true;
        return b.mode == 2 ? now < old : now > old;
    };
    if (b.button == 255) {
        if (w != 0 || now == b.words[0]) return;
        match = byMode(b.words[0]);
        b.words[0] = now;
    } else if (b.button == 254) {
        if (w < 0 || w > 3 || now == b.words[w]) return;
        match = byMode(b.words[w]);
        b.changed = b.words[w] ^ now;
        b.words[w] = now;
        b.word = static_cast<uint8_t>(w);
    } else if (b.button >= 32 && b.button <= 40) {
        uint8_t value = pov ? pov : 255;
        if (value == b.pov) return;
        uint8_t old = b.pov;
        b.words[0] = old;
        b.pov = value;
        if (b.button == 40)
            match = b.mode == 3 || (b.mode == 2 ? value == 255 : value != 255);
        else if (value == b.button)
            match = b.mode == 1;
        else if (old == b.button)
            match = b.mode == 2 || b.mode == 3;
    } else {
        if (w != b.word) return;
        uint32_t bit = 1u << (b.button < 32 ? b.button : (b.button - 4) % 32);
        uint32_t changed = now ^ b.words[w];
        changed &= b.mode == 3 ? 0xFFFFFFFF : b.mode == 2 ? ~now : now;
        b.words[w] = now;
        match = (changed & bit) != 0;
    }
    if (match) n->pending++;
}

void SignalButtonEvents(int32_t joystick, int w, uint32_t now, uint8_t pov) {
    if (!LuaEventTypeUsed[EvButton] || w < 0 || w > 3) return;
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode* n = LuaEventLists[EvButton]; n; n = n->nextOfKind)
        if (static_cast<int32_t>(n->u.button.joystick) == joystick && (n->u.button.button == 254 || n->u.button.word == w))
            MatchButtonEvent(n, w, now, pov);
    LeaveCriticalSection(&LuaEventLock);
}

int SignalSimEvents(uint32_t kind) {
    if (!LuaEventTypeUsed[EvSimEvent]) return 0;
    int matched = 0;
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode* n = LuaEventLists[EvSimEvent]; n; n = n->nextOfKind) {
        if (n->u.sim.filter && n->u.sim.filter != kind) continue;
        n->u.sim.simKind = kind;
        n->pending |= 1;
        matched = 1;
    }
    LeaveCriticalSection(&LuaEventLock);
    return matched;
}

void SignalTextMenuEvents(uint32_t kindBit, const SimTextRecordCopy* record) {
    if (!LuaEventTypeUsed[EvTextMenu] || !record) return;
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode* n = LuaEventLists[EvTextMenu]; n; n = n->nextOfKind)
        if (n->u.textMenu.kindMask & kindBit) n->pending |= 1;
    LuaTextMenuCopy = *record;
    if (LuaTextMenuCopy.length > sizeof LuaTextMenuCopy.text) LuaTextMenuCopy.length = sizeof LuaTextMenuCopy.text;
    LeaveCriticalSection(&LuaEventLock);
}

int RaiseTerminateEvents(lua_State* owner, bool firstOnly) {
    int count = 0;
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode* n = LuaEventLists[EvTerminate]; n; n = n->nextOfKind) {
        if (owner && n->owner != owner) continue;
        n->pending |= 1;
        count++;
        if (firstOnly) break;
    }
    LeaveCriticalSection(&LuaEventLock);
    return count;
}
