// Stable numbers for files found in a folder, kept in a settings section whose
// keys are the numbers and whose values are the files' base names ([MacroFiles],
// [LuaFiles], [EventFiles]). These sections are read and written in the
// settings file directly, not through the section cache.
#pragma once
#include <string>
#include <vector>

struct FileNumbers {
    std::string section;
    int first = 0, last = 0;
    std::vector<std::string> names;   // by number - first
};

// Reads keys first..last of the section.
void LoadFileNumbers(FileNumbers& numbers, const char* section, int first, int last);
// The number of the base name (compared without regard to case); a new name
// takes the lowest key without a value, written to the settings. -1: no key free.
int FileNumberOf(FileNumbers& numbers, const char* baseName);

// The base names (up to the last '.') of the files matching pattern in folder.
std::vector<std::string> ListBaseNames(const std::string& folder, const char* pattern);
