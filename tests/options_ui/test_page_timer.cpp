// The option pages' tick: WM_PAGETICK and the 55 ms timer reach the page, a
// second start replaces the first thread, a stop ends both, and the post
// interval slows down only while the page is idle.
#include <gtest/gtest.h>
#include <windows.h>
// tlhelp32.h needs windows.h before it
#include <tlhelp32.h>

#include <vector>

#include "options_ui/page_timer/page_timer.h"
#include "test_support.h"

namespace {

int ThreadsOfThisProcess() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 t{};
    t.dwSize = sizeof t;
    int n = 0;
    for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t))
        if (t.th32OwnerProcessID == GetCurrentProcessId()) n++;
    CloseHandle(snap);
    return n;
}

struct Page {
    HWND hwnd = CreateWindowExA(0, "STATIC", "page", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ~Page() { DestroyWindow(hwnd); }
    // Counts the ticks that reach the page within ms (at least one pass).
    void Pump(int* ticks, int* timers, DWORD ms) {
        DWORD start = GetTickCount();
        MSG m;
        for (;;) {
            while (PeekMessageA(&m, hwnd, 0, 0, PM_REMOVE)) {
                if (m.message == WM_PAGETICK) ++*ticks;
                if (m.message == WM_TIMER && m.wParam == PageTimerId) ++*timers;
            }
            if (GetTickCount() - start >= ms) return;
            Sleep(5);
        }
    }
};

TEST(PageTimer, TicksAndTimerReachThePageAndStopEndsBoth) {
    Page page;
    int before = ThreadsOfThisProcess();
    StartMyTimer(page.hwnd);
    EXPECT_EQ(ThreadsOfThisProcess(), before + 1);
    int ticks = 0, timers = 0;
    ASSERT_TRUE(WaitFor([&] { page.Pump(&ticks, &timers, 20); return ticks > 0 && timers > 0; }));

    // A second start replaces the thread: still one more than before.
    StartMyTimer(page.hwnd);
    EXPECT_EQ(ThreadsOfThisProcess(), before + 1);

    StopMyTimer();
    EXPECT_TRUE(WaitFor([&] { return ThreadsOfThisProcess() == before; }));
    ticks = timers = 0;
    page.Pump(&ticks, &timers, 0);   // what was posted before the stop
    ticks = timers = 0;
    page.Pump(&ticks, &timers, 200);  // four times the longest interval
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(timers, 0);
}

TEST(PageTimer, AStopWithoutAStartAndANullPageDoNothingHarmful) {
    int before = ThreadsOfThisProcess();
    StopMyTimer();
    StartMyTimer(nullptr);
    EXPECT_EQ(ThreadsOfThisProcess(), before);
}

TEST(PageTimer, IntervalStaysFiveForTwentyOnePostsThenGrowsToFifty) {
    // The interval slept before each of the first 40 posts of an idle page.
    DWORD interval = 5;
    std::vector<DWORD> slept;
    for (int post = 1; post <= 40; post++) {
        slept.push_back(interval);
        interval = NextPageTickInterval(interval, post, false);
    }
    for (int i = 0; i < 21; i++) EXPECT_EQ(slept[i], 5u) << "post " << i + 1;
    EXPECT_EQ(slept[21], 10u);
    EXPECT_EQ(slept[22], 15u);
    EXPECT_EQ(slept[29], 50u);
    EXPECT_EQ(slept[39], 50u);
    // A busy page keeps its interval, however many posts were made.
    EXPECT_EQ(NextPageTickInterval(5, 100, true), 5u);
    EXPECT_EQ(NextPageTickInterval(25, 100, true), 25u);
}

}  // namespace
