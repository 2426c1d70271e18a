// Logging, sleeping, run time, starting plug-ins and the other services.
#include "plugin_fixture.h"

#include "core/app.h"
#include "core/log.h"
#include "core/timers/ticks.h"
#include "lua_host/events/event_nodes.h"
#include "lua_host/runtime/host_data.h"
#include "test_support.h"
#include "offsets/ipc/offset_images.h"

namespace {

class IpcServices : public PluginTest {};

TEST_F(IpcServices, LogLinesCarryTheSlotOrGoToTheOwnLog) {
    Script("logger.lua", "ipc.log('slot text') ipc.Log() ipc.log(12) ipc.log(string.rep('w', 5000))\n");
    size_t before = Log().size();
    uint32_t slot = Start("logger.lua");
    ASSERT_TRUE(slot);
    ASSERT_TRUE(Ended("logger.lua"));
    std::string log = Log().substr(before);
    const std::string prefix = "LUA." + std::to_string(LuaPluginTable[slot & 0xFF].id) + ": ";
    EXPECT_NE(log.find(prefix + "slot text"), std::string::npos) << log;
    EXPECT_NE(log.find(prefix + "<bad string>"), std::string::npos) << log;
    EXPECT_NE(log.find(prefix + "12"), std::string::npos) << log;
    // One line of at most 1023 characters.
    size_t w = log.find(prefix + "www");
    ASSERT_NE(w, std::string::npos);
    size_t end = log.find_first_of("\r\n", w);
    EXPECT_EQ(end - w, 1023u);

    // With its own log: "LUA: " and the text, in that file.
    Script("ownlog.lua", "ipc.log('own text')\n");
    ASSERT_TRUE(StartLuaPlugin("ownlog.lua", 1, 0, 1, 0, 0));
    ASSERT_TRUE(Ended("ownlog.lua"));
    EXPECT_NE(FileText("ownlog.log").find("LUA: own text"), std::string::npos) << FileText("ownlog.log");
}

TEST_F(IpcServices, SleepTimesParameterAndTheOtherServices) {
    snprintf(ModulePath, sizeof ModulePath, "%s", "C:\\prog\\TAVRIX7.exe");
    std::string out = RunChunk(*this,
                               "local t = ipc.elapsedtime() ipc.sleep(-5) ipc.log('neg ' .. (ipc.elapsedtime() - t < 5 and 'quick' or 'slow'))\n"
                               "t = ipc.ElapsedTime() ipc.sleep(100) ipc.log('100 ' .. (ipc.elapsedTime() - t >= 100 and 'waited' or 'short'))\n"
                               "ipc.sleep(0/0) ipc.sleep('x') ipc.Sleep(-1e300)\n"
                               "ipc.log('param ' .. ipcPARAM)\n"
                               "ipc.log(tostring(ipc.SetFriction(1, 2, 3, 4, 5)) .. ' ' .. tostring(ipc.setfriction()))\n"
                               "ipc.RestoreFriction() ipc.restorefriction(1)\n"
                               "ipc.log('folder ' .. ipc.getInstallationFolder())\n"
                               "ipc.log('luapath ' .. tostring(ipc.getLuaPath()))\n"
                               "ipc.setpriority(1) ipc.SetPriority(-1e300) ipc.setpriority(0/0)\n"
                               "local t = ipc.elapsedtime() ipc.runlua('') ipc.runlua() ipc.runLua({})\n"
                               "ipc.log('runlua ' .. (ipc.elapsedtime() - t < 40 and 'no pause' or 'paused'))\n"
                               "ipc.debug('to the debugger') ipc.Debug() ipc.debug(string.rep('d', 100000))\n");
    EXPECT_EQ(out,
              "neg quick\n100 waited\nparam 0\nfalse false\nfolder C:\\prog\\\nluapath nil\nrunlua no pause\n");
    // The run time went into its offsets as the core's tick does it.
    EXPECT_EQ(PeekOffset<uint32_t>(0x3374), ElapsedMs);
    EXPECT_EQ(PeekOffset<uint32_t>(0x0368), TickNow / 1000);
}

TEST_F(IpcServices, ParameterAfterSleepAndAKilledSleeperEndsAtOnce) {
    Script("sleeper.lua", "ipc.sleep(300) ipc.log('param ' .. ipcPARAM) ipc.log('sleeping') ipc.sleep(60000)\n");
    ASSERT_TRUE(Start("sleeper.lua", 4));
    Pump(50);
    SetLuaParam("sleeper.lua", 77);
    ASSERT_TRUE(LogHas("sleeping"));
    EXPECT_NE(Log().find("param 77"), std::string::npos) << Log();
    LuaPluginRecord* r = Running("sleeper.lua");
    ASSERT_NE(r, nullptr);
    HANDLE thread;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), r->thread, GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE, 0));
    DWORD start = GetTickCount();
    LuaHostOf(r->state)->stopflag = 1;
    EXPECT_EQ(WaitForSingleObject(thread, Patience), WAIT_OBJECT_0);
    // About 10 ms (the sleep looks at the flag between 9 ms naps); the margin
    // is for a busy machine, still far below the minute asked for.
    EXPECT_LT(GetTickCount() - start, Patience);
    CloseHandle(thread);
}

TEST_F(IpcServices, RunluaOfTheOwnNameRestartsIt) {
    Script("again.lua",
           "local n = (ipc.get('runs') or 0) + 1 ipc.set('runs', n) ipc.log('run ' .. n .. ' param ' .. ipcPARAM)\n"
           "if n < 3 then ipc.runlua('again', n * 10) ipc.sleep(5000) ipc.log('not stopped') end\n");
    ASSERT_TRUE(Start("again.lua"));
    ASSERT_TRUE(LogHas("run 3 param 20"));
    ASSERT_TRUE(Ended("again.lua"));
    EXPECT_EQ(Log().find("not stopped"), std::string::npos) << Log();
}

TEST_F(IpcServices, RunluaStartsPluginsUpToAll256Slots) {
    const std::string watcher = "function f(o, v) ipc.log('got ' .. v) end event.offset(0x66F0, 'UB', 'f')\n";
    for (int i = 0; i < LuaSlotCount; i++) Script("w" + std::to_string(i) + ".lua", watcher);
    // The starter takes one slot itself and then watches too: w255 is the 257th.
    Script("starter.lua", "for i = 0, 255 do ipc.runlua('w' .. i) end\n" + watcher);
    OffsetReadImage[0x66F0] = 0;
    ASSERT_TRUE(Start("starter.lua"));
    ASSERT_TRUE(WaitFor([&] { Pump(5); return Count(Log(), "got 0") == LuaSlotCount; }, 4 * Patience)) << Count(Log(), "got 0");
    EXPECT_NE(Log().find("LUA: Toom many Lua plug-ins already running!"), std::string::npos);
    EXPECT_EQ(Running("w255.lua"), nullptr);
    OffsetReadImage[0x66F0] = 42;
    ScanOffsetEvents();
    EXPECT_TRUE(WaitFor([&] { Pump(5); return Count(Log(), "got 42") == LuaSlotCount; }, 4 * Patience)) << Count(Log(), "got 42");
    OffsetReadImage[0x66F0] = 0;
}

}  // namespace
