// The plug-ins' gfd library against our module driver double: each call's
// result and what reached the driver, the values of the last read, and GFD
// input reaching event.gfd.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/modules/goflight_driver.h"
#include "plugin_fixture.h"
#include "tests/devices/modules/gfdev_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class GfdLibTest : public PluginTest {
protected:
    void TearDown() override {
        PluginTest::TearDown();
        LoadGoFlightDriver(nullptr, 0);
    }
    GfdevFolder Driver(const std::string& cfg) {
        GfdevFolder f("gfd_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()), "whole",
                      cfg);
        LoadGoFlightDriver(f.folder.c_str(), f.folder.size());
        f.Take();
        return f;
    }
};

TEST_F(GfdLibTest, CallsGiveTheirResultsAndReachTheDriver) {
    GfdevFolder f = Driver(
        "count 2 2\ncount 1 1\ncount 5 1\ncount 6 1\ncount 12 1\ncount 18 2\n"
        "lights 2 1 0x3C\nlights 12 0 0x123456789\n");
    struct Case {
        const char* call;
        const char* result;
        Lines trace;
    } cases[] = {
        // Lights of a P8 unit, step by step from all on.
        {"gfd.SetLights(GFP8, 0, 0xFF, 0)", "0", {"GFP8_GetIndicators 0", "GFP8_SetIndicators 0 0xFF"}},
        {"gfd.setLights(GFP8, 0, 0x05, 0x0F)", "0", {"GFP8_GetIndicators 0", "GFP8_SetIndicators 0 0xF5"}},
        {"gfd.ClearLight(GFP8, 0, 2)", "0", {"GFP8_GetIndicators 0", "GFP8_SetIndicators 0 0xF1"}},
        {"gfd.SetLight(GFP8, 0, 3)", "0", {"GFP8_GetIndicators 0", "GFP8_SetIndicators 0 0xF9"}},
        {"gfd.setLight(GFP8, 0, 3, 2)", "0", {"GFP8_GetIndicators 0", "GFP8_SetIndicators 0 0xB9"}},
        {"gfd.clearLight(GFP8, 0, 3, 0)", "0", {"GFP8_GetIndicators 0", "GFP8_SetIndicators 0 0x39"}},
        {"gfd.SetLight(GFP8, 0, 1, 0)", "0", {"GFP8_GetIndicators 0", "GFP8_SetIndicators 0 0x35"}},
        {"gfd.SetLight(GFP8, 0, 40)", "0", {"GFP8_GetIndicators 0", "GFP8_SetIndicators 0 0x35"}},
        {"gfd.SetLight('2', '0', '6')", "0", {"GFP8_GetIndicators 0", "GFP8_SetIndicators 0 0x75"}},
        // Brightness limited to 0-15.
        {"gfd.SetBright(GFP8, 1, 20)", "0", {"GFP8_SetBrightness 1 15"}},
        {"gfd.setBright(GFP8, 1, -1)", "0", {"GFP8_SetBrightness 1 0"}},
        // Names and counts.
        {"gfd.GetName(25)", "GFunknown", {}},
        {"gfd.getName(GFMCPPRO)", "GFMCPPRO", {}},
        {"gfd.GetNumDevices(25)", "0", {}},
        {"gfd.getNumDevices(GFP8)", "2", {}},
        // Reading lights.
        {"gfd.ReadLights(GF45, 0)", "-3", {}},
        {"gfd.readLights(GFP8, 1)", "60", {"GFP8_GetIndicators 1"}},
        {"gfd.ReadLights(GFMCPPRO, 0)", "4886718345", {"GFMCPPro_GetIndicators 0"}},
        {"gfd.ReadLights(20, 0)", "-1", {}},
        {"gfd.ReadLights(GFP8, 2)", "-2", {}},
        // WP6 colours: stored, then used when the light goes on.
        {"gfd.SetColour(GFWP6, 0, 0, 250, 30, -1)", "0", {}},
        {"gfd.SetLight(GFWP6, 0, 0)", "0", {"GFWCP_SetIndColor 0 1 100 30 100"}},
        {"gfd.setColor(GFWP6, 0, 1, 9)", "0", {}},
        {"gfd.SetLight(GFWP6, 0, 1)", "0", {"GFWCP_SetIndColorValue 0 2 7"}},
        {"gfd.SetColor(GFWP6, 5, 0, 1)", "2", {}},
        {"gfd.setColour(20, 0, 0, 1)", "1", {}},
        // Displays.
        {"gfd.SetDisplay(GF166, 0, 0, '12.5')", "0", {"GF166_SetLDisplayText 0 [   12.5]"}},
        {"gfd.setDisplay(GFMCP, 0, 0, 1234)", "0", {"GFMCP_SetADisplayText 0 [123]"}},
        {"gfd.SetDisplay(GFMCP, 0, 3, {})", "0", {"GFMCP_SetDDisplayText 0 [      ]"}},
        // Bad models and units reach nothing.
        {"gfd.SetLights(GFP8, -1, 1, 1)", "2", {}},
        {"gfd.SetBright(GFP8, 2^40, 1)", "2", {}},
        {"gfd.SetBright('x', 0, 1)", "2", {}},
        {"gfd.SetDisplay(-5, 0, 0, 'A')", "1", {}},
        {"gfd.GetValues(GFP8, -1)", "2", {}},
        {"gfd.GetValues(GFP8, 2)", "2", {}},
        {"gfd.GetValues(21, 0)", "1", {}},
    };
    std::string chunk;
    for (const Case& c : cases) chunk += std::string("ipc.log(tostring(") + c.call + "))\n";
    // One plug-in runs the calls in order; the driver's trace is split by
    // the results logged between them.
    std::string out = RunChunk(*this, chunk);
    std::vector<std::string> results;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        results.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(results.size(), std::size(cases)) << out;
    for (size_t i = 0; i < results.size(); i++) EXPECT_EQ(results[i], cases[i].result) << cases[i].call;
    Lines expected;
    for (const Case& c : cases) expected.insert(expected.end(), c.trace.begin(), c.trace.end());
    EXPECT_EQ(f.Take(), expected);

    // Blanking: every counted unit, result 0.
    EXPECT_EQ(RunChunk(*this, "ipc.log(gfd.BlankAll())"), "0\n");
    Lines blank = f.Take();
    EXPECT_NE(std::find(blank.begin(), blank.end(), "GFWCP_SetBrightness 1 8"), blank.end());
    EXPECT_NE(std::find(blank.begin(), blank.end(), "GFMCPPro_SetFDisplayText 0 [   ]"), blank.end());
}

TEST_F(GfdLibTest, ValuesAreThoseOfTheLastRead) {
    GfdevFolder f = Driver(
        "count 5 2\ncount 9 1\ncount 13 1\n"
        "vals 5 0 -5 7 0x81 0x80000001\n"
        "vals 9 0 10 20 30 40 50 255 0x3F 0\n"
        "vals 13 0 1 2 0 0 0x5A\n");
    GoFlightTq6[0].tick = 0;
    std::string out = RunChunk(*this,
                               "ipc.log(gfd.Dial(0) .. ' ' .. gfd.Lever(0) .. ' ' .. tostring(gfd.TestButton(0)))\n"
                               "ipc.log(gfd.GetValues(GF166, 0))\n"
                               "ipc.log(gfd.Dial(0) .. ' ' .. gfd.dial(1) .. ' ' .. gfd.Dial(8) .. ' ' .. gfd.Dial(-1))\n"
                               "local a, b = gfd.Buttons() ipc.log(a .. ' ' .. b)\n"
                               "ipc.log(tostring(gfd.TestButton(0)) .. tostring(gfd.testButton(7)) .. "
                               "tostring(gfd.TestButton(63)) .. tostring(gfd.TestButton(1)) .. "
                               "tostring(gfd.TestButton(64)) .. tostring(gfd.TestButton(-1)))\n"
                               "ipc.log(gfd.getValues(GFTQ6, 0))\n"
                               "ipc.log(gfd.Lever(0) .. ' ' .. gfd.lever(5) .. ' ' .. gfd.Lever(6) .. ' ' .. gfd.Dial(0))\n"
                               "ipc.log(gfd.GetValues(GFEFIS, 0))\n"
                               "ipc.log(gfd.Selector(0) .. ' ' .. gfd.selector(1) .. ' ' .. gfd.Selector(9))\n");
    EXPECT_EQ(out,
              "0 0 false\n"
              "0\n"
              "-5 7 0 0\n"
              "129 2147483649\n"
              "truetruetruefalsefalsefalse\n"
              "0\n"
              "10 255 0 0\n"
              "0\n"
              "10 5 0\n");
    EXPECT_EQ(f.Take(), (Lines{"GF166_GetControlVals 0", "GFTQ6_GetControlVals 0", "GFEFIS_GetControlVals 0"}));
}

TEST_F(GfdLibTest, ModuleInputReachesEventGfd) {
    GfdevFolder f = Driver("count 1 2\ncount 2 4\n");
    Script("gfdev.lua",
           "function any(m, u) ipc.log('any ' .. m .. ' ' .. u) end\n"
           "function p8(m, u) ipc.log('p8 ' .. m .. ' ' .. u) end\n"
           "function gf45unit1(m, u) ipc.log('gf45 unit 1 ' .. m .. ' ' .. u) end\n"
           "event.gfd('any')\n"
           "event.gfd(GFP8, 'p8')\n"
           "event.gfd(GF45, 1, 'gf45unit1')\n"
           "ipc.log('ready')\n");
    ASSERT_TRUE(Start("gfdev.lua"));
    ASSERT_TRUE(LogHas("ready"));
    ASSERT_EQ(f.Input("input 2 3 01\n", "input 2 3 ->", Patience), "input 2 3 -> 1");
    EXPECT_TRUE(LogHas("p8 2 3"));
    EXPECT_TRUE(LogHas("any 2 3"));
    ASSERT_EQ(f.Input("input 1 0 01 00\n", "input 1 0 ->", Patience), "input 1 0 -> 1");
    EXPECT_TRUE(LogHas("any 1 0"));
    ASSERT_EQ(f.Input("input 1 1 01 00\n", "input 1 1 ->", Patience), "input 1 1 -> 1");
    EXPECT_TRUE(LogHas("gf45 unit 1 1 1"));
    // Input the library ignores raises nothing.
    ASSERT_EQ(f.Input("input 15 0 01\n", "input 15 0 ->", Patience), "input 15 0 -> 0");
    ASSERT_EQ(f.Input("input 2 2 07\n", "input 2 2 ->", Patience), "input 2 2 -> 1");
    EXPECT_TRUE(LogHas("any 2 2"));
    std::string log = Log();
    EXPECT_EQ(Count(log, "gf45 unit 1"), 1u);
    EXPECT_EQ(Count(log, "p8 "), 2u);
    EXPECT_EQ(log.find("any 15"), std::string::npos);
}

TEST_F(GfdLibTest, BadArgumentsGiveResultsNotErrors) {
    GfdevFolder f = Driver("count 2 1\ncount 18 1\n");
    const CallCase cases[] = {
        {"assert(gfd.SetLights() == 2)", ""},
        {"assert(gfd.ClearLight(GFP8, 0, 2^63, 1) == 0)", ""},
        {"assert(gfd.SetLight(GFP8) == 0)", ""},
        {"assert(gfd.SetLight(GFP8, 0, -1, 1) == 0)", ""},
        {"assert(gfd.ClearLight(GFP8, 0, 2^53, 2^53) == 0)", ""},
        {"assert(gfd.SetColour(GFWP6, 0, 99, 1, 2, 3) == 0)", ""},
        {"assert(gfd.SetColour(GFWP6, 0, -1, 1) == 0)", ""},
        {"assert(gfd.SetDisplay(GFP8, 0, 2^40, string.rep('9', 5000)) == 0)", ""},
        {"assert(gfd.SetBright(GFP8, 0, 0/0) == 0)", ""},
        {"assert(gfd.GetValues(2^63, -2^63) == 1)", ""},
        {"assert(gfd.ReadLights({}, nil) == -2)", ""},
        {"assert(gfd.GetNumDevices(-1) == 0 and gfd.GetName(1/0) == 'GFunknown')", ""},
        {"assert(gfd.Dial(2^40) == 0 and gfd.Lever(-1) == 0 and gfd.Selector('x') == 0)", ""},
        {"assert(gfd.TestButton(1e300) == false)", ""},
    };
    ExpectCallResults(*this, "", cases, std::size(cases));
}

}  // namespace
