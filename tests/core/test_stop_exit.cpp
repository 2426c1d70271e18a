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

TEST(StopSequence, ProgressLinesInOrderAndACleanExit) {
    TavrixFolder f("stop_exit_order", "[General]\r\nShowSplash=No\r\n");
    Process p;
    ASSERT_TRUE(StartTavrix(p, f));
    DWORD start = GetTickCount();
    EXPECT_EQ(StopTavrix(p), 0);
    EXPECT_LT(GetTickCount() - start, 2300 + Patience) << "Stop waits about 2.3 s in all";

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
    // From the log's last write to the process's end, both as the system
    // noted them: a test that noticed either late does not count.
    WIN32_FILE_ATTRIBUTE_DATA logFile{};
    ASSERT_TRUE(GetFileAttributesExA((f.folder + "TAVRIX7.log").c_str(), GetFileExInfoStandard, &logFile));
    FILETIME created, exited, kernel, user;
    ASSERT_TRUE(GetProcessTimes(p.Handle(), &created, &exited, &kernel, &user));
    auto ms = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000; };
    int64_t waited = int64_t(ms(exited)) - int64_t(ms(logFile.ftLastWriteTime));
    EXPECT_GE(waited, 2500);
    EXPECT_LT(waited, 3000 + int64_t(Patience));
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
