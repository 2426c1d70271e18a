// Event nodes and the producers' entry points: button matching, controls,
// SIM events, write intercepts, offset scans, texts and menus, mouse values,
// and the arguments each kind hands to the plug-in.
#include "plugin_fixture.h"

#include <cstring>
#include <vector>

#include "lua_host/events/event_nodes.h"
#include "offsets/ipc/ipc_seams.h"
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
