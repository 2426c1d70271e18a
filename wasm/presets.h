// Calculator-code presets from "events.txt" and "myevents.txt": loading,
// lookup, running through the WASM client with a parameter put in, and the
// assignment lists.
#pragma once
#include <windows.h>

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

// Replaced only on the GUI thread, under the preset lock; other threads go
// through FindPreset and ExecutePreset.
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
int ExecutePreset(const char* name, int32_t parameter);
// Sends the code of the preset at the index (from 0).
void ExecutePresetByIndex(uint32_t index, int32_t parameter);
// Adds the presets (or only those that take a parameter) to a combo box.
void FillPresetCombo(HWND combo, int parameterisedOnly);
// A copy of text with every token replaced (free() it), or null when memory fails.
char* ReplaceAllInString(const char* text, const char* token, const char* replacement);
