// Calculator-code presets from "events.txt" and "myevents.txt".
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct PresetRecord {
    char category[256];   // file label, then '/'-separated groups
    char name[64];
    char code[1024];
    uint8_t parameterKind;   // 0 none, 1 "$Param", 2 "@"
};
#pragma pack(pop)
static_assert(sizeof(PresetRecord) == 1345, "preset record layout");

constexpr uint32_t PresetControlFlag = 0x400000;

extern PresetRecord* PresetTable;
extern int32_t PresetCount;

// Appends the presets of one file; returns the new count, or -1 when the file is missing.
int32_t LoadPresetFile(const char* path, const char* label);
int32_t FindPreset(const char* name);

// The two preset files of the program folder, in loading order.
enum PresetFileKind { EventsFile, MyEventsFile };
// Loads "events.txt" (labelled "MobiFlight") or "myevents.txt" ("Personal")
// from the program folder; result as LoadPresetFile.
int32_t LoadProgramPresetFile(PresetFileKind kind);
void FreePresets();

// Sends the named preset's code with the parameter put in: 1 when found, else 0.
// Not built yet: finds nothing.
int ExecutePreset(const char* name, int32_t parameter);
