// The stop sequence in-process: worker threads ended without leaving the log
// or the settings cache locked, and a Stop with logging off while an option
// dialog is still open.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/settings/ini_cache.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "core/stop.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/ipc_windows.h"
#include "program_log.h"
#include "test_support.h"

namespace {

// Runs work on a thread of its own; false when it does not finish in time,
// so a lock left held fails the test instead of hanging it.
template <typename Work>
bool FinishesWithin(Work work, DWORD ms) {
    struct Box {
        Work work;
        static DWORD WINAPI Run(void* self) {
            static_cast<Box*>(self)->work();
            return 0;
        }
    };
    auto* box = new Box{work};
    HANDLE thread = CreateThread(nullptr, 0, Box::Run, box, 0, nullptr);
    bool done = WaitForSingleObject(thread, ms) == WAIT_OBJECT_0;
    CloseHandle(thread);
    if (done) delete box;   // else left to the thread, which may still run
    return done;
}

void UseLogAndSettings() {
    WriteLogLine("still logging");
    char value[64];
    ReadGeneralKey("Anything", value, sizeof value);
}

// A worker that never looks at its run flag and spends its time inside the
// log lock and the settings-cache lock.
DWORD WINAPI BusyWorker(void*) {
    for (;;) UseLogAndSettings();
}

volatile bool PoliteRun;
DWORD WINAPI PoliteWorker(void*) {
    while (PoliteRun) Sleep(5);
    return 7;
}

class StopThreads : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = StartTestLog("stop_");
        WriteTextFile(dir + "TAVRIX7.ini", "[General]\r\nAnything=1\r\n");
        InvalidateIniCache();
    }
    void TearDown() override { CloseLogFile(); }
};

TEST_F(StopThreads, AThreadKilledInsideTheLogOrSettingsLeavesNeitherLocked) {
    for (int round = 0; round < 20; round++) {
        HANDLE worker = CreateThread(nullptr, 0, BusyWorker, nullptr, 0, nullptr);
        ASSERT_NE(worker, nullptr);
        Sleep(15);
        EXPECT_FALSE(EndWorkerThread(worker, 5)) << "the busy worker has to be terminated";
        if (!FinishesWithin(UseLogAndSettings, Patience)) {
            ADD_FAILURE() << "a lock was left held in round " << round;
            // Everything after this would wait on that lock for good.
            fflush(stdout);
            TerminateProcess(GetCurrentProcess(), 1);
        }
    }
}

TEST_F(StopThreads, AThreadThatStopsInTimeIsNotTerminated) {
    PoliteRun = true;
    HANDLE worker = CreateThread(nullptr, 0, PoliteWorker, nullptr, 0, nullptr);
    HANDLE watch;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), worker, GetCurrentProcess(), &watch, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    PoliteRun = false;
    EXPECT_TRUE(EndWorkerThread(worker, Patience));
    DWORD code = 0;
    GetExitCodeThread(watch, &code);
    EXPECT_EQ(code, 7u) << "it returned by itself";
    CloseHandle(watch);
    EXPECT_TRUE(EndWorkerThread(nullptr, 100)) << "no thread: nothing to do";
}

// Defined last, so it runs last: Stop happens once per process.
class StopSequence : public StopThreads {};

TEST_F(StopSequence, LoggingOffWithAnOptionDialogStillOpen) {
    // The check below tells a live lock from a deleted one by its debug
    // record; make sure that holds here.
    CRITICAL_SECTION probe;
    InitializeCriticalSection(&probe);
    ASSERT_NE(probe.DebugInfo, nullptr);
    DeleteCriticalSection(&probe);
    ASSERT_EQ(probe.DebugInfo, nullptr);

    WriteLogLine("before the stop");
    LogOptions = 0;
    fInOptions = 1;
    Stop();
    EXPECT_TRUE(InStopSequence);
    std::string log = ReadTextFile(dir + "TAVRIX7.log");
    EXPECT_NE(log.find("before the stop"), std::string::npos) << log;
    EXPECT_EQ(log.find("==="), std::string::npos) << "no progress lines with LogOptions 0:\n" << log;
    EXPECT_NE(log.find("*** TAVRIX log file being closed"), std::string::npos) << log;

    // The dialog resumes after Exit and saves through the settings cache.
    EXPECT_NE(IniCacheLock.DebugInfo, nullptr) << "the settings-cache lock was deleted under the open dialog";
    EXPECT_TRUE(FinishesWithin([] {
        EnterIniCacheLock();
        WriteIniKey("General", "DialogValue", "5", IniFilePath);
        WriteIniKey("General", nullptr, nullptr, IniFilePath);
        LeaveIniCacheLock();
    }, Patience));
    EXPECT_NE(ReadTextFile(dir + "TAVRIX7.ini").find("DialogValue=5"), std::string::npos);
    fInOptions = 0;
    LogOptions = 1;
}

}  // namespace
