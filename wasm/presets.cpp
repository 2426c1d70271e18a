#include "wasm/presets.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "core/log.h"
#include "core/memory.h"
#include "options_ui/list_line/list_line.h"
#include "wasm/client/wasm_client.h"

PresetRecord* PresetTable;
int32_t PresetCount;

namespace {

constexpr int MaxLineLength = 1090;
// Keeps the table's size inside what one block can hold.
constexpr int64_t MaxPresets = 0x7FFFFFFF / sizeof(PresetRecord) - 1;

// Writers (loading, freeing) hold it exclusively; plug-in threads read shared.
SRWLOCK PresetLock = SRWLOCK_INIT;

std::string Trim(const std::string& line) {
    std::string s(line);
    size_t cut = s.find_first_of("\r\n");
    if (cut != std::string::npos) s.resize(cut);
    size_t a = 0, b = s.size();
    while (a < b && isspace(static_cast<unsigned char>(s[a]))) a++;
    while (b > a && isspace(static_cast<unsigned char>(s[b - 1]))) b--;
    return s.substr(a, b - a);
}

bool IsPresetLine(const std::string& s) {
    return s.size() >= 2 && s.compare(0, 2, "//") != 0 && s.find('#') != std::string::npos;
}

void CopyField(char* dest, size_t size, const std::string& text) {
    snprintf(dest, size, "%s", text.c_str());
}

// Reads one line of at most MaxLineLength characters. A longer line is read
// to its end and refused whole (its tail is no line of its own).
enum LineResult { LineRead, LineTooLong, LineEnd };
LineResult ReadLine(FILE* f, std::string& line) {
    line.clear();
    int c = getc(f);
    if (c == EOF) return LineEnd;
    bool tooLong = false;
    for (; c != EOF && c != '\n'; c = getc(f)) {
        if (line.size() < MaxLineLength) line.push_back(static_cast<char>(c));
        else tooLong = true;
    }
    // A NUL byte ends the text of the line.
    line.resize(strlen(line.c_str()));
    return tooLong ? LineTooLong : LineRead;
}

int32_t FindPresetUnlocked(const char* name) {
    for (int32_t i = 0; i < PresetCount; i++)
        if (strcmp(PresetTable[i].name, name) == 0) return i;
    return -1;
}

// The code with the parameter put in, or as it stands.
void SendPresetCode(const PresetRecord& r, int32_t parameter) {
    if (!WapiInstance) return;
    if (r.parameterKind == 0) {
        WapiInstance->ExecuteCalculatorCode(r.code);
        return;
    }
    const char* token = r.parameterKind == 1 ? "$Param" : "@";
    char number[16];
    snprintf(number, sizeof number, "%d", static_cast<int>(parameter));
    char* code = ReplaceAllInString(r.code, token, number);
    if (!code) {
        LogF("Error replacing '%s' with '%s' in ccode: '%s'", token, number, r.code);
        WapiInstance->ExecuteCalculatorCode(r.code);
        return;
    }
    WapiInstance->ExecuteCalculatorCode(code);
    free(code);
}

}  // namespace

int32_t LoadPresetFile(const char* path, const char* label) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        LogF("Preset file '%s' not found [info only]", path);
        return -1;
    }
    std::string line;
    int64_t lines = 0;
    for (LineResult r; (r = ReadLine(f, line)) != LineEnd;)
        if (r == LineRead && IsPresetLine(Trim(line))) lines++;
    fclose(f);

    AcquireSRWLockExclusive(&PresetLock);
    if (lines == 0) {   // nothing to add: the table stays as it is
        int32_t count = PresetCount;
        ReleaseSRWLockExclusive(&PresetLock);
        return count;
    }
    int64_t room = PresetCount + lines;
    PresetRecord* table = room <= MaxPresets
                              ? static_cast<PresetRecord*>(MyAllocMem(static_cast<uint32_t>(room * sizeof(PresetRecord))))
                              : nullptr;
    if (!table) {
        LogF("**** No memory for %lld presets: '%s' not loaded, %d presets kept", static_cast<long long>(room), path,
             int(PresetCount));
        ReleaseSRWLockExclusive(&PresetLock);
        return PresetCount;
    }
    if (PresetTable) {
        memcpy(table, PresetTable, PresetCount * sizeof(PresetRecord));
        MyFree(PresetTable);
    }
    PresetTable = table;

    std::unordered_set<std::string> names;
    for (int32_t i = 0; i < PresetCount; i++) names.insert(PresetTable[i].name);
    bool verbose = LogOn(4) || strcmp(label, "Personal") == 0;
    std::string category = label;
    f = fopen(path, "rb");
    for (LineResult r; f && PresetCount < room && (r = ReadLine(f, line)) != LineEnd;) {
        if (r == LineTooLong) {
            LogF("*** Preset line longer than %d characters in '%s' - ignoring", MaxLineLength, path);
            continue;
        }
        std::string s = Trim(line);
        if (s.size() < 2 || s.compare(0, 3, "///") == 0) continue;
        if (s.compare(0, 2, "//") == 0) {
            category = Trim(std::string(label) + s.substr(1)).substr(0, 255);
            continue;
        }
        size_t hash = s.find('#');
        if (hash == std::string::npos) continue;
        std::string name = s.substr(0, hash), code = s.substr(hash + 1);
        if (name.size() >= 64) {
            LogF("*** Preset name '%.64s...' exceeds max allowed length of 63 characters - ignoring", name.c_str());
            continue;
        }
        if (!names.insert(name).second && verbose)
            LogF("*** Preset name '%s' duplicated and will be ignored - please correct", name.c_str());
        if (code.find('#') != std::string::npos) {
            if (verbose) LogF("*** Calcode for preset '%s' is incorrect - ignoring", name.c_str());
            continue;
        }
        if (code.size() > 1023) {
            if (verbose)
                LogF("*** Calcode for preset '%s' exceeds max allowed length of 1023 characters - ignoring", name.c_str());
            continue;
        }
        PresetRecord& rec = PresetTable[PresetCount++];
        CopyField(rec.category, sizeof rec.category, category);
        CopyField(rec.name, sizeof rec.name, name);
        CopyField(rec.code, sizeof rec.code, code);
        rec.parameterKind = 0;
        if (code.find("$Param") != std::string::npos) rec.parameterKind = 1;
        if (code.find('@') != std::string::npos) rec.parameterKind = 2;
    }
    if (f) fclose(f);
    int32_t count = PresetCount;
    ReleaseSRWLockExclusive(&PresetLock);
    return count;
}

int32_t FindPreset(const char* name) {
    if (!name) return -1;
    AcquireSRWLockShared(&PresetLock);
    int32_t i = FindPresetUnlocked(name);
    ReleaseSRWLockShared(&PresetLock);
    return i;
}

int32_t LoadProgramPresetFile(PresetFileKind kind) {
    static const char* const Files[][2] = {{"events.txt", "MobiFlight"}, {"myevents.txt", "Personal"}};
    char path[MAX_PATH];
    ProgramFolderFile(path, sizeof path, Files[kind][0]);
    return LoadPresetFile(path, Files[kind][1]);
}

void FreePresets() {
    AcquireSRWLockExclusive(&PresetLock);
    MyFree(PresetTable);
    PresetTable = nullptr;
    PresetCount = 0;
    ReleaseSRWLockExclusive(&PresetLock);
}

int ExecutePreset(const char* name, int32_t parameter) {
    if (!WapiInstance || !name) return 0;
    AcquireSRWLockShared(&PresetLock);
    int32_t index = PresetCount > 0 ? FindPresetUnlocked(name) : -1;
    if (index >= 0) {
        if (LogOn(62)) LogF("Executing preset '%s' [%d]", name, int(index));
        SendPresetCode(PresetTable[index], parameter);
    }
    ReleaseSRWLockShared(&PresetLock);
    return index >= 0 ? 1 : 0;
}

void ExecutePresetByIndex(uint32_t index, int32_t parameter) {
    if (!WapiInstance) return;
    AcquireSRWLockShared(&PresetLock);
    if (index < static_cast<uint32_t>(PresetCount > 0 ? PresetCount : 0)) SendPresetCode(PresetTable[index], parameter);
    ReleaseSRWLockShared(&PresetLock);
}

void FillPresetCombo(HWND combo, int parameterisedOnly) {
    AcquireSRWLockShared(&PresetLock);
    for (int32_t i = 0; i < PresetCount; i++) {
        if (parameterisedOnly && PresetTable[i].parameterKind == 0) continue;
        SendMessageA(combo, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(FormatListLine(PresetTable[i].name, PresetControlFlag | uint32_t(i))));
    }
    ReleaseSRWLockShared(&PresetLock);
}

char* ReplaceAllInString(const char* text, const char* token, const char* replacement) {
    if (!text || !token || !replacement) return nullptr;
    size_t textLength = strlen(text), tokenLength = strlen(token), replacementLength = strlen(replacement);
    size_t found = 0;
    if (tokenLength)
        for (const char* p = strstr(text, token); p; p = strstr(p + tokenLength, token)) found++;
    size_t size = textLength + found * replacementLength - found * tokenLength + 1;
    char* out = static_cast<char*>(malloc(size));
    if (!out) return nullptr;
    char* w = out;
    const char* r = text;
    for (const char* p = tokenLength ? strstr(r, token) : nullptr; p; p = strstr(r, token)) {
        memcpy(w, r, p - r);
        w += p - r;
        memcpy(w, replacement, replacementLength);
        w += replacementLength;
        r = p + tokenLength;
    }
    strcpy(w, r);
    return out;
}
