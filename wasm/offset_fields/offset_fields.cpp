#include "wasm/offset_fields/offset_fields.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/settings/ini_cache.h"

namespace {

struct SizePrefix {
    const char* text;
    int32_t code;
};
// The two-letter prefixes first (exact case), then "F".
const SizePrefix SizePrefixes[] = {{"SB", 1}, {"UB", -1}, {"SW", 2}, {"UW", -2},
                                   {"SD", 4}, {"UD", -4}, {"F", 16}};

void TrimRight(char* s) {
    size_t n = strlen(s);
    while (n && (s[n - 1] == ' ' || s[n - 1] == '\t')) s[--n] = 0;
}

// "0x" and up to four digits count; "x66C0" and "66C0" read the same.
uint32_t ParseOffsetText(const char* text) {
    const char* p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    else if (*p == 'x') p++;
    uint32_t v = 0;
    for (int digits = 0; digits < 4 && isxdigit(static_cast<unsigned char>(*p)); digits++, p++)
        v = v * 16 + static_cast<uint32_t>(isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (tolower(*p) - 'a' + 10));
    return v;
}

}  // namespace

int SplitOffsetBinding(const char* value, OffsetBinding* out) {
    char text[200];
    snprintf(text, sizeof text, "%s", value);
    if (char* comment = strchr(text, ';')) *comment = 0;
    const char* start = text;
    while (*start == ' ' || *start == '\t') start++;
    if (!*start) return 0;
    char* eq = strchr(text, '=');
    if (!eq || strlen(text) < 2) return -1;
    *eq = 0;
    snprintf(out->name, sizeof out->name, "%s", start);
    TrimRight(out->name);
    const char* rest = eq + 1;
    while (*rest == ' ' || *rest == '\t') rest++;
    size_t n = strcspn(rest, " \t");
    snprintf(out->offsetText, sizeof out->offsetText, "%.*s", static_cast<int>(n), rest);
    out->sizeCode = 8;
    const char* digits = out->offsetText;
    for (const SizePrefix& p : SizePrefixes) {
        size_t l = strlen(p.text);
        if (strncmp(digits, p.text, l) == 0) {
            out->sizeCode = p.code;
            digits += l;
            break;
        }
    }
    out->offset = ParseOffsetText(digits);
    return 1;
}

void ReadOffsetBindings(const char* section, const char* path, int keys, const char* kind,
                        const std::function<void(const OffsetBinding&)>& take) {
    for (int key = 0; key < keys; key++) {
        char keyText[8], value[200];
        snprintf(keyText, sizeof keyText, "%d", key);
        if (!ReadIniKey(section, keyText, "", value, sizeof value, path) || !value[0]) continue;
        OffsetBinding b;
        int split = SplitOffsetBinding(value, &b);
        if (split < 0) LogF("**** Illegal %s offset found in section '%s': %s=%s", kind, section, keyText, value);
        if (split > 0) take(b);
    }
}

uint32_t FieldSize(int32_t sizeCode) {
    switch (sizeCode) {
        case 1: case -1: return 1;
        case 2: case -2: return 2;
        case 4: case -4: case 16: return 4;
        default: return 8;
    }
}

uint32_t FieldStart(uint32_t offset, int32_t sizeCode) {
    return (offset & 0xFFFF) & ~(FieldSize(sizeCode) - 1);
}

int32_t WholeNumber32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int64_t WholeNumber64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(v);
}

void StoreFieldFromDouble(uint8_t* image, uint32_t offset, int32_t sizeCode, double v) {
    StoreFieldAt(image, FieldStart(offset, sizeCode), sizeCode, v);
}

double ReadFieldAsDouble(const uint8_t* image, uint32_t offset, int32_t sizeCode) {
    return ReadFieldAt(image, FieldStart(offset, sizeCode), sizeCode);
}

void StoreFieldAt(uint8_t* image, uint32_t at, int32_t sizeCode, double v) {
    switch (sizeCode) {
        case 1: case -1: case 2: case -2: case 4: {
            int32_t whole = WholeNumber32(v);
            memcpy(image + at, &whole, FieldSize(sizeCode));
            break;
        }
        case -4: {
            uint32_t low = static_cast<uint32_t>(WholeNumber64(v));
            memcpy(image + at, &low, 4);
            break;
        }
        case 16: {
            float f = static_cast<float>(v);
            memcpy(image + at, &f, 4);
            break;
        }
        default:
            memcpy(image + at, &v, 8);
            break;
    }
}

double ReadFieldAt(const uint8_t* image, uint32_t at, int32_t sizeCode) {
    switch (sizeCode) {
        case 1: return static_cast<int8_t>(image[at]);
        case -1: return image[at];
        case 2: { int16_t v; memcpy(&v, image + at, 2); return v; }
        case -2: { uint16_t v; memcpy(&v, image + at, 2); return v; }
        case 4: { int32_t v; memcpy(&v, image + at, 4); return v; }
        case -4: { uint32_t v; memcpy(&v, image + at, 4); return v; }
        case 16: { float v; memcpy(&v, image + at, 4); return v; }
        default: { double v; memcpy(&v, image + at, 8); return v; }
    }
}

bool FieldChanged(const uint8_t* written, const uint8_t* current, uint32_t offset, int32_t sizeCode) {
    uint32_t at = FieldStart(offset, sizeCode), n = FieldSize(sizeCode);
    if (sizeCode == 8 && std::isnan(ReadFieldAsDouble(written, offset, 8))) return true;
    return memcmp(written + at, current + at, n) != 0;
}
