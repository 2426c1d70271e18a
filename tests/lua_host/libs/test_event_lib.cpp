// The event library: registration errors for hostile arguments, the timer,
// cancel, the L:var events without a WASM client, and the delivery rules.
#include "plugin_fixture.h"

#include "lua_host/events/event_nodes.h"
#include "offsets/ipc/offset_images.h"

namespace {

class EventLib : public PluginTest {};

TEST_F(EventLib, HostileArgumentsGiveLuaErrors) {
    const CallCase cases[] = {
        {"event.offset(0x10000, 'UB', 'f')", "Bad IPC offset, parameter 1"},
        {"event.offset(0xFFFF, 'UB', 'f')", ""},
        {"event.offset(0xFFFF, 'UW', 'f')", "Bad offset, type or size"},
        {"event.offset(-1, 'UB', 'f')", "Bad IPC offset, parameter 1"},
        {"event.offset({}, 'UB', 'f')", "Bad IPC offset, parameter 1"},
        {"event.offset(nil, 'UB', 'f')", "Bad IPC offset, parameter 1"},
        {"event.offset(0/0, 'UB', 'f')", ""},
        {"event.offset(1e300, 'UB', 'f')", "Bad IPC offset, parameter 1"},
        {"event.offset('66C0', 'UB')", "Not enough parameters"},
        {"event.offset('66C0', 'XX', 'f')", "Bad offset, type or size"},
        {"event.offset('66C0', 'U', 'f')", "Bad offset, type or size"},
        {"event.offset('66C0', {}, 'f')", "Bad offset, type or size"},
        {"event.offset('66C0', 'LD', 'f')", ""},
        {"event.offset('66C0', 'ST', 1e300, 'f')", "Bad offset, type or size"},
        {"event.offset('66C0', 'ST', -5, 'f')", "Bad offset, type or size"},
        {"event.offsetmask('66C0', 1, 'FL', 'f')", "Illegal type for masking"},
        {"event.offsetmask('66C0', 1, 'UB')", "Not enough parameters"},
        {"event.offset('66C0', 'UB', 'nothere')", "Event proc not found"},
        {"event.offset('66C0', 'UB', 12)", "Event proc name must be a \"string\""},
        {"event.offset('66C0', 'UB', 't.g')", ""},
        {"event.offset('66C0', 'UB', 't.x.y')", "Event proc not found"},
        {"event.button(1, 41, 'f')", "Bad button specified"},
        {"event.button(1, 131, 'f')", "Bad button specified"},
        {"event.button(1, -1, 'f')", ""},
        {"event.button(1, 1e300, 'f')", "Bad button specified"},
        {"event.button(1, 'f')", "Not enough parameters"},
        {"event.control(1)", "Not enough parameters"},
        {"event.control(0/0, -1e300, 'f')", ""},
        {"event.key(65, 'f')", "Not enough parameters"},
        {"event.gfd()", "Not enough parameters"},
        {"event.vriread(1, 'f')", "Bad VRI com handle"},
        {"event.vriread(5000, 'f')", "Bad VRI com handle"},
        {"event.com(1, 10, 'f')", "Bad COM handle"},
        {"event.comconnect(0, 'f')", "Bad COM handle"},
        {"event.comconnect(1, 'nothere')", "Event proc not found"},
        {"event.timer(0/0, 'f')", ""},
        {"event.timer(1e300, {})", "Event proc name must be a \"string\""},
        {"event.cancel('nothere')", "Event proc not found"},
        {"event.lvar('', 100, 'f')", ""},
        {"event.lvar({}, 100, 'f')", ""},
        {"event.lvarById(-1, 100, 'f')", ""},
        {"event.menuselect(1e300, 'f')", ""},
        {"event.mousemove(-5, 'f')", ""},
        {"event.terminate()", "Event proc name must be a \"string\""},
        {"event.sim(nil)", "Event proc name must be a \"string\""},
    };
    ExpectCallResults(*this, "function f() end t = {g = f}\n", cases, std::size(cases));
}

TEST_F(EventLib, TimerCancelAndRepeatedRegistrations) {
    Script("timer.lua",
           "n = 0\n"
           "function a() ipc.log('a') end\n"
           "function b(t) n = n + 1 ipc.log('b ' .. n) if n == 3 then event.cancel('b') end end\n"
           "function o(off, v) ipc.log('o ' .. v) end\n"
           "event.timer(5000, 'a') event.timer(20, 'b')\n"
           "event.offset(0x66C0, 'UB', 'o') event.offset(0x66C0, 'UB', 'o')\n");
    ASSERT_TRUE(Start("timer.lua"));
    ASSERT_TRUE(LogHas("b 3"));
    EXPECT_EQ(Count(Log(), "o 0"), 2u) << "two nodes for one function: two calls";
    Pump(200);
    EXPECT_EQ(Log().find("b 4"), std::string::npos) << "cancel stopped the timer";
    EXPECT_EQ(Log().find("LUA.1: a"), std::string::npos);
    Script("cancel.lua",
           "function o() ipc.log('o') end\n"
           "event.offset(0x66C0, 'UB', 'o') event.offset(0x66C1, 'UB', 'o') event.sim('o') event.cancel('o')\n"
           "ipc.log('cancelled')\n");
    ASSERT_TRUE(Start("cancel.lua"));
    EXPECT_TRUE(Ended("cancel.lua")) << "with every node cancelled the plug-in ends";
}

TEST_F(EventLib, ACallbackFailingOnOddValuesStillGetsEvenOnes) {
    Script("odd.lua",
           "function f(o, v) if v % 2 == 1 then error('odd ' .. v) end ipc.log('even ' .. v) end\n"
           "event.offset(0x66C0, 'UB', 'f')\n");
    ASSERT_TRUE(Start("odd.lua"));
    ASSERT_TRUE(LogHas("even 0"));
    for (uint8_t v = 1; v <= 4; v++) {
        OffsetReadImage[0x66C0] = v;
        ScanOffsetEvents();
        ASSERT_TRUE(LogHas(v % 2 ? "odd " + std::to_string(v) : "even " + std::to_string(v))) << int(v);
    }
    EXPECT_EQ(Count(Log(), "*** LUA Error"), 2u);
    OffsetReadImage[0x66C0] = 0;
}

TEST_F(EventLib, LvarEventsWaitForAWasmClient) {
    std::string out = RunChunk(*this,
        "function f() ipc.log('called') end event.lvar('L:X', 20, 'f') event.lvar('X', 20, 'f')\n"
        "event.lvarById(3, 1, 'f') ipc.log('ok')\n"
        "event.cancel('f')\n");
    EXPECT_EQ(out, "ok\n");
}

}  // namespace
