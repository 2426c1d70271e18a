// Offsets bound to L:vars and input events, presets, macros, text commands
// and custom events end to end: TAVRIX7.exe connected to the stand-in playing
// the WASM module, an IPC client reading and writing offsets, and the
// stand-in's journal showing what reached the simulator and the module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ipc_client.h"
#include "tests/simconnect/standin_control.h"
#include "test_support.h"

namespace {

const char* const Settings =
    "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\n"
    "LogButtonsKeys=Yes\r\nLogEvents=Yes\r\n"
    "[LvarOffsets]\r\n"
    "0=L:TEST_LVAR_0001=UB66C0\r\n"
    "1=TEST_LVAR_0002 =  x66C8 ; a double\r\n"
    "2=TEST_LVAR_0003=SW66C3\r\n"
    "3=TEST_LVAR_0004=SB66C4\r\n"
    "4=TEST_LVAR_0005=UD66D8\r\n"
    "5=TEST_LVAR_0006=SD66DC\r\n"
    "6=TEST_LVAR_0007=F66E0\r\n"
    "7=; nothing but a comment\r\n"
    "8=TEST_LVAR_0001=UB66E8\r\n"
    "9=TEST_LVAR_0009=UB66C0\r\n"
    "10=NO_SUCH_LVAR=UB66EA\r\n"
    "11=junk\r\n"
    "[LvarsLogged]\r\n0=L:TEST_LVAR_0010 ; watched\r\nDisplayToWindow=Yes\r\n"
    "[InputEventOffsets]\r\n0=I:autopilot_master=UW66D0\r\n"
    "[EventFiles]\r\n0=Other\r\n1=Another\r\n3=Bad\r\n"
    "[MacroFiles]\r\n5=Bad\r\n";

const char* const Presets =
    "// Test/Group\r\n"
    "AtPreset#@ (>L:AT_VALUE)\r\n"
    "ParamTwice#$Param (>L:P1) $Param (>L:P2)\r\n"
    "NoParam#1 (>K:AP_MASTER)\r\n";

const char* const Macros =
    "[Macros]\r\n"
    "1=L:TEST_LVAR_0020=INC,25\r\n"
    "2=L:TEST_LVAR_0021\r\n2.1=SET,5\r\n2.02=TOG\r\n"
    "3=L:TEST_LVAR_0023=SET,77\r\n";

const char* const Events = "[Events]\r\n1=TEST_CUSTOM_A\r\n2=TEST_CUSTOM_B\r\n";

class WasmBindings : public ::testing::Test {
protected:
    static Standin* sim;
    static Process* tavrix;
    static TavrixFolder* folder;
    static HWND main;

    static void SetUpTestSuite() {
        folder = new TavrixFolder("wasm_bindings", Settings);
        ASSERT_TRUE(WriteTextFile(folder->folder + "myevents.txt", Presets));
        ASSERT_TRUE(WriteTextFile(folder->folder + "Cab.MCRO", Macros));
        ASSERT_TRUE(WriteTextFile(folder->folder + "TestAir.EVT", Events));
        // Hostile files beside them: nothing of these may be taken, the program serves on.
        ASSERT_TRUE(WriteTextFile(folder->folder + "events.txt",
                                  std::string(5000, 'x') + "#tail # more\r\na#b#c\r\n///#\r\nx" + std::string(1, '\0') +
                                      "#y\r"));
        ASSERT_TRUE(WriteTextFile(folder->folder + "Bad.MCRO", "[Macros]\r\n1=K,abc\r\n2=" + std::string(300, 'M') +
                                                                   "\r\n2.1=C0\r\n3=L:" + std::string(90, 'Z') + "=TOG\r\n"));
        ASSERT_TRUE(WriteTextFile(folder->folder + "Bad.EVT", "[Events]\r\n0=" + std::string(200, 'E') + "\r\n256=PAST\r\n"));
        sim = new Standin;
        tavrix = new Process;
        ASSERT_TRUE(sim->Start("wasm_bind_" + std::to_string(GetCurrentProcessId()), "-window"));
        ASSERT_TRUE(sim->Ok("wasm lvars 30"));
        const char* values[][2] = {{"TEST_LVAR_0001", "17.9"},   {"TEST_LVAR_0002", "2.5"},
                                   {"TEST_LVAR_0003", "-300"},   {"TEST_LVAR_0004", "-5"},
                                   {"TEST_LVAR_0005", "3000000000"}, {"TEST_LVAR_0006", "-123456"},
                                   {"TEST_LVAR_0007", "1.25"},   {"TEST_LVAR_0022", "0"}};
        for (auto& v : values) ASSERT_TRUE(sim->Ok(std::string("wasm lvar ") + v[0] + " " + v[1]));
        std::string appData = FreshFolder("wasm_bind_appdata");
        appData.pop_back();
        std::string user = appData + "\\Microsoft Flight Simulator 2024\\";
        CreateDirectoryA(user.c_str(), nullptr);
        ASSERT_TRUE(WriteTextFile(user + "UserCfg.opt",
                                  "InstalledPackagesPath \"" + sim->userFolder + "Packages\"\r\n"));
        SetEnvironmentVariableA("APPDATA", appData.c_str());
        ASSERT_NE(nullptr, FindProcessWindow("AceApp", sim->Proc().Id(), Patience));
        ASSERT_TRUE(StartTavrix(*tavrix, *folder));
        main = FindProcessWindow("FS98MAIN", tavrix->Id(), Patience);
        ASSERT_TRUE(WaitFor([] { return Has("Number of FS control/events registered"); })) << folder->Log();
        ASSERT_TRUE(sim->Ok("scenario flying"));
        ASSERT_TRUE(WaitFor([] { return Has("Lvars received: 30 L:vars"); })) << folder->Log();
        ASSERT_TRUE(WaitFor([] { return Has("**** Adding Input Event 'autopilot_master' to offset 0x66D0"); }))
            << folder->Log();
        ASSERT_TRUE(WaitFor([] { return Has("Lvars/Hvars received - checking aircraft autos"); }))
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
    static bool Write(uint16_t offset, const void* data, uint32_t size) {
        IpcClient c;
        if (!IpcOpen(c, main)) return false;
        IpcBegin(c);
        bool ok = IpcAddWrite(c, offset, size, data) && IpcSend(c) == 1;
        IpcClose(c);
        return ok;
    }
    template <typename T>
    static T Read(uint16_t offset) {
        T v{};
        IpcClient c;
        if (!IpcOpen(c, main)) return v;
        IpcBegin(c);
        uint8_t* data = IpcAddRead(c, offset, sizeof(T));
        if (data && IpcSend(c) == 1) memcpy(&v, data, sizeof v);
        IpcClose(c);
        return v;
    }
    template <typename T>
    static bool Shows(uint16_t offset, T expected) {
        return WaitFor([&] { return Read<T>(offset) == expected; });
    }
    static void Control(uint32_t control, int32_t parameter) {
        uint32_t pair[2] = {control, static_cast<uint32_t>(parameter)};
        Write(0x3110, pair, sizeof pair);
    }
    // The 0x0D70 text command with its parameter at 0x0D6C.
    static void TextCommand(const char* text, int32_t parameter) {
        char block[40] = {};
        snprintf(block, sizeof block, "%s", text);
        IpcClient c;
        if (!IpcOpen(c, main)) return;
        IpcBegin(c);
        IpcAddWrite(c, 0x0D6C, 4, &parameter);
        IpcAddWrite(c, 0x0D70, sizeof block, block);
        IpcSend(c);
        IpcClose(c);
    }
};
Standin* WasmBindings::sim;
Process* WasmBindings::tavrix;
TavrixFolder* WasmBindings::folder;
HWND WasmBindings::main;

TEST_F(WasmBindings, LvarOffsetsReadTheModulesValuesConverted) {
    EXPECT_EQ(Read<uint8_t>(0x66C0), 17);
    EXPECT_EQ(Read<double>(0x66C8), 2.5);
    EXPECT_EQ(Read<int16_t>(0x66C2), -300);   // SW at 66C3 lies at 66C2
    EXPECT_EQ(Read<int8_t>(0x66C4), -5);
    EXPECT_EQ(Read<uint32_t>(0x66D8), 3000000000u);
    EXPECT_EQ(Read<int32_t>(0x66DC), -123456);
    EXPECT_EQ(Read<float>(0x66E0), 1.25f);
    EXPECT_EQ(Read<uint8_t>(0x66E8), 0);      // the duplicate L:var got no offset
    std::string log = folder->Log();
    EXPECT_NE(log.find("**** Lvar 'TEST_LVAR_0001' already added to offsets - occurence for offset 66E8 will be ignored"),
              std::string::npos);
    EXPECT_NE(log.find("**** Offset 66C0 already in use - occurence for lvar 'TEST_LVAR_0009' will be ignored"),
              std::string::npos);
    EXPECT_NE(log.find("**** Lvar 'NO_SUCH_LVAR' not found: cannot add to offset UB66EA"), std::string::npos);
    EXPECT_NE(log.find("**** Illegal lvar offset found in section 'LvarOffsets': 11=junk"), std::string::npos);
    EXPECT_EQ(log.find("Illegal lvar offset found in section 'LvarOffsets': 7="), std::string::npos);

    ASSERT_TRUE(sim->Ok("wasm lvar TEST_LVAR_0002 9.75"));
    EXPECT_TRUE(Shows<double>(0x66C8, 9.75));
    ASSERT_TRUE(sim->Ok("wasm lvar TEST_LVAR_0003 1234"));
    EXPECT_TRUE(Shows<int16_t>(0x66C2, 1234));
}

TEST_F(WasmBindings, ClientWritesReachTheModule) {
    uint8_t ub = 200;
    ASSERT_TRUE(Write(0x66C0, &ub, 1));
    EXPECT_TRUE(sim->JournalHas("wasm event-set TEST_LVAR_0001 = 200", Patience));
    EXPECT_TRUE(Shows<uint8_t>(0x66C0, 200));
    uint8_t sb = 0xC8;
    ASSERT_TRUE(Write(0x66C4, &sb, 1));
    EXPECT_TRUE(sim->JournalHas("wasm event-sets TEST_LVAR_0004 = -56", Patience));
    EXPECT_TRUE(Shows<int8_t>(0x66C4, -56));
    int32_t sd = -5000;
    ASSERT_TRUE(Write(0x66DC, &sd, 4));
    EXPECT_TRUE(sim->JournalHas("wasm area-set TEST_LVAR_0006 = -5000", Patience));
    EXPECT_TRUE(Shows<int32_t>(0x66DC, -5000));
    float f = 2.5f;
    ASSERT_TRUE(Write(0x66E0, &f, 4));
    EXPECT_TRUE(sim->JournalHas("wasm area-set TEST_LVAR_0007 = 2.5", Patience));
    EXPECT_TRUE(Shows<float>(0x66E0, 2.5f));
}

TEST_F(WasmBindings, LoggedLvarsAndTheirWindow) {
    // DisplayToWindow=Yes: a display window "Lvar Log" in the program's process.
    HWND window = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (window = FindWindowA("LuaExtWindow", "Lvar Log")) != nullptr; }))
        << folder->Log();
    EXPECT_FALSE(Has("**** Failed creating lvar log window ****"));
    ASSERT_TRUE(sim->Ok("wasm lvar TEST_LVAR_0010 42"));
    EXPECT_TRUE(WaitFor([] { return Has("Lvar updated: TEST_LVAR_0010 = 42.000000"); })) << folder->Log();
}

TEST_F(WasmBindings, InputEventBoundToAnOffset) {
    uint16_t v = 0x1234;
    ASSERT_TRUE(Write(0x66D0, &v, 2));
    // 4660.0 as the double's bytes.
    EXPECT_TRUE(sim->JournalHas("SetInputEvent", Patience));
    EXPECT_TRUE(sim->JournalHas("x000000000034B240", Patience));
    // Under 2024 the written field is readable at once.
    EXPECT_EQ(Read<uint16_t>(0x66D0), 0x1234);
    EXPECT_TRUE(WaitFor([] {
        return Has("Executing Input Event 'AUTOPILOT_MASTER' from offset 0x66D0 with unsigned short value 4660");
    })) << folder->Log();
}

TEST_F(WasmBindings, PresetsThroughControlNumbers) {
    Control(0x400000 | 0, 7);
    EXPECT_TRUE(sim->JournalHas("wasm calc \"7 (>L:AT_VALUE)\"", Patience));
    Control(0x400000 | 0, -1);
    EXPECT_TRUE(sim->JournalHas("wasm calc \"-1 (>L:AT_VALUE)\"", Patience));
    Control(0x400000 | 1, 12);
    EXPECT_TRUE(sim->JournalHas("wasm calc \"12 (>L:P1) 12 (>L:P2)\"", Patience));
    Control(0x400000 | 2, 99);
    EXPECT_TRUE(sim->JournalHas("wasm calc \"1 (>K:AP_MASTER)\"", Patience));
}

TEST_F(WasmBindings, MacrosFromAFile) {
    char numbered[32] = "";
    GetPrivateProfileStringA("MacroFiles", "1", "", numbered, sizeof numbered, (folder->folder + "TAVRIX7.ini").c_str());
    EXPECT_STREQ(numbered, "Cab");
    Control(0x800000 | 1 << 16 | 1, 0);   // INC up to 25: 20 becomes 21
    EXPECT_TRUE(sim->JournalHas("wasm area-set TEST_LVAR_0020 = 21", Patience));
    Control(0x800000 | 1 << 16 | 2, 0);   // SET 5, then TOG (keys 2.1 and 2.02)
    EXPECT_TRUE(sim->JournalHas("wasm area-set TEST_LVAR_0021 = 5", Patience));
    EXPECT_TRUE(sim->JournalHas("wasm area-set TEST_LVAR_0021 = 0", Patience));
}

TEST_F(WasmBindings, TextCommandsAtTheMacroOffset) {
    double d = 1.5;
    ASSERT_TRUE(Write(0x66F0, &d, 8));
    TextCommand(":::NEW_LVAR_X", 0x66F0);
    EXPECT_TRUE(sim->JournalHas("wasm calc \"::NEW_LVAR_X = 1.500000\"", Patience));
    EXPECT_TRUE(sim->JournalHas("wasm created NEW_LVAR_X", Patience));
    ASSERT_TRUE(sim->Ok("wasm lvar TEST_LVAR_0012 321.6"));
    // Unsigned 16-bit, rounded; asked again until the client has the module's new value.
    EXPECT_TRUE(WaitFor([] {
        TextCommand(":TEST_LVAR_0012", 0x66FC | 5 << 16);
        return Read<uint16_t>(0x66FC) == 322;
    }));
    TextCommand("Cab:l:test_lvar_0023", 0);
    EXPECT_TRUE(sim->JournalHas("wasm area-set TEST_LVAR_0023 = 77", Patience));
    TextCommand("Lua Kill:..\\evil", 0);
    EXPECT_TRUE(WaitFor([] { return Has("**** Lua plug-in name '..\\evil' refused"); })) << folder->Log();
}

TEST_F(WasmBindings, HostileFilesLeaveTheRestWorking) {
    EXPECT_TRUE(Has("*** Preset line longer than 1090 characters"));
    EXPECT_TRUE(Has("3 Calculator Code presets have been loaded and are available for use"));
    // The over-long event name is mapped cut to 64 characters.
    EXPECT_TRUE(sim->JournalHas("\"" + std::string(64, 'E') + "\"", Patience));
    uint32_t probe = 0xA5A5A5A5;
    ASSERT_TRUE(Write(0x66F4, &probe, 4));   // still serving
    EXPECT_TRUE(Shows<uint32_t>(0x66F4, probe));
    EXPECT_TRUE(tavrix->Running());
}

TEST_F(WasmBindings, CustomEventsFromAnEventFile) {
    // Keys 0 and 1 of [EventFiles] are taken: the file gets 2, its events 0x8201 and 0x8202.
    std::string ini = ReadTextFile(folder->folder + "TAVRIX7.ini");
    EXPECT_NE(ini.find("2=TestAir"), std::string::npos);
    EXPECT_TRUE(sim->JournalHas("MapClientEventToSimEvent 33281 \"TEST_CUSTOM_A\"", Patience));
    EXPECT_TRUE(sim->JournalHas("MapClientEventToSimEvent 33282 \"TEST_CUSTOM_B\"", Patience));
    Control(0x8201, 3);
    EXPECT_TRUE(WaitFor([] {
        return Has("*** EVENT (Custom): Cntrl= 33281 (0x00008201), Param= 3 (0x00000003) TEST_CUSTOM_A");
    })) << folder->Log();
}

// Runs last: the simulator goes to its main menu. The "Lvar Log" window of the
// logged L:vars does not outlive the flight.
TEST_F(WasmBindings, LvarLogWindowClosesInTheMainMenu) {
    ASSERT_TRUE(WaitFor([] { return FindWindowA("LuaExtWindow", "Lvar Log") != nullptr; })) << folder->Log();
    ASSERT_TRUE(sim->Ok("scenario mainmenu"));
    EXPECT_TRUE(WaitFor([] { return FindWindowA("LuaExtWindow", "Lvar Log") == nullptr; })) << folder->Log();
    EXPECT_TRUE(tavrix->Running());
}

}  // namespace
