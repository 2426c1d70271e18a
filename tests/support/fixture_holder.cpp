// A test program that starts a stand-in and then waits for ever: the fixture
// test below ends it from outside, or lets it run into its time limit, and
// looks for the stand-in afterwards. It writes the stand-in's process id to
// the file named by TAVRIX_HOLDER_PIDFILE once the stand-in runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

TEST(Holder, HoldsAStandIn) {
    const char* pidFile = getenv("TAVRIX_HOLDER_PIDFILE");
    ASSERT_NE(pidFile, nullptr);
    Process standin;
    ASSERT_TRUE(standin.Start(BuiltProgram("bin\\SimStandin.exe"),
                              "-nowindow -pipe TavrixHolder" + std::to_string(GetCurrentProcessId())));
    ASSERT_TRUE(WriteTextFile(pidFile, std::to_string(standin.Id())));
    WaitFor([] { return false; }, 10 * 60 * 1000);
    ADD_FAILURE() << "only an end from outside or the time limit ends this test";
}
