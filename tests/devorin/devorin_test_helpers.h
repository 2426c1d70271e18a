// Shared by Devorin's tests: the log split into lines and notification records
// built as Windows builds them.
#pragma once
#include <windows.h>
#include <dbt.h>

#include <cstddef>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

inline std::vector<std::string> LogLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

inline size_t IndexOf(const std::vector<std::string>& lines, const std::string& line, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    return std::string::npos;
}

// A timed line: the milliseconds right-aligned in nine columns, then the text.
inline bool IsTimedLine(const std::string& line, const std::string& text) {
    static const std::regex timed("^[ 0-9]{8}[0-9]: (.*)$");
    std::smatch m;
    return std::regex_match(line, m, timed) && m[1] == text;
}

// A DEV_BROADCAST_DEVICEINTERFACE_A of the HID class with the path in place.
inline std::vector<char> InterfaceRecord(const std::string& path, const GUID& hidClass) {
    size_t nameAt = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
    std::vector<char> block(nameAt + path.size() + 1, '\0');
    auto* r = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(block.data());
    r->dbcc_size = static_cast<DWORD>(block.size());
    r->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    r->dbcc_classguid = hidClass;
    memcpy(r->dbcc_name, path.c_str(), path.size() + 1);
    return block;
}

inline std::string ErrorLineText(DWORD code, const std::string& label, const std::string& detail) {
    char head[64];
    snprintf(head, sizeof head, "Error %lu [%08lX] returned on ", code, code);
    return head + label + " (" + detail + ")";
}
