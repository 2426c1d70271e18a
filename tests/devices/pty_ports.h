// The far end of a pseudo-terminal COM pair, opened as a plain Windows port.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "test_support.h"

inline HANDLE OpenPeerPort(const char* name) {
    std::string path = std::string("\\\\.\\") + name;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    COMMTIMEOUTS t = {MAXDWORD, MAXDWORD, 50, 0, 0};   // a read waits at most 50 ms for its first byte
    SetCommTimeouts(h, &t);
    return h;
}

// Reads until `count` bytes arrived or `ms` passed without any.
inline std::vector<uint8_t> ReadPeer(HANDLE h, size_t count, DWORD ms = Patience) {
    std::vector<uint8_t> got;
    DWORD last = GetTickCount();
    while (got.size() < count && GetTickCount() - last < ms) {
        uint8_t buf[4096];
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(count - got.size() < sizeof buf ? count - got.size() : sizeof buf);
        if (!ReadFile(h, buf, want, &n, nullptr)) break;
        if (n) {
            got.insert(got.end(), buf, buf + n);
            last = GetTickCount();
        }
    }
    return got;
}

inline bool WritePeer(HANDLE h, const void* data, size_t size) {
    DWORD n = 0;
    return WriteFile(h, data, static_cast<DWORD>(size), &n, nullptr) && n == size;
}
