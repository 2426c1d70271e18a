// L:vars, H:vars, calculator code, presets and input events from plug-ins,
// with the WASM client in this process talking to the stand-in's module.
#include "plugin_fixture.h"

#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "offsets/simlink/sim_dispatch.h"
#include "tests/simconnect/standin_control.h"
#include "test_support.h"
#include "wasm/client/wasm_client.h"

namespace {

class IpcWasm : public PluginTest {
protected:
    static Standin* sim;
    static void SetUpTestSuite() {
        sim = new Standin;
        ASSERT_TRUE(sim->Start("ipc_wasm_" + std::to_string(GetCurrentProcessId())));
    }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }
    void SetUp() override {
        PluginTest::SetUp();
        ASSERT_TRUE(sim->Ok("wasm lvars 3 STANDIN_LVAR"));
        ASSERT_TRUE(sim->Ok("wasm hvars 2 STANDIN_HVAR"));
        WASMIF* client = WASMIF::GetInstance(nullptr);
        client->SetUpdateFrequency(0);
        ASSERT_TRUE(client->Start());
        ASSERT_TRUE(WaitFor([&] { return client->LvarCount() == 3 && client->HvarCount() == 2; }));
        WapiInstance = client;
    }
    void TearDown() override {
        PluginTest::TearDown();
        if (WapiInstance) {
            WapiInstance->RequestStop();
            WapiInstance->WaitStopped(Patience);
        }
        WapiInstance = nullptr;
    }
    // Waits for the module's value of an L:var.
    static bool ModuleHas(const std::string& name, const std::string& value) {
        return WaitFor([&] { return sim->Command("wasm get " + name) == "OK " + value; });
    }
};
Standin* IpcWasm::sim;

TEST_F(IpcWasm, LvarsByNameAndIdWithTheirTextForms) {
    ASSERT_TRUE(sim->Ok("wasm lvar STANDIN_LVAR_0002 1"));
    ASSERT_TRUE(WaitFor([] { return WapiInstance->GetLvar(2) == 1.0; }));
    std::string out = RunChunk(
        *this,
        "ipc.log(ipc.readLvar('STANDIN_LVAR_0002') .. ipc.readLvar('L:standin_lvar_0002') .. ipc.readLvar('X:STANDIN_LVAR_0002'))\n"
        "ipc.log(tostring(ipc.readLvar('nothere')) .. tostring(ipc.readLvar('')) .. tostring(ipc.readLvar({})))\n"
        "ipc.log('[' .. ipc.readLvarSTR('STANDIN_LVAR_0002') .. ']' .. tostring(ipc.readLvarById(-1)) ..\n"
        "  ipc.readLvarById(3) .. ipc.readLvarById(1) .. tostring(ipc.readLvarById(1e300)))\n"
        "ipc.log(ipc.getLvarName(1) .. ' ' .. tostring(ipc.getLvarName(3)) .. ' ' .. ipc.getLvarId('L:STANDIN_LVAR_0001') ..\n"
        "  ' ' .. tostring(ipc.getLvarId('x')) .. ' ' .. tostring(ipc.getLvarName(-1)))\n"
        "ipc.log(ipc.getHvarName(1) .. ' ' .. ipc.getHvarId('H:STANDIN_HVAR_001') .. ' ' ..\n"
        "  tostring(ipc.getHvarId('STANDIN_HVAR_001')) .. ' ' .. tostring(ipc.getHvarName(2)))\n"
        "ipc.writeLvarSTR('STANDIN_LVAR_0000', 'ABCDEFGHIJ')\n"
        "ipc.writeLvar('L:STANDIN_LVAR_0001', 2.5)\n"
        "ipc.writeLvar('nothere', 1) ipc.writeLvar('', 1) ipc.writeLvarSTR('STANDIN_LVAR_0002')\n"
        "ipc.writeLvar(string.rep('n', 1000000), 1)\n");
    EXPECT_EQ(out,
              "111\nnilnilnil\n[]nil01nil\nSTANDIN_LVAR_0001 nil 1 nil nil\n"
              "H:STANDIN_HVAR_001 1 nil nil\n");
    EXPECT_TRUE(ModuleHas("STANDIN_LVAR_0001", "2.5"));
    ASSERT_TRUE(WaitFor([] { return WapiInstance->GetLvar(0) != 0.0; }));
    out = RunChunk(*this,
                   "ipc.log(ipc.readLvarSTR('STANDIN_LVAR_0000') .. ' ' .. ipc.ReadLvarStrById(0))\n"
                   "ipc.writeLvarById(2, 7) ipc.WriteLvarSTRById(1, 'ab') ipc.writeLvarById(-1, 3)\n"
                   "ipc.activateHvar('H:STANDIN_HVAR_001') ipc.ActivateHvar('nothere') ipc.activatehvar('')\n"
                   // A new L:var makes the module publish its lists again: last.
                   "ipc.createLvar('L:NEW_ONE', 4) ipc.createLvar('') ipc.createLvar()\n"
                   "ipc.log(tostring(ipc.execCalcCode('1 (>K:TEST)')) .. tostring(ipc.execCalcCode(string.rep('c', 1024))))\n");
    EXPECT_EQ(out, "ABCDEFGH ABCDEFGH\nnilnil\n");
    EXPECT_TRUE(ModuleHas("STANDIN_LVAR_0002", "7"));
    EXPECT_TRUE(sim->JournalHas("wasm created NEW_ONE", Patience));
    EXPECT_TRUE(sim->JournalHas("wasm hvar H:STANDIN_HVAR_001 1", Patience));
    EXPECT_TRUE(sim->JournalHas("wasm calc \"1 (>K:TEST)\"", Patience));
    EXPECT_EQ(sim->Command("wasm hvarcount H:STANDIN_HVAR_000"), "OK 0");
}

TEST_F(IpcWasm, PresetsReloadAndTheLvarEvents) {
    size_t before = sim->Journal().size();
    std::string out = RunChunk(*this,
                               "ipc.log(select(2, pcall(ipc.execPreset, 'No Such Preset', 1)))\n"
                               "ipc.execPreset('') ipc.execPreset()\n"
                               "local t = ipc.elapsedtime() ipc.log(tostring(ipc.reloadWASM()))\n"
                               "ipc.log(ipc.elapsedtime() - t >= 500 and 'paused' or 'quick')\n");
    EXPECT_NE(out.find("Error executing preset 'No Such Preset'\nnil\npaused\n"), std::string::npos) << out;
    EXPECT_TRUE(WaitFor([&] {
        std::vector<std::string> j = sim->Journal();
        for (size_t i = before; i < j.size(); i++)
            if (j[i].find("TAVRIX-WASM-IF") != std::string::npos && j[i].find(" TransmitClientEvent 0 5 0 1 16") != std::string::npos) return true;
        return false;
    })) << [&] {
        std::string all;
        for (const std::string& l : sim->Journal()) if (l.find("TAVRIX-WASM-IF") != std::string::npos) all += l + "\n";
        return all;
    }();

    // event.lvar and event.lvarById follow the module's values.
    Script("lvars.lua",
           "function byname(n, v) ipc.log('name ' .. n .. ' ' .. v) if v == 9 then ipc.set('a', 1) end end\n"
           "function byid(id, v) ipc.log('id ' .. id .. ' ' .. v) end\n"
           "event.lvar('L:STANDIN_LVAR_0001', 100, 'byname') event.lvarById(2, 100, 'byid')\n");
    ASSERT_TRUE(Start("lvars.lua"));
    ASSERT_TRUE(LogHas("name STANDIN_LVAR_0001 1"));
    ASSERT_TRUE(LogHas("id 2 2"));
    ASSERT_TRUE(sim->Ok("wasm lvar STANDIN_LVAR_0001 9"));
    ASSERT_TRUE(sim->Ok("wasm lvar STANDIN_LVAR_0002 8"));
    EXPECT_TRUE(LogHas("name STANDIN_LVAR_0001 9"));
    EXPECT_TRUE(LogHas("id 2 8"));
}

// Without a simulator connection the input events are the table's own.
class IpcInputEvents : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        InputEventTable = static_cast<InputEventRecord*>(calloc(2, sizeof(InputEventRecord)));
        strcpy(InputEventTable[0].name, "LIGHTING_PANEL_1");
        InputEventTable[0].value = 0.5;
        strcpy(InputEventTable[1].name, "Engine_Start");
        InputEventTable[1].value = 3;
        InputEventTableCount = 2;
    }
    void TearDown() override {
        FreeInputEventTable();
        PluginTest::TearDown();
    }
};

TEST_F(IpcInputEvents, ExactNamesToSetAnyCaseToRead) {
    LogOptions |= LogBit(62);
    std::string out = RunChunk(*this,
                               "ipc.ExecInputEvent('LIGHTING_PANEL_1', 1) ipc.log('sent')\n"
                               "ipc.log(select(2, pcall(ipc.execInputEvent, 'lighting_panel_1', 1)))\n"
                               "ipc.log(select(2, pcall(ipc.execinputevent, 'Nothing', 1)))\n"
                               "ipc.ExecInputEvent('') ipc.ExecInputEvent({})\n"
                               "ipc.log(ipc.getInputEventValue('lighting_panel_1') .. ' ' .. ipc.GetInputEventValue('ENGINE_START', 1) ..\n"
                               "  ' ' .. ipc.getinputeventvalue('nothing') .. ' ' .. tostring(ipc.getInputEventValue('')))\n");
    EXPECT_NE(out.find("sent\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error sending Input Event 'lighting_panel_1'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error sending Input Event 'Nothing'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("0.5 3 0 nil\n"), std::string::npos) << out;
    EXPECT_NE(Log().find("Executing Input Event 'LIGHTING_PANEL_1'"), std::string::npos);
}

}  // namespace
