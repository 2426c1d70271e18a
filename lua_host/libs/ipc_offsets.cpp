#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lua_host/libs/ipc_lib.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/plugins/plugin_records.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/overlay/overlay.h"

// Typed reads and writes of offsets, bit operations, structures, virtual
// buttons and the macro area. Reads see the read image; writes go into the
// write image (or the macro name buffer) and are then handed to the GUI thread.
namespace {

enum ValueKind { KUB, KSB, KUW, KSW, KUD, KSD, KDD, KFLT, KDBL, KSTR };

struct TypeCode {
    const char* code;
    ValueKind kind;
    uint32_t size;
};
// Matched by prefix, in this order.
const TypeCode TypeCodes[] = {
    {"FLT", KFLT, 4}, {"DBL", KDBL, 8}, {"STR", KSTR, 0}, {"DD", KDD, 8}, {"UB", KUB, 1},
    {"SB", KSB, 1},   {"UW", KUW, 2},   {"SW", KSW, 2},   {"UD", KUD, 4}, {"SD", KSD, 4},
};

uint32_t KindSize(ValueKind kind) {
    for (const TypeCode& t : TypeCodes)
        if (t.kind == kind) return t.size;
    return 0;
}

void PushValue(lua_State* L, ValueKind kind, const uint8_t* p) {
    lua_Number n = 0;
    switch (kind) {
        case KUB: n = p[0]; break;
        case KSB: n = static_cast<int8_t>(p[0]); break;
        case KUW: { uint16_t v; memcpy(&v, p, 2); n = v; break; }
        case KSW: { int16_t v; memcpy(&v, p, 2); n = v; break; }
        case KUD: { uint32_t v; memcpy(&v, p, 4); n = v; break; }
        case KSD: { int32_t v; memcpy(&v, p, 4); n = v; break; }
        case KDD: { int64_t v; memcpy(&v, p, 8); n = static_cast<lua_Number>(v); break; }
        case KFLT: { float v; memcpy(&v, p, 4); n = v; break; }
        case KDBL: memcpy(&n, p, 8); break;
        case KSTR: break;
    }
    lua_pushnumber(L, n);
}

// The value argument in the kind's stored form (little-endian bytes).
void ValueBytes(lua_State* L, int index, ValueKind kind, uint8_t out[8]) {
    if (kind == KFLT) {
        float f = static_cast<float>(IpcNumberArg(L, index));
        memcpy(out, &f, 4);
    } else if (kind == KDBL) {
        double d = IpcNumberArg(L, index);
        memcpy(out, &d, 8);
    } else {
        int64_t v = LuaIntegerArg(L, index);
        memcpy(out, &v, 8);
    }
}

// Single-value writes that start in 0x0D70-0x0D97 go to the side buffer,
// never past its end.
void StoreSingle(uint32_t offset, const uint8_t* data, uint32_t size) {
    if (offset >= SideBufferStart && offset < SideBufferStart + SideBufferSize) {
        uint32_t at = offset - SideBufferStart;
        memcpy(OffsetSideBuffer + at, data, std::min(size, SideBufferSize - at));
    } else {
        memcpy(OffsetWriteImage + offset, data, size);
    }
}

int ReadOne(lua_State* L) {
    auto kind = static_cast<ValueKind>(lua_tointeger(L, lua_upvalueindex(1)));
    int32_t offset = GetOffsetArg(L, static_cast<int32_t>(KindSize(kind)), 1);
    PushValue(L, kind, OffsetReadImage + offset);
    return 1;
}

// A length argument held where no offset can take it.
int32_t LengthArg(lua_State* L, int index) {
    int64_t n = LuaIntegerArg(L, index);
    return static_cast<int32_t>(std::clamp<int64_t>(n, -1, 0x10001));
}

int ReadSTR(lua_State* L) {
    int32_t length = LengthArg(L, 2);
    int32_t offset = GetOffsetArg(L, length, 1);
    if (length <= 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    lua_pushlstring(L, reinterpret_cast<const char*>(OffsetReadImage + offset), static_cast<size_t>(length));
    return 1;
}

int WriteOne(lua_State* L) {
    auto kind = static_cast<ValueKind>(lua_tointeger(L, lua_upvalueindex(1)));
    uint32_t size = KindSize(kind);
    int32_t offset = GetOffsetArg(L, static_cast<int32_t>(size), 1);
    uint8_t bytes[8];
    ValueBytes(L, 2, kind, bytes);
    StoreSingle(static_cast<uint32_t>(offset), bytes, size);
    IpcWriteNotice(static_cast<uint32_t>(offset), size);
    Sleep(1);
    return 0;
}

int WriteSTR(lua_State* L) {
    size_t textLength = 0;
    const char* text = IpcTextArg(L, 2, &textLength);
    int32_t length = lua_gettop(L) >= 3 ? LengthArg(L, 3)
                                        : static_cast<int32_t>(std::min<size_t>(textLength + 1, 0x10001));
    int32_t offset = GetOffsetArg(L, length, 1);
    if (length < 1 || offset + length >= 0x10000) return 0;
    std::vector<uint8_t> field(static_cast<size_t>(length), 0);
    if (text) memcpy(field.data(), text, std::min<size_t>(field.size(), textLength + 1));
    StoreSingle(static_cast<uint32_t>(offset), field.data(), static_cast<uint32_t>(length));
    IpcWriteNotice(static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
    Sleep(1);
    return 0;
}

enum BitOperation { SetBits, ClearBits, ToggleBits };

int ChangeBits(lua_State* L) {
    auto size = static_cast<uint32_t>(lua_tointeger(L, lua_upvalueindex(1)));
    auto operation = static_cast<BitOperation>(lua_tointeger(L, lua_upvalueindex(2)));
    int32_t offset = GetOffsetArg(L, static_cast<int32_t>(size), 1);
    uint64_t mask = static_cast<uint64_t>(LuaIntegerArg(L, 2));
    uint32_t old = 0;
    memcpy(&old, OffsetReadImage + offset, size);
    uint32_t value = operation == SetBits ? old | mask : operation == ClearBits ? old & ~mask : old ^ mask;
    if (size < 4) value &= (1u << (8 * size)) - 1;
    memcpy(OffsetWriteImage + offset, &value, size);
    IpcWriteNotice(static_cast<uint32_t>(offset), size);
    Sleep(1);
    lua_pushnumber(L, value);
    return 1;
}

// ---- structures -------------------------------------------------------------

struct StructField {
    uint32_t count;
    ValueKind kind;
    uint32_t size;
};

// "[count]code"; false when no code follows the digits. Counts saturate.
bool ParseStructField(const char* text, StructField* field) {
    uint64_t count = 0;
    for (; *text >= '0' && *text <= '9'; text++) count = std::min<uint64_t>(count * 10 + (*text - '0'), 0xFFFFFFFF);
    for (const TypeCode& t : TypeCodes)
        if (_strnicmp(text, t.code, strlen(t.code)) == 0) {
            field->count = count ? static_cast<uint32_t>(count) : 1;
            field->kind = t.kind;
            field->size = t.size;
            return true;
        }
    return false;
}

// The field at argument i: false when the argument is no text (the walk
// ends); a text that names no field raises the function's error.
bool StructFieldArg(lua_State* L, int i, const char* function, StructField* field) {
    const char* text = IpcTextArg(L, i);
    if (!text) return false;
    if (!ParseStructField(text, field)) luaL_error(L, "Bad %s parameter %d", function, i);
    return true;
}

// Where readStruct takes its bytes from: the read image, or for an overlay
// reader a window of at most 256 bytes read through the overlay.
struct ReadWindow {
    bool overlaid;
    uint32_t start, length;
    uint8_t bytes[256];
};

void OpenWindow(ReadWindow* w, uint32_t offset) {
    w->start = offset;
    if (!w->overlaid) {
        w->length = 0x10000 - offset;
        return;
    }
    w->length = std::min<uint32_t>(0x10000 - offset, 256);
    memset(w->bytes, 0, sizeof w->bytes);
    ReadOffsetsOverlaid(offset, w->length, w->bytes);
}

bool InWindow(const ReadWindow& w, uint32_t offset, uint32_t size) {
    return offset >= w.start && static_cast<uint64_t>(offset) + size <= static_cast<uint64_t>(w.start) + w.length;
}

const uint8_t* WindowBytes(const ReadWindow& w, uint32_t offset) {
    return w.overlaid ? w.bytes + (offset - w.start) : OffsetReadImage + offset;
}

int ReadStruct(lua_State* L) {
    LuaPluginRecord* record = PluginOf(L);
    ReadWindow window;
    window.overlaid = record && (record->flags & PluginOverlayReads);
    uint32_t offset = static_cast<uint32_t>(GetOffsetArg(L, 1, 1));
    OpenWindow(&window, offset);
    int top = lua_gettop(L), pushed = 0;
    bool afterOffset = true;
    for (int i = 2; i <= top; i++) {
        if (!afterOffset && IpcIsNumeric(L, i)) {
            offset = static_cast<uint32_t>(GetOffsetArg(L, 1, i));
            OpenWindow(&window, offset);
            afterOffset = true;
            continue;
        }
        afterOffset = false;
        StructField field;
        if (!StructFieldArg(L, i, "readStruct", &field)) break;
        if (field.kind == KSTR) {
            if (!InWindow(window, offset, field.count)) return pushed;
            luaL_checkstack(L, 1, "too many results");
            lua_pushlstring(L, reinterpret_cast<const char*>(WindowBytes(window, offset)), field.count);
            pushed++;
            offset += field.count;
            continue;
        }
        for (uint32_t n = 0; n < field.count && InWindow(window, offset, field.size); n++) {
            luaL_checkstack(L, 1, "too many results");
            PushValue(L, field.kind, WindowBytes(window, offset));
            pushed++;
            offset += field.size;
        }
    }
    return pushed;
}

int WriteStruct(lua_State* L) {
    int top = lua_gettop(L);
    uint32_t offset = static_cast<uint32_t>(GetOffsetArg(L, 1, 1));
    if (offset == 0x0024)
        if (LuaPluginRecord* record = PluginOf(L)) record->flags |= PluginOverlayReads;
    if (top < 2) return 0;
    uint32_t runStart = offset;
    bool afterOffset = true;
    for (int i = 2; i <= top; i++) {
        if (!afterOffset && IpcIsNumeric(L, i)) {
            if (offset > runStart) IpcWriteNotice(runStart, offset - runStart);
            offset = runStart = static_cast<uint32_t>(GetOffsetArg(L, 1, i));
            afterOffset = true;
            continue;
        }
        afterOffset = false;
        StructField field;
        if (!StructFieldArg(L, i, "writeStruct", &field)) break;
        if (field.kind == KSTR) {
            if (static_cast<uint64_t>(offset) + field.count > 0x10000) break;
            size_t length = 0;
            const char* value = ++i <= top ? IpcTextArg(L, i, &length) : nullptr;
            size_t copied = value ? std::min<size_t>(field.count, length) : 0;
            memcpy(OffsetWriteImage + offset, value ? value : "", copied);
            memset(OffsetWriteImage + offset + copied, 0, field.count - copied);
            offset += field.count;
            continue;
        }
        // Missing values count as 0; the group ends at the end of the area.
        for (uint32_t n = 0; n < field.count && static_cast<uint64_t>(offset) + field.size <= 0x10000; n++) {
            uint8_t bytes[8];
            int valueIndex = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(i) + 1 + n, top + 1));
            ValueBytes(L, valueIndex, field.kind, bytes);
            memcpy(OffsetWriteImage + offset, bytes, field.size);
            offset += field.size;
        }
        // The group's values are used up, also those left when it stopped at the end.
        i = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(i) + field.count, top));
    }
    if (offset > runStart) {
        IpcWriteNotice(runStart, offset - runStart);
        Sleep(1);
    }
    return 0;
}

// ---- virtual buttons and macros ------------------------------------------------

int Button(lua_State* L) {
    auto operation = static_cast<BitOperation>(lua_tointeger(L, lua_upvalueindex(1)));
    int64_t n = LuaIntegerArg(L, 1);
    if (n < 0 || n > 287) return 0;
    uint32_t offset = 0x3340 + static_cast<uint32_t>(n / 8);
    uint8_t bit = static_cast<uint8_t>(1u << (n % 8));
    uint8_t old = OffsetReadImage[offset];
    OffsetWriteImage[offset] = operation == SetBits ? old | bit : operation == ClearBits ? old & ~bit : old ^ bit;
    IpcWriteNotice(offset, 1);
    Sleep(1);
    return 0;
}

int Macro(lua_State* L) {
    size_t length = 0;
    const char* name = IpcTextArg(L, 1, &length);
    if (!name || !length) return 0;
    uint32_t parameter = lua_gettop(L) >= 2 ? static_cast<uint32_t>(LuaIntegerArg(L, 2)) : 0;
    memcpy(OffsetWriteImage + 0x0D6C, &parameter, 4);
    uint32_t copied = static_cast<uint32_t>(std::min<size_t>(length + 1, SideBufferSize));
    memcpy(OffsetSideBuffer, name, copied);
    IpcWriteNotice(0x0D6C, copied + 4);
    Sleep(1);
    return 0;
}

struct TypedName {
    const char* name;
    lua_CFunction function;
    int upvalue1, upvalue2;
};

const TypedName TypedFunctions[] = {
    {"readUB", ReadOne, KUB, -1},   {"readSB", ReadOne, KSB, -1},   {"readUW", ReadOne, KUW, -1},
    {"readSW", ReadOne, KSW, -1},   {"readUD", ReadOne, KUD, -1},   {"readSD", ReadOne, KSD, -1},
    {"readDD", ReadOne, KDD, -1},   {"readFLT", ReadOne, KFLT, -1}, {"readDBL", ReadOne, KDBL, -1},
    {"writeUB", WriteOne, KUB, -1}, {"writeSB", WriteOne, KSB, -1}, {"writeUW", WriteOne, KUW, -1},
    {"writeSW", WriteOne, KSW, -1}, {"writeUD", WriteOne, KUD, -1}, {"writeSD", WriteOne, KSD, -1},
    {"writeDD", WriteOne, KDD, -1}, {"writeFLT", WriteOne, KFLT, -1}, {"writeDBL", WriteOne, KDBL, -1},
    {"setbitsUB", ChangeBits, 1, SetBits},     {"setbitsUW", ChangeBits, 2, SetBits},
    {"setbitsUD", ChangeBits, 4, SetBits},     {"clearbitsUB", ChangeBits, 1, ClearBits},
    {"clearbitsUW", ChangeBits, 2, ClearBits}, {"clearbitsUD", ChangeBits, 4, ClearBits},
    {"togglebitsUB", ChangeBits, 1, ToggleBits}, {"togglebitsUW", ChangeBits, 2, ToggleBits},
    {"togglebitsUD", ChangeBits, 4, ToggleBits},
    {"btnPress", Button, SetBits, -1},   {"BtnPress", Button, SetBits, -1},
    {"btnRelease", Button, ClearBits, -1}, {"BtnRelease", Button, ClearBits, -1},
    {"btnToggle", Button, ToggleBits, -1}, {"BtnToggle", Button, ToggleBits, -1},
};

const luaL_Reg OffsetFunctions[] = {
    {"readSTR", ReadSTR},       {"writeSTR", WriteSTR},       {"readStruct", ReadStruct},
    {"ReadStruct", ReadStruct}, {"writeStruct", WriteStruct}, {"WriteStruct", WriteStruct},
    {"macro", Macro},           {"Macro", Macro},             {nullptr, nullptr},
};

}  // namespace

void AddIpcOffsetFunctions(lua_State* L) {
    for (const TypedName& f : TypedFunctions) {
        lua_pushinteger(L, f.upvalue1);
        int upvalues = 1;
        if (f.upvalue2 >= 0) {
            lua_pushinteger(L, f.upvalue2);
            upvalues = 2;
        }
        lua_pushcclosure(L, f.function, upvalues);
        lua_setfield(L, -2, f.name);
    }
    AddIpcFunctions(L, OffsetFunctions);
}
