// The log file: formats, rotation at start, New Log numbering, the LogPath fallback.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/log.h"
#include "test_support.h"

namespace {

class Log : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        CloseLogFile();
        dir = FreshFolder(std::string("log_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        SetupFilePaths((dir + "TAVRIX7.exe").c_str());
        LogPathFolder[0] = 0;
        LogFolderState = 0;
        LogFileNumber = 0;
        LogOptions = 1;
    }
    void TearDown() override {
        CloseLogFile();
        LogOptions = 1;
    }
    std::string File(const char* name) { return ReadTextFile(dir + name); }
};

TEST_F(Log, StartRotatesThePreviousLogAndKeepsRawTextWrittenBeforeOpening) {
    WriteTextFile(dir + "TAVRIX7.log", "last run");
    WriteTextFile(dir + "TAVRIX7_prev.log", "the run before");
    AppendLogText("BANNER LINE\r\n");
    WriteLogLine("lost: no file yet");
    StartNewLogFile(2);
    WriteLogLine("hello");
    CloseLogFile();

    EXPECT_EQ(File("TAVRIX7_prev.log"), "last run");
    std::string log = File("TAVRIX7.log");
    EXPECT_EQ(log.rfind("BANNER LINE\r\n", 0), 0u) << log;
    EXPECT_EQ(log.find("lost"), std::string::npos);
    EXPECT_TRUE(std::regex_search(log, std::regex("\r\n[ 0-9]{8}[0-9] hello\r\n"))) << log;
    EXPECT_NE(log.find("*** TAVRIX log file being closed\r\n"), std::string::npos);
    EXPECT_NE(log.find("Memory managed: "), std::string::npos);
    EXPECT_NE(log.find("********* TAVRIX Log file closed ***********\r\n"), std::string::npos);
}

TEST_F(Log, ExtrasAddTheThreadIdToEveryLine) {
    StartNewLogFile(2);
    LogOptions |= LogBit(4);
    WriteLogLine("with thread");
    CloseLogFile();
    std::smatch m;
    std::string log = File("TAVRIX7.log");
    ASSERT_TRUE(std::regex_search(log, m, std::regex("(?:^|\n)[ 0-9]{8}[0-9] ([ 0-9]{4}[0-9]) with thread\r\n")))
        << log;
    EXPECT_EQ(std::stoul(m[1].str()), GetCurrentThreadId());
}

TEST_F(Log, NewLogNumbersTheClosedFileAndKeepsAnEarlierNumberedOne) {
    WriteTextFile(dir + "TAVRIX7.1.log", "numbered log of an earlier run");
    StartNewLogFile(2);
    WriteLogLine("first file");
    StartNewLogFile(0);
    WriteLogLine("second file");
    StartNewLogFile(0);
    WriteLogLine("third file");
    CloseLogFile();

    EXPECT_EQ(File("TAVRIX7.1_prev.log"), "numbered log of an earlier run");
    std::string first = File("TAVRIX7.1.log"), second = File("TAVRIX7.2.log"), third = File("TAVRIX7.log");
    EXPECT_NE(first.find("first file"), std::string::npos);
    EXPECT_NE(first.find("[Log closed by user request, and continued in new file]\r\n"), std::string::npos);
    EXPECT_EQ(second.rfind("[Continuation log requested by user]\r\n", 0), 0u) << second;
    EXPECT_NE(second.find("second file"), std::string::npos);
    EXPECT_EQ(third.rfind("[Continuation log requested by user]\r\n", 0), 0u) << third;
    EXPECT_NE(third.find("third file"), std::string::npos);
}

TEST_F(Log, UnusableLogPathFallsBackToTheProgramFolderWithItsNotes) {
    UseLogPathFolder("Z:\\no-such-folder-for-tavrix\\logs");
    EXPECT_EQ(LogFolderState, 1);
    StartNewLogFile(2);
    WriteLogLine("after fallback");
    CloseLogFile();

    EXPECT_EQ(LogFolderState, -1);
    std::string log = File("TAVRIX7.log");
    EXPECT_TRUE(std::regex_search(log, std::regex("^NOTE: Log re-started here because of LogPath failure "
                                                  "\\(Error=3 \\[0x00000003\\]:\\)\r\n"
                                                  "LogPath=Z:\\\\no-such-folder-for-tavrix\\\\logs\r\n"
                                                  "Error=[^\r\n]+\r\n")))
        << log;
    EXPECT_NE(log.find("after fallback"), std::string::npos);
}

TEST_F(Log, ALineLongerThanTheBufferIsCutNotWrittenPastIt) {
    StartNewLogFile(2);
    std::string huge(3 * LogBufferSize / 2, 'x');
    WriteLogLine(huge.c_str());
    WriteLogLine("still logging");
    CloseLogFile();
    std::string log = File("TAVRIX7.log");
    size_t run = log.find_first_of('x');
    ASSERT_NE(run, std::string::npos);
    size_t len = log.find_first_not_of('x', run) - run;
    EXPECT_LT(len, static_cast<size_t>(LogBufferSize));
    EXPECT_GT(len, static_cast<size_t>(LogBufferSize) / 2);
    EXPECT_NE(log.find("still logging\r\n"), std::string::npos);
}

TEST_F(Log, RepeatedIpcReadsAreDumpedOnceAndCounted) {
    StartNewLogFile(2);
    const uint8_t data[4] = {'A', 0x02, 'C', 0xFF};
    LogIpcAccess(0x0238, data, 4, false, -1);
    LogIpcAccess(0x0238, data, 4, false, -1);
    LogIpcAccess(0x0238, data, 4, false, -1);
    LogIpcAccess(0x3BD0, data, 2, true, 57007);
    LogIpcAccess(0x0240, data, 1, false, 128);
    CloseLogFile();
    std::string log = File("TAVRIX7.log");
    std::string dump = " READ0[0]  0238,   4 bytes: 41 02 43 FF " + std::string(12 * 3, ' ') + " A.C.\r\n";
    size_t at = log.find(dump);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(dump, at + 1), std::string::npos);
    EXPECT_NE(log.find("READ  repeated 2 times"), std::string::npos) << log;
    EXPECT_NE(log.find("WRITEs0  3BD0,   2 bytes: 41 02 "), std::string::npos) << log;
    EXPECT_NE(log.find(" READex 0240,   1 bytes: 41 "), std::string::npos) << log;
}

TEST_F(Log, IpcDumpWrapsSixteenBytesToALine) {
    StartNewLogFile(2);
    uint8_t data[20];
    for (int i = 0; i < 20; i++) data[i] = static_cast<uint8_t>('a' + i);
    LogIpcAccess(0x1000, data, 20, true, 5);
    CloseLogFile();
    std::string log = File("TAVRIX7.log");
    EXPECT_NE(log.find("WRITE5[0]  1000,  20 bytes: 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70  abcdefghijklmnop\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string(26, ' ') + "71 72 73 74 " + std::string(36, ' ') + " qrst\r\n"), std::string::npos)
        << log;
}

}  // namespace

namespace {

TEST(FilePaths, ALongPathIsKeptAndTheDllFolderAppended) {
    std::string dir = FreshFolder("file_paths");
    std::string longPath = "C:\\windows\\system32;" + std::string(20000, 'p');
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", longPath.c_str()));
    SetupFilePaths((dir + "TAVRIX7.exe").c_str());

    std::string path(40000, '\0');
    path.resize(GetEnvironmentVariableA("PATH", path.data(), static_cast<DWORD>(path.size())));
    EXPECT_EQ(path, longPath + ";" + dir + "DLL");
    EXPECT_EQ(std::string(IniFilePath), dir + "TAVRIX7.ini");
    EXPECT_EQ(std::string(ProgramBasePath), dir + "TAVRIX7.");
}

}  // namespace
