#include "lua_host/events/event_calls.h"

#include <windows.h>

#include <cstring>

#include "devices/records/device_records.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/plugins/plugin_records.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"

namespace {

uint32_t Masked(uint32_t v, uint32_t mask) { return v & mask; }

// A value by its type code from bytes of which `room` are readable.
void PushTyped(lua_State* L, int code, const uint8_t* p, uint32_t room, uint32_t size, uint32_t mask) {
    auto load = [&](void* out, uint32_t n) {
        memset(out, 0, 8);
        memcpy(out, p, n <= room ? n : room);
    };
    uint8_t raw[8];
    load(raw, code == 2 ? 0 : static_cast<uint32_t>(OffsetTypeSize(code)));
    switch (code) {
    case 0: { float f; memcpy(&f, raw, 4); lua_pushnumber(L, f); return; }
    case 1: { double d; memcpy(&d, raw, 8); lua_pushnumber(L, d); return; }
    case 2: {
        uint32_t n = size ? size : static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(p), room));
        lua_pushlstring(L, reinterpret_cast<const char*>(p), n <= room ? n : room);
        return;
    }
    case 3: { int64_t v; memcpy(&v, raw, 8); lua_pushnumber(L, static_cast<lua_Number>(v)); return; }
    case 4: lua_pushnumber(L, Masked(raw[0], mask)); return;
    case 5: lua_pushnumber(L, static_cast<int8_t>(raw[0])); return;
    case 6: { uint16_t v; memcpy(&v, raw, 2); lua_pushnumber(L, Masked(v, mask)); return; }
    case 7: { int16_t v; memcpy(&v, raw, 2); lua_pushnumber(L, v); return; }
    case 8: { uint32_t v; memcpy(&v, raw, 4); lua_pushnumber(L, Masked(v, mask)); return; }
    default: { int32_t v; memcpy(&v, raw, 4); lua_pushnumber(L, v); return; }
    }
}

int LowestBit(uint32_t v) {
    for (int i = 0; i < 32; i++)
        if (v & (1u << i)) return i;
    return 0;
}

int PushButton(lua_State* L, const LuaEventNode& n) {
    const auto& b = n.u.button;
    lua_pushnumber(L, b.joystick);
    if (b.button == 255) {
        lua_pushnumber(L, b.words[0]);
        lua_pushnumber(L, b.words[0] >> 31);
    } else if (b.button == 254) {
        int bit = LowestBit(b.changed);
        lua_pushnumber(L, bit + (b.word ? 100 + 32 * b.word : 0));
        lua_pushnumber(L, (b.words[b.word & 3] >> bit) & 1);
    } else if (b.button >= 32 && b.button <= 40) {
        uint8_t old = static_cast<uint8_t>(b.words[0]);
        lua_pushnumber(L, old != 255 ? old : b.pov);
        lua_pushnumber(L, b.pov != 255 ? 1 : 0);
    } else {
        int bit = b.button < 32 ? b.button : (b.button - 4) % 32;
        lua_pushnumber(L, b.button);
        lua_pushnumber(L, (b.words[b.word & 3] >> bit) & 1);
    }
    return 3;
}

int Percent(int v, int size) { return size ? (v * 100 + size / 2) / size : 0; }

int PushMouse(lua_State* L, const LuaEventNode& n) {
    const auto& m = n.u.mouse;
    POINT p{m.x, m.y};
    RECT client{};
    bool wheel = n.kind == EvMouseWheel || n.kind == EvMouseHoriz;
    HWND sim = SimWindowHandle;
    if (sim) GetClientRect(sim, &client);
    uint16_t flags = m.keyFlags;
    if (wheel) {
        POINT c = p;
        if (sim) ScreenToClient(sim, &c);
        if (c.x < 0 || c.y < 0 || c.x >= client.right || c.y >= client.bottom) flags |= 0x8000;
        if (m.mode >= 1) p = c;
    } else if (m.mode == 0 && sim) {
        ClientToScreen(sim, &p);
    }
    if (m.mode == 2) {
        p.x = Percent(p.x, client.right);
        p.y = Percent(p.y, client.bottom);
    }
    lua_pushnumber(L, p.x);
    lua_pushnumber(L, p.y);
    lua_pushnumber(L, wheel ? m.value / 120 : m.value);
    lua_pushnumber(L, flags);
    return 4;
}

int TextKind(uint32_t type) {
    switch (type) {
    case 512: return 2;
    case 768: return 4;
    case 4095: return 8;
    case 1024: return 16;
    default: return 1;
    }
}

int PushTextMenu(lua_State* L, SimTextRecordCopy* t) {
    if (!t) return 0;
    int kind = TextKind(t->type);
    uint32_t length = t->length > sizeof t->text ? sizeof t->text : t->length;
    lua_pushnumber(L, kind);
    lua_pushnumber(L, kind == 1 ? (t->type & 7) : 0);
    lua_pushboolean(L, (t->type >> 8) & 1);
    lua_pushnumber(L, t->duration);
    lua_pushnumber(L, t->flags);
    int count = 0;
    lua_newtable(L);
    if (kind == 2 || kind == 8) {
        uint32_t at = 0;
        while (at < length && t->text[at]) {
            uint32_t n = static_cast<uint32_t>(strnlen(t->text + at, length - at));
            uint32_t with = at + n < length ? n + 1 : n;
            lua_pushlstring(L, t->text + at, with);
            lua_rawseti(L, -2, ++count);
            at += n + 1;
        }
    } else if (kind == 16) {
        uint32_t at = 0;
        while (at < length) {
            uint32_t end = at;
            while (end < length && t->text[end] != '\r' && t->text[end] != '\n' && t->text[end]) end++;
            if (end == at) break;
            char line[4097];
            memcpy(line, t->text + at, end - at);
            line[end - at] = 0;
            lua_pushlstring(L, line, end - at + 1);
            lua_rawseti(L, -2, ++count);
            at = end;
            while (at < length && static_cast<unsigned char>(t->text[at]) < 32 && t->text[at]) at++;
            if (at < length && !t->text[at]) break;
        }
    } else if (length) {
        lua_pushlstring(L, t->text, length);
        lua_rawseti(L, -2, ++count);
    }
    lua_pushnumber(L, count);
    lua_insert(L, -2);
    if (count > 0) return 7;
    lua_pop(L, 1);
    return 6;
}

int PushArguments(lua_State* L, const NodeCall& c) {
    const LuaEventNode& n = c.node;
    switch (n.kind) {
    case EvKey:
        lua_pushnumber(L, n.u.key.keyCode);
        lua_pushnumber(L, n.u.key.shifts);
        lua_pushnumber(L, c.morePending ? 1 : n.u.key.state);
        return 3;
    case EvButton: return PushButton(L, n);
    case EvOffsetChange: {
        uint32_t off = n.u.offset.offset;
        lua_pushnumber(L, off);
        PushTyped(L, n.u.offset.typeCode, OffsetReadImage + off, OffsetAreaSize - off, n.u.offset.size,
                  n.u.offset.size >= 1 && n.u.offset.size <= 4 ? n.u.offset.mask : 0xFFFFFFFF);
        return 2;
    }
    case EvWriteIntercept:
        lua_pushnumber(L, n.u.offset.offset);
        PushTyped(L, n.u.offset.typeCode, n.value, 256, n.u.offset.size > 256 ? 256 : n.u.offset.size, 0xFFFFFFFF);
        return 2;
    case EvControl:
        lua_pushnumber(L, n.u.control.control);
        lua_pushnumber(L, n.u.control.parameter);
        return 2;
    case EvGfdInput:
        lua_pushnumber(L, n.u.gfd.model);
        lua_pushnumber(L, n.u.gfd.unit);
        return 2;
    case EvVriRead:
        lua_pushnumber(L, n.u.vri.handle);
        lua_pushstring(L, n.u.vri.message);
        return 2;
    case EvLuaFlag: lua_pushnumber(L, n.u.flag.flag); return 1;
    case EvComInput: {
        // The data is taken from the device now; no device or no data gives "" and 0.
        char data[DeviceRingSize];
        auto* record = static_cast<DeviceRecord*>(HandleOf(n.u.com.handle, 1));
        uint32_t most = n.u.com.maximum < sizeof data ? n.u.com.maximum : sizeof data;
        int got = record ? ReadDeviceRing(record, data, static_cast<int32_t>(n.u.com.minimum),
                                          static_cast<int32_t>(most), n.u.com.terminator, false)
                         : 0;
        lua_pushnumber(L, n.u.com.handle);
        lua_pushlstring(L, data, static_cast<size_t>(got > 0 ? got : 0));
        lua_pushnumber(L, got > 0 ? got : 0);
        return 3;
    }
    case EvSimEvent: lua_pushnumber(L, n.u.sim.simKind); return 1;
    case EvParam: lua_pushnumber(L, n.u.param.value); return 1;
    case EvTerminate: return 0;
    case EvLvarChange:
    case EvLvarById:
        if (n.kind == EvLvarChange) lua_pushstring(L, n.u.lvar.name); else lua_pushnumber(L, n.u.lvar.lvarId);
        lua_pushnumber(L, n.u.lvar.value);
        lua_pushnumber(L, n.u.lvar.userValue);
        return 3;
    case EvTextMenu: return PushTextMenu(L, c.textMenu);
    case EvHidConnection:
        lua_pushnumber(L, n.u.hid.handle);
        lua_pushboolean(L, n.u.hid.state & 1);
        return 2;
    case EvMenuResult: lua_pushnumber(L, n.u.menu.selection); return 1;
    default: return PushMouse(L, n);
    }
}

}  // namespace

int CallNodeFunction(lua_State* L) {
    const auto* c = static_cast<const NodeCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_pushnumber(L, c->ipcParam);
    lua_setglobal(L, "ipcPARAM");
    PushLuaFunction(L, c->node.function);
    int args;
    if (c->isTimer) {
        lua_pushnumber(L, c->tick);
        args = 1;
    } else {
        args = PushArguments(L, *c);
    }
    lua_call(L, args, 0);
    return 0;
}
