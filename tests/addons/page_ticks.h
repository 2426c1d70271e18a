// What the test add-on notes of the option pages' tick, shared with the
// tests that ask for it and read its record.
#pragma once
#include <windows.h>

#include <cstdint>

constexpr uint32_t PageTickRequest = 0x4B434954;   // "TICK", at 0x67F0

// A tick posted: its window, the posting thread and that thread's wait before it.
struct TickPost {
    HWND window;
    DWORD thread, waited;
};

// A tick the GUI thread took: its window and the time it was posted.
struct TickGot {
    HWND window;
    DWORD posted;
};
