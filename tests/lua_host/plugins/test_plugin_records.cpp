// Plug-in records: script names, slots, restarts, stop-only starts, the young
// plug-in rule, ipcPARAM and flags, the program stop and hostile names.
#include "plugin_fixture.h"

#include <string>

#include "core/log.h"
#include "core/settings/options.h"
#include "lua_host/events/event_nodes.h"
#include "lua_host/plugins/plugin_host.h"
#include "offsets/ipc/offset_images.h"
#include "test_support.h"

namespace {

class PluginRecords : public PluginTest {};

const std::string LongName(300, 'n');

TEST_F(PluginRecords, ScriptNamesResolve) {
    std::string folder = dir;   // "...\\", the program folder
    struct Case {
        const char* luaPath;
        const char* name;
        std::string expected;   // "" : refused
    } cases[] = {
        {"", "a", folder + "a.lua"},
        {"", "a.LUA", folder + "a.LUA"},
        {"", "sub\\a", folder + "sub\\a.lua"},
        {"scripts\\", "a", folder + "scripts\\a.lua"},
        {"scripts", "a", folder + "scripts\\a.lua"},
        {"scripts", "sub\\a", folder + "sub\\a.lua"},
        {"C:\\plugins", "a", "C:\\plugins\\a.lua"},
        {"", "D:\\x\\b.lua", "D:\\x\\b.lua"},
        {"", "lua", folder + "lua.lua"},
        {"", LongName.c_str(), ""},
    };
    for (const Case& c : cases) {
        SetLuaPathSetting(c.luaPath);
        char out[MAX_PATH] = "";
        int ok = ResolveLuaPath(out, c.name);
        EXPECT_EQ(ok, c.expected.empty() ? 0 : 1) << c.luaPath << " " << c.name;
        if (ok) {
            EXPECT_EQ(std::string(out), c.expected) << c.luaPath << " " << c.name;
        }
    }
    SetLuaPathSetting("");
    std::string exact(MAX_PATH - 1 - folder.size() - 4, 'e');
    char out[MAX_PATH];
    EXPECT_EQ(ResolveLuaPath(out, exact.c_str()), 1) << "259 characters fit";
    EXPECT_EQ(ResolveLuaPath(out, (exact + "e").c_str()), 0) << "260 do not";
}

TEST_F(PluginRecords, ConfinedNamesStayInThePluginFolder) {
    struct Case {
        const char* name;
        int ok;
    } cases[] = {{"plain", 1}, {"..\\up", 0}, {"a/b", 0}, {"sub\\a", 0}, {"C:\\x", 0}, {"..", 0}, {"", 0}};
    for (const Case& c : cases) {
        char out[MAX_PATH];
        EXPECT_EQ(ResolveConfinedLuaPath(out, c.name), c.ok) << c.name;
    }
}

TEST_F(PluginRecords, HostileScriptNamesAreRefusedQuietly) {
    ASSERT_TRUE(CreateDirectoryA((dir + "folder.lua").c_str(), nullptr));
    struct Case {
        std::string name;
        bool notFoundLine;
    } cases[] = {
        {std::string(400, 'x'), false}, {"folder", true}, {"missing", true}, {"..", true}, {"..\\..\\..\\x", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartLuaPlugin(c.name.c_str(), 1, 0, 0, 0, 0), 0u) << c.name;
        EXPECT_EQ(StartLuaPlugin(c.name.c_str(), -1, 0, 0, 0, 0), 0u) << c.name;
    }
    std::string log = Log();
    EXPECT_EQ(Count(log, "\": not found"), 4u) << "quiet starts log nothing:\n" << log;
    EXPECT_EQ(StartLuaPlugin(nullptr, 1, 0, 0, 0, 0), 0u);
}

TEST_F(PluginRecords, SlotsRunOnAndRestartsTakeANewSlot) {
    LuaNextSlot = 0;
    Script("wait.lua", "function f() end event.timer(1000, 'f')\n");
    ASSERT_TRUE(Start("wait.lua"));
    LuaPluginRecord* first = Running("wait.lua");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 1u) << "the first plug-in of a run takes slot 1";
    Sleep(60);
    ASSERT_TRUE(Start("wait.lua")) << "a restart stops the running copy";
    LuaPluginRecord* second = Running("wait.lua");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->id, 2u);
    EXPECT_EQ(first->inUse, 0u);
    EXPECT_NE(Log().find("wait.lua\": killed"), std::string::npos);
}

TEST_F(PluginRecords, AYoungCopyIsOnlyToldToStop) {
    Script("young.lua", "function f() end event.timer(1000, 'f')\n");
    // Young for five seconds: a busy machine's slow second start still comes in time.
    LuaRerunDelay = 10000;
    ASSERT_TRUE(Start("young.lua"));
    EXPECT_EQ(Start("young.lua"), 0u) << "a start within LuaRerunDelay/2 only stops the first";
    EXPECT_TRUE(Ended("young.lua"));
    EXPECT_EQ(Log().find("young.lua\": killed"), std::string::npos);
}

TEST_F(PluginRecords, StopOnlyStopsAndTheNextRepeatStarts) {
    Script("toggle.lua", "function f() end event.timer(1000, 'f')\n");
    ASSERT_TRUE(StartLuaPlugin("toggle", 0, 0, 0, 0, 1));
    Sleep(60);
    EXPECT_EQ(StartLuaPlugin("toggle", 0, 0, 0, 0, 1), 0u);
    EXPECT_TRUE(Ended("toggle.lua"));
    EXPECT_EQ(StartLuaPlugin("toggle", 0, 0, 0, 0, 1), 1u);
    EXPECT_NE(Running("toggle.lua"), nullptr);
}

TEST_F(PluginRecords, ParamAndFlagsReachTheirEvents) {
    Script("pf.lua",
           "function p(v) ipc.log('param ' .. v .. ' ' .. ipcPARAM) end\n"
           "function f(n) ipc.log('flag ' .. n) end\n"
           "event.param('p') event.flag(7, 'f')\n"
           "ipc.log('start ' .. ipcPARAM)\n");
    ASSERT_TRUE(Start("pf.lua", 5));
    ASSERT_TRUE(LogHas("start 5"));
    SetLuaParam("pf", 9);
    EXPECT_TRUE(LogHas("param 9 9"));
    LuaPluginRecord* r = Running("pf.lua");
    ASSERT_NE(r, nullptr);
    struct Case {
        int32_t op;
        uint32_t flag;
        uint32_t word0;
    } cases[] = {{0, 7, 0x80}, {2, 7, 0}, {2, 1, 2}, {1, 1, 0}, {0, 256, 0}, {0, 0xFFFFFFFF, 0}, {3, 7, 0}};
    for (const Case& c : cases) {
        SetLuaFlag("pf", c.op, c.flag);
        EXPECT_EQ(r->luaFlags[0], c.word0) << c.op << " " << c.flag;
    }
    EXPECT_TRUE(LogHas("flag 7"));
    Pump(100);
    EXPECT_EQ(Count(Log(), "flag 1"), 0u) << "the node filters on flag 7";
}

TEST_F(PluginRecords, TheProgramStopEndsEvenYoungPlugins) {
    Script("slow.lua", "function f() end event.timer(1000, 'f')\n");
    Script("other.lua", "function f() end event.timer(1000, 'f')\n");
    LuaRerunDelay = 10000;   // both still young at the stop, however slow the machine
    ASSERT_TRUE(Start("slow.lua"));
    ASSERT_TRUE(Start("other.lua"));
    KillPluginsAtStop();
    EXPECT_EQ(RunningPluginCount(), 0);
    EXPECT_EQ(GlobalLuaState, nullptr);
}

// The kill raises the terminate event and gives the handler its time before
// it stops the plug-in. The handler here does not end its plug-in, so the
// kill has to; and the plug-in is busy 300 ms at a time, by its own clock, so
// a kill that stopped it without waiting for the handler (5 ms after raising
// the event) would meet it in the busy call and the handler would never run.
TEST_F(PluginRecords, TheTerminateEventRunsBeforeTheKill) {
    Script("term.lua",
           "function busy() ipc.log('busy') local t = ipc.elapsedtime() while ipc.elapsedtime() - t < 300 do end end\n"
           "function t() ipc.log('terminating') end\n"
           "event.terminate('t') event.timer(20, 'busy')\n");
    ASSERT_TRUE(Start("term.lua"));
    ASSERT_TRUE(LogHas("busy"));
    // The default window: the kill waits all of it, the plug-in not ending itself.
    TimeForLuaClosing = 2000;
    KillLuaPlugins("term.lua", 1, 0, 0, 0);
    EXPECT_EQ(Running("term.lua"), nullptr) << "the kill returned with the plug-in still running";
    std::string log = Log();
    size_t handled = log.find("terminating"), killed = log.find("term.lua\": killed");
    ASSERT_NE(killed, std::string::npos) << log;
    EXPECT_TRUE(handled < killed) << "the terminate handler did not run before the kill ended the plug-in:\n" << log;
    long killedAt = LogLineTime(log, "term.lua\": killed");
    printf("handler ran %ld ms before the kill's end\n", killedAt - LogLineTime(log, "terminating"));
}

DWORD WINAPI KillGlobalsPlugin(void*) {
    KillLuaPlugins("globals.lua", 1, 0, 0, 0);
    return 0;
}

DWORD OwnerOf(const CRITICAL_SECTION& lock) {
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(lock.OwningThread));
}

// A plug-in that does not stop in time is ended where it stands; caught (here
// held suspended) inside ipc.set it would leave the shared globals' lock held
// for good, and the next start or the global state's close would wait on it
// for ever. The kill waits for it to leave the lock instead.
TEST_F(PluginRecords, AKillNeverEndsAPluginInsideTheSharedGlobals) {
    Script("globals.lua", "local s = string.rep('x', 4000000)\nwhile true do ipc.set('big', s) end\n");
    ASSERT_TRUE(Start("globals.lua"));
    LuaPluginRecord* r = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (r = Running("globals.lua")) && r->state; }));
    DWORD pluginId = r->threadId;
    HANDLE plugin = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, pluginId);
    ASSERT_NE(plugin, nullptr);
    bool caught = WaitFor([&] {
        SuspendThread(plugin);
        CONTEXT c = {};
        c.ContextFlags = CONTEXT_CONTROL;
        GetThreadContext(plugin, &c);   // returns once the thread has stopped
        if (OwnerOf(GlobalValuesLock) == pluginId) return true;
        ResumeThread(plugin);
        return false;
    });
    ASSERT_TRUE(caught);
    DWORD killerId = 0;
    HANDLE killer = CreateThread(nullptr, 0, KillGlobalsPlugin, nullptr, 0, &killerId);
    ASSERT_NE(killer, nullptr);
    // The killer has either ended the thread where it stood, or it waits for
    // the globals' lock, holding the event lock it takes just before.
    auto killerDone = [&] { return WaitForSingleObject(killer, 0) == WAIT_OBJECT_0; };
    EXPECT_TRUE(WaitFor([&] { return killerDone() || OwnerOf(LuaEventLock) == killerId; }));
    ResumeThread(plugin);
    CloseHandle(plugin);
    EXPECT_TRUE(WaitFor([&] {
        Pump(5);
        return killerDone();
    }));
    CloseHandle(killer);
    EXPECT_TRUE(Ended("globals.lua"));
    bool free = TryEnterCriticalSection(&GlobalValuesLock);
    EXPECT_TRUE(free) << "held by the ended thread";
    if (free) {
        LeaveCriticalSection(&GlobalValuesLock);
    } else {
        // So that this test fails rather than hangs: a lock and a state no
        // one can take any more are left behind.
        InitializeCriticalSection(&GlobalValuesLock);
        GlobalLuaState = nullptr;
    }
}

TEST_F(PluginRecords, TooManyPlugins) {
    Script("many.lua", "function f(o, v) ipc.log('got ' .. v) end event.offset(0x66C0, 'UB', 'f')\n");
    for (int i = 0; i < LuaSlotCount; i++) {
        std::string name = "many" + std::to_string(i) + ".lua";
        CopyFileA((dir + "many.lua").c_str(), (dir + name).c_str(), FALSE);
        ASSERT_TRUE(StartLuaPlugin(name.c_str(), 0, 0, 0, 0, 0)) << i;
    }
    ASSERT_TRUE(WaitFor([&] { return Count(Log(), "got 0") == LuaSlotCount; }, 4 * Patience)) << Count(Log(), "got 0");
    OffsetReadImage[0x66C0] = 42;
    ScanOffsetEvents();
    EXPECT_TRUE(WaitFor([&] { return Count(Log(), "got 42") == LuaSlotCount; }, 4 * Patience)) << Count(Log(), "got 42");
    EXPECT_EQ(StartLuaPlugin("many.lua", 0, 0, 0, 0, 0), 0u);
    EXPECT_NE(Log().find("LUA: Toom many Lua plug-ins already running!"), std::string::npos);
    OffsetReadImage[0x66C0] = 0;
}

}  // namespace
