// The test programs' own main: a program ended halfway leaves none of the
// processes it started behind, and one that runs into its time limit says
// which test and which wait it stood in before it ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace {

// Starts the holder with its output in a file and the given time limit; its
// process handle in *holder.
bool StartHolder(const std::string& folder, const char* limit, PROCESS_INFORMATION* holder) {
    SetEnvironmentVariableA("TAVRIX_HOLDER_PIDFILE", (folder + "standin.pid").c_str());
    SetEnvironmentVariableA("TAVRIX_TEST_TIMEOUT", limit);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA((folder + "holder.out").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = out;
    std::string exe = BuildDir() + "\\tests\\bin\\fixture_holder.exe";
    std::string line = "\"" + exe + "\"";
    bool started = CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, holder);
    CloseHandle(out);
    SetEnvironmentVariableA("TAVRIX_HOLDER_PIDFILE", nullptr);
    SetEnvironmentVariableA("TAVRIX_TEST_TIMEOUT", nullptr);
    return started;
}

}  // namespace

TEST(TestMain, AProgramEndedHalfwayLeavesNoChildBehind) {
    struct Case {
        const char* name;
        const char* limit;      // the holder's time limit, seconds
        bool endedFromOutside;  // as CTest's time limit or a crash ends it
    } cases[] = {
        {"fixture_killed", "600", true},
        {"fixture_limit", "20", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = FreshFolder(c.name);
        PROCESS_INFORMATION holder{};
        ASSERT_TRUE(StartHolder(folder, c.limit, &holder));
        DWORD standinId = 0;
        ASSERT_TRUE(WaitFor([&] { return (standinId = strtoul(ReadTextFile(folder + "standin.pid").c_str(), nullptr, 10)) != 0; }))
            << ReadTextFile(folder + "holder.out");
        HANDLE standin = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, standinId);
        ASSERT_NE(standin, nullptr) << "the stand-in runs while its holder does";
        if (c.endedFromOutside) {
            TerminateProcess(holder.hProcess, 99);
        } else {
            // At 95 % of its 20 s: 19 s after its start, which a busy machine may delay.
            ASSERT_EQ(WaitForSingleObject(holder.hProcess, 19000 + Patience), WAIT_OBJECT_0);
            DWORD code = 0;
            GetExitCodeProcess(holder.hProcess, &code);
            EXPECT_EQ(code, 1u) << "a program at its limit ends as failed";
            std::string out = ReadTextFile(folder + "holder.out");
            EXPECT_NE(out.find("near this program's time limit; ending it as failed in Holder.HoldsAStandIn"),
                      std::string::npos) << out;
            EXPECT_NE(out.find("tests/support/fixture_holder.cpp:"), std::string::npos)
                << "the wait it stood in: " << out;
        }
        EXPECT_EQ(WaitForSingleObject(standin, Patience), WAIT_OBJECT_0) << "the stand-in outlived its holder";
        TerminateProcess(standin, 0);
        CloseHandle(standin);
        CloseHandle(holder.hProcess);
        CloseHandle(holder.hThread);
    }
}
