// A test program for the test programs' own main: it starts a stand-in, writes
// the stand-in's pipe name to the file named by TAVRIX_HOLDER_NAMEFILE, and
// then ends as TAVRIX_HOLDER_END says: "wait" (for ever, until it is killed or
// reaches its time limit), "crash", or "fail" (a failed check, then the
// program's own end). test_test_main.sh looks for the stand-in afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "test_support.h"

TEST(Holder, HoldsAStandIn) {
    const char* nameFile = getenv("TAVRIX_HOLDER_NAMEFILE");
    const char* end = getenv("TAVRIX_HOLDER_END");
    ASSERT_NE(nameFile, nullptr);
    // Never deleted: only the tie to this program may end the stand-in.
    Process* standin = new Process;
    std::string pipe = "TavrixHolder" + std::to_string(GetTickCount()) + "_" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(standin->Start(BuiltProgram("bin\\SimStandin.exe"), "-nowindow -pipe " + pipe));
    // Running, not only created: its control pipe is open.
    std::string control = "\\\\.\\pipe\\" + pipe + ".ctl";
    ASSERT_TRUE(WaitFor([&] { return WaitNamedPipeA(control.c_str(), 0) != 0; })) << control;
    ASSERT_TRUE(WriteTextFile(nameFile, pipe));
    if (end && strcmp(end, "crash") == 0) *static_cast<volatile int*>(nullptr) = 1;
    ASSERT_FALSE(end && strcmp(end, "fail") == 0) << "the holder fails as asked";
    WaitFor([] { return false; }, 10 * 60 * 1000);
    ADD_FAILURE() << "only an end from outside or the time limit ends this test";
}
