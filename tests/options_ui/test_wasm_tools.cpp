// The WASM menu's tools with TAVRIX7.exe on the stand-in's module: H:vars with
// names long enough that the entry's text cannot carry their index, L:vars set
// from the dialog, calculator code, and the panel L:var log of control 1114.
#include <gtest/gtest.h>

#include <string>

#include "dialog_driver.h"
#include "ipc_client.h"
#include "resources/resource_ids.h"
#include "tests/simconnect/standin_control.h"
#include "test_support.h"

namespace {

// Names of 55 characters, the module's longest: "H:" + 49 + "_001". Their
// entries ("NAME - 0001") run past 61 characters.
const std::string LongPrefix(49, 'X');

struct WasmTools : ::testing::Test {
    static Standin* sim;
    static Process* tavrix;
    static TavrixFolder* folder;
    static DialogDriver driver;

    static void SetUpTestSuite() {
        folder = new TavrixFolder("wasm_tools", "[General]\r\nShowSplash=No\r\nDetectToConnectDelay=1\r\n");
        sim = new Standin;
        tavrix = new Process;
        ASSERT_TRUE(sim->Start("wasm_tools_" + std::to_string(GetCurrentProcessId()), "-window"));
        ASSERT_TRUE(sim->Ok("wasm lvars 3 PANEL"));
        ASSERT_TRUE(sim->Ok("wasm hvars 3 " + LongPrefix));
        std::string appData = FreshFolder("wasm_tools_appdata");
        appData.pop_back();
        std::string user = appData + "\\Microsoft Flight Simulator 2024\\";
        CreateDirectoryA(user.c_str(), nullptr);
        ASSERT_TRUE(WriteTextFile(user + "UserCfg.opt",
                                  "Version 64\r\nInstalledPackagesPath \"" + sim->userFolder + "Packages\"\r\n"));
        SetEnvironmentVariableA("APPDATA", appData.c_str());
        ASSERT_NE(nullptr, FindProcessWindow("AceApp", sim->Proc().Id(), Patience));
        ASSERT_TRUE(StartTavrix(*tavrix, *folder));
        driver.main = FindProcessWindow("FS98MAIN", tavrix->Id(), Patience);
        driver.process = tavrix->Id();
        ASSERT_TRUE(WaitFor([] { return Has("Number of FS control/events registered"); })) << folder->Log();
        ASSERT_TRUE(sim->Ok("scenario flying"));
        ASSERT_TRUE(WaitFor([] { return Has("3 L:vars & 3 H:vars now available"); })) << folder->Log();
    }
    static void TearDownTestSuite() {
        if (tavrix && tavrix->Running()) {
            EXPECT_EQ(StopTavrix(*tavrix), 0);
        }
        delete tavrix;
        delete sim;
        delete folder;
    }
    static bool Has(const std::string& text) { return folder->Log().find(text) != std::string::npos; }
    static std::string Hvar(int i) { return "H:" + LongPrefix + "_00" + std::to_string(i); }
};
Standin* WasmTools::sim;
Process* WasmTools::tavrix;
TavrixFolder* WasmTools::folder;
DialogDriver WasmTools::driver;

TEST_F(WasmTools, LongHvarNamesActivateTheirOwnIndex) {
    HWND d = driver.Open(40069, "Activate HVAR");
    ASSERT_NE(d, nullptr);
    for (int i : {2, 0, 1}) {
        std::string entry = Hvar(i) + " - 000" + std::to_string(i);
        ASSERT_TRUE(DialogDriver::Select(d, IDC_HVAR_LIST, entry.c_str())) << entry;
        DialogDriver::Click(d, IDC_HVAR_ACTIVATE);
        EXPECT_TRUE(sim->JournalHas("wasm hvar " + Hvar(i) + " 1", Patience)) << i;
    }
    // Typed text that is no entry activates nothing.
    DialogDriver::SetText(d, IDC_HVAR_LIST, (Hvar(1) + " - 0002").c_str());
    DialogDriver::Click(d, IDC_HVAR_ACTIVATE);
    ASSERT_TRUE(driver.Settle());
    EXPECT_EQ(sim->Command("wasm hvarcount " + Hvar(2)), "OK 1");
    EXPECT_EQ(sim->Command("wasm hvarcount " + Hvar(1)), "OK 1");
    ASSERT_TRUE(driver.Close(d, IDC_HVAR_DONE));
}

TEST_F(WasmTools, SetLvarByTheChosenEntry) {
    HWND d = driver.Open(40068, "Set LVAR");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DialogDriver::Text(d, IDC_LVAR_LIST), "PANEL_0000 0000");   // the first entry is chosen
    ASSERT_TRUE(DialogDriver::Select(d, IDC_LVAR_LIST, "PANEL_0002 0002"));
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {{"3", "OK 3"}, {"-3", "OK -3"}, {"3.5", "OK 3.5"}};
    for (const Case& c : cases) {
        DialogDriver::SetText(d, IDC_LVAR_VALUE, c.text);
        DialogDriver::Click(d, IDC_LVAR_SET);
        EXPECT_TRUE(WaitFor([&] { return sim->Command("wasm get PANEL_0002") == c.value; })) << c.text;
    }
    EXPECT_EQ(sim->Command("wasm get PANEL_0001"), "OK 1");
    ASSERT_TRUE(driver.Close(d, IDC_LVAR_DONE));
}

TEST_F(WasmTools, CalculatorCodeRunsAndTheEditEmpties) {
    HWND d = driver.Open(40070, "Execute Calculator Code");
    ASSERT_NE(d, nullptr);
    DialogDriver::SetText(d, IDC_CALC_EDIT, "1 (>L:PANEL_0001)");
    DialogDriver::Click(d, IDC_CALC_EXECUTE);
    EXPECT_TRUE(sim->JournalHas("wasm calc \"1 (>L:PANEL_0001)\"", Patience));
    EXPECT_EQ(DialogDriver::Text(d, IDC_CALC_EDIT), "");
    ASSERT_TRUE(driver.Close(d, IDC_CALC_DONE));
}

TEST_F(WasmTools, PanelLvarsAreLoggedInByteOrder) {
    ASSERT_TRUE(sim->Ok("wasm lvar b_low 1"));
    ASSERT_TRUE(sim->Ok("wasm lvar B_UP 2"));
    ASSERT_TRUE(WaitFor([] { return Has("5 L:vars & 3 H:vars now available"); })) << folder->Log();
    IpcClient c;
    ASSERT_TRUE(IpcOpen(c, driver.main));
    IpcBegin(c);
    uint32_t control[2] = {1114, 0};
    ASSERT_TRUE(IpcAddWrite(c, 0x3110, sizeof control, control));
    ASSERT_EQ(IpcSend(c), 1);
    IpcClose(c);
    ASSERT_TRUE(WaitFor([] { return Has("      L:b_low = 1.000000"); })) << folder->Log();
    std::string log = folder->Log();
    size_t head = log.find("   Panel includes these local variables:");
    ASSERT_NE(head, std::string::npos);
    size_t up = log.find("      L:B_UP = 2.000000", head), panel = log.find("      L:PANEL_0000 = 0.000000", head),
           low = log.find("      L:b_low = 1.000000", head);
    EXPECT_LT(up, panel);
    EXPECT_LT(panel, low);
}

}  // namespace
