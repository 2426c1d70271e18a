#include "offsets/simvars/user_offsets.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "controls/params.h"
#include "core/log.h"
#include "core/memory.h"
#include "offsets/simvars/simvar_table.h"

static bool MyOffsetsLoaded;
static SimVarEntry* MergedTable;   // null while the built-in table is live

// The types a row may have: definition, code, and the sizes that fit what the
// receive side writes for that type (larger sizes would overrun the datum).
struct UserType {
    const char* name;
    uint32_t definitionId;
    uint32_t code;
    int32_t minSize, maxSize;
};
static const UserType UserTypes[] = {
    {"I32", 7, 2, 1, 4},      {"I64", 8, 2, 1, 8},      {"F32", 9, 2, 1, 4},
    {"F64", 10, 2, 1, 8},     {"S8", 15, 2, 1, 8},      {"S32", 16, 2, 1, 32},
    {"S64", 17, 2, 1, 64},    {"S128", 18, 2, 1, 128},  {"S256", 19, 2, 1, 256},
    {"S260", 20, 2, 1, 260},  {"LLA", 21, 39, 12, 12},  {"XYZ", 24, 40, 24, 24},
};

static const UserType* FindUserType(const char* name) {
    for (const UserType& t : UserTypes)
        if (strcmp(t.name, name) == 0) return &t;
    return nullptr;
}

int ValidateMyOffset(uint32_t offset, int32_t size, const char* type) {
    if (offset < 1 || int64_t(offset) + size > 65535) {
        LogF("*** myOffsets.txt: Invalid offset entry 0x%4X - must be > 0 and < 0x10000  ***", offset);
        return 0;
    }
    EnsureSimVarTable();
    for (int32_t i = 1; i <= BuiltInSimVarRows && BuiltInSimVarTable[i].offset < 0x10000; i++) {
        const SimVarEntry& row = BuiltInSimVarTable[i];
        if (row.length && int64_t(row.offset) < int64_t(offset) + size && row.offset + row.length > offset) {
            LogF("*** myOffsets.txt: Offset entry 0x%4X (size %d) overlaps with existing offset 0x%4X (size %d) and "
                 "will not be added ***", offset, size, row.offset, int(row.length));
            return 0;
        }
    }
    const UserType* t = FindUserType(type);
    if (!t) {
        LogF("*** myOffsets.txt: Invalid type '%s' specified for offset entry 0x%4X and will not be added ***", type,
             offset);
        return 0;
    }
    if (size < 1) {
        LogF("*** myOffsets.txt: Invalid size '%d' specified for offset entry 0x%4X and will not be added ***", size,
             offset);
        return 0;
    }
    if (size < t->minSize || size > t->maxSize) {
        LogF("*** myOffsets.txt: Size %d does not fit type '%s' for offset entry 0x%4X and will not be added ***",
             size, type, offset);
        return 0;
    }
    if (t->code == 40 && (offset & 7)) {
        LogF("*** myOffsets.txt: XYZ offset entry 0x%4X must be 8-byte aligned and will not be added ***", offset);
        return 0;
    }
    return 1;
}

static char* Trim(char* s) {
    while (*s == ' ' || *s == '\t') s++;
    char* end = s + strlen(s);
    while (end > s && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) *--end = 0;
    return s;
}

static char* CopyText(const char* s) {
    size_t n = strlen(s);
    char* copy = static_cast<char*>(MyAllocMem(uint32_t(n + 1)));
    if (copy) memcpy(copy, s, n + 1);
    return copy;
}

// Inserts the row after every row with a lower offset; the previous merged table
// is freed, the built-in one never.
static bool InsertRow(const SimVarEntry& added) {
    int32_t count = SimVarRowCount;   // rows up to and including the end row
    auto* table = static_cast<SimVarEntry*>(MyAllocMem(uint32_t((count + 2) * sizeof(SimVarEntry))));
    if (!table) return false;
    int32_t at = 1;
    while (at < count && SimVarTable[at].offset < added.offset) at++;
    memcpy(table, SimVarTable, at * sizeof(SimVarEntry));
    table[at] = added;
    memcpy(table + at + 1, SimVarTable + at, (count - at) * sizeof(SimVarEntry));
    if (MergedTable) MyFree(MergedTable);
    MergedTable = table;
    SimVarTable = table;
    SimVarRowCount = count + 1;
    return true;
}

static void LoadLine(char* text) {
    char* line = Trim(text);
    if (!*line || (line[0] == '/' && line[1] == '/')) return;
    char original[1024];
    snprintf(original, sizeof original, "%s", line);
    char* field[6] = {};
    int fields = 0;
    for (char* p = line; fields < 6;) {
        field[fields++] = p;
        char* comma = fields < 6 ? strchr(p, ',') : nullptr;
        if (!comma) break;
        *comma = 0;
        p = comma + 1;
        while (*p == ' ' || *p == '\t') p++;
    }
    if (fields < 5) {
        LogF("*** myOffsets.txt: invalid entry - ignored: '%s'", original);
        return;
    }
    char* name = Trim(field[2]);
    char* type = Trim(field[3]);
    char* units = Trim(field[4]);
    if (strlen(name) >= 64) {
        LogF("*** myOffsets.txt: simvar name too long - ignored: '%s'", name);
        return;
    }
    if (strlen(type) > 4) {
        LogF("*** myOffsets.txt: simvar type not valid - ignored: '%s'", type);
        return;
    }
    if (strlen(units) >= 17) {
        LogF("*** myOffsets.txt: simvar units too long - ignored: '%s'", units);
        return;
    }
    const char* offsetText = Trim(field[0]);
    while (*offsetText == '0') offsetText++;
    const char* sizeText = Trim(field[1]);
    while (*sizeText == '0') sizeText++;
    uint32_t offset = uint32_t(ParseParamValue(offsetText));
    int32_t size = ParseParamValue(sizeText);
    if (!ValidateMyOffset(offset, size, type)) return;
    const UserType* t = FindUserType(type);
    bool writable = fields == 6 && (Trim(field[5])[0] == 'w' || Trim(field[5])[0] == 'W');
    if (t->code == 39) writable = false;   // a position has no send conversion
    SimVarEntry row{};
    row.offset = offset;
    row.length = uint32_t(size);
    row.definitionId = t->definitionId;
    row.code = t->code;
    if (t->definitionId == 10) row.code = size == 4 ? 4 : size < 4 ? 3 : 2;
    if (t->code == 39) {
        // Latitude, longitude and altitude side by side in the user's 12 bytes.
        row.secondOffset = offset + 4;
        row.thirdOffset = offset + 8;
    }
    row.flags = writable ? SvWrOk | SvSimWrite : SvReadOnly;
    row.name = CopyText(name);
    row.units = *units ? CopyText(units) : nullptr;
    LogF("    Adding simvar '%s' to offset %4X (size %d, type '%s') for %s access", name, offset, size, type,
         writable ? "read/write" : "read-only");
    if (!row.name || !InsertRow(row)) LogF("*** myOffsets.txt: no memory for offset entry 0x%4X - ignored", offset);
}

void LoadMyOffsetsFile(const char* path) {
    EnsureSimVarTable();
    FILE* file = fopen(path, "r");
    if (!file) {
        LogF("Offset file '%s' not found (info only)", path);
        return;
    }
    char line[1024];
    while (fgets(line, sizeof line, file)) {
        // A longer line is cut at 1023 characters; drop its remainder.
        if (!strchr(line, '\n') && !feof(file)) {
            int c;
            while ((c = fgetc(file)) != EOF && c != '\n') {
            }
        }
        LoadLine(line);
    }
    fclose(file);
}

void LoadMyOffsets() {
    if (MyOffsetsLoaded) return;
    MyOffsetsLoaded = true;
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    char* slash = strrchr(path, '\\');
    size_t folder = slash ? size_t(slash - path + 1) : 0;
    if (folder + sizeof "myOffsets.txt" > MAX_PATH) return;
    strcpy(path + folder, "myOffsets.txt");
    LoadMyOffsetsFile(path);
}

void ResetMyOffsets() {
    EnsureSimVarTable();
    if (MergedTable) MyFree(MergedTable);   // the added names stay with the run
    MergedTable = nullptr;
    UseBuiltInSimVarTable();
    MyOffsetsLoaded = false;
}
