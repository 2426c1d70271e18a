// The plug-ins' ext library against the target program, which logs what
// reaches it; the program records are looked at in this process.
#include "plugin_fixture.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "devices/programs/ext_programs.h"
#include "lua_host/plugins/plugin_log.h"
#include "tests/devices/programs/program_target.h"

namespace {

class ExtLib : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        for (const char* name : {"xa.exe", "xb.exe", "xc.exe", "xd.exe", "xe.exe", "xf.exe"}) {
            KillCopies(name);
            TargetCopy(dir, name);
        }
    }
    void TearDown() override {
        PluginTest::TearDown();
        for (const char* name : {"xa.exe", "xb.exe", "xc.exe", "xd.exe", "xe.exe", "xf.exe"}) KillCopies(name);
    }
    // The words a chunk logged after "R ", in order.
    std::vector<std::string> Results(const std::string& chunk) {
        std::vector<std::string> words;
        std::istringstream lines(RunChunk(*this, chunk));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("R ", 0) != 0) {
                words.push_back("<" + line + ">");
                continue;
            }
            std::istringstream w(line.substr(2));
            for (std::string word; w >> word;) words.push_back(word);
        }
        return words;
    }
    std::string LuaPath(const std::string& name) const {
        std::string p = dir + name;
        for (char& c : p)
            if (c == '\\') c = '/';
        return p;
    }
    // The newest record of a path (handles end with the plug-in; records stay).
    static ExtProgram* Record(const char* path) {
        ExtProgram* found = nullptr;
        for (ExtProgram* p = ExtProgramList; p; p = p->next)
            if (std::string(p->path) == path) found = p;
        return found;
    }
    static int RecordsOf(DWORD processId) {
        int n = 0;
        for (ExtProgram* p = ExtProgramList; p; p = p->next) n += p->processId == processId;
        return n;
    }
};

TEST_F(ExtLib, StartsWithFlagsOrParametersAndSaysWhy) {
    auto r = Results("local h1, e1 = ext.run('xa.exe', '3')\n"
                     "local h2, e2 = ext.run('xb.exe', '-x', EXT_MIN, EXT_KILL)\n"
                     "local h3, e3 = ext.run('missing.exe')\n"
                     "local h4, e4 = ext.runif('xc.exe', '\"" + LuaPath("c.log") + "\"')\n"
                     "local h5, e5 = ext.runif('xc.exe', '\"" + LuaPath("c.log") + "\"')\n"
                     "local h6, e6 = ext.run()\n"
                     "ipc.log('R '..h1..' '..e1..' '..h2..' '..e2..' '..h3..' '..e3..' '..h4..' '..e4..' '..h5..' '..e5\n"
                     "  ..' '..h6..' '..e6)");
    ASSERT_EQ(r.size(), 12u) << Log();
    // "3" is flags: the target, given no log to write, ends at once with 2.
    ExtProgram* a = Record("xa.exe");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(r[0], "0");
    EXPECT_EQ(r[1], "-3");
    EXPECT_EQ(a->flags, 3u);
    DWORD code = 0;
    ASSERT_EQ(WaitForSingleObject(a->process, Patience), WAIT_OBJECT_0);
    GetExitCodeProcess(a->process, &code);
    EXPECT_EQ(code, 2u) << "no parameters passed";
    // "-x" is the parameter text: the target writes its log to a file of that name.
    ExtProgram* b = Record("xb.exe");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(r[2], "0");
    EXPECT_NE(r[2], r[0]);
    EXPECT_EQ(r[3], "-3");
    EXPECT_EQ(b->flags, 66u);
    EXPECT_TRUE(WaitLog(dir + "-x", "show=2", Patience));
    EXPECT_TRUE(::LogHas(dir + "-x", "xb.exe\" -x\r\n"));
    EXPECT_EQ(r[4], "0");
    EXPECT_EQ(r[5], std::to_string(ERROR_FILE_NOT_FOUND));
    EXPECT_NE(r[6], "0");
    EXPECT_EQ(r[7], "-3");
    EXPECT_EQ(r[8], "0") << "already running";
    EXPECT_EQ(r[9], "-1");
    EXPECT_EQ(r[10], "0");
    EXPECT_EQ(r[11], "-3");
}

TEST_F(ExtLib, KeysMessagesPlaceAndOneRecordPerProgram) {
    Process outside;   // a program this program did not start
    ASSERT_TRUE(outside.Start(dir + "xe.exe", "\"" + dir + "e.log\""));
    ASSERT_TRUE(WaitLog(dir + "e.log", "ready", Patience));
    auto r = Results("local h = ext.run('xd.exe', '\"" + LuaPath("d.log") + "\"', EXT_KILL)\n"
                     "repeat ipc.sleep(20) until ext.gethandle('xd') ~= 0\n"
                     "ipc.log('R '..h..' '..ext.gethandle('xd')..' '..ext.GetHandle('xd.exe'))\n"
                     "ipc.log('R '..tostring(ext.postkeys(h, 'Ab'))..' '..tostring(ext.PostMessage(h, 0x100, 90, -1))\n"
                     "  ..' '..tostring(ext.position('xd', 10, 20, 50, 25))..' '..tostring(ext.isrunning(h))\n"
                     "  ..' '..tostring(ext.isrunning('xd'))..' '..tostring(ext.isrunning('nothing')))\n"
                     "local o = ext.gethandle('Target " + std::to_string(outside.Id()) + "')\n"
                     "ipc.log('R '..o..' '..ext.gethandle('xe')..' '..ext.gethandle('No such window'))");
    ASSERT_EQ(r.size(), 12u) << Log();
    EXPECT_EQ(r[1], r[0]) << "the started program's own record";
    EXPECT_EQ(r[2], r[0]);
    EXPECT_EQ((std::vector<std::string>(r.begin() + 3, r.begin() + 9)),
              (std::vector<std::string>{"true", "true", "true", "true", "true", "false"}));
    EXPECT_TRUE(WaitLog(dir + "d.log", "keydown 90 FFFFFFFF", Patience));
    std::string keys = ReadTextFile(dir + "d.log");
    size_t at = keys.find("keydown 16 ");
    ASSERT_NE(at, std::string::npos) << keys;
    const char* order[] = {"keydown 16 ", "keydown 65 ", "keyup 65 ", "keyup 16 ", "keydown 66 ", "keyup 66 ",
                           "keydown 90 FFFFFFFF"};
    for (const char* k : order) {
        size_t next = keys.find(k, at);
        EXPECT_NE(next, std::string::npos) << k << " in order in\n" << keys;
        if (next != std::string::npos) at = next;
    }
    EXPECT_EQ(keys.find("keydown 16 ", keys.find("keyup 16 ")), std::string::npos) << "b without Shift";
    HWND w = FindProgramWindow(Record("xd.exe"), nullptr);
    ASSERT_NE(w, nullptr);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    RECT place;
    ASSERT_TRUE(WaitFor([&] { GetWindowRect(w, &place); return place.left == sw / 10; }));
    EXPECT_EQ(place.top, sh / 5);
    EXPECT_EQ(place.right - place.left, sw / 2);
    EXPECT_EQ(place.bottom - place.top, sh / 4);
    // A program found by its title gets one record however often it is asked for.
    EXPECT_NE(r[9], "0");
    EXPECT_EQ(r[10], r[9]);
    EXPECT_EQ(r[11], "0");
    EXPECT_EQ(RecordsOf(outside.Id()), 1);
}

TEST_F(ExtLib, TimedCloseKillsAProgramThatStaysAndHandlesEndWithThePlugin) {
    auto r = Results("local h = ext.run('xf.exe', '\"" + LuaPath("f.log") + "\" ignoreclose')\n"
                     "repeat ipc.sleep(20) until ext.gethandle('xf') ~= 0\n"
                     "ext.close(h, 300)\n"
                     "ipc.log('R '..h)");
    ASSERT_EQ(r.size(), 1u) << Log();
    EXPECT_TRUE(WaitLog(dir + "f.log", "close", Patience));
    uint32_t pid = 0;
    EXPECT_TRUE(WaitFor([&] { return !FindProcessByName("xf", &pid, nullptr); })) << "killed after 300 ms";
    EXPECT_FALSE(::LogHas(dir + "f.log", "\r\nexit")) << "it never closed itself";
    // The plug-in has ended: its handle is free, the record stays for the exit.
    EXPECT_EQ(HandleOf(static_cast<uint32_t>(std::stoul(r[0])), 2), nullptr);
    bool listed = false;
    for (ExtProgram* p = ExtProgramList; p; p = p->next) listed = listed || std::string(p->path) == "xf.exe";
    EXPECT_TRUE(listed);
}

TEST_F(ExtLib, TheExitClosesOrKillsByFlags) {
    auto r = Results("local c = ext.run('xa.exe', '\"" + LuaPath("a.log") + "\"', EXT_CLOSE)\n"
                     "local k = ext.run('xb.exe', '\"" + LuaPath("b.log") + "\" ignoreclose', EXT_KILL)\n"
                     "local n = ext.run('xc.exe', '\"" + LuaPath("c.log") + "\"')\n"
                     "ipc.log('R '..c..' '..k..' '..n)");
    ASSERT_EQ(r.size(), 3u) << Log();
    for (const char* log : {"a.log", "b.log", "c.log"}) ASSERT_TRUE(WaitLog(dir + log, "ready", Patience)) << log;
    CloseExtProgramsAtStop();
    EXPECT_TRUE(WaitLog(dir + "a.log", "exit", Patience)) << "closed";
    uint32_t pid = 0;
    EXPECT_TRUE(WaitFor([&] { return !FindProcessByName("xb", &pid, nullptr); })) << "killed";
    EXPECT_FALSE(::LogHas(dir + "b.log", "\r\nclose\r\n")) << ReadTextFile(dir + "b.log");
    EXPECT_TRUE(FindProcessByName("xc", &pid, nullptr)) << "neither flag: left running";
}

// Unknown handles, wrong types and out-of-range numbers give false, 0 or
// nothing, never an error.
TEST_F(ExtLib, WrongArgumentsGiveNothing) {
    auto r = Results("ext.close(99999) ext.kill(-1) ext.terminate('x', 1e300) ext.focus(77) ext.kill(1023)\n"
                     "ipc.log('R '..tostring(ext.postkeys(0, 'a'))..' '..tostring(ext.sendkeys(5000, 65))\n"
                     "  ..' '..tostring(ext.postkeys(1))..' '..tostring(ext.state('nothing', 99))\n"
                     "  ..' '..tostring(ext.state(1e300, 1))..' '..tostring(ext.move())..' '..tostring(ext.size(12, 1, 2))\n"
                     "  ..' '..tostring(ext.postmessage('x'))..' '..ext.gethandle()..' '..tostring(ext.isrunning(1e300))\n"
                     "  ..' '..tostring(ext.hasfocus('nothing'))..' '..tostring(ext.hasfocus(-5)))");
    EXPECT_EQ(r, (std::vector<std::string>{"false", "false", "false", "false", "false", "false", "false", "false",
                                           "0", "false", "false", "false"}))
        << Log();
}

}  // namespace
