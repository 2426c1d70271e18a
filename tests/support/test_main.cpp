// The main of every test program. Beside running the tests it does two things,
// so that a failure stays one failure and says what failed:
// - Every process the program starts, and every process those start, belongs
//   to a job that ends with the program, however it ends: its own end, a
//   failed check, a crash, or CTest's time limit killing it. No TAVRIX7 or
//   stand-in is left behind to hold the instance mutex or a pipe name against
//   the programs after it.
// - A program still running near its time limit (TAVRIX_TEST_TIMEOUT, in
//   seconds, the limit CTest gives it) prints the test it is in and the waits
//   in progress, and ends itself as failed before CTest kills it with no word
//   but "Timeout".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "test_support.h"

#include <tlhelp32.h>

namespace {

HANDLE TestJob;

// A job that ends its processes when its last handle closes: that covers a
// program killed from outside, whose handles the system closes. Every end the
// program makes itself also goes through EndWithChildren: under Wine a child
// has been seen to outlive the closing of its job.
void TieChildrenToThisProcess() {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, GetCurrentProcess())) {
        fprintf(stderr, "== the processes this program starts are not tied to it (error %lu)\n", GetLastError());
        return;
    }
    TestJob = job;
}

// Ends every other process in this program's job.
void EndChildren() {
    if (!TestJob) return;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
        if (!process) continue;
        BOOL inJob = FALSE;
        if (IsProcessInJob(process, TestJob, &inJob) && inJob) {
            printf("== ending %s (%lu)\n", entry.szExeFile, entry.th32ProcessID);
            TerminateProcess(process, 99);
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

// Ends this program and every process in its job with the given exit code.
[[noreturn]] void EndWithChildren(UINT code) {
    fflush(stdout);
    fflush(stderr);
    EndChildren();
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), code);
    for (;;) Sleep(INFINITE);
}

LONG WINAPI EndAtACrash(EXCEPTION_POINTERS* info) {
    printf("\n== crashed: exception 0x%08lx at %p\n", info->ExceptionRecord->ExceptionCode,
           info->ExceptionRecord->ExceptionAddress);
    EndWithChildren(3);
}

DWORD WINAPI EndAtTheLimit(void* param) {
    DWORD limitMs = static_cast<DWORD>(reinterpret_cast<uintptr_t>(param));
    Sleep(limitMs);
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string waits = WaitsInProgress();
    printf("\n== %lu s have passed, near this program's time limit; ending it as failed in %s%s%s\n",
           static_cast<unsigned long>(limitMs / 1000), test ? test->test_suite_name() : "(between tests)",
           test ? "." : "", test ? test->name() : "");
    printf("== waits in progress:\n%s", waits.empty() ? "(none)\n" : waits.c_str());
    EndWithChildren(1);
}

// Ends the program at 95 % of its limit: 30 s before CTest's 600 s, room for
// Wine to end it and for the runner to pass its last lines on.
void WatchTheTimeLimit() {
    const char* seconds = getenv("TAVRIX_TEST_TIMEOUT");
    long limit = seconds ? strtol(seconds, nullptr, 10) : 0;
    if (limit <= 0) return;
    DWORD ms = static_cast<DWORD>(limit) * 950;
    HANDLE t = CreateThread(nullptr, 0, EndAtTheLimit, reinterpret_cast<void*>(static_cast<uintptr_t>(ms)), 0,
                            nullptr);
    if (t) CloseHandle(t);
}

}  // namespace

int main(int argc, char** argv) {
    TieChildrenToThisProcess();
    SetUnhandledExceptionFilter(EndAtACrash);
    testing::InitGoogleTest(&argc, argv);
    WatchTheTimeLimit();
    EndWithChildren(static_cast<UINT>(RUN_ALL_TESTS()));
}
