// Starting, finding, placing, keying and closing programs, with the target
// program logging what reached it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "core/log.h"
#include "devices/programs/ext_programs.h"
#include "program_target.h"

namespace {

std::string Folder;

void SetUpFolder() {
    if (!Folder.empty()) return;
    KillCopies("target.exe");
    Folder = FreshFolder("ext_programs");
    snprintf(IniFilePath, sizeof IniFilePath, "%sTAVRIX7.ini", Folder.c_str());
    CreateDirectoryA((Folder + "Utils").c_str(), nullptr);
    TargetCopy(Folder + "Utils\\", "target.exe");
}

HANDLE ProcessOf(ExtProgram* p) { return p ? p->process : nullptr; }

TEST(ExtPrograms, StartsRelativeToTheSettingsFolderWithItsShowState) {
    SetUpFolder();
    std::string log = Folder + "start.log";
    int32_t error = 12345;
    ExtProgram* p = StartProgram("Utils\\target.exe", ("\"" + log + "\"").c_str(), ExtMin | ExtLow | ExtKill, false,
                                 &error);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(error, 12345) << "left as the caller set it";
    ASSERT_TRUE(WaitLog(log, "ready"));
    EXPECT_TRUE(LogHas(log, "cmd=\"" + Folder + "Utils\\target.exe\" \"" + log + "\""));
    EXPECT_TRUE(LogHas(log, "folder=" + Folder + "Utils\r\n"));
    EXPECT_TRUE(LogHas(log, "show=2\r\n"));
    EXPECT_TRUE(ExtProgramKnown(p));

    EXPECT_EQ(StartProgram("Utils\\target.exe", nullptr, 0, true, &error), nullptr);
    EXPECT_EQ(error, -1) << "single instance while it runs";
    EXPECT_EQ(StartProgram("Utils\\missing.exe", nullptr, 0, false, &error), nullptr);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);

    struct Name { const char* name; int found; };
    const Name names[] = {{"target", 1}, {"TARGET.EXE", 1}, {"C:\\x\\Target.exe", 1}, {"targ", 0},
                          {"target.com", 0}, {"targetx", 0}, {"", 0}};
    for (const Name& n : names) {
        uint32_t pid = 0, tid = 0;
        EXPECT_EQ(FindProcessByName(n.name, &pid, &tid), n.found) << n.name;
        if (n.found) {
            EXPECT_TRUE(pid && tid) << n.name;
        }
    }
    EXPECT_TRUE(ProcessNameMatches("C:\\w\\Notepad.exe", "notepad"));
    EXPECT_FALSE(ProcessNameMatches("Notepad.exe", "C:\\Tools\\Note.exe"));
}

TEST(ExtPrograms, PlacedOnTheScreenAndKeyed) {
    SetUpFolder();
    std::string log = Folder + "keys.log";
    ExtProgram* p = StartProgram("Utils\\target.exe", ("\"" + log + "\"").c_str(), ExtKill, false, nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(WaitLog(log, "ready"));
    HWND w = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (w = FindProgramWindow(p, nullptr)) != nullptr; }));
    char title[64];
    GetWindowTextA(w, title, sizeof title);
    EXPECT_EQ(std::string(title), "Target " + std::to_string(p->processId));

    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    ShowProgramWindow(p, nullptr, 0);
    ASSERT_EQ(PlaceProgramWindow(title, 50, 0, 50, 100, 0, 3), 1);
    RECT r;
    ASSERT_TRUE(WaitFor([&] { GetWindowRect(w, &r); return r.left == sw / 2; }));
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, sw / 2);
    EXPECT_EQ(r.bottom - r.top, sh);
    EXPECT_EQ(PlaceProgramWindow(title, 0, 0, 10, 10, 9, 3), 0) << "no such monitor";
    EXPECT_EQ(ShowProgramWindow(p, nullptr, 16), 0);
    EXPECT_EQ(ShowProgramWindow(p, nullptr, 6), 1);
    EXPECT_TRUE(WaitFor([&] { return IsZoomed(w) != FALSE; })) << "maximise wins over minimise";

    ASSERT_EQ(PostKeysToProgram(p, 'A', 1 | 2), 1);
    ASSERT_TRUE(WaitLog(log, "keyup 16"));
    std::string text = ReadTextFile(log);
    size_t a = text.find("keydown 16"), b = text.find("keydown 17"), c = text.find("keydown 65 "),
           d = text.find("keyup 65 "), e = text.find("keyup 17"), f = text.find("keyup 16");
    ASSERT_TRUE(a != std::string::npos && b != std::string::npos && c != std::string::npos);
    EXPECT_TRUE(a < b && b < c && c < d && d < e && e < f) << text;
    EXPECT_NE(text.find("keyup 65 C01E0001"), std::string::npos) << "previous-state and transition bits";

}

TEST(ExtPrograms, KeyInputsInTheirOrder) {
    INPUT in[16];
    ASSERT_EQ(BuildKeyInputs(65, 3, in), 6);
    const struct { WORD vk; bool up; } want[] = {{VK_SHIFT, false}, {VK_CONTROL, false}, {65, false},
                                                 {65, true}, {VK_CONTROL, true}, {VK_SHIFT, true}};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(in[i].ki.wVk, want[i].vk) << i;
        EXPECT_EQ((in[i].ki.dwFlags & KEYEVENTF_KEYUP) != 0, want[i].up) << i;
    }
    EXPECT_EQ(BuildKeyInputs(0, 16 | 64, in), 4);
}

TEST(ExtPrograms, TimedCloseFromAThreadWithoutMessageLoopKillsAStubbornProgram) {
    SetUpFolder();
    std::string log = Folder + "stubborn.log";
    ExtProgram* p =
        StartProgram("Utils\\target.exe", ("\"" + log + "\" ignoreclose").c_str(), 0, false, nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(WaitLog(log, "ready"));
    ASSERT_TRUE(WaitFor([&] { return FindProgramWindow(p, nullptr) != nullptr; }));
    std::thread([p] { CloseProgram(p, 300); }).join();   // the thread is gone before the time-out
    EXPECT_EQ(WaitForSingleObject(ProcessOf(p), Patience), WAIT_OBJECT_0);
    EXPECT_TRUE(LogHas(log, "close"));
    EXPECT_FALSE(LogHas(log, "exit")) << "it was killed, it did not leave";
    EXPECT_TRUE(WaitFor([&] { return p->killTimer == nullptr; }));
}

TEST(ExtPrograms, StopKillsOrClosesByTheirFlags) {
    SetUpFolder();
    std::string killLog = Folder + "kill.log", closeLog = Folder + "close.log", keepLog = Folder + "keep.log";
    ExtProgram* k = StartProgram("Utils\\target.exe", ("\"" + killLog + "\"").c_str(), ExtKill, false, nullptr);
    ExtProgram* c = StartProgram("Utils\\target.exe", ("\"" + closeLog + "\"").c_str(), ExtClose, false, nullptr);
    ExtProgram* n = StartProgram("Utils\\target.exe", ("\"" + keepLog + "\"").c_str(), 0, false, nullptr);
    ASSERT_TRUE(k && c && n);
    ASSERT_TRUE(WaitLog(killLog, "ready") && WaitLog(closeLog, "ready") && WaitLog(keepLog, "ready"));
    ASSERT_TRUE(WaitFor([&] { return FindProgramWindow(c, nullptr) != nullptr; }));
    DWORD keepPid = n->processId;
    HANDLE killed = OpenProcess(SYNCHRONIZE, FALSE, k->processId);
    ASSERT_NE(killed, nullptr);
    CloseExtProgramsAtStop();
    EXPECT_EQ(ExtProgramList, nullptr);
    EXPECT_TRUE(WaitLog(closeLog, "exit"));
    // Once it has ended its log is whole: a close it was asked for would be there.
    EXPECT_EQ(WaitForSingleObject(killed, Patience), WAIT_OBJECT_0);
    CloseHandle(killed);
    EXPECT_FALSE(LogHas(killLog, "close"));
    HANDLE keep = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, keepPid);
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(WaitForSingleObject(keep, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "neither flag: left running";
    TerminateProcess(keep, 0);
    CloseHandle(keep);
}

}  // namespace
