// Each wait of a test in progress, noted with the place it was called from, so
// that a program that runs out of time can say where it stood (test_main.cpp).
// Header only: a test DLL that shares the waits keeps a table of its own.
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <source_location>
#include <string>

struct WaitSlot {
    const char* file;
    unsigned line;
    DWORD start;
    DWORD ms;
    bool used;
};

// Enough for every thread of a test waiting at once, and a helper's wait
// inside a test's own; a wait beyond them goes unnoted.
inline WaitSlot WaitSlots[32];
inline SRWLOCK WaitSlotsLock = SRWLOCK_INIT;

class WaitNote {
public:
    WaitNote(const std::source_location& where, DWORD ms) {
        AcquireSRWLockExclusive(&WaitSlotsLock);
        for (int i = 0; i < static_cast<int>(std::size(WaitSlots)); i++) {
            if (WaitSlots[i].used) continue;
            WaitSlots[i] = {where.file_name(), static_cast<unsigned>(where.line()), GetTickCount(), ms, true};
            slot_ = i;
            break;
        }
        ReleaseSRWLockExclusive(&WaitSlotsLock);
    }
    ~WaitNote() {
        if (slot_ < 0) return;
        AcquireSRWLockExclusive(&WaitSlotsLock);
        WaitSlots[slot_].used = false;
        ReleaseSRWLockExclusive(&WaitSlotsLock);
    }
    WaitNote(const WaitNote&) = delete;
    WaitNote& operator=(const WaitNote&) = delete;

private:
    int slot_ = -1;
};

// A source file's name from the tests folder on, as the compiler was given it.
inline const char* TestSourceName(const char* file) {
    const char* from = file;
    for (const char* at = file; (at = strstr(at, "/tests/")) != nullptr; at++) from = at + 1;
    return from;
}

// The waits in progress, one line each: "file:line, N ms of its M ms".
inline std::string WaitsInProgress() {
    std::string out;
    DWORD now = GetTickCount();
    AcquireSRWLockShared(&WaitSlotsLock);
    for (const WaitSlot& w : WaitSlots) {
        if (!w.used) continue;
        char line[512];
        snprintf(line, sizeof line, "%s:%u, %lu ms of its %lu ms\n", TestSourceName(w.file), w.line,
                 static_cast<unsigned long>(now - w.start), static_cast<unsigned long>(w.ms));
        out += line;
    }
    ReleaseSRWLockShared(&WaitSlotsLock);
    return out;
}
