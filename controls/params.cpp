#include "controls/params.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "wasm/input_events.h"
#include "wasm/presets.h"

namespace {

const char* FieldEnd(const char* text) {
    const char* p = text;
    while (*p && *p != ',' && *p != ';' && !(p[0] == '-' && p[1] == '{')) p++;
    return p;
}

const char* SkipBlanks(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    return p;
}

// Decimal with optional sign; stops at the end of the field. Wraps like a 32-bit value.
uint32_t ReadDecimal(const char* p, const char* end, const char** after) {
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    uint32_t v = 0;
    while (p < end && isdigit(static_cast<unsigned char>(*p))) v = v * 10 + (*p++ - '0');
    if (after) *after = p;
    return negative ? 0u - v : v;
}

uint32_t ReadHex(const char* p, const char* end) {
    uint32_t v = 0;
    while (p < end && isxdigit(static_cast<unsigned char>(*p))) {
        char c = static_cast<char>(tolower(static_cast<unsigned char>(*p++)));
        v = v * 16 + static_cast<uint32_t>(isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10);
    }
    return v;
}

uint32_t ReadPart(const char* p, const char* end) {
    if (p < end && (*p == 'X' || *p == 'x')) return ReadHex(p + 1, end);
    return ReadDecimal(p, end, nullptr);
}

}  // namespace

uint32_t ParseHexDigits(const char* prefix) {
    if (!prefix || !*prefix) return 0;
    return ReadHex(prefix + 1, prefix + strlen(prefix));
}

int32_t ParseParamValue(const char* text) {
    if (!text) return 0;
    const char* end = FieldEnd(text);
    const char* p = SkipBlanks(text, end);
    uint32_t first;
    if (p < end && (*p == 'J' || *p == 'j')) {
        const char* q;
        uint32_t n = ReadDecimal(p + 1, end, &q);
        q = SkipBlanks(q, end);
        uint32_t m = 0;
        if (q < end && (*q == 'B' || *q == 'b')) m = ReadDecimal(q + 1, end, nullptr);
        first = n * 256 + m;
    } else {
        first = ReadPart(p, end);
    }
    // The second part: "/" takes precedence over "+". A leading '+' is both the
    // sign of the first part and the separator ("+5" gives 0x0505).
    const char* slash = static_cast<const char*>(memchr(p, '/', end - p));
    const char* plus = static_cast<const char*>(memchr(p, '+', end - p));
    if (slash) {
        uint32_t second = ReadPart(SkipBlanks(slash + 1, end), end);
        return static_cast<int32_t>((second << 16) | (first & 0xFFFF));
    }
    if (plus) {
        uint32_t second = ReadPart(SkipBlanks(plus + 1, end), end);
        return static_cast<int32_t>((second << 8) | (first & 0xFF));
    }
    return static_cast<int32_t>(first);
}

namespace {

constexpr uint32_t InputEventControlFlag = 0x200000;
constexpr uint32_t MacroControlFlag = 0x800000;
constexpr uint32_t LuaControlFlags = 0x80800000;

// The name after the field's letter: at most 128 characters, cut at the first ','.
void FieldName(const char* text, char* name) {
    size_t n = 0;
    while (text[n] && text[n] != ',' && n < 128) n++;
    memcpy(name, text, n);
    name[n] = 0;
}

uint32_t InputEventControl(const char* text) {
    char name[129];
    FieldName(text, name);
    if (InputEventListEmpty()) return InputEventControlFlag;  // resolved by name when it runs
    int32_t index = FindInputEvent(name);
    if (index >= 0) return InputEventControlFlag | static_cast<uint32_t>(index + 1);
    LogF("**** Input Event '%s' not found (Input Events have been loaded) ****", name);
    return InputEventControlFlag;
}

uint32_t PresetControl(const char* text) {
    char name[129];
    FieldName(text, name);
    int32_t index = PresetTable ? FindPreset(name) : -1;
    if (index < 0) {
        LogF("**** Preset '%s' not found ****", name);
        return 0;
    }
    return PresetControlFlag | static_cast<uint32_t>(index);
}

// "L" and "M": the file number in bits 16-22, the action or number in bits 0-15.
uint32_t PluginControl(const char* text, bool lua) {
    uint32_t file = static_cast<uint32_t>(ParseParamValue(text));
    uint32_t result = ((file & 127) << 16) | (lua ? LuaControlFlags : MacroControlFlag);
    const char* colon = nullptr;
    for (const char* p = text; *p && *p != ','; p++) {
        if (*p == ':') {
            colon = p;
            break;
        }
    }
    if (!colon) return result;
    unsigned char c = static_cast<unsigned char>(colon[1]);
    if (isdigit(c)) {
        result |= static_cast<uint32_t>(ParseParamValue(colon + 1)) & 0xFFFF;
    } else if (lua && c) {
        static const char LuaActions[] = "RKSCTDV";  // run, kill, set, clear, toggle, debug, value
        if (const char* at = strchr(LuaActions, toupper(c))) result |= static_cast<uint32_t>(at - LuaActions);
    }
    if (!lua && (result & 0xFFFF) > 999) result &= ~0xFFFFu;
    return result;
}

}  // namespace

uint32_t ParseControlParam(const char* field) {
    if (!field) return 0;
    switch (toupper(static_cast<unsigned char>(field[0]))) {
    case 'I': return InputEventControl(field + 1);
    case 'P': return PresetControl(field + 1);
    case 'L': return PluginControl(field + 1, true);
    case 'M': return PluginControl(field + 1, false);
    default: return static_cast<uint32_t>(ParseParamValue(field));
    }
}
