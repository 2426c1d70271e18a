// The WASM interface end to end: TAVRIX7.exe connected to the stand-in, whose
// module lists 1100 L:vars in eight name areas (full ones at 146 names), three
// H:vars and two value areas. The test add-on DLL sends the L:var requests
// from inside the process; the stand-in's journal shows what reached the module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ipc_client.h"
#include "tests/simconnect/standin_control.h"
#include "test_support.h"

namespace {

struct WasmRequest {
    uint32_t message;
    uint32_t index;
    double value;
    char name[64];
};

class WasmEndToEnd : public ::testing::Test {
protected:
    static Standin* sim;
    static Process* tavrix;
    static TavrixFolder* folder;
    static HWND main;
    static std::string appData;

    static void SetUpTestSuite() {
        folder = new TavrixFolder("wasm_e2e",
                                  "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\n"
                                  "StopWAPIInMenu=Yes\r\n[WAPI]\r\nLogLevel=Debug\r\n");
        std::string probe = BuildDir() + "\\tests\\probes\\test_addon.dll";
        ASSERT_TRUE(CopyFileA(probe.c_str(), (folder->folder + "test_addon.dll").c_str(), FALSE));
        sim = new Standin;
        tavrix = new Process;
        ASSERT_TRUE(sim->Start("wasm_e2e_" + std::to_string(GetCurrentProcessId()), "-window"));
        ASSERT_TRUE(sim->Ok("wasm lvars 1100"));
        ASSERT_TRUE(sim->Ok("wasm hvars 3"));
        // The simulator's UserCfg.opt under this run's own APPDATA names the
        // stand-in's packages folder, which holds the module's marker.
        appData = FreshFolder("wasm_e2e_appdata");
        appData.pop_back();
        std::string user = appData + "\\Microsoft Flight Simulator 2024\\";
        CreateDirectoryA(user.c_str(), nullptr);
        ASSERT_TRUE(WriteTextFile(user + "UserCfg.opt",
                                  "Version 64\r\nInstalledPackagesPath \"" + sim->userFolder + "Packages\"\r\n"));
        SetEnvironmentVariableA("APPDATA", appData.c_str());
        ASSERT_NE(nullptr, FindProcessWindow("AceApp", sim->Proc().Id(), Patience));
        ASSERT_TRUE(StartTavrix(*tavrix, *folder));
        main = FindProcessWindow("FS98MAIN", tavrix->Id(), Patience);
        ASSERT_TRUE(WaitFor([] { return Has("Number of FS control/events registered"); })) << folder->Log();
        ASSERT_TRUE(sim->Ok("scenario flying"));
        ASSERT_TRUE(WaitFor([] { return Has("Lvars received: 1100 L:vars & 3 H:vars now available"); }))
            << folder->Log();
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
    static int Count(const std::string& text) {
        std::string log = folder->Log();
        int n = 0;
        for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) n++;
        return n;
    }

    // Has the add-on send one request and waits for its record.
    std::string AddonSends(uint32_t message, const char* name, double value = 0, uint32_t index = 0,
                           const std::string& expect = "") {
        WasmRequest r{message, index, value, {}};
        snprintf(r.name, sizeof r.name, "%s", name);
        IpcClient c;
        if (!IpcOpen(c, main)) return "no IPC";
        IpcBegin(c);
        IpcAddWrite(c, 0x6690, sizeof r, &r);
        IpcSend(c);
        IpcClose(c);
        std::string record = folder->folder + "test_addon.dll.txt";
        std::string line;
        WaitFor([&] {
            std::string all = ReadTextFile(record);
            size_t p = all.rfind("wasm ");
            if (p == std::string::npos) return false;
            line = all.substr(p, all.find_first_of("\r\n", p) - p);
            return expect.empty() ? true : line.find(expect) != std::string::npos;
        });
        // The next request is told apart by clearing the record.
        WriteTextFile(record, "");
        return line;
    }
    std::string ReadText(uint16_t offset) {
        IpcClient c;
        if (!IpcOpen(c, main)) return "no IPC";
        IpcBegin(c);
        uint8_t* text = IpcAddRead(c, offset, 256);
        std::string out = "read failed";
        if (IpcSend(c) == 1 && text) out.assign(reinterpret_cast<char*>(text), strnlen(reinterpret_cast<char*>(text), 256));
        IpcClose(c);
        return out;
    }
    static std::string WindowTexts() {
        std::string all;
        EnumChildWindows(main, [](HWND w, LPARAM p) -> BOOL {
            char text[8192] = "";
            SendMessageTimeoutA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 2000, nullptr);
            *reinterpret_cast<std::string*>(p) += text;
            return TRUE;
        }, reinterpret_cast<LPARAM>(&all));
        return all;
    }
    bool ClientConnected() {
        std::vector<std::string> lines;
        sim->Command("conns", &lines);
        for (const std::string& l : lines)
            if (l.find("TAVRIX-WASM-IF") != std::string::npos) return true;
        return false;
    }
};
Standin* WasmEndToEnd::sim;
Process* WasmEndToEnd::tavrix;
TavrixFolder* WasmEndToEnd::folder;
HWND WasmEndToEnd::main;
std::string WasmEndToEnd::appData;

TEST_F(WasmEndToEnd, WelcomeCountsAndFolders) {
    EXPECT_TRUE(WaitFor([] { return WindowTexts().find("1100 Lvars, 3 hvars") != std::string::npos; }))
        << WindowTexts();
    EXPECT_EQ(ReadText(0x3E00), sim->userFolder + "Packages\\");
    EXPECT_EQ(ReadText(0x1000), appData + "\\Microsoft Flight Simulator 2024\\");
}

TEST_F(WasmEndToEnd, AddonReadsLvarsAndFollowsAChange) {
    EXPECT_EQ(AddonSends(0x50A, "TEST_LVAR_1050"), "wasm 50A TEST_LVAR_1050 -> 1050");   // second value area
    EXPECT_EQ(AddonSends(0x50A, "TEST_LVAR_0145"), "wasm 50A TEST_LVAR_0145 -> 145");    // end of a full area
    EXPECT_EQ(AddonSends(0x50A, "test_lvar_0145"), "wasm 50A test_lvar_0145 -> 0");      // exact names only
    ASSERT_TRUE(sim->Ok("wasm lvar TEST_LVAR_1050 77.25"));
    EXPECT_NE(AddonSends(0x50A, "TEST_LVAR_1050", 0, 0, "-> 77.25"), "");
    bool followed = WaitFor([&] { return AddonSends(0x50A, "TEST_LVAR_1050") == "wasm 50A TEST_LVAR_1050 -> 77.25"; });
    EXPECT_TRUE(followed);
    EXPECT_EQ(AddonSends(0x50C, "", 0, 1099), "wasm 50C 1099 -> TEST_LVAR_1099");
    EXPECT_EQ(AddonSends(0x50C, "", 0, 1100), "wasm 50C 1100 -> ");
    EXPECT_EQ(AddonSends(0x50D, "TEST_LVAR_0042"), "wasm 50D TEST_LVAR_0042 -> 42");
    EXPECT_EQ(AddonSends(0x50D, "NO_SUCH_LVAR"), "wasm 50D NO_SUCH_LVAR -> -1");
}

TEST_F(WasmEndToEnd, AddonSetsLandInTheModule) {
    AddonSends(0x50B, "TEST_LVAR_0005", 12.5);
    EXPECT_TRUE(sim->JournalHas("wasm area-set TEST_LVAR_0005 = 12.5", Patience));
    AddonSends(0x51D, "", 3.25, 7);
    EXPECT_TRUE(sim->JournalHas("wasm area-set TEST_LVAR_0007 = 3.25", Patience));
    AddonSends(0x514, "BRAND_NEW_LVAR", 9);
    EXPECT_TRUE(sim->JournalHas("wasm created BRAND_NEW_LVAR", Patience));
    EXPECT_TRUE(WaitFor([] { return sim->Command("wasm get BRAND_NEW_LVAR") == "OK 9"; }))
        << sim->Command("wasm get BRAND_NEW_LVAR");
    AddonSends(0x517, "H:TEST_HVAR_001");
    EXPECT_TRUE(sim->JournalHas("wasm hvar H:TEST_HVAR_001 1", Patience));
    // The new L:var came with a new configuration: the lists were loaded again.
    EXPECT_TRUE(WaitFor([] { return Has("Lvars received: 1101 L:vars & 3 H:vars now available"); }));
}

// Offset 0x7C50: a command text, with its value from 0x7C90. The text ends at
// 0x7C8F even when all 64 bytes are written without an end.
TEST_F(WasmEndToEnd, CommandTextAt7C50) {
    auto write = [&](const std::string& text, const void* value, size_t valueSize) {
        uint8_t area[128] = {};
        memcpy(area, text.data(), text.size() < 64 ? text.size() : 64);
        memcpy(area + 64, value, valueSize);
        IpcClient c;
        ASSERT_TRUE(IpcOpen(c, main));
        IpcBegin(c);
        IpcAddWrite(c, 0x7C50, sizeof area, area);
        EXPECT_EQ(IpcSend(c), 1);
        IpcClose(c);
    };
    auto logs = [] { return folder->Log() + ReadTextFile(folder->folder + "TAVRIX_WASMIF.log"); };
    struct Case {
        std::string text, value;
        std::string journal;   // what reaches the module, or
        std::string logLine;   // what is logged instead
    };
    const std::string head = "1 (>L:TEST_CALC_", longCode = head + std::string(64 - head.size(), 'X');
    const Case cases[] = {
        {"L:TEST_LVAR_0009", "4.5", "wasm area-set TEST_LVAR_0009 = 4.5", ""},
        {"H:TEST_HVAR_002", "", "wasm hvar H:TEST_HVAR_002 1", ""},
        {"1 (>L:TEST_CALC)", "", "wasm calc \"1 (>L:TEST_CALC)\"", ""},
        {longCode, "value after the end", "wasm calc \"" + longCode + "\"", ""},
        {"L:NO_SUCH_LVAR", "1", "", "Error setting Client Data lvar value: NO_SUCH_LVAR=1 (No lvar with that name found)"},
        {"H:NO_SUCH_HVAR", "", "", "Error activating hvar 'H:NO_SUCH_HVAR': No hvar with that name found"},
        {"I:NO_SUCH_EVENT", "", "", "*** Input Event written to offset 0x7C50 not found: 'NO_SUCH_EVENT'"},
        {"P:NO_SUCH_PRESET", "", "", "*** Preset written to offset 0x7C50 not found: 'NO_SUCH_PRESET'"},
    };
    for (const Case& c : cases) {
        size_t mark = sim->Journal().size();
        write(c.text, c.value.c_str(), c.value.size() + 1);
        if (!c.journal.empty()) {
            const std::string& expected = c.journal;
            EXPECT_TRUE(WaitFor([&] {
                std::vector<std::string> j = sim->Journal();
                for (size_t i = mark; i < j.size(); i++)
                    if (j[i] == expected || j[i].find(expected) != std::string::npos) return true;
                return false;
            })) << c.text;
        } else {
            EXPECT_TRUE(WaitFor([&] { return logs().find(c.logLine) != std::string::npos; })) << c.text;
        }
    }
    // An input event by the start of its name, with the whole-number value.
    // The simulator lists its input events once flying: asked until it has.
    double on = 1.75;
    std::string sent;
    EXPECT_TRUE(WaitFor([&] {
        size_t mark = sim->Journal().size();
        write("I:AUTOPILOT_MASTER_AND_MORE", &on, sizeof on);
        return WaitFor([&] {
            std::vector<std::string> j = sim->Journal();
            for (size_t i = mark; i < j.size(); i++)
                if (j[i].find("SetInputEvent") != std::string::npos) sent = j[i];
            return !sent.empty();
        }, 1000);
    }));
    for (char& ch : sent) ch = char(tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(sent.find("000000000000f03f"), std::string::npos) << sent;   // 1.0
}

TEST_F(WasmEndToEnd, MenuListsLvarsAndHvars) {
    PostMessageA(main, WM_COMMAND, 40066, 0);
    EXPECT_TRUE(WaitFor([] { return Has("We have 1") && Has("    ID=1099 TEST_LVAR_1099 = "); }));
    PostMessageA(main, WM_COMMAND, 40067, 0);
    EXPECT_TRUE(WaitFor([] { return Has("ID=002 H:TEST_HVAR_002"); }));
    EXPECT_TRUE(WaitFor([] { return WindowTexts().find("002: H:TEST_HVAR_002") != std::string::npos; }));
}

// Runs last: the menu stops the client (StopWAPIInMenu), flying starts it
// again; Disconnect stops it and Connect starts it afresh.
TEST_F(WasmEndToEnd, ZMenuDisconnectAndConnect) {
    int loads = Count("Lvars received: ");
    ASSERT_TRUE(sim->Ok("scenario mainmenu"));
    EXPECT_TRUE(WaitFor([] { return Has("Stopping WAPI (as MSFS in"); })) << folder->Log();
    EXPECT_TRUE(WaitFor([&] { return !ClientConnected(); }));
    ASSERT_TRUE(sim->Ok("scenario flying"));
    EXPECT_TRUE(WaitFor([&] { return Count("Lvars received: ") > loads; })) << folder->Log();
    EXPECT_TRUE(ClientConnected());

    loads = Count("Lvars received: ");
    PostMessageA(main, WM_COMMAND, 40064, 0);
    EXPECT_TRUE(WaitFor([&] { return !ClientConnected(); }));
    PostMessageA(main, WM_COMMAND, 40062, 0);
    EXPECT_TRUE(WaitFor([] { return Has("Starting WAPI (on MSFS connect, SimConnect started)..."); }))
        << folder->Log();
    EXPECT_TRUE(WaitFor([&] { return Count("Lvars received: ") > loads; })) << folder->Log();
    EXPECT_TRUE(ClientConnected());
}

// With LogSeparately the client writes its own log beside the program (not in
// the current folder), and its lines stay out of the program log.
TEST(WasmOwnLog, LogSeparatelyWritesBesideTheProgram) {
    TavrixFolder folder("wasm_e2e_own_log",
                        "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\n"
                        "[WAPI]\r\nLogSeparately=yes please\r\n");
    Standin sim;
    Process tavrix;
    ASSERT_TRUE(sim.Start("wasm_own_log_" + std::to_string(GetCurrentProcessId()), "-window"));
    std::string appData = FreshFolder("wasm_own_log_appdata");
    appData.pop_back();
    std::string user = appData + "\\Microsoft Flight Simulator 2024\\";
    CreateDirectoryA(user.c_str(), nullptr);
    ASSERT_TRUE(WriteTextFile(user + "UserCfg.opt", "InstalledPackagesPath \"" + sim.userFolder + "Packages\"\r\n"));
    SetEnvironmentVariableA("APPDATA", appData.c_str());
    ASSERT_NE(nullptr, FindProcessWindow("AceApp", sim.Proc().Id(), Patience));
    ASSERT_TRUE(StartTavrix(tavrix, folder));
    ASSERT_TRUE(WaitFor([&] { return folder.Log().find("Number of FS control/events registered") != std::string::npos; }));
    ASSERT_TRUE(sim.Ok("scenario flying"));
    std::string own = folder.folder + "TAVRIX_WASMIF.log";
    EXPECT_TRUE(WaitFor([&] { return ReadTextFile(own).find("Lvars received: 3 L:vars & 1 H:vars now available") !=
                                     std::string::npos; }))
        << ReadTextFile(own) << folder.Log();
    EXPECT_EQ(folder.Log().find("[INFO]:"), std::string::npos);
    EXPECT_EQ(StopTavrix(tavrix), 0);
}

}  // namespace
