#include "wasm/file_numbers/file_numbers.h"

#include <windows.h>

#include <cstdio>

#include "core/log.h"
#include "core/settings/ini_cache.h"

void LoadFileNumbers(FileNumbers& numbers, const char* section, int first, int last) {
    numbers.section = section;
    numbers.first = first;
    numbers.last = last;
    numbers.names.assign(last - first + 1, std::string());
    for (int n = first; n <= last; n++) {
        char key[8], value[MAX_PATH];
        snprintf(key, sizeof key, "%d", n);
        GetPrivateProfileStringA(section, key, "", value, sizeof value, IniFilePath);
        numbers.names[n - first] = value;
    }
}

int FileNumberOf(FileNumbers& numbers, const char* baseName) {
    for (size_t i = 0; i < numbers.names.size(); i++)
        if (_stricmp(numbers.names[i].c_str(), baseName) == 0) return numbers.first + static_cast<int>(i);
    for (size_t i = 0; i < numbers.names.size(); i++) {
        if (!numbers.names[i].empty()) continue;
        int n = numbers.first + static_cast<int>(i);
        char key[8];
        snprintf(key, sizeof key, "%d", n);
        WritePrivateProfileStringA(numbers.section.c_str(), key, baseName, IniFilePath);
        // The section cache may hold the old section.
        InvalidateIniCache();
        numbers.names[i] = baseName;
        return n;
    }
    return -1;
}

std::vector<std::string> ListBaseNames(const std::string& folder, const char* pattern) {
    std::vector<std::string> out;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + pattern).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string name = found.cFileName;
        size_t dot = name.rfind('.');
        out.push_back(dot == std::string::npos ? name : name.substr(0, dot));
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return out;
}
