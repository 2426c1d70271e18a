#include "wasm/file_numbers/file_numbers.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/settings/ini_cache.h"

void LoadFileNumbers(FileNumbers& numbers, const char* section, int first, int last) {
    numbers.section = section;
    numbers.first = first;
    numbers.last = last;
    numbers.names.assign(last - first + 1, std::string());
    // One read of the whole section; the first of a repeated key counts.
    std::vector<char> buffer(65536);
    DWORD n = GetPrivateProfileSectionA(section, buffer.data(), static_cast<DWORD>(buffer.size()), IniFilePath);
    for (const char* p = buffer.data(); p < buffer.data() + n && *p; p += strlen(p) + 1) {
        const char* eq = strchr(p, '=');
        if (!eq || eq == p) continue;
        char* end;
        long key = strtol(p, &end, 10);
        while (end < eq && (*end == ' ' || *end == '\t')) end++;
        if (end != eq || key < first || key > last) continue;
        std::string& name = numbers.names[key - first];
        const char* value = eq + 1;
        while (*value == ' ' || *value == '\t') value++;
        if (name.empty()) name.assign(value, strnlen(value, MAX_PATH - 1));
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
