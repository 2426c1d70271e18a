#include "wasm/presets.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/memory.h"

PresetRecord* PresetTable;
int32_t PresetCount;

namespace {

constexpr int MaxLineLength = 1090;

std::string Trim(const char* line) {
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

}  // namespace

int32_t LoadPresetFile(const char* path, const char* label) {
    FILE* f = fopen(path, "r");
    if (!f) {
        LogF("Preset file '%s' not found [info only]", path);
        return -1;
    }
    char line[MaxLineLength + 2];
    int32_t lines = 0;
    while (fgets(line, sizeof line, f))
        if (IsPresetLine(Trim(line))) lines++;
    fclose(f);

    auto* table = static_cast<PresetRecord*>(MyAllocMem((PresetCount + lines) * sizeof(PresetRecord)));
    if (!table) return PresetCount;
    if (PresetTable) {
        memcpy(table, PresetTable, PresetCount * sizeof(PresetRecord));
        MyFree(PresetTable);
    }
    PresetTable = table;

    bool verbose = LogOn(4) || strcmp(label, "Personal") == 0;
    std::string category = label;
    int32_t room = PresetCount + lines;
    f = fopen(path, "r");
    if (!f) return PresetCount;
    while (fgets(line, sizeof line, f) && PresetCount < room) {
        std::string s = Trim(line);
        if (s.size() < 2 || s.compare(0, 3, "///") == 0) continue;
        if (s.compare(0, 2, "//") == 0) {
            category = Trim((std::string(label) + s.substr(1)).c_str()).substr(0, 255);
            continue;
        }
        size_t hash = s.find('#');
        if (hash == std::string::npos) continue;
        std::string name = s.substr(0, hash), code = s.substr(hash + 1);
        if (name.size() >= 64) {
            LogF("*** Preset name '%s' exceeds max allowed length of 63 characters - ignoring", name.c_str());
            continue;
        }
        if (verbose && FindPreset(name.c_str()) >= 0)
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
        PresetRecord& r = PresetTable[PresetCount++];
        CopyField(r.category, sizeof r.category, category);
        CopyField(r.name, sizeof r.name, name);
        CopyField(r.code, sizeof r.code, code);
        r.parameterKind = 0;
        if (code.find("$Param") != std::string::npos) r.parameterKind = 1;
        if (code.find('@') != std::string::npos) r.parameterKind = 2;
    }
    fclose(f);
    return PresetCount;
}

int32_t FindPreset(const char* name) {
    for (int32_t i = 0; i < PresetCount; i++)
        if (strcmp(PresetTable[i].name, name) == 0) return i;
    return -1;
}

int32_t LoadProgramPresetFile(PresetFileKind kind) {
    static const char* const Files[][2] = {{"events.txt", "MobiFlight"}, {"myevents.txt", "Personal"}};
    char path[MAX_PATH];
    ProgramFolderFile(path, sizeof path, Files[kind][0]);
    return LoadPresetFile(path, Files[kind][1]);
}

void FreePresets() {
    MyFree(PresetTable);
    PresetTable = nullptr;
    PresetCount = 0;
}

int ExecutePreset(const char*, int32_t) { return 0; }
