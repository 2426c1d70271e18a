#include "controls/buttons/offset_condition.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "offsets/ipc/offset_images.h"

namespace {

const char Comparisons[] = "!=<>";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Reads up to `most` hex digits; -1 none, -2 too many.
int ReadHexField(const char** p, int most, uint32_t* value) {
    int n = 0;
    uint32_t v = 0;
    for (int d; (d = HexDigit(**p)) >= 0; ++*p, n++) v = (v << 4) | static_cast<uint32_t>(d);
    *value = v;
    if (n == 0) return -1;
    return n > most ? -2 : n;
}

}  // namespace

int ParseOffsetCondition(const char** text, OffsetCondition* c) {
    *c = {};
    const char* p = *text;
    while (*p == ' ' || *p == '\t') p++;
    static const struct {
        char letter;
        uint8_t size;
    } Sizes[] = {{'B', 1}, {'W', 2}, {'D', 4}};
    uint8_t size = 0;
    for (auto& s : Sizes)
        if (toupper(static_cast<unsigned char>(*p)) == s.letter) size = s.size;
    if (!size) return 0;
    p++;
    uint32_t v;
    int n = ReadHexField(&p, 4, &v);
    if (n == -1) return 1;
    if (n == -2) return 2;
    c->offset = static_cast<uint16_t>(v);
    if (*p == '&') {
        p++;
        n = ReadHexField(&p, 8, &c->mask);
        if (n == -1) return 3;
        if (n == -2) return 4;
    }
    if (*p == ' ' || *p == '\t' || *p == 0) {
        c->comparison = 0;
        c->value = 0;
    } else {
        const char* at = strchr(Comparisons, *p);
        if (!at || !*p) return 5;
        c->comparison = static_cast<uint8_t>(at - Comparisons);
        p++;
        if (*p == 'X' || *p == 'x') {
            p++;
            n = ReadHexField(&p, 8, &c->value);
            if (n == -1) return 6;
            if (n == -2) return 7;
        } else if (isdigit(static_cast<unsigned char>(*p)) ||
                   ((*p == '-' || *p == '+') && isdigit(static_cast<unsigned char>(p[1])))) {
            char* end;
            c->value = static_cast<uint32_t>(strtoll(p, &end, 10));
            p = end;
        } else {
            return 8;
        }
    }
    c->size = size;
    while (*p == ' ' || *p == '\t') p++;
    *text = p;
    return 0;
}

int FormatOffsetCondition(char* buffer, size_t size, const OffsetCondition& c) {
    if (size) buffer[0] = 0;
    if (!c.size || size == 0) return 0;
    char letter = c.size == 1 ? 'B' : c.size == 2 ? 'W' : 'D';
    int n = snprintf(buffer, size, "%c%04X", letter, c.offset);
    if (c.mask) n += snprintf(buffer + n, size - static_cast<size_t>(n), "&%X", c.mask);
    char cmp = Comparisons[c.comparison & 3];
    if (!(cmp == '!' && c.value == 0)) {
        if (c.mask)
            n += snprintf(buffer + n, size - static_cast<size_t>(n), "%cx%X", cmp, c.value);
        else
            n += snprintf(buffer + n, size - static_cast<size_t>(n), "%c%u", cmp, c.value);
    }
    n += snprintf(buffer + n, size - static_cast<size_t>(n), " ");
    return n;
}

int CheckOffsetCondition(const OffsetCondition& c) {
    if (!c.size) return 1;
    uint32_t v = 0;
    ReadOffsets(c.offset, c.size, &v, SourceInternal, false);
    if (c.mask) v &= c.mask;
    bool result;
    switch (c.comparison) {
    case 1: result = v == c.value; break;
    case 2: result = v < c.value; break;
    case 3: result = v > c.value; break;
    default: result = v != c.value; break;
    }
    if (LogOn(62)) {
        char wanted[48];
        if (c.mask)
            snprintf(wanted, sizeof wanted, "x%X? (x%X)", c.value, v);
        else
            snprintf(wanted, sizeof wanted, "%u? (%u)", c.value, v);
        char mask[16] = "";
        if (c.mask) snprintf(mask, sizeof mask, " & x%X", c.mask);
        LogF(".... Offset check: x%04X/%d%s %c %s, Result = %s", c.offset, c.size, mask, Comparisons[c.comparison & 3],
             wanted, result ? "TRUE" : "FALSE");
    }
    return result ? 1 : 0;
}
