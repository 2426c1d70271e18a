// What the test add-on notes of the option pages' tick, shared with the
// tests that ask for it and read its record.
#pragma once
#include <windows.h>

#include <cstdint>

// The request at 0x67F0: this word, a request number, how many ticks to note,
// and 1 to hold the program's GUI thread at the first tick a dialog gets until
// the posts have slowed to their longest interval (a page not served), else 0.
constexpr uint32_t PageTickRequest = 0x4B434954;   // "TICK"
constexpr DWORD LongestTickWait = 50;

// Every note carries its place in one order over all threads.

// A tick posted: its window, the posting thread and that thread's wait before it.
struct TickPost {
    HWND window;
    DWORD thread, waited;
    long order;
};

// A tick or page timer message the GUI thread took from its queue, with the
// time it was posted, and the same message once the page has handled it.
struct TickGot {
    HWND window;
    UINT message;
    DWORD posted;
    long order;
};
struct TickTaken {
    HWND window;
    UINT message;
    long order;
};
