// Plug-in commands from outside the plug-ins reach the real host: text
// commands ("Lua name", "LuaSet:name", ...) and control numbers with the Lua
// flag, each seen in the running plug-in's record.
#include <gtest/gtest.h>

#include <string>

#include "controls/dispatcher/dispatcher.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "plugin_fixture.h"
#include "test_support.h"
#include "wasm/macros/macro_actions.h"
#include "wasm/macros/macro_files.h"

namespace {

struct Expect {
    bool running;
    int32_t param = 0;
    bool debug = false;
    bool autoGroup = false;
    uint32_t flags0 = 0, flags1 = 0;
};

class PluginCommands : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        LogOptions = 1 | (1ull << 62);
        // Held open by its flag event until killed.
        for (const char* name : {"plug.lua", "Killer.lua"}) Script(name, "function f(flag) end\nevent.flag('f')\n");
        ScanLuaAndMacroFiles(1);
    }
    void Check(const std::string& what, const Expect& e) {
        if (!e.running) {
            EXPECT_TRUE(Ended("plug.lua")) << what;
            return;
        }
        LuaPluginRecord* r = Running("plug.lua");
        ASSERT_NE(r, nullptr) << what;
        EXPECT_EQ(r->ipcParam, e.param) << what;
        EXPECT_EQ((r->flags & PluginDebug) != 0, e.debug) << what;
        EXPECT_EQ((r->flags & PluginAutoGroup) != 0, e.autoGroup) << what;
        EXPECT_EQ(r->luaFlags[0], e.flags0) << what;
        EXPECT_EQ(r->luaFlags[1], e.flags1) << what;
    }
};

TEST_F(PluginCommands, TextCommands) {
    struct Case {
        const char* text;
        int32_t parameter;
        int extra;
        Expect after;
    } cases[] = {
        {"Lua plug", 5, 0, {true, 5}},
        {"Lua Value plug", 7, 0, {true, 7}},
        {"LuaSet plug", 3, 0, {true, 7, false, false, 8}},
        {"Lua Toggle plug", 40, 0, {true, 7, false, false, 8, 0x100}},
        {"LuaClear:plug", 3, 0, {true, 7, false, false, 0, 0x100}},
        {"lua kill: plug", 0, 0, {false}},
        {"LuaDebug:plug", 1, 0, {true, 1, true}},
        {"Lua Kill:plug", 0, 0, {false}},
        {"Lua plug", 2, 1, {true, 2, false, true}},   // from an [Auto] section: the automatic group
        {"Lua Kill plug", 0, 0, {false}},
    };
    for (const Case& c : cases) {
        ExecuteMacroCommand(c.text, c.parameter, c.extra);
        Check(c.text, c.after);
    }
    // "Kill" is a command word only when a blank or ':' follows.
    ExecuteMacroCommand("Lua Killer", 0, 0);
    EXPECT_NE(Running("Killer.lua"), nullptr);
    ExecuteMacroCommand("Lua missing", 0, 0);
    EXPECT_TRUE(LogHas("missing.lua\": not found"));
    // An [Auto] line may name a script in a subfolder.
    ExecuteMacroCommand("Lua sub\\x", 0, 1);
    EXPECT_TRUE(LogHas("sub\\x.lua\": not found"));
}

TEST_F(PluginCommands, ControlNumbers) {
    uint32_t file = 0;
    for (uint32_t n = 1; n <= 127 && !file; n++)
        if (LuaFileName(n) && _stricmp(LuaFileName(n), "plug") == 0) file = n;
    ASSERT_NE(file, 0u);
    uint32_t base = 0x80000000u | file << 16;
    struct Case {
        uint32_t command;
        int32_t parameter;
        int extra;
        Expect after;
    } cases[] = {
        {0, 9, 0, {true, 9}},
        {2, 256, 0, {true, 9}},   // flags go to 255
        {2, -1, 0, {true, 9}},
        {4, 0, 0, {true, 9, false, false, 1}},
        {4, 33, 0, {true, 9, false, false, 1, 2}},
        {3, 0, 0, {true, 9, false, false, 0, 2}},
        {6, -4, 0, {true, -4, false, false, 0, 2}},
        {7, 0, 0, {true, -4, false, false, 0, 2}},   // no such command
        {1, 0, 0, {false}},
        {5, 3, 0, {true, 3, true}},
        {0, 4, 1, {false}},   // a repeated press only stops the running copy
        {0, 4, 0, {true, 4}},
    };
    for (const Case& c : cases) {
        DispatchControl(base | c.command, c.parameter, 0.0, 0, 1, c.extra);
        Check("command " + std::to_string(c.command) + " " + std::to_string(c.parameter), c.after);
    }
    // 1084 "LuaKillAll" ends every plug-in.
    ExecuteMacroCommand("Lua Killer", 0, 0);
    ASSERT_NE(Running("Killer.lua"), nullptr);
    DispatchControl(1084, 0, 0.0, 0, 1, 0);
    EXPECT_TRUE(Ended("plug.lua"));
    EXPECT_TRUE(Ended("Killer.lua"));
}

}  // namespace
