// The [Programs] launcher through its stages, with copies of the target
// program under different names.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/log.h"
#include "devices/launcher/launcher.h"
#include "offsets/ipc/offset_images.h"
#include "devices/programs/ext_programs.h"
#include "program_log.h"
#include "program_target.h"

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

bool Running(const std::string& log) { return LogHas(log, "ready") && !LogHas(log, "exit"); }

TEST(Launcher, StagesDelaysRunIfAndExit) {
    for (const char* name : {"plain.exe", "ready.exe", "delayed.exe", "runif.exe", "connected.exe"}) KillCopies(name);
    std::string folder = StartTestLog("launcher_");
    CreateDirectoryA((folder + "My Tools").c_str(), nullptr);
    std::string plain = TargetCopy(folder, "plain.exe"), ready = TargetCopy(folder, "ready.exe"),
                delayed = TargetCopy(folder + "My Tools\\", "delayed.exe"), runif = TargetCopy(folder, "runif.exe"),
                connected = TargetCopy(folder, "connected.exe");
    std::string plainLog = folder + "plain.log", readyLog = folder + "ready.log", delayedLog = folder + "delayed.log",
                runifLog = folder + "runif.log", manualLog = folder + "manual.log", connectedLog = folder + "conn.log";
    std::string ini = "[Programs]\n"
                      "Run1=" + plain + " " + plainLog + " ignoreclose\n"
                      "Run2=READY,KILL," + ready + " " + readyLog + "\n"
                      "Run3=DELAY=2,HIDE,CLOSE," + Quoted(delayed) + " " + delayedLog + "\n"
                      "Run4=C:\\nowhere\\missing.exe -x\n"
                      "Run5=CONNECTED,CLOSE," + connected + " " + connectedLog + "\n"
                      "RunIf1=" + runif + " " + runifLog + "\n"
                      "Delay=0\n";
    WriteTextFile(IniFilePath, ini);

    // Another copy of runif.exe already runs: the RunIf entry waits for it to end.
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION manual = {};
    std::string line = Quoted(runif) + " " + manualLog;
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &manual));
    ASSERT_TRUE(WaitLog(manualLog, "ready"));

    PokeOffset<uint8_t>(0x026D, 0);
    RunPrograms(0);   // the simulator was found
    ASSERT_TRUE(WaitLog(plainLog, "ready"));
    EXPECT_TRUE(LogHas(plainLog, "show=1\r\n"));
    EXPECT_FALSE(FileExists(readyLog)) << "READY waits for the ready stage";
    EXPECT_FALSE(FileExists(runifLog));
    EXPECT_FALSE(FileExists(connectedLog)) << "CONNECTED waits for data";
    EXPECT_EQ(ProgramsPending, 1) << "a delayed entry waits";

    TerminateProcess(manual.hProcess, 0);
    WaitForSingleObject(manual.hProcess, Patience);
    CloseHandle(manual.hProcess);
    CloseHandle(manual.hThread);
    RunPrograms(0);
    ASSERT_TRUE(WaitLog(runifLog, "ready")) << "started once the other copy had ended";
    RunPrograms(0);
    EXPECT_EQ(ReadTextFile(plainLog).find("ready", ReadTextFile(plainLog).find("ready") + 1), std::string::npos)
        << "each entry starts once a run";

    PokeOffset<uint8_t>(0x026D, 2);   // data flows, the simulator is ready
    RunPrograms(1);
    ASSERT_TRUE(WaitLog(readyLog, "ready"));
    EXPECT_TRUE(LogHas(readyLog, "show=4\r\n")) << "READY entries show without activation";
    ASSERT_TRUE(WaitLog(connectedLog, "ready"));

    DWORD first = GetTickCount();
    RunPrograms(-1);   // starts the delay: "Delay=0" became 1 s, "DELAY=2" made it 2 s
    char delay[8];
    GetPrivateProfileStringA("Programs", "Delay", "", delay, sizeof delay, IniFilePath);
    EXPECT_STREQ(delay, "1");
    EXPECT_FALSE(FileExists(delayedLog));
    ASSERT_TRUE(WaitFor([&] {
        if (ProgramsPending > 0) RunPrograms(-1);
        return FileExists(delayedLog);
    }));
    EXPECT_GE(GetTickCount() - first, 1900u);
    ASSERT_TRUE(WaitLog(delayedLog, "ready"));
    EXPECT_TRUE(LogHas(delayedLog, "show=0\r\n"));
    EXPECT_TRUE(LogHas(delayedLog, "folder=" + folder + "My Tools\r\n"));

    // [Programs] is read once a run: an entry added now is not seen.
    std::string lateLog = folder + "late.log";
    WritePrivateProfileStringA("Programs", "Run6", (plain + " " + lateLog).c_str(), IniFilePath);
    RunPrograms(0);   // a start at this stage waits for the program to be idle: its log would exist
    EXPECT_FALSE(FileExists(lateLog));

    CloseRunPrograms();
    EXPECT_TRUE(WaitLog(delayedLog, "exit")) << "CLOSE: its window was closed";
    EXPECT_TRUE(WaitLog(connectedLog, "exit"));
    // Once it has ended its log is whole: a close it was asked for would be there.
    EXPECT_TRUE(WaitFor([&] { return !FindProcessByName("ready.exe", nullptr, nullptr); }));
    EXPECT_FALSE(LogHas(readyLog, "close")) << "KILL: terminated, not asked";
    EXPECT_TRUE(Running(plainLog)) << "no exit option: left alone";

    EnterLogLock();
    FlushLogBuffer();
    LeaveLogLock();
    std::string log = ReadTextFile(folder + "TAVRIX7.log");
    EXPECT_NE(log.find("TAVRIX couldn't run: \"C:\\nowhere\\missing.exe -x\" in folder \"C:\\nowhere\" [Error="),
              std::string::npos) << log;
    EXPECT_NE(log.find("Run: \"" + plain + " " + plainLog + " ignoreclose\""), std::string::npos);
    CloseLogFile();
    for (const char* name : {"plain.exe", "runif.exe"}) KillCopies(name);
}

}  // namespace
