// Reading GPS sends at the far end of a port: a send is what arrives before a
// quiet gap of 40 ms.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

struct GpsSend {
    DWORD tick;
    std::string text;
};

inline std::vector<GpsSend> CollectSends(HANDLE peer, DWORD ms, size_t enough = SIZE_MAX) {
    std::vector<GpsSend> sends;
    DWORD start = GetTickCount();
    std::string current;
    DWORD firstTick = 0;
    while (GetTickCount() - start < ms && sends.size() < enough) {
        char buf[2048];
        DWORD n = 0;
        ReadFile(peer, buf, sizeof buf, &n, nullptr);
        if (n) {
            if (current.empty()) firstTick = GetTickCount();
            current.append(buf, n);
        } else if (!current.empty()) {
            sends.push_back({firstTick, current});
            current.clear();
        }
    }
    return sends;
}

// True when every "$" sentence ends with its "*XX" checksum and CR LF; counts them.
inline bool ChecksumsHold(const std::string& s, int* count) {
    size_t at = 0;
    *count = 0;
    while ((at = s.find('$', at)) != std::string::npos) {
        size_t star = s.find('*', at);
        if (star == std::string::npos || star + 5 > s.size()) return false;
        uint8_t sum = 0;
        for (size_t i = at + 1; i < star; i++) sum ^= static_cast<uint8_t>(s[i]);
        if (strtoul(s.substr(star + 1, 2).c_str(), nullptr, 16) != sum || s.compare(star + 3, 2, "\r\n") != 0)
            return false;
        ++*count;
        at = star;
    }
    return true;
}
