// Event nodes and the producers' entry points: button matching, controls,
// SIM events, write intercepts, offset scans, texts and menus, mouse values,
// and the arguments each kind hands to the plug-in.
#include "plugin_fixture.h"

#include <cstring>
#include <vector>

#include "core/settings/options.h"
#include "lua_host/events/event_nodes.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"

namespace {

class EventNodes : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        memset(OffsetReadImage, 0, OffsetAreaSize);
    }
};

TEST_F(EventNodes, ButtonMatching) {
    struct Step {
        int word;
        uint32_t value;
        uint8_t pov;
        bool match;
    };
    struct Case {
        const char* what;
        uint8_t button, mode, nodeWord;
        uint32_t start;
        std::vector<Step> steps;
    } cases[] = {
        {"press of 3", 3, 1, 0, 0, {{0, 8, 0, true}, {0, 0, 0, false}, {0, 8, 0, true}}},
        {"release of 3", 3, 2, 0, 0, {{0, 8, 0, false}, {0, 0, 0, true}}},
        {"both of 3", 3, 3, 0, 0, {{0, 8, 0, true}, {0, 0, 0, true}, {0, 1, 0, false}}},
        {"word 1 button 133", 133, 1, 1, 0, {{0, 2, 0, false}, {1, 2, 0, true}}},
        {"whole word", 255, 3, 0, 0, {{0, 5, 0, true}, {0, 5, 0, false}, {1, 9, 0, false}}},
        {"whole word release", 255, 2, 0, 7, {{0, 9, 0, false}, {0, 1, 0, true}}},
        {"any button", 254, 1, 0, 0, {{2, 4, 0, true}, {2, 0, 0, false}}},
        {"pov any", 40, 3, 0, 0, {{0, 0, 32, true}, {0, 0, 32, false}, {0, 0, 0, true}}},
        {"pov 34 press", 34, 1, 0, 0, {{0, 0, 34, true}, {0, 0, 0, false}}},
        {"pov 34 both", 34, 3, 0, 0, {{0, 0, 34, false}, {0, 0, 0, true}}},
    };
    for (const Case& c : cases) {
        LuaEventNode n{};
        n.kind = EvButton;
        n.u.button.button = c.button;
        n.u.button.mode = c.mode;
        n.u.button.word = c.nodeWord;
        n.u.button.pov = 255;
        for (uint32_t& w : n.u.button.words) w = c.start;
        int step = 0;
        for (const Step& s : c.steps) {
            uint8_t before = n.pending;
            MatchButtonEvent(&n, s.word, s.value, s.pov);
            EXPECT_EQ(n.pending != before, s.match) << c.what << " step " << step;
            step++;
        }
    }
}

// The keyboard hook's rules: press, release and repeat by the node's modes,
// shift states compared in 0x77 only, one repeat waiting at a time, and the
// state the plug-in is handed.
TEST_F(EventNodes, KeyMatching) {
    struct Step {
        bool down;
        uint8_t key;
        int shifts;
        bool repeat;
        bool taken;     // the plug-in took its calls before this step
        bool raised;
        uint8_t state;  // the node's state afterwards
    };
    struct Case {
        const char* what;
        uint8_t key, shifts, modes, flag;
        std::vector<Step> steps;
    } cases[] = {
        {"press only", 65, 8, 1, 0,
         {{true, 65, 8, false, false, true, 1}, {true, 65, 8, true, false, false, 3},
          {false, 65, 8, false, false, false, 0}, {true, 66, 8, false, false, false, 0}}},
        {"a second press without the repeat bit", 65, 8, 1, 0,
         {{true, 65, 8, false, false, true, 1}, {true, 65, 8, false, false, false, 1}}},
        {"release only", 65, 8, 2, 0,
         {{false, 65, 8, false, false, false, 0}, {true, 65, 8, false, false, false, 1},
          {false, 65, 9, false, false, true, 0}}},
        {"repeats wait for the plug-in", 65, 8, 5, 0,
         {{true, 65, 8, false, false, true, 1}, {true, 65, 8, true, false, true, 3},
          {true, 65, 8, true, false, false, 3}, {true, 65, 8, true, true, true, 3}}},
        {"shifts: base 8 and right Ctrl left out, Tab counted", 81, 2, 1, 0,
         {{true, 81, 10, false, false, true, 1}, {false, 81, 10, false, false, false, 0},
          {true, 81, 2 | 128, false, false, true, 1}, {false, 81, 2, false, false, false, 0},
          {true, 81, 2 | 16, false, false, false, 0}, {true, 81, 8, false, false, false, 0}}},
    };
    for (const Case& c : cases) {
        LuaEventNode n{};
        n.kind = EvKey;
        n.u.key.keyCode = c.key;
        n.u.key.shifts = c.shifts;
        n.u.key.modes = c.modes;
        LuaEventLists[EvKey] = &n;
        LuaEventTypeUsed[EvKey] = 1;
        int step = 0;
        for (const Step& s : c.steps) {
            if (s.taken) n.pending = 0;
            uint8_t before = n.pending;
            bool passOn = false;
            EXPECT_EQ(SignalKeyEvents(s.down, s.key, s.shifts, s.repeat, &passOn), s.raised ? 1 : 0)
                << c.what << " step " << step;
            EXPECT_EQ(n.pending, before + (s.raised ? 1 : 0)) << c.what << " step " << step;
            EXPECT_EQ(n.u.key.state, s.state) << c.what << " step " << step;
            step++;
        }
        LuaEventLists[EvKey] = nullptr;
        LuaEventTypeUsed[EvKey] = 0;
    }

    // Trapping: a raised node keeps the key from the simulator only while
    // LuaTrapKeyEvent is on; the node's key flag is reported, not obeyed.
    LuaEventNode n{};
    n.kind = EvKey;
    n.u.key.keyCode = 70;
    n.u.key.shifts = 8;
    n.u.key.modes = 3;
    n.u.key.keyFlag = 1;
    LuaEventLists[EvKey] = &n;
    LuaEventTypeUsed[EvKey] = 1;
    bool trap = LuaTrapKeyEvent;
    for (bool on : {true, false}) {
        LuaTrapKeyEvent = on;
        bool passOn = false;
        EXPECT_EQ(PluginKeyEvent(true, 70, 8, false, &passOn), on);
        EXPECT_TRUE(passOn);
        EXPECT_EQ(PluginKeyEvent(false, 70, 8, false, &passOn), on);
        EXPECT_FALSE(PluginKeyEvent(true, 71, 8, false, &passOn)) << "no node of that key";
    }
    LuaTrapKeyEvent = trap;
    LuaEventLists[EvKey] = nullptr;
    LuaEventTypeUsed[EvKey] = 0;
}

TEST_F(EventNodes, DeliveredArguments) {
    Script("args.lua",
           "function b(j, n, s) ipc.log(string.format('button %d %d %d', j, n, s)) end\n"
           "function c(n, p) ipc.log(string.format('control %d %d', n, p)) end\n"
           "function s(k) ipc.log('sim ' .. k) end\n"
           "function w(x, y, v, f) ipc.log(string.format('wheel %d', v)) end\n"
           "function m(kind, colour, flag, dur, third, count, t) ipc.log(string.format('menu %d %d %d %d %s', kind, colour, count, #t[1], t[2])) end\n"
           "event.button(3, -1, 'b') event.control(66000, 10, 'c') event.sim(CLOSE, 's') event.sim('s')\n"
           "event.mousewheel(0, 'w') event.textmenu('m')\n"
           "function ms(r) ipc.log('selected ' .. r) end event.menuselect(3, 'ms')\n"
           "ipc.log('registered')\n");
    ASSERT_TRUE(Start("args.lua"));
    ASSERT_TRUE(LogHas("registered"));
    SignalButtonEvents(3, 1, 2, 0);
    EXPECT_TRUE(LogHas("button 3 133 1"));
    SignalControlEvents(66000, 100);
    EXPECT_TRUE(LogHas("control 66000 100"));
    SignalControlEvents(66000, 105);   // less than 10 away: no call
    SignalControlEvents(66000, 111);
    EXPECT_TRUE(LogHas("control 66000 111"));
    EXPECT_EQ(Log().find("control 66000 105"), std::string::npos);
    EXPECT_EQ(SignalSimEvents(2), 1) << "the any-kind node matches";
    EXPECT_TRUE(LogHas("sim 2"));
    SignalEventType(EvMouseWheel, static_cast<uint32_t>(-240) << 16, 0);
    EXPECT_TRUE(LogHas("wheel -2"));
    SimTextRecordCopy menu{};
    menu.type = 512;
    memcpy(menu.text, "A\0B\0\0C", 6);
    menu.length = 6;
    SignalTextMenuEvents(2, &menu);
    EXPECT_TRUE(LogHas("menu 2 0 2 2 B")) << Log();
    SignalMenuAnswer(2);   // another item than the filter's
    SignalMenuAnswer(3);
    EXPECT_TRUE(LogHas("selected 3"));
    EXPECT_EQ(Log().find("selected 2"), std::string::npos);
}

TEST_F(EventNodes, OffsetWatchersAndIntercepts) {
    OffsetReadImage[0x66C0] = 0x12;
    memcpy(OffsetReadImage + 0x66D0, "hello", 6);
    Script("watch.lua",
           "function f(o, v) ipc.log(string.format('%X=%s', o, tostring(v))) end\n"
           "function i(o, v) ipc.log(string.format('held %X=%s', o, tostring(v))) end\n"
           "event.offset(0x66C0, 'UB', 'f') event.offset(0x66D0, 'STR', 'f') event.offsetmask(0x66C4, 0xF0, 'SW', 'f')\n"
           "event.intercept(0x66E0, 'UW', 'i')\n");
    ASSERT_TRUE(Start("watch.lua"));
    EXPECT_TRUE(LogHas("66C0=18"));
    EXPECT_TRUE(LogHas("66D0=hello"));
    EXPECT_TRUE(LogHas("66C4=0"));
    OffsetReadImage[0x66C4] = 0x0F;   // under the mask: no call
    ScanOffsetEvents();
    OffsetReadImage[0x66C5] = 0x80;   // above the mask's low byte: no call either
    ScanOffsetEvents();
    OffsetReadImage[0x66C4] = 0x1F;
    ScanOffsetEvents();
    EXPECT_TRUE(LogHas("66C4=16"));
    memcpy(OffsetReadImage + 0x66D0, "world", 6);
    ScanOffsetEvents();
    EXPECT_TRUE(LogHas("66D0=world"));
    uint16_t v = 0xBEEF;
    EXPECT_EQ(WriteOffsets(0x66E0, 2, &v, SourceInProcess, false, false), 1);
    EXPECT_TRUE(LogHas("held 66E0=48879"));
    EXPECT_EQ(OffsetWriteImage[0x66E0], 0) << "the intercepted write reached the image";
    EXPECT_EQ(WriteOffsets(0x66E0, 2, &v, SourceInternal, false, false), 1);
    EXPECT_EQ(OffsetReadImage[0x66E0] | OffsetWriteImage[0x66E0], 0xEF) << "internal writes pass";
    EXPECT_EQ(Count(Log(), "66C4="), 2u) << Log();
}

}  // namespace
