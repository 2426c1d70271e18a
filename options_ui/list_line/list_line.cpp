#include "options_ui/list_line/list_line.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
char Line[ListLineNameColumns + 32];
}

const char* FormatListLine(const char* name, uint32_t number) {
    if (!name) {
        snprintf(Line, sizeof Line, " %d ", static_cast<int>(number));
        return Line;
    }
    memset(Line, ' ', ListLineNameColumns);
    // Simulator controls read best in one case; other names keep theirs.
    bool lower = number >= 0x10000 && number <= 0x1FFFF;
    int column = 0;
    bool wordStart = true, pendingBlank = false;
    for (const char* p = name; *p && column < ListLineNameColumns; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '_' || c < 33) {
            pendingBlank = column > 0;
            wordStart = true;
            continue;
        }
        if (pendingBlank) {
            column++;   // the blank is already there
            pendingBlank = false;
            if (column >= ListLineNameColumns) break;
        }
        Line[column++] = static_cast<char>(wordStart ? toupper(c) : (lower ? tolower(c) : c));
        wordStart = false;
    }
    snprintf(Line + ListLineNameColumns, sizeof Line - ListLineNameColumns, " %d ", static_cast<int>(number));
    return Line;
}

uint32_t ListLineNumber(const char* line) {
    if (!line || strlen(line) < ListLineNameColumns) return 0;
    return static_cast<uint32_t>(strtol(line + ListLineNameColumns, nullptr, 10));
}
