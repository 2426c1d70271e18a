// The program's changes to the Lua runtime: print and the standard streams,
// names relative to the script, os.exit, errors, the module search and the
// socket and file-system bridges.
#include <winsock2.h>

#include "plugin_fixture.h"

#include "lua_host/runtime/lua_runtime.h"
#include "test_support.h"

namespace {

class LuaRuntime : public PluginTest {};

// A Windows path inside a Lua string literal.
std::string LuaText(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

TEST_F(LuaRuntime, PrintBuildsOneCutLine) {
    struct Case {
        const char* chunk;
        std::string lines;
    } cases[] = {
        {"print('a', 1, nil)", "a\t1\tnil\n"},
        {"print()", ""},
        {"print('')", ""},
        {"print(string.rep('x', 300))", std::string(250, 'x') + "\n"},
        {"print(string.rep('y', 255))", std::string(255, 'y') + "\n"},
        {"print(string.rep('z', 253), 'ab')", std::string(253, 'z') + "\t\n"},
        {"io.write('one', 'two')", "one\ntwo\n"},
        {"io.write('')", ""},
        {"io.stdout:write('out')", "out\n"},
        {"io.stderr:write('err')", "err\n"},
        {"io.write(string.rep('w', 256))", std::string(250, 'w') + "\n"},
        {"print(setmetatable({}, {__tostring = function() return 'meta' end}))", "meta\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(RunChunk(*this, c.chunk), c.lines) << c.chunk;
    // A string ending in a newline is one line that holds it.
    RunChunk(*this, "io.write('nl\\n')");
    EXPECT_NE(Log().find(": nl\n\r\n"), std::string::npos);
}

TEST_F(LuaRuntime, PrintRefusesABadTostring) {
    std::string out = RunChunk(*this, "print(setmetatable({}, {__tostring = function() return {} end}))");
    EXPECT_NE(out.find("*** LUA Error"), std::string::npos) << out;
    EXPECT_NE(out.find("'tostring' must return a string to 'print'"), std::string::npos) << out;
}

TEST_F(LuaRuntime, NamesAreRelativeToTheScript) {
    ASSERT_TRUE(CreateDirectoryA((dir + "sub").c_str(), nullptr));
    ASSERT_TRUE(WriteTextFile(dir + "sub\\data.txt", "inside"));
    ASSERT_TRUE(WriteTextFile(dir + "sub\\mod.lua", "local a = ... return 'module ' .. tostring(a)"));
    ASSERT_TRUE(WriteTextFile(dir + "sub\\run.lua",
                              "local f = io.open('data.txt') ipc.log(f:read('*a')) f:close()\n"
                              "f = io.open('\\\\data.txt') ipc.log(f:read('*a')) f:close()\n"
                              "f = io.open('" + LuaText(dir) + "sub\\\\data.txt') ipc.log(f:read('*a')) f:close()\n"
                              "ipc.log(select(2, io.open('missing.txt')))\n"
                              "for l in io.lines('data.txt') do ipc.log('line ' .. l) end\n"
                              "ipc.log(dofile('mod.lua'))\n"
                              "ipc.log(loadfile('mod.lua')('x'))\n"
                              "ipc.log(select(2, loadfile('none.lua')))\n"
                              "ipc.log(tostring(io.open(string.rep('n', 300))))\n"
                              "ipc.log('<end>')\n"));
    ASSERT_TRUE(Start("sub\\run.lua"));
    ASSERT_TRUE(Ended("sub\\run.lua"));
    std::string log = Log();
    EXPECT_EQ(Count(log, ": inside"), 3u) << log;
    EXPECT_NE(log.find("missing.txt: No such file or directory"), std::string::npos) << log;
    EXPECT_NE(log.find("line inside"), std::string::npos);
    EXPECT_NE(log.find("module nil"), std::string::npos) << log;
    EXPECT_NE(log.find("module x"), std::string::npos) << log;
    EXPECT_NE(log.find("cannot open none.lua"), std::string::npos) << log;
    EXPECT_NE(log.find(": nil"), std::string::npos) << "a name too long to resolve opens nothing";
    EXPECT_EQ(log.find("*** LUA Error"), std::string::npos) << log;
}

TEST_F(LuaRuntime, ErrorsLogOneLineWithFileAndLine) {
    Script("bad.lua", "local x = 1\nlocal y = nil + x\n");
    ASSERT_TRUE(Start("bad.lua"));
    ASSERT_TRUE(Ended("bad.lua"));
    std::string log = Log();
    EXPECT_EQ(Count(log, "*** LUA Error"), 1u) << log;
    EXPECT_NE(log.find("bad.lua:2: attempt to perform arithmetic on a nil value"), std::string::npos) << log;
    Script("syntax.lua", "x = = 1\n");
    ASSERT_TRUE(Start("syntax.lua"));
    ASSERT_TRUE(Ended("syntax.lua"));
    EXPECT_NE(Log().find("syntax.lua:1: unexpected symbol near '='"), std::string::npos) << Log();
}

TEST_F(LuaRuntime, OsExitEndsOnlyThePlugin) {
    Script("stay.lua", "function tick() end event.timer(50, 'tick')\n");
    ASSERT_TRUE(Start("stay.lua"));
    std::string out = RunChunk(*this, "ipc.log('before') pcall(os.exit, 3) ipc.log('after')");
    EXPECT_EQ(out, "before\n");
    EXPECT_NE(Running("stay.lua"), nullptr) << "another plug-in ended too";
    out = RunChunk(*this, "local co = coroutine.wrap(function() os.exit(1) end) co() ipc.log('after')");
    EXPECT_EQ(out, "");
    EXPECT_EQ(Log().find("*** LUA Error"), std::string::npos) << Log();
}

TEST_F(LuaRuntime, ModulesComeFromTheProgramFolderAndPreload) {
    // The module search starts in the program's own folder (here the test's).
    std::string folder = LuaModuleFolder();
    std::string src = LUASOCKET_SRC;
    for (const char* f : {"socket.lua", "mime.lua", "ltn12.lua"})
        ASSERT_TRUE(CopyFileA(WinPath(src + "/" + f).c_str(), (folder + f).c_str(), FALSE)) << f;
    ASSERT_TRUE(WriteTextFile(folder + "mine.lua", "return {name = 'mine'}"));
    std::string out = RunChunk(*this,
        "ipc.log(require('mine').name)\n"
        "ipc.log(type(package.preload['socket.core']))\n"
        "local core = require('socket.core') ipc.log(type(core.gettime))\n"
        "require('socket') ipc.log(type(socket) .. ' ' .. type(socket.connect))\n"
        "require('mime') ipc.log(type(mime) .. ' ' .. mime.b64('ab'))\n"
        "local t = socket.tcp() ipc.log('fd ' .. tostring(t:getfd() >= 0)) t:close()\n"
        "local u = socket.udp() ipc.log('udp ' .. tostring(u:getfd() >= 0))\n"
        "local ok, err = u:setoption('ip-add-membership', {multiaddr = '1.2.3.4', interface = '*'})\n"
        "ipc.log(tostring(ok) .. ' ' .. tostring(err)) u:close()\n"
        "ipc.log(select(2, pcall(require, 'nothere')))\n"
        "ipc.log(type(lfs) .. ' ' .. type(require('lfs').dir))\n"
        "ipc.log(#package.loaders)\n");
    EXPECT_NE(out.find("mine\nfunction\nfunction\ntable function\ntable YWI=\nfd true\nudp true\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("nil setsockopt failed, error "), std::string::npos) << out;
    std::string log = Log();
    EXPECT_NE(log.find("no field package.preload['nothere']"), std::string::npos) << log;
    EXPECT_NE(log.find("preload['nothere']nothere"), std::string::npos) << "the resource searcher names the module";
    EXPECT_NE(log.find("lua\\nothere.lua'"), std::string::npos) << log;
    EXPECT_NE(out.find("table function\n5\n"), std::string::npos) << out;
}

}  // namespace
