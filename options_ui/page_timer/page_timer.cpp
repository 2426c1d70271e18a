#include "options_ui/page_timer/page_timer.h"

#include "core/threads.h"

namespace {

constexpr DWORD FirstInterval = 5;
constexpr DWORD LongestInterval = 50;
constexpr int SteadyPosts = 20;
constexpr DWORD StopWait = 100;
// A terminated thread is gone only once the system has run its end; a start
// or stop returns after that, so that one tick thread exists at a time.
constexpr DWORD TerminateWait = 10000;

// One run of the thread: its page and the event that ends it.
struct TickRun {
    HWND page;
    HANDLE stop;
};

HANDLE TickThread;
TickRun* Run;
HWND TimerPage;
volatile LONG PageBusy;

DWORD WINAPI MyTimer(void* arg) {
    TickRun* run = static_cast<TickRun*>(arg);
    DWORD interval = FirstInterval;
    int posts = 0;
    // The wait is the sleep: a stop ends it at once.
    while (WaitForSingleObject(run->stop, interval) == WAIT_TIMEOUT) {
        PostMessageA(run->page, WM_PAGETICK, 0, 0);
        bool busy = InterlockedCompareExchange(&PageBusy, 0, 0) != 0;
        if (!busy) posts++;
        interval = NextPageTickInterval(interval, posts, busy);
    }
    return 0;
}

void EndTickThread() {
    if (!TickThread) return;
    SetEvent(Run->stop);
    if (WaitForSingleObject(TickThread, StopWait) != WAIT_OBJECT_0) {
        TerminateThread(TickThread, 0);
        WaitForSingleObject(TickThread, TerminateWait);
    }
    CloseHandle(TickThread);
    CloseHandle(Run->stop);
    delete Run;
    TickThread = nullptr;
    Run = nullptr;
}

// The timer is killed where it was set, even when another page starts next.
void EndWindowTimer() {
    if (TimerPage) KillTimer(TimerPage, PageTimerId);
    TimerPage = nullptr;
}

}  // namespace

DWORD NextPageTickInterval(DWORD interval, int posts, bool busy) {
    if (busy || posts <= SteadyPosts) return interval;
    return interval + 5 > LongestInterval ? LongestInterval : interval + 5;
}

void StartMyTimer(HWND page) {
    EndWindowTimer();
    EndTickThread();
    InterlockedExchange(&PageBusy, 0);
    if (!page) return;
    Run = new TickRun{page, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    TickThread = CreateNamedThread(MyTimer, Run, nullptr, "MyTimer");
    if (!TickThread) {
        CloseHandle(Run->stop);
        delete Run;
        Run = nullptr;
    }
    TimerPage = page;
    SetTimer(page, PageTimerId, PageTimerPeriod, nullptr);
}

void StopMyTimer() {
    EndTickThread();
    EndWindowTimer();
}

void SetPageTimerBusy(bool busy) { InterlockedExchange(&PageBusy, busy ? 1 : 0); }
