// Plug-in logs and the shared readers: own log files and the program log,
// debug mode, the handle table, offset and joystick arguments, the globals
// every script finds, and how calls are counted.
#include "plugin_fixture.h"

#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "core/log.h"
#include "core/settings/options.h"
#include "lua_host/events/event_nodes.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/runtime/host_data.h"
#include "offsets/ipc/offset_images.h"
#include "test_support.h"

namespace {

class PluginLog : public PluginTest {};

// Runs one reader on a fresh state: the results as text, or the error.
template <typename F>
std::string OnState(F reader, const char* chunk) {
    lua_State* L = NewPluginState(nullptr);
    luaL_openlibs(L);
    std::string out;
    if (luaL_loadstring(L, chunk) || lua_pcall(L, 0, LUA_MULTRET, 0)) {
        out = lua_tostring(L, -1);
    } else {
        struct Call {
            F* reader;
            std::string* out;
        } call{&reader, &out};
        lua_pushcfunction(L, [](lua_State* S) -> int {
            auto* c = static_cast<Call*>(lua_touserdata(S, lua_upvalueindex(1)));
            *c->out = std::to_string((*c->reader)(S));
            return 0;
        });
        lua_pushlightuserdata(L, &call);
        lua_pushcclosure(L, lua_tocfunction(L, -2), 1);
        lua_insert(L, 1);
        lua_pop(L, 1);
        if (lua_pcall(L, lua_gettop(L) - 1, 0, 0)) out = lua_tostring(L, -1);
    }
    ClosePluginState(L);
    return out;
}

TEST_F(PluginLog, OffsetAndJoystickArguments) {
    struct Case {
        const char* args;
        int size;
        const char* result;
    } cases[] = {
        {"return '3340'", 1, "13120"},
        {"return '0x3340'", 1, "0"},
        {"return 0xFFFD", 4, "Bad IPC offset, parameter 1"},
        {"return 0xFFFC", 4, "65532"},
        {"return 0x10000", 1, "Bad IPC offset, parameter 1"},
        {"return -1", 1, "Bad IPC offset, parameter 1"},
        {"return 0/0", 1, "0"},
        {"return 1e300", 1, "Bad IPC offset, parameter 1"},
        {"return 'ffffffffffffffffffff'", 1, "Bad IPC offset, parameter 1"},
        {"return {}", 1, "Bad IPC offset, parameter 1"},
        {"return", 1, "Bad IPC offset, parameter 1"},
    };
    for (const Case& c : cases) {
        int size = c.size;
        std::string out = OnState([size](lua_State* L) { return GetOffsetArg(L, size, 1); }, c.args);
        EXPECT_NE(out.find(c.result), std::string::npos) << c.args << " gave " << out;
    }
    JoystickLetterHook = [](char letter) { return letter == 'B' ? 7 : -1; };
    struct Joy {
        const char* args;
        const char* result;
    } joys[] = {{"return 'b'", "7"}, {"return 'Q'", "-1"}, {"return '12'", "12"}, {"return 3.9", "3"},
                {"return {}", "0"}, {"return 1e300", "2147483647"}};
    for (const Joy& j : joys)
        EXPECT_EQ(OnState([](lua_State* L) { return GetJoystickArg(L); }, j.args), j.result) << j.args;
    JoystickLetterHook = nullptr;
}

TEST_F(PluginLog, HandleTable) {
    int a, b, c;
    uint32_t first = AddHandle(&a, 1);
    EXPECT_EQ(AddHandle(&a, 1), first) << "the same handle and type keep their number";
    uint32_t other = AddHandle(&a, 2);
    EXPECT_NE(other, first);
    FreeHandle(&a);
    EXPECT_EQ(HandleOf(first, 1), nullptr);
    EXPECT_EQ(HandleOf(other, 2), &a) << "FreeHandle frees only type-1 entries";
    FreeHandle(&b);   // not in the table: nothing happens
    std::vector<char> many(1100);
    uint32_t last = 0;
    for (size_t i = 0; i < many.size() && (last = AddHandle(&many[i], 1)) != 0; i++) {
    }
    EXPECT_EQ(last, 0u) << "the table holds 1023 numbers";
    for (char& m : many) FreeHandle(&m);
    EXPECT_NE(AddHandle(&c, 1), 0u);
    FreeHandle(&c);
}

TEST_F(PluginLog, LinesGoToTheOwnLogOrTheProgramLog) {
    Script("plain.lua", "ipc.log('to main') ipc.log() ipc.log({})\n");
    ASSERT_TRUE(Start("plain.lua"));
    ASSERT_TRUE(Ended("plain.lua"));
    std::string log = Log();
    size_t line = log.find(": to main");
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_NE(log.rfind("LUA.", line), std::string::npos) << "the program log names the slot";
    EXPECT_EQ(Count(log, ": <bad string>"), 2u) << log;
    LogOptions |= LogBit(63);
    Script("own.lua", "ipc.log('to own')\n");
    ASSERT_TRUE(Start("own.lua"));
    ASSERT_TRUE(Ended("own.lua"));
    std::string own = FileText("own.log");
    EXPECT_NE(own.find("********* LUA: \"own\" Log [from TAVRIX version "), std::string::npos) << own;
    EXPECT_NE(own.find(" LUA: to own\r\n"), std::string::npos) << own;
    EXPECT_NE(own.find(">>> Thread forced exit (ipc.exit or os.exit) <<<"), std::string::npos);
    EXPECT_NE(own.find("********* LUA execution terminated: Log Closed *********"), std::string::npos);
    EXPECT_EQ(Log().find("to own"), std::string::npos);
}

TEST_F(PluginLog, DebugModeTracesLinesIntoOneOwnLog) {
    LogOptions |= LogBit(63);
    Script("traced.lua", "local x = 1\nx = x + 1\nmine = 'set'\nlocal y = 2\n");
    ASSERT_TRUE(StartLuaPlugin("traced", 1, 0, 1, 0, 0));
    ASSERT_TRUE(Ended("traced.lua"));
    std::string own = FileText("traced.log");
    EXPECT_EQ(Count(own, "Log [from TAVRIX version"), 1u) << "debug and LogLua open one log";
    EXPECT_NE(own.find("*** LUA Error: cannot open "), std::string::npos) << "no ipcDebug.lua:\n" << own;
    EXPECT_NE(own.find("traced.lua:2"), std::string::npos) << own;
    EXPECT_NE(own.find("Local: x = 1"), std::string::npos) << own;
    EXPECT_NE(own.find("Global: mine = set"), std::string::npos) << own;
    EXPECT_NE(own.find("Global: ipcPARAM = 0"), std::string::npos) << own;
}

TEST_F(PluginLog, GlobalsEveryScriptFinds) {
    EXPECT_EQ(RunChunk(*this, "ipc.log(SNOW .. ' ' .. ICE .. ' ' .. GFDIO .. ' ' .. EXT_PROPS .. ' ' .. ipcPARAM)"),
              "3 2 19 8192 0\n");
}

TEST_F(PluginLog, PendingCountsDecideTheCalls) {
    memset(OffsetReadImage + 0x66C0, 0, 4);
    Script("count.lua",
           "function b(j, n, s) ipc.log('button ' .. n .. ' ' .. s) end\n"
           "function o(off, v) ipc.log('offset ' .. v) end\n"
           "function go() event.button(2, 5, 3, 'b') event.offset(0x66C0, 'UB', 'o') ipc.log('armed') end\n"
           "event.flag(1, 'go') ipc.log('waiting')\n");
    ASSERT_TRUE(Start("count.lua"));
    ASSERT_TRUE(LogHas("waiting"));
    SetLuaFlag("count", 0, 1);
    ASSERT_TRUE(LogHas("armed"));
    ASSERT_TRUE(LogHas("offset 0"));
    // The plug-in's thread can't walk its nodes while the producers hold the
    // lock, so it sees only the counts they leave.
    EnterCriticalSection(&LuaEventLock);
    for (uint32_t w : {32u, 0u, 32u, 0u, 32u})
        for (LuaEventNode* n = LuaEventLists[EvButton]; n; n = n->nextOfKind) MatchButtonEvent(n, 0, w, 0);
    for (uint8_t v : {1, 2, 3}) {
        OffsetReadImage[0x66C0] = v;
        ScanOffsetEvents();
    }
    LeaveCriticalSection(&LuaEventLock);
    ASSERT_TRUE(WaitFor([&] { return Count(Log(), "button 5 ") == 5; })) << Log();
    ASSERT_TRUE(LogHas("offset 3"));
    Pump(100);
    EXPECT_EQ(Count(Log(), "offset "), 2u) << "three changes before the call give one call with the latest value";
    OffsetReadImage[0x66C0] = 0;
}

}  // namespace
