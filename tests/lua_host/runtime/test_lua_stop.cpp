// Stopping a plug-in: every runaway form of Lua code ends by itself once the
// stop flag is set, without an error line; what hooks can't reach (a __gc
// finalizer) is terminated; a plug-in's sockets close whichever way it ends,
// leaving its port free for the next copy.
#include <winsock2.h>

#include "plugin_fixture.h"

#include <io.h>

#include <cstdio>
#include <string>

#include "core/settings/options.h"
#include "lua_host/runtime/host_data.h"
#include "loopback_ports.h"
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
        while (r2 != WAIT_OBJECT_0 && GetTickCount() - start < Patience) {
            r2 = MsgWaitForMultipleObjects(1, &thread, FALSE, Patience, QS_ALLINPUT);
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
        // Only the flag is set, nothing terminates it: any end within the
        // patience is its own (a busy machine may be slow to schedule it).
        DWORD took = StopAndMeasure(name);
        EXPECT_LT(took, Patience) << c.name << " did not end by itself";
        printf("%s ended %lu ms after the stop\n", c.name, static_cast<unsigned long>(took));
        EXPECT_TRUE(Ended(name)) << c.name;
    }
    std::string log = Log();
    EXPECT_EQ(log.find("*** LUA Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("after "), std::string::npos) << log;
    EXPECT_EQ(log.find("killed"), std::string::npos) << "a runaway form needed the killer:\n" << log;
}

// The file identity of a script, to know the loader's handle on it.
bool ScriptFileId(const std::string& path, BY_HANDLE_FILE_INFORMATION* id) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, id);
    CloseHandle(h);
    return ok;
}

// A duplicate of the handle the loader reads the script through (its C
// stream's), or null while it has none open. The duplicate shares the file
// position, so it tells how far the reader got, also after the loader closed
// its own.
HANDLE LoaderHandleOn(const BY_HANDLE_FILE_INFORMATION& id) {
    for (int fd = 3; fd < 2048; fd++) {
        intptr_t h = _get_osfhandle(fd);
        if (h == -1 || h == 0) continue;
        HANDLE dup = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(h), GetCurrentProcess(), &dup, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            continue;
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileType(dup) == FILE_TYPE_DISK && GetFileInformationByHandle(dup, &info) &&
            info.dwVolumeSerialNumber == id.dwVolumeSerialNumber && info.nFileIndexHigh == id.nFileIndexHigh &&
            info.nFileIndexLow == id.nFileIndexLow)
            return dup;
        CloseHandle(dup);
    }
    return nullptr;
}

LONGLONG FilePosition(HANDLE file) {
    LARGE_INTEGER none{}, at{};
    return SetFilePointerEx(file, none, &at, FILE_CURRENT) ? at.QuadPart : -1;
}

// A stop in the middle of compiling a long script ends the compile there: the
// reader hands the compiler nothing more, the script never runs and no error
// is reported. The plug-in's thread is held still while the stop is given, so
// the reader's file position then is exactly what it had read before.
TEST_F(LuaStop, ACompilationUnderWayFailsQuietly) {
    std::string big = "ipc.log('compiled')\n";
    big.reserve(18 * 1000000);
    for (int i = 0; i < 1500000; i++) big += "a = 1 b = 2\n";
    Script("huge.lua", big);
    const LONGLONG size = static_cast<LONGLONG>(big.size());
    BY_HANDLE_FILE_INFORMATION id;
    ASSERT_TRUE(ScriptFileId(dir + "huge.lua", &id));
    ASSERT_TRUE(Start("huge.lua"));
    LuaPluginRecord* r = Running("huge.lua");
    ASSERT_NE(r, nullptr);
    HANDLE plugin = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, r->threadId);
    ASSERT_NE(plugin, nullptr);
    // Looked for without a pause: the whole compile takes only seconds.
    HANDLE file = nullptr;
    DWORD start = GetTickCount();
    while (!(file = LoaderHandleOn(id)) && GetTickCount() - start < Patience) Sleep(0);
    ASSERT_NE(file, nullptr) << "the loader never opened the script";
    SuspendThread(plugin);
    CONTEXT c = {};
    c.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(plugin, &c);   // returns once the thread has stopped
    LONGLONG atStop = FilePosition(file);
    KillLuaPlugins("huge.lua", 0, 0, 1, 0);   // only the flag: nothing terminates it
    ResumeThread(plugin);
    CloseHandle(plugin);
    EXPECT_TRUE(Ended("huge.lua"));
    LONGLONG atEnd = FilePosition(file);
    CloseHandle(file);
    // Under way and far from its end when the stop came, or the end could
    // not tell a stopped compile from a finished one.
    ASSERT_GE(atStop, 0);
    ASSERT_LT(atStop, size - 1000000) << "the compile was nearly done before the stop";
    // Right: the reader takes at most the rest of the stream's 4 KB buffer
    // after the stop. Wrong: a reader that does not look at the stop flag
    // goes on to the end of the file, at least another megabyte.
    EXPECT_LE(atEnd - atStop, 64 * 1024) << "read " << atEnd << " of " << size << " bytes, " << atStop
                                         << " at the stop";
    printf("read %lld of %lld bytes, %lld at the stop\n", atEnd, size, atStop);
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

SOCKET ConnectTo(int port) {
    SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (c != INVALID_SOCKET && connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        closesocket(c);
        c = INVALID_SOCKET;
    }
    return c;
}

// A plug-in's sockets close whichever way it ends, so its port comes free
// and its next copy binds it: killed in a call the stop flag can't reach (the
// thread is terminated there), or ended by itself holding a socket that
// LuaSocket no longer knows (no finalizer closes it).
TEST_F(LuaStop, APluginsSocketsCloseWhicheverWayItEnds) {
    struct Case {
        const char* name;
        const char* open;    // makes s on port P; ok, e: the bind's result
        const char* then;    // logs 'waiting', then blocks unless it ends by itself
        bool client;         // the test connects once the plug-in listens
        bool endsItself;
    } cases[] = {
        {"accept", "local s = socket.tcp() local ok, e = s:bind('127.0.0.1', P) s:listen(1)",
         "s:settimeout(nil) ipc.log('waiting') s:accept()", false, false},
        {"select", "local s = socket.tcp() local ok, e = s:bind('127.0.0.1', P) s:listen(1)",
         "ipc.log('waiting') socket.select({s}, nil, 600)", false, false},
        {"receive", "local s = socket.tcp() local ok, e = s:bind('127.0.0.1', P) s:listen(1)",
         "s:settimeout(nil) ipc.log('listening') local c = s:accept() ipc.log('waiting') c:receive()", true, false},
        {"udp", "local s = socket.udp() local ok, e = s:setsockname('127.0.0.1', P)",
         "s:settimeout(nil) ipc.log('waiting') s:receive()", false, false},
        {"setaside", "local s = socket.tcp() local ok, e = s:bind('127.0.0.1', P) s:listen(1)",
         "s:setfd(-1) collectgarbage() ipc.log('waiting')", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A port free now, not a fixed one: other runs of this suite share the machine.
        int port = FreeLoopbackPort();
        ASSERT_NE(0, port);
        int type = std::string(c.name) == "udp" ? SOCK_DGRAM : SOCK_STREAM;
        std::string open = c.open;
        open.replace(open.find("P)"), 1, std::to_string(port));
        std::string then = c.then, waiting = std::string("waiting ") + c.name;
        then.replace(then.find("waiting"), 7, waiting);
        std::string name = std::string("sock_") + c.name + ".lua";
        Script(name, "require('socket.core')\n" + open + "\nipc.log('bind ' .. tostring(ok) .. ' ' .. tostring(e))\n" +
                         then + "\n");
        size_t binds = Count(Log(), "bind 1 nil");
        ASSERT_TRUE(Start(name));
        ASSERT_TRUE(WaitFor([&] { return Count(Log(), "bind 1 nil") == binds + 1; })) << Log();
        SOCKET client = INVALID_SOCKET;
        if (c.client) {
            ASSERT_TRUE(LogHas("listening"));
            client = ConnectTo(port);
            ASSERT_NE(client, INVALID_SOCKET);
        }
        ASSERT_TRUE(LogHas(waiting));
        if (c.endsItself) {
            ASSERT_TRUE(Ended(name));
        } else {
            Sleep(100);   // into the blocking call, usually; just before it works as well
            KillLuaPlugins(name.c_str(), 1, 0, 0, 0);
            ASSERT_TRUE(Ended(name, 100));
        }
        if (c.client) {
            // The connection the plug-in accepted is closed too: its peer sees the end.
            DWORD wait = Patience;
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
            char b;
            EXPECT_LE(recv(client, &b, 1, 0), 0);
            closesocket(client);
        }
        // The plug-in's sockets are closed before its end shows; a thread
        // terminated inside accept may still leave the system (Wine's server)
        // releasing the port a moment after the close.
        EXPECT_TRUE(WaitFor([&] { return LoopbackPortFree(static_cast<u_short>(port), type); }))
            << "the port stayed taken after the plug-in ended";
        // Its next copy binds the same port.
        ASSERT_TRUE(Start(name));
        EXPECT_TRUE(WaitFor([&] { return Count(Log(), "bind ") >= binds + 2; }));
        EXPECT_EQ(Count(Log(), "bind 1 nil"), binds + 2) << Log();
        KillLuaPlugins(name.c_str(), 1, 0, 0, 0);
        ASSERT_TRUE(Ended(name));
    }
}

TEST_F(LuaStop, SleepingInLuaCodeStopsToo) {
    // The event loop sees the flag between calls; a callback in a loop stops inside.
    Script("loop.lua", "function f() ipc.log('called') while true do end end event.timer(10, 'f')\n");
    ASSERT_TRUE(Start("loop.lua"));
    ASSERT_TRUE(LogHas("called"));
    EXPECT_LT(StopAndMeasure("loop.lua"), Patience);
    EXPECT_TRUE(Ended("loop.lua"));
}

}  // namespace
