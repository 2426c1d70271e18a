// Exit as users meet it: TAVRIX7.exe stops in order, closes its log last and
// ends with exit code 0; the forced end and the saved window position.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The "=== ..." texts of the log after the Exit command, in order.
std::vector<std::string> ProgressAfterExit(const std::string& log) {
    std::vector<std::string> lines;
    size_t at = log.find("Exit requested");
    if (at == std::string::npos) return lines;
    while ((at = log.find("=== ", at)) != std::string::npos) {
        size_t end = log.find("\r\n", at);
        lines.push_back(log.substr(at, end - at));
        at = end;
    }
    return lines;
}

// From the log's last write to the process's end, both as the system noted
// them: a test that noticed either late does not count.
bool LogCloseToExitMs(const TavrixFolder& f, const Process& p, int64_t* ms) {
    WIN32_FILE_ATTRIBUTE_DATA logFile{};
    FILETIME created, exited, kernel, user;
    if (!GetFileAttributesExA((f.folder + "TAVRIX7.log").c_str(), GetFileExInfoStandard, &logFile) ||
        !GetProcessTimes(p.Handle(), &created, &exited, &kernel, &user))
        return false;
    *ms = int64_t(FileTimeMs(exited)) - int64_t(FileTimeMs(logFile.ftLastWriteTime));
    return true;
}

TEST(StopSequence, ProgressLinesInOrderAndACleanExit) {
    TavrixFolder f("stop_exit_order", "[General]\r\nShowSplash=No\r\n");
    Process p;
    ASSERT_TRUE(StartTavrix(p, f));
    EXPECT_EQ(StopTavrix(p), 0);

    const char* expected[] = {
        "=== Stop called ...",
        "=== Closing external processes we started ...",
        "=== About to kill any Lua plug-ins still running ...",
        "=== About to kill my timers ...",
        "=== Restoring window procs ...",
        "=== Unloading libraries ...",
        "=== stopping other threads ...",
        "=== ... Button scanning ...",
        "=== ... Axis scanning ...",
        "=== Releasing joystick devices ...",
        "=== Freeing macro memory",
        "=== Removing any offset overrides",
        "=== Clearing any displays left",
        "=== Freeing button memory ...",
        "=== Closing my Windows ...",
        "=== Freeing FS libraries ...",
        "=== Closing devices ...",
        "=== Closing the Log ... Bye Bye! ...",
    };
    std::string log = f.Log();
    std::vector<std::string> seen = ProgressAfterExit(log);
    size_t next = 0;
    for (const std::string& line : seen)
        if (next < std::size(expected) && line == expected[next]) next++;
    EXPECT_EQ(next, std::size(expected)) << "missing or out of order: " << (next < std::size(expected) ? expected[next] : "")
                                         << "\n" << log;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "=== Closing the Log ... Bye Bye! ...");
    size_t bye = log.find("=== Closing the Log ... Bye Bye! ...");
    EXPECT_NE(log.find("********* TAVRIX Log file closed", bye), std::string::npos) << "the log closes after it";

    // The stop's length by the program's own stamps from its first stop line
    // to its last, then by the system's from the log's end to the exit. The
    // log's stamps step in about 16 ms.
    long stopAt = LogLineTime(log, "=== Stop called ...");
    long byeAt = LogLineTime(log, "=== Closing the Log ... Bye Bye! ...");
    int64_t afterLog = 0;
    ASSERT_TRUE(stopAt >= 0 && byeAt >= stopAt && LogCloseToExitMs(f, p, &afterLog)) << log;
    int64_t took = byeAt - stopAt + afterLog;
    // With nothing to wait for, the waits of 500, 750 and 1000 ms: 2.25 s and
    // the work between them. Wrong below: a wait left out. Wrong above: a wait
    // for what is not there, of 2 s for plug-ins to close or for the WASM
    // client or 2.5 s for VRInsight threads: 4.25 s at least, as a busy
    // machine only lengthens a wait.
    EXPECT_GE(took, 2250 - 25) << log;
    EXPECT_LT(took, 4250 - 25) << log;
    // Each wait by the lines around it, as the work between them may hide a
    // wait left out from the sum. Wrong: a wait left out (the gap then holds
    // only the work, a few ms to 0.2 s), or one for what is not there that
    // lies too close to the sum to show in it: a LAN server that does not run
    // (250 ms), flight-control drivers that were not loaded (500 ms each).
    // The margins take in the stamps' steps and their lag on a busy machine.
    struct Gap {
        const char* from;
        const char* to;
        long atLeast;
        long below;
    } gaps[] = {
        {"=== Closing external processes we started ...", "=== About to kill any Lua plug-ins still running ...", 500 - 100, 0},
        {"=== About to kill any Lua plug-ins still running ...", "=== About to kill my timers ...", 750 - 100, 0},
        {"=== Freeing FS libraries ...", "=== Closing devices ...", 1000 - 100, 0},
        {"=== Removing any offset overrides", "=== Clearing any displays left", 0, 250 - 50},
        {"=== Unloading libraries ...", "=== stopping other threads ...", 0, 500 - 50},
    };
    for (const Gap& g : gaps) {
        long gap = LogLineTime(log, g.to) - LogLineTime(log, g.from);
        EXPECT_GE(gap, g.atLeast) << g.from << "\n" << log;
        if (g.below) EXPECT_LT(gap, g.below) << g.from << "\n" << log;
    }
}

TEST(StopSequence, ForceTerminateTimeEndsTheProcessThatLongAfterTheLogClosed) {
    TavrixFolder f("stop_exit_force", "[General]\r\nShowSplash=No\r\nForceTerminateTime=3\r\n");
    Process p;
    ASSERT_TRUE(StartTavrix(p, f));
    HWND main = FindProcessWindow("FS98MAIN", p.Id(), Patience);
    ASSERT_NE(main, nullptr);
    PostMessageA(main, WM_COMMAND, 185, 0);
    ASSERT_TRUE(WaitFor([&] { return f.Log().find("TAVRIX Log file closed") != std::string::npos; }, 2300 + Patience));
    EXPECT_TRUE(p.Running()) << "the process waits after closing the log";
    EXPECT_EQ(p.Wait(3000 + Patience), 0);
    int64_t waited = 0;
    ASSERT_TRUE(LogCloseToExitMs(f, p, &waited));
    // 3 s after the log closed. Wrong below: the setting ignored (the exit
    // follows the log at once), or the 3 s counted from the start of the stop
    // or from its last wait (0.75 s, 2 s after the log). Wrong above: the wait
    // taken twice (6 s); the bound lies midway, far beyond what a busy machine
    // adds to one Sleep and a TerminateProcess.
    EXPECT_GE(waited, 2900);
    EXPECT_LT(waited, 4500);
}

TEST(StopSequence, WindowPositionIsSavedUnlessMinimised) {
    struct Case {
        const char* name;
        bool minimise;
        std::string expected;
    } cases[] = {
        {"stop_exit_window_moved", false, "Window=40,50,460,230"},
        {"stop_exit_window_minimised", true, "Window=10,20,510,120"},   // as it was
    };
    for (const Case& c : cases) {
        TavrixFolder f(c.name, "[General]\r\nOpenOnStart=Yes\r\nShowSplash=No\r\nWindow=10,20,510,120\r\n");
        Process p;
        ASSERT_TRUE(StartTavrix(p, f));
        HWND main = FindProcessWindow("FS98MAIN", p.Id(), Patience);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(main) != FALSE; }));
        if (c.minimise) {
            ShowWindow(main, SW_MINIMIZE);
            EXPECT_TRUE(WaitFor([&] { return IsIconic(main) != FALSE; })) << c.name;
        } else {
            SetWindowPos(main, nullptr, 40, 50, 420, 180, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        EXPECT_EQ(StopTavrix(p), 0) << c.name;
        std::string ini = ReadTextFile(f.folder + "TAVRIX7.ini");
        EXPECT_NE(ini.find(c.expected + "\r\n"), std::string::npos) << c.name << "\n" << ini;
    }
}

}  // namespace
