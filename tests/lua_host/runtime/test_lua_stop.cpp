// Stopping a plug-in: every runaway form of Lua code ends by itself once the
// stop flag is set, without an error line; what hooks can't reach (a __gc
// finalizer) is terminated; a thread killed inside a socket accept leaves its
// port free for the next copy.
#include <winsock2.h>

#include "plugin_fixture.h"

#include <string>

#include "core/settings/options.h"
#include "lua_host/runtime/host_data.h"
#include "test_support.h"

namespace {

class LuaStop : public PluginTest {
protected:
    // Starts the script, waits for its "ready" line, sets the stop flag only
    // (stopOnly) and measures until its thread has ended by itself.
    DWORD StopAndMeasure(const std::string& name) {
        LuaPluginRecord* r = Running(name);
        if (!r) return 0xFFFFFFFF;
        HANDLE thread;
        DuplicateHandle(GetCurrentProcess(), r->thread, GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE, 0);
        DWORD start = GetTickCount();
        KillLuaPlugins(name.c_str(), 0, 0, 1, 0);
        // The test thread owns the internal window: serve it while waiting.
        DWORD r2 = WAIT_TIMEOUT;
        while (r2 != WAIT_OBJECT_0 && GetTickCount() - start < 5000) {
            r2 = MsgWaitForMultipleObjects(1, &thread, FALSE, 5000, QS_ALLINPUT);
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        }
        DWORD took = GetTickCount() - start;
        CloseHandle(thread);
        return r2 == WAIT_OBJECT_0 ? took : 0xFFFFFFFF;
    }
};

TEST_F(LuaStop, RunawayFormsEndWithoutAnError) {
    struct Case {
        const char* name;
        const char* body;
    } cases[] = {
        {"plain", "while true do end"},
        {"pcall", "while true do pcall(function() while true do end end) end"},
        {"xpcall", "while true do xpcall(function() error('x') end, function(e) while true do end end) end"},
        {"coroutine", "local co = coroutine.create(function() while true do end end) while true do coroutine.resume(co) end"},
        {"sethook", "debug.sethook() while true do end"},
        {"scripthook", "local n = 0 debug.sethook(function() n = n + 1 end, '', 5) while true do end"},
        {"sort", "local t = {} for i = 1, 100 do t[i] = i end table.sort(t, function(a, b) while true do end end)"},
        {"index", "local t = setmetatable({}, {__index = function() while true do end end}) local x = t.y"},
        {"pcallerror", "while true do local ok, e = pcall(error, 'x') end"},
    };
    for (const Case& c : cases) {
        std::string name = std::string("run_") + c.name + ".lua";
        Script(name, std::string("ipc.log('ready ") + c.name + "')\n" + c.body + "\nipc.log('after " + c.name + "')\n");
        ASSERT_TRUE(Start(name)) << c.name;
        ASSERT_TRUE(LogHas(std::string("ready ") + c.name)) << c.name;
        Sleep(20);
        DWORD took = StopAndMeasure(name);
        EXPECT_LT(took, 1000u) << c.name << " did not end by itself";
        printf("%s ended %lu ms after the stop\n", c.name, static_cast<unsigned long>(took));
        EXPECT_TRUE(Ended(name)) << c.name;
    }
    std::string log = Log();
    EXPECT_EQ(log.find("*** LUA Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("after "), std::string::npos) << log;
    EXPECT_EQ(log.find("killed"), std::string::npos) << "a runaway form needed the killer:\n" << log;
}

TEST_F(LuaStop, ACompilationUnderWayFailsQuietly) {
    std::string big = "ipc.log('compiled')\n";
    big.reserve(12 * 1000000);
    for (int i = 0; i < 1500000; i++) big += "a = 1 b = 2\n";
    Script("huge.lua", big);
    ASSERT_TRUE(Start("huge.lua"));
    LuaPluginRecord* r = Running("huge.lua");
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(WaitFor([&] { return r->state != nullptr; }, 5000));
    Sleep(30);
    DWORD took = StopAndMeasure("huge.lua");
    EXPECT_LT(took, 1000u);
    std::string log = Log();
    EXPECT_EQ(log.find("compiled"), std::string::npos) << "the script ran after the stop";
    EXPECT_EQ(log.find("*** LUA Error"), std::string::npos) << log;
}

TEST_F(LuaStop, AFinalizerLoopIsTerminated) {
    Script("gc.lua",
           "local p = newproxy(true) getmetatable(p).__gc = function() ipc.log('in gc') while true do end end\n"
           "p = nil collectgarbage()\n");
    LogLuaNew = 1;
    ASSERT_TRUE(Start("gc.lua"));
    ASSERT_TRUE(LogHas("in gc"));
    KillLuaPlugins("gc.lua", 1, 0, 0, 0);
    EXPECT_TRUE(Ended("gc.lua", 100));
    EXPECT_NE(Log().find("gc.lua\": killed"), std::string::npos) << Log();
    // The slot serves the next plug-in.
    EXPECT_EQ(RunChunk(*this, "ipc.log('next')"), "next\n");
}

bool PortFree(u_short port) {
    static WSADATA wsa;
    static bool started = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    if (!started) return false;
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (probe == INVALID_SOCKET) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    closesocket(probe);
    return free;
}

// A loopback port nothing listens on at this moment.
int FreePort() {
    if (!PortFree(0)) return 0;
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (probe == INVALID_SOCKET) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof a;
    int port = 0;
    if (bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    closesocket(probe);
    return port;
}

TEST_F(LuaStop, AKillInsideAcceptFreesThePort) {
    // A port free now, not a fixed one: other runs of this suite share the machine.
    int port = FreePort();
    ASSERT_NE(0, port);
    std::string server =
        "require('socket.core')\n"
        "local s = socket.tcp() assert(s:setoption('reuseaddr', false) ~= nil or true)\n"
        "local ok, e = s:bind('127.0.0.1', " + std::to_string(port) + ")\n"
        "ipc.log('bind ' .. tostring(ok) .. ' ' .. tostring(e))\n"
        "s:listen(1) s:settimeout(nil) ipc.log('accepting') s:accept()\n";
    Script("server.lua", server);
    ASSERT_TRUE(Start("server.lua"));
    ASSERT_TRUE(LogHas("bind 1 nil"));
    // Killed just before accept or inside it, the port must come free: the
    // kill usually lands inside, as a busy machine may still be on the way.
    ASSERT_TRUE(LogHas("accepting"));
    Sleep(100);
    KillLuaPlugins("server.lua", 1, 0, 0, 0);
    ASSERT_TRUE(Ended("server.lua", 100));
    // The killed plug-in's listening socket is closed: the port can be bound
    // again (on a busy machine the close may land a moment after the end).
    ASSERT_TRUE(WaitFor([&] { return PortFree(port); }, 5000));
    ASSERT_TRUE(Start("server.lua"));
    ASSERT_TRUE(WaitFor([&] { return Count(Log(), "bind ") >= 2; }, 10000));
    EXPECT_EQ(Count(Log(), "bind 1 nil"), 2u) << Log();
}

TEST_F(LuaStop, SleepingInLuaCodeStopsToo) {
    // The event loop sees the flag between calls; a callback in a loop stops inside.
    Script("loop.lua", "function f() ipc.log('called') while true do end end event.timer(10, 'f')\n");
    ASSERT_TRUE(Start("loop.lua"));
    ASSERT_TRUE(LogHas("called"));
    EXPECT_LT(StopAndMeasure("loop.lua"), 1000u);
    EXPECT_TRUE(Ended("loop.lua"));
}

}  // namespace
