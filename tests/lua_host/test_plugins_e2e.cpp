// Plug-ins inside TAVRIX7.exe: ipcInit.lua and ipcReady.lua of the program
// folder run against the stand-in, an IPC client writes and reads offsets, and
// the plug-ins' answers are read from the logs.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "loopback_ports.h"
#include "tests/offsets/sim_session.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
}

// True when one line of the text holds both parts.
bool LineWith(const std::string& text, const std::string& a, const std::string& b) {
    for (size_t at = 0; (at = text.find(a, at)) != std::string::npos; at += a.size()) {
        size_t start = text.rfind('\n', at), end = text.find('\n', at);
        start = start == std::string::npos ? 0 : start;
        if (text.substr(start, end - start).find(b) != std::string::npos) return true;
    }
    return false;
}

class PluginsE2e : public SimSession {
protected:
    // The fixtures run from a plug-in folder of their own ([LuaFiles] LuaPath);
    // C modules of plug-ins live in the program's lua folder.
    void Start(const std::string& name, const std::string& general, const char* init, const char* ready) {
        std::string scripts = FreshFolder(name + "_scripts");
        for (auto [fixture, as] : {std::pair{init, "ipcInit.lua"}, std::pair{ready, "ipcReady.lua"}}) {
            std::string text = ReadTextFile(WinPath(std::string(FIXTURES_DIR) + "/" + fixture));
            ASSERT_FALSE(text.empty()) << fixture;
            ASSERT_TRUE(WriteTextFile(scripts + as, text));
        }
        ASSERT_NO_FATAL_FAILURE(SimSession::Start(
            name, Ini("TimeForLuaClosing=1\r\n" + general, "[LuaFiles]\r\nLuaPath=" + scripts + "\r\n")));
        std::string lua = folder->folder + "lua";
        ASSERT_TRUE(CreateDirectoryA(lua.c_str(), nullptr));
        ASSERT_TRUE(CopyFileA(BuiltProgram("tests\\bin\\crashmod.dll").c_str(), (lua + "\\crashmod.dll").c_str(), FALSE));
        plugins = scripts;
        ASSERT_NO_FATAL_FAILURE(Fly());
    }
    std::string plugins;   // the plug-in folder, where their own logs go
    std::string Text(const std::string& file = "") const {
        return file.empty() ? folder->Log() : ReadTextFile(plugins + file);
    }
    bool Has(const std::string& text, DWORD ms = Patience, const std::string& file = "") const {
        return WaitFor([&] { return Text(file).find(text) != std::string::npos; }, ms);
    }
    // A text command of the 0x0D70 area: "Lua name", "LuaKill name".
    bool Command(const std::string& text) {
        char command[40] = {};   // the side buffer at 0x0D70-0x0D97
        snprintf(command, sizeof command, "%s", text.c_str());
        return Write(0x0D70, command, sizeof command);
    }
};

TEST_F(PluginsE2e, WatcherAnswersWhileASpinnerRunsAndExitEndsBoth) {
    ASSERT_NO_FATAL_FAILURE(Start("plugins_watch", "LogLua=Yes\r\n", "watcher.lua", "spinner.lua"));
    const std::string watch = "ipcInit.log", spin = "ipcReady.log";
    ASSERT_TRUE(Has("watcher ready", Patience, watch)) << Text();
    ASSERT_TRUE(Has("spinning", Patience, spin)) << Text();
    // The registration call of each watcher, with the values at that time.
    for (const char* first : {"UB 0", "SW 0", "DBL 0.000"}) EXPECT_TRUE(Has(first, Patience, watch)) << first;
    // One call per write; masked bits and unchanged values call nothing.
    struct Step {
        uint32_t offset;
        std::string bytes;
        const char* line;   // nullptr: no call expected
    } steps[] = {
        {0x66C2, std::string("\x05\x00", 2), "SW 5"},
        {0x66C2, std::string("\xFE\xFF", 2), "SW -2"},
        {0x66C0, std::string("\x10", 1), nullptr},
        {0x66C0, std::string("\x13", 1), "UB 3"},
        {0x66D0, std::string("hello\0", 6), "ST hello"},
        {0x66C8, std::string("\x00\x00\x00\x00\x00\x00\x04\x40", 8), "DBL 2.500"},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(Write(s.offset, s.bytes.data(), static_cast<uint32_t>(s.bytes.size())));
        if (s.line) {
            EXPECT_TRUE(Has(s.line, Patience, watch)) << s.line << "\n" << Text(watch);
        }
    }
    std::string log = Text(watch);
    EXPECT_EQ(Count(log, "SW 5"), 1u);
    EXPECT_EQ(Count(log, "UB "), 2u) << "the masked-out write made a call:\n" << log;
    // The intercept takes the write: the client reads the old value.
    ASSERT_TRUE(WriteValue<uint16_t>(0x66E0, 4660));
    EXPECT_TRUE(Has("HELD 4660", Patience, watch));
    EXPECT_EQ(Read<uint16_t>(0x66E0), 0);
    // A value the simulator moves reaches the watcher again and again.
    ASSERT_TRUE(sim.Ok("animate user \"PLANE ALTITUDE\" 2000"));
    EXPECT_TRUE(WaitFor([&] { return Count(Text(watch), "ALT ") >= 4; })) << Text(watch);
    ASSERT_TRUE(sim.Ok("animate user \"PLANE ALTITUDE\" 0"));
    // Exit: the watcher hears it, the spinner is stopped inside its loop.
    DWORD start = GetTickCount();
    EXPECT_EQ(StopTavrix(tavrix), 0);
    DWORD took = GetTickCount() - start;
    EXPECT_LT(took, 30000u);
    printf("Exit took %lu ms\n", static_cast<unsigned long>(took));
    EXPECT_NE(Text(watch).find("TERMINATE"), std::string::npos) << Text(watch);
    std::string spinner = Text(spin);
    EXPECT_NE(spinner.find(">>> Thread forced exit (ipc.exit or os.exit) <<<"), std::string::npos) << spinner;
    EXPECT_EQ(spinner.find("Thread killed"), std::string::npos) << spinner;
}

TEST_F(PluginsE2e, ACrashingCModuleEndsOnlyItsPlugin) {
    ASSERT_NO_FATAL_FAILURE(Start("plugins_crash", "", "watcher.lua", "crasher.lua"));
    ASSERT_TRUE(Has("about to crash")) << Text();
    ASSERT_TRUE(Has(": Crash C0000005 at ")) << Text();
    EXPECT_EQ(Text().find("still running"), std::string::npos);
    // Its intercept went with it: the write reaches the offsets again.
    ASSERT_TRUE(WriteValue<uint16_t>(0x66F0, 77));
    EXPECT_TRUE(WaitFor([&] { return Read<uint16_t>(0x66F0) == 77; }));
    EXPECT_EQ(Text().find("HELD 77"), std::string::npos);
    // The other plug-in and the IPC server go on.
    ASSERT_TRUE(WriteValue<int16_t>(0x66C2, 9));
    EXPECT_TRUE(Has("SW 9")) << Text();
    // The simulator's quit reaches the CLOSE watcher.
    ASSERT_TRUE(sim.Ok("scenario quit"));
    EXPECT_TRUE(Has("CLOSE 1")) << Text();
}

// A plug-in killed while it waits in socket.select gives its listening socket
// back: its next copy binds the same port at once, whether a restart killed
// it or a kill of its own came first; so does a plug-in that crashed holding it.
TEST_F(PluginsE2e, APluginKilledInsideSelectBindsItsPortAgainAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Start("plugins_port", "LogButtonsKeys=Yes\r\n", "quiet.lua", "quiet.lua"));
    int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    std::string bind = "require('socket.core')\n"
                       "local s = socket.tcp()\n"
                       "local ok, e = s:bind('127.0.0.1', " + std::to_string(port) + ")\n"
                       "ipc.log('bind ' .. tostring(ok) .. ' ' .. tostring(e))\n"
                       "s:listen(1)\n";
    ASSERT_TRUE(WriteTextFile(plugins + "listener.lua", bind + "ipc.log('selecting')\nsocket.select({s}, nil, 600)\n"));
    ASSERT_TRUE(WriteTextFile(plugins + "crashing.lua", bind + "require('crashmod').now()\n"));
    ASSERT_TRUE(Command("Lua listener"));
    ASSERT_TRUE(WaitFor([&] { return Count(Text(), "selecting") == 1; })) << Text();
    struct Row {
        const char* how;
        const char* kill;      // nullptr: the start itself ends the running copy
        bool crashingBetween;  // crashing.lua takes the port before the next copy
    } rows[] = {
        {"restarted", nullptr, false},
        {"killed, then started", "LuaKill listener", false},
        {"killed, crashed holding it, then started", "LuaKill listener", true},
    };
    size_t copies = 1, binds = 1;
    for (const Row& r : rows) {
        Sleep(300);   // well inside select
        if (r.kill) {
            size_t killed = Count(Text(), "\": killed");
            ASSERT_TRUE(Command(r.kill));
            ASSERT_TRUE(WaitFor([&] { return Count(Text(), "\": killed") > killed; })) << r.how;
        }
        if (r.crashingBetween) {
            ASSERT_TRUE(Command("Lua crashing"));
            ASSERT_TRUE(WaitFor([&] { return LineWith(Text(), ": Crash C0000005 at ", "crashing.lua\""); }))
                << Text();
            binds++;
        }
        ASSERT_TRUE(Command("Lua listener"));
        copies++;
        binds++;
        ASSERT_TRUE(WaitFor([&] { return Count(Text(), "selecting") == copies; })) << r.how << "\n" << Text();
        EXPECT_EQ(Count(Text(), "bind 1 nil"), binds) << r.how << ": the port was still taken\n" << Text();
    }
}

// A C module's finalizer that faults while its plug-in's state is closed, at
// the script's end or after ipc.exit: the fault is logged and ends only that
// thread. One that ends its thread there leaves the plug-in's lock behind.
// Either way a kill of another plug-in and File > Exit still finish.
TEST_F(PluginsE2e, AFaultingFinalizerAtAPluginsEndLeavesKillAndExitWorking) {
    ASSERT_NO_FATAL_FAILURE(Start("plugins_gcfault", "LogButtonsKeys=Yes\r\n", "quiet.lua", "spinner.lua"));
    ASSERT_TRUE(Has("spinning")) << Text();
    struct Row {
        const char* script;
        const char* body;
        const char* after;   // the line that shows the finalizer ran
    } rows[] = {
        {"gcend", "keep = require('crashmod').ongc()\n", ": Crash C0000005 at "},
        {"gcexit", "keep = require('crashmod').ongc()\nipc.exit()\n", ": Crash C0000005 at "},
        {"gcquit", "keep = require('crashmod').quitongc()\n", "finalizer ends its thread"},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(WriteTextFile(plugins + r.script + ".lua", r.body));
        ASSERT_TRUE(Command(std::string("Lua ") + r.script));
        // The line names the fault and the plug-in it ended.
        std::string script = std::string(r.script) + ".lua\"";
        bool crash = std::string(r.after).find("Crash") != std::string::npos;
        EXPECT_TRUE(WaitFor([&] { return crash ? LineWith(Text(), r.after, script) : Text().find(r.after) != std::string::npos; }))
            << r.script << "\n" << Text();
    }
    ASSERT_TRUE(Command("LuaKill ipcReady"));
    EXPECT_TRUE(Has("\": killed")) << "the kill did not finish\n" << Text();
    DWORD start = GetTickCount();
    EXPECT_EQ(StopTavrix(tavrix), 0) << "File > Exit did not finish\n" << Text();
    printf("Exit took %lu ms\n", static_cast<unsigned long>(GetTickCount() - start));
}

}  // namespace
