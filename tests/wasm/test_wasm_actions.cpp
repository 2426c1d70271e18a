// The WASM-side actions in this process: offset binding lines and field
// conversions, [LvarOffsets] and [InputEventOffsets] loading (hostile tables
// too), macro parsing and macro operations against the stand-in's module,
// text commands, presets (hostile files, parameters, the combo box) and
// custom event files. The WASM client runs here against the stand-in; its
// journal shows what reached the module and the simulator.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "controls/dispatcher/dispatcher.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_dispatch.h"
#include "options_ui/list_line/list_line.h"
#include "program_log.h"
#include "simconnect/simconnect.h"
#include "tests/simconnect/standin_control.h"
#include "wasm/client/wapi_logger.h"
#include "wasm/client/wasm_client.h"
#include "wasm/custom_events/custom_events.h"
#include "wasm/input_events.h"
#include "wasm/lvar_offsets/lvar_offsets.h"
#include "wasm/macros/macro_actions.h"
#include "wasm/macros/macro_files.h"
#include "wasm/offset_fields/offset_fields.h"
#include "wasm/presets.h"

namespace {

std::string Log(const std::string& dir) { return ReadTextFile(dir + "TAVRIX7.log"); }
bool Has(const std::string& dir, const std::string& text) { return Log(dir).find(text) != std::string::npos; }

// ---- binding lines and fields (no simulator) ------------------------------------------

TEST(OffsetFields, BindingLines) {
    struct Case {
        const char* value;
        int result;
        const char* name;
        int32_t code;
        uint32_t offset;
    } cases[] = {
        {"L:NAME=UB66C0", 1, "L:NAME", -1, 0x66C0},
        {"NAME  =   x66C8 ; note", 1, "NAME", 8, 0x66C8},
        {"N=SW66C3", 1, "N", 2, 0x66C3},
        {"N=SB66C4", 1, "N", 1, 0x66C4},
        {"N=UD66D8", 1, "N", -4, 0x66D8},
        {"N=SD66DC", 1, "N", 4, 0x66DC},
        {"N=F66E0", 1, "N", 16, 0x66E0},
        {"N=UW66D0 and more", 1, "N", -2, 0x66D0},
        {"N=0x1234", 1, "N", 8, 0x1234},
        {"N=123456", 1, "N", 8, 0x1234},     // four digits count
        {"N=FFFF", 1, "N", 16, 0xFFF},       // "F" is the float prefix
        {"N=xFFFF", 1, "N", 8, 0xFFFF},
        {"N=xZZZZ", 1, "N", 8, 0},
        {"N=", 1, "N", 8, 0},
        {"; only a comment", 0, "", 0, 0},
        {"   ", 0, "", 0, 0},
        {"junk", -1, "", 0, 0},
        {"=", -1, "", 0, 0},
    };
    for (const Case& c : cases) {
        OffsetBinding b{};
        EXPECT_EQ(SplitOffsetBinding(c.value, &b), c.result) << c.value;
        if (c.result != 1) continue;
        EXPECT_STREQ(b.name, c.name) << c.value;
        EXPECT_EQ(b.sizeCode, c.code) << c.value;
        EXPECT_EQ(b.offset, c.offset) << c.value;
    }
    // 199 characters and more are cut, never read past.
    std::string longValue = std::string(150, 'N') + "=" + std::string(300, 'x');
    OffsetBinding b{};
    EXPECT_EQ(SplitOffsetBinding(longValue.c_str(), &b), 1);
    EXPECT_EQ(strlen(b.name), 150u);
}

TEST(OffsetFields, DoublesIntoFieldsAreDefined) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double v;
        int32_t code;
        uint32_t offset, at;
        uint64_t bytes;   // what the field holds afterwards
    } cases[] = {
        {200.7, -1, 0x100, 0x100, 200},
        {-56, 1, 0x100, 0x100, 0xC8},
        {300, -1, 0x100, 0x100, 44},                // the low bits
        {-300, 2, 0x101, 0x100, 0xFED4},           // aligned down
        {3e9, -4, 0x102, 0x100, 3000000000u},      // through 64 bits
        {-123456.9, 4, 0x100, 0x100, 0xFFFE1DC0},
        {nan, 4, 0x100, 0x100, 0},
        {nan, -4, 0x100, 0x100, 0},
        {1e20, 4, 0x100, 0x100, 0x7FFFFFFF},
        {-1e20, 4, 0x100, 0x100, 0x80000000},
        {1e30, -4, 0x100, 0x100, 0xFFFFFFFF},
        {1e300, -1, 0xFFFF, 0xFFFF, 0xFF},
        {2.5, 8, 0xFFFF, 0xFFF8, 0x4004000000000000ull},
    };
    static uint8_t image[65536];
    for (const Case& c : cases) {
        memset(image, 0xAA, sizeof image);
        StoreFieldFromDouble(image, c.offset, c.code, c.v);
        uint64_t got = 0;
        memcpy(&got, image + c.at, FieldSize(c.code));
        EXPECT_EQ(got, c.bytes) << c.v << " code " << c.code;
        if (c.at > 0) {
            EXPECT_EQ(image[c.at - 1], 0xAA) << "byte before the field";
        }
    }
    // A NaN double always counts as written anew.
    static uint8_t written[65536], current[65536];
    StoreFieldFromDouble(written, 0x66C8, 8, nan);
    StoreFieldFromDouble(current, 0x66C8, 8, nan);
    EXPECT_TRUE(FieldChanged(written, current, 0x66C8, 8));
    StoreFieldFromDouble(written, 0x66C0, -1, 7);
    StoreFieldFromDouble(current, 0x66C0, -1, 7);
    EXPECT_FALSE(FieldChanged(written, current, 0x66C0, -1));
    EXPECT_EQ(WholeNumber64(nan), 0);
}

TEST(ListLines, NameThenNumberAtColumn120) {
    std::string line = FormatListLine("autopilot_master  on", 0x400003);
    EXPECT_EQ(line.substr(0, 20), "Autopilot Master On ");
    EXPECT_EQ(ListLineNumber(line.c_str()), 0x400003u);
    line = FormatListLine("AP_MASTER", 0x10000 + 5);
    EXPECT_EQ(line.substr(0, 10), "Ap Master ");
    line = FormatListLine(std::string(300, 'a').c_str(), 0x80800001u);
    EXPECT_EQ(ListLineNumber(line.c_str()), 0x80800001u);
}

// ---- macro parsing (no simulator) --------------------------------------------------------

TEST(MacroParsing, ActionSyntax) {
    const std::string name64 = "L:" + std::string(62, 'V');
    struct Case {
        std::string name, action;
        int valid;
        uint8_t code;
        uint32_t control;
        int32_t parameter;
        size_t nameLength;
    } cases[] = {
        {"L:A_VAR", "TOG", 1, MacroTog | MacroNoValue, 1, 0, 7},
        {"l:a_var", "tOgGle", 1, MacroTog | MacroNoValue, 1, 0, 7},
        {"L:A_VAR", "INC,5", 1, MacroInc, 1, 5, 7},
        {"L:A_VAR", "dec,-3", 1, MacroDec, 1, -3, 7},
        {"L:A_VAR", "SET,2", 1, MacroSet, 1, 2, 7},
        {"L:A_VAR", "CYC,4", 1, MacroCyc, 1, 4, 7},
        {"L:A_VAR", "SBI,16", 1, MacroSbi, 1, 16, 7},
        {"L:A_VAR", "CBI,1", 1, MacroCbi, 1, 1, 7},
        {"H:A_HVAR", "Set", 1, MacroHvar | MacroNoValue, 1, 0, 8},
        {"H:A_HVAR", "INC", 1, MacroNoValue, 0x200000, 0, 8},   // read as "I" and a reference
        {"Keys", "K65,9", 1, MacroKeyPress, 65 | 0x40000, 0, 4},
        {"Keys", "k13,118", 1, MacroKeyPress, 13 | 0x20000 | 0x80000 | 0x10000 | 0x100000 | 0x200000, 0, 4},
        {"Keys", "K,abc", 0, 0, 0, 0, 0},
        {"Keys", "K0", 0, 0, 0, 0, 0},
        {"Ctl", "C65580,3", 1, 0, 65580, 3, 3},
        {"Ctl", "C65580", 1, MacroNoValue, 65580, 0, 3},
        {"Ctl", "C0", 0, 0, 0, 0, 0},
        {"Ctl", "Cabc", 0, 0, 0, 0, 0},
        {"Ctl", "C99999999999", 1, MacroNoValue, 1215752191u, 0, 3},   // wraps like a 32-bit number
        {"Twenty characters!!!", "C1", 1, MacroNoValue, 1, 0, 16},
        {"L:A_VAR", "C65580", 1, MacroNoValue, 65580, 0, 7},   // after a failed L: keyword
        {name64, "SET,1", 1, MacroSet, 1, 1, 64},
        {"Other", "X1", 0, 0, 0, 0, 0},
        {"Other", "", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MacroAction r{};
        EXPECT_EQ(ParseMacroAction(7, &r, c.name.c_str(), c.action.c_str()), c.valid) << c.name << "=" << c.action;
        if (!c.valid) {
            EXPECT_EQ(r.control, 0u) << c.action;
            continue;
        }
        EXPECT_EQ(r.macroNumber, 7);
        EXPECT_EQ(r.code, c.code) << c.name << "=" << c.action;
        EXPECT_EQ(r.control, c.control) << c.action;
        EXPECT_EQ(r.parameter, c.parameter) << c.action;
        EXPECT_EQ(strnlen(r.name, MacroNameSize), c.nameLength) << c.name;
    }
}

// ---- with the program's folder and log ---------------------------------------------

class ProgramFolder : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = StartTestLog("wasm_actions_");
        InvalidateIniCache();
        LogOptions = 1 | LogBit(62);
    }
    void TearDown() override {
        FreeMacroFiles();
        FreePresets();
        InvalidateIniCache();
    }
    std::string Ini() { return ReadTextFile(IniFilePath); }
};

TEST_F(ProgramFolder, MacroFilesAreNumberedAndParsed) {
    WriteTextFile(IniFilePath, "[MacroFiles]\r\n1=Taken\r\n");
    WriteTextFile(dir + "Cab.MCRO",
                  "[Macros]\r\n1=L:CAB_LIGHT=TOG\r\n2=Both\r\n2.1=C65580,1\r\n2.02=C65581\r\n"
                  "3=Broken=Q\r\n4=Keyed=K65,1\r\n");
    WriteTextFile(dir + "Tiny.MCRO", "[Macros]\r\n1=A=C65580\r\n2=B=C65581\r\n");   // under 42 bytes: one record
    WriteTextFile(dir + "Empty.MCRO", "");
    WriteTextFile(dir + "SeventeenCharName.MCRO", "[Macros]\r\n1=A=C1\r\n");
    ScanLuaAndMacroFiles(0);
    std::string ini = Ini();
    EXPECT_NE(ini.find("1=Taken"), std::string::npos);
    ASSERT_TRUE(MacroFileTable);
    int cab = -1, tiny = -1, empty = -1;
    for (int i = 0; i < 127; i++) {
        if (!strcmp(MacroFileTable[i].name, "Cab")) cab = i;
        if (!strcmp(MacroFileTable[i].name, "Tiny")) tiny = i;
        if (!strcmp(MacroFileTable[i].name, "Empty")) empty = i;
        EXPECT_STRNE(MacroFileTable[i].name, "SeventeenCharNam");
    }
    ASSERT_GT(cab, 0);   // number 1 was taken
    ASSERT_GT(tiny, 0);
    ASSERT_GT(empty, 0);
    EXPECT_NE(ini.find(std::to_string(cab + 1) + "=Cab"), std::string::npos);
    const MacroFileRow& row = MacroFileTable[cab];
    ASSERT_TRUE(row.actions);
    const MacroAction* a = row.actions;
    EXPECT_EQ(a[0].macroNumber, 1);
    EXPECT_EQ(a[0].code, MacroTog | MacroNoValue | MacroFirst);
    EXPECT_EQ(a[1].code, MacroFirst | MacroMore);
    EXPECT_EQ(a[1].control, 65580u);
    EXPECT_EQ(a[2].code, MacroNoValue);
    EXPECT_STREQ(a[2].name, "Both");
    // The broken line left its record free (first bit kept) for macro 4.
    EXPECT_EQ(a[3].macroNumber, 4);
    EXPECT_EQ(a[3].code, MacroFirst | MacroKeyPress);
    EXPECT_EQ(a[3].control, 65u | 0x40000);
    EXPECT_EQ(MacroFileTable[tiny].count, 1);
    EXPECT_EQ(MacroFileTable[tiny].actions[0].control, 65580u);
    EXPECT_FALSE(MacroFilePresent(empty + 1));
    EXPECT_TRUE(MacroFilePresent(cab + 1));
    // The list: the TOG macro with its suffix, the two-action macro once.
    HWND combo = CreateWindowA("COMBOBOX", "", CBS_DROPDOWNLIST | WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(combo);
    FillMacroCombo(combo);
    std::vector<std::string> lines;
    int n = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; i++) {
        char text[300] = "";
        SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        lines.push_back(text);
    }
    DestroyWindow(combo);
    bool tgl = false, both = false;
    for (const std::string& l : lines) {
        if (l.rfind("Cab: L:CAB LIGHT Tgl ", 0) == 0) {
            tgl = ListLineNumber(l.c_str()) == (0x800000u | uint32_t(cab + 1) << 16 | 1);
        }
        if (l.rfind("Cab: Both ", 0) == 0) both = true;
    }
    EXPECT_TRUE(tgl);
    EXPECT_TRUE(both);
}

TEST_F(ProgramFolder, HostileMacroFiles) {
    // 999 macros of many actions each, 127-character values, 64-character L: names.
    std::string big = "[Macros]\r\n";
    for (int n = 1; n <= 999; n++) {
        big += std::to_string(n) + "=" + (n % 2 ? "L:" + std::string(80, 'L') : std::string(130, 'M')) + "\r\n";
        for (int m = 1; m <= 5; m++) big += std::to_string(n) + "." + std::to_string(m) + "=C" + std::string(140, '9') + "\r\n";
    }
    WriteTextFile(dir + "Big.MCRO", big);
    WriteTextFile(dir + "Odd.MCRO", "[Macros]\r\n1=K,abc\r\n2=x=K,abc\r\n3=y=C-1\r\n4=L:" + std::string(64, 'Z') +
                                        "=SET,3\r\n5=z=I\r\n6=w=P\r\n");
    ScanLuaAndMacroFiles(0);
    ASSERT_TRUE(MacroFileTable);
    for (int i = 0; i < 127; i++) {
        const MacroFileRow& row = MacroFileTable[i];
        if (strcmp(row.name, "Big") == 0) {
            EXPECT_EQ(row.count, MaxMacrosPerFile);
            int used = 0;
            while (used < row.count && row.actions[used].control) used++;
            EXPECT_EQ(used, MaxMacrosPerFile);   // records used up: the loops stopped there
        }
        if (strcmp(row.name, "Odd") == 0) {
            const MacroAction* a = row.actions;
            EXPECT_EQ(a[0].control, 0xFFFFFFFFu);   // C-1
            EXPECT_EQ(strnlen(a[1].name, MacroNameSize), 64u);
        }
    }
}

TEST_F(ProgramFolder, PresetFiles) {
    std::string file = dir + "myevents.txt";
    std::string code1023 = std::string(1023, 'c'), code1024 = std::string(1024, 'c');
    WriteTextFile(file, "// Aircraft/Type A\r\n"
                        "First#1 (>K:A)\r\n"
                        "First#2 (>K:B)\r\n"
                        "a#b#c\r\n"
                        "#nameless\r\n"
                        "emptycode#\r\n"
                        "Max#" + code1023 + "\r\n"
                        "Over#" + code1024 + "\r\n" +
                        std::string(5000, 'x') + "#tail\r\n"
                        "Nul#ab" + std::string(1, '\0') + "cd\r\n"
                        "/// a comment # with a hash\r\n"
                        "After#5 (>K:C)\r\n");
    EXPECT_EQ(LoadPresetFile(file.c_str(), "Personal"), 7);
    EXPECT_STREQ(PresetTable[0].category, "Personal/ Aircraft/Type A");
    EXPECT_EQ(FindPreset("First"), 0);
    EXPECT_STREQ(PresetTable[FindPreset("Max")].code, code1023.c_str());
    EXPECT_EQ(FindPreset("Over"), -1);
    EXPECT_STREQ(PresetTable[FindPreset("Nul")].code, "ab");
    EXPECT_EQ(FindPreset("a"), -1);
    EXPECT_GE(FindPreset(""), 0);
    EXPECT_GE(FindPreset("After"), 0);
    std::string log = Log(dir);
    EXPECT_NE(log.find("*** Preset name 'First' duplicated and will be ignored - please correct"), std::string::npos);
    EXPECT_NE(log.find("*** Calcode for preset 'a' is incorrect - ignoring"), std::string::npos);
    EXPECT_NE(log.find("*** Calcode for preset 'Over' exceeds max allowed length of 1023 characters - ignoring"),
              std::string::npos);
    EXPECT_NE(log.find("*** Preset line longer than 1090 characters"), std::string::npos);

    // CR-only line ends: one line, cut at its first CR.
    std::string cr = dir + "cr.txt";
    WriteTextFile(cr, "x#1\ry#2\rz#3\r");
    EXPECT_EQ(LoadPresetFile(cr.c_str(), "Personal"), 8);
    EXPECT_GE(FindPreset("x"), 0);
    EXPECT_EQ(FindPreset("y"), -1);

    // A file without preset lines leaves the table as it is.
    std::string none = dir + "none.txt";
    WriteTextFile(none, "// only a category\r\nno hash here\r\n");
    EXPECT_EQ(LoadPresetFile(none.c_str(), "Personal"), 8);
    EXPECT_FALSE(Has(dir, "**** No memory"));

    // A table too large for one block: logged, the old table kept.
    std::string huge = dir + "huge.txt";
    {
        FILE* f = fopen(huge.c_str(), "wb");
        ASSERT_TRUE(f);
        for (int i = 0; i < 1700000; i++) fputs("a#\n", f);
        fclose(f);
    }
    EXPECT_EQ(LoadPresetFile(huge.c_str(), "MobiFlight"), 8);
    EXPECT_TRUE(Has(dir, "**** No memory for 1700008 presets"));
    EXPECT_GE(FindPreset("After"), 0);

    // Tens of thousands of presets, duplicates found without a scan per line.
    FreePresets();
    std::string many;
    for (int i = 0; i < 30000; i++) many += "P" + std::to_string(i) + "#" + std::to_string(i) + " (>L:X)\n";
    std::string manyFile = dir + "events.txt";
    WriteTextFile(manyFile, many);
    EXPECT_EQ(LoadPresetFile(manyFile.c_str(), "MobiFlight"), 30000);
    EXPECT_EQ(FindPreset("P29999"), 29999);

    HWND combo = CreateWindowA("COMBOBOX", "", CBS_DROPDOWNLIST | WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(combo);
    FreePresets();
    WriteTextFile(file, "Plain#1 (>K:A)\nAt#@ (>K:B)\nParam#$Param (>K:C)\n");
    LoadPresetFile(file.c_str(), "Personal");
    FillPresetCombo(combo, 1);
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
    char text[300] = "";
    SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::string(text).substr(0, 3), "At ");
    EXPECT_EQ(ListLineNumber(text), 0x400001u);
    DestroyWindow(combo);
}

TEST(Presets, ReplaceAllInString) {
    struct Case {
        const char* text, *token, *replacement, *result;
    } cases[] = {
        {"$Param (>L:A) $Param (>L:B)", "$Param", "-1", "-1 (>L:A) -1 (>L:B)"},
        {"@", "@", "4294967295", "4294967295"},
        {"no token", "@", "7", "no token"},
        {"@@", "@", "", ""},
        {"x", "", "7", "x"},
    };
    for (const Case& c : cases) {
        char* r = ReplaceAllInString(c.text, c.token, c.replacement);
        ASSERT_TRUE(r);
        EXPECT_STREQ(r, c.result);
        free(r);
    }
}

// ---- with the stand-in: WASM client, main connection -------------------------------

std::atomic<int> ListsLoaded{0};
void Quiet(const char*) {}
void OnLists() { ListsLoaded++; }

class WithModule : public ::testing::Test {
protected:
    static Standin* sim;
    static WASMIF* client;
    std::string dir;

    static void SetUpTestSuite() {
        WapiLogger* log = new WapiLogger(Quiet);
        WapiLogger::Install(log);
        sim = new Standin;
        ASSERT_TRUE(sim->Start("wasm_actions_" + std::to_string(GetCurrentProcessId())));
        ASSERT_TRUE(sim->Ok("wasm lvars 40"));
        ASSERT_TRUE(sim->Ok("wasm hvars 2"));
        client = WASMIF::GetInstance(nullptr);
        client->SetListsLoadedCallback(OnLists);
        client->SetChangeCallback(OnLvarUpdated);
        ASSERT_TRUE(client->Start());
        ASSERT_TRUE(WaitFor([] { return ListsLoaded > 0 && client->LvarCount() == 40; }));
        WapiInstance = client;
    }
    static void TearDownTestSuite() {
        WapiInstance = nullptr;
        client->RequestStop();
        client->WaitStopped(5000);
        delete sim;
    }
    void SetUp() override {
        dir = StartTestLog("wasm_module_");
        InvalidateIniCache();
        LogOptions = 1 | LogBit(62);
    }
    void TearDown() override {
        FreeMacroFiles();
        FreePresets();
        ClearLvarOffsets();
        InvalidateIniCache();
    }
    // Sets the module's L:var and waits until the client has it.
    static void Module(const char* name, double v) {
        ASSERT_TRUE(sim->Ok(std::string("wasm lvar ") + name + " " + std::to_string(v)));
        int index = client->GetLvarIdFromName(name);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(WaitFor([&] { return std::fabs(client->GetLvar(index) - v) < 1e-6; })) << name;
    }
    // The module's set lines for the L:var after journal line `from`, up to a marker set.
    static std::vector<std::string> SetsSince(size_t from, const std::string& name) {
        // A marker set after the action: once the module has it, the action's own sets are in.
        static int marker = 1000;
        marker++;
        client->SetLvarByName("TEST_LVAR_0039", marker);
        EXPECT_TRUE(sim->JournalHas("TEST_LVAR_0039 = " + std::to_string(marker), Patience));
        std::vector<std::string> out, all = sim->Journal();
        for (size_t i = from; i < all.size(); i++) {
            size_t p = all[i].find("wasm ");
            if (p != std::string::npos && all[i].find(" " + name + " = ") != std::string::npos &&
                all[i].find("calc") == std::string::npos)
                out.push_back(all[i].substr(p));
        }
        return out;
    }
};
Standin* WithModule::sim;
WASMIF* WithModule::client;

TEST_F(WithModule, MacroOperationsAgainstTheModule) {
    struct Case {
        const char* action;
        double start;
        const char* expect;   // the module's line, or "" for nothing
    } cases[] = {
        {"INC,5", 5, ""},
        {"INC,5", 4, "wasm area-set TEST_LVAR_0001 = 5"},
        {"CYC,5", 5, "wasm area-set TEST_LVAR_0001 = 0"},
        {"DEC,0", 0, ""},
        {"DEC,0", 1, "wasm area-set TEST_LVAR_0001 = 0"},
        {"TOG", 2.7, "wasm area-set TEST_LVAR_0001 = 0"},
        {"TOG", 65536, "wasm area-set TEST_LVAR_0001 = 1"},
        {"SBI,16", 3, "wasm event-set TEST_LVAR_0001 = 19"},
        {"CBI,1", 3, "wasm event-set TEST_LVAR_0001 = 2"},
        {"SET,42", 3, "wasm area-set TEST_LVAR_0001 = 42"},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Module("TEST_LVAR_0001", c.start));
        MacroAction r{};
        ASSERT_EQ(ParseMacroAction(1, &r, "L:TEST_LVAR_0001", c.action), 1);
        size_t from = sim->Journal().size();
        ExecuteMacroAction(&r, 0, 0);
        std::vector<std::string> sets = SetsSince(from, "TEST_LVAR_0001");
        if (!c.expect[0]) {
            EXPECT_TRUE(sets.empty()) << c.action << " at " << c.start << ": " << (sets.empty() ? "" : sets[0]);
        } else {
            ASSERT_EQ(sets.size(), 1u) << c.action << " at " << c.start;
            EXPECT_EQ(sets[0], c.expect) << c.action << " at " << c.start;
        }
    }
    // Without a value of its own the caller's parameter counts.
    MacroAction set{};
    ParseMacroAction(1, &set, "L:TEST_LVAR_0002", "SET");
    ExecuteMacroAction(&set, 77, 0);
    EXPECT_TRUE(sim->JournalHas("wasm area-set TEST_LVAR_0002 = 77", Patience));
    MacroAction hvar{};
    ParseMacroAction(1, &hvar, "H:TEST_HVAR_001", "SET");
    ExecuteMacroAction(&hvar, 0, 0);
    EXPECT_TRUE(sim->JournalHas("wasm hvar H:TEST_HVAR_001 1", Patience));
    MacroAction unknown{};
    ParseMacroAction(1, &unknown, "L:NO_SUCH_LVAR", "INC");
    ExecuteMacroAction(&unknown, 0, 0);
    EXPECT_TRUE(Has(dir, "No LVAR found with name 'NO_SUCH_LVAR': cannot proceed"));
}

TEST_F(WithModule, MacrosThatReachThemselvesReturn) {
    WriteTextFile(IniFilePath, "[MacroFiles]\r\n1=Loop\r\n2=Ping\r\n");
    // A cycle through two files.
    WriteTextFile(dir + "Ping.MCRO", "[Macros]\r\n1=ToLoop=M1:3\r\n");
    std::string loop = "[Macros]\r\n1=Self=M1:1\r\n2=Step=C" + std::to_string(0x800000 | 1 << 16 | 3) + "\r\n3=Back=M2:1\r\n";
    WriteTextFile(dir + "Loop.MCRO", loop);
    ScanLuaAndMacroFiles(0);
    ASSERT_TRUE(MacroFilePresent(1));
    DispatchControl(0x800000 | 1 << 16 | 1, 0, 0.0, 0, 1, 0);
    EXPECT_TRUE(Has(dir, "macros call each other more than 8 deep"));
    // Loop 2 runs Loop 3, which runs Ping 1, which runs Loop 3 again.
    std::string cycle = StartTestLog("wasm_module_cycle_");
    LogOptions = 1 | LogBit(62);
    DispatchControl(0x800000 | 1 << 16 | 2, 0, 0.0, 0, 1, 0);
    EXPECT_TRUE(Has(cycle, "macros call each other more than 8 deep"));
    // By name, as a text command names it.
    std::string byName = StartTestLog("wasm_module_byname_");
    ExecuteMacroCommand("loop: self", 0, 1);
    EXPECT_TRUE(Has(byName, "macros call each other more than 8 deep"));
}

TEST_F(WithModule, TextCommands) {
    struct Case {
        const char* text;
        int extra;
        const char* logLine;
    } cases[] = {
        // What each command does to a running plug-in: test_plugin_commands.
        {"Lua ..\\evil", 0, "**** Lua plug-in name '..\\evil' refused"},
        {"Lua Kill:sub/x", 0, "**** Lua plug-in name 'sub/x' refused"},
        {"Lua abcdefghijklmnopqrstuvwxyz12", 1, "longer than 27 characters"},
    };
    for (const Case& c : cases) {
        ExecuteMacroCommand(c.text, 5, c.extra);
        EXPECT_TRUE(Has(dir, c.logLine)) << c.text;
    }
    // The caller's text is never changed.
    char text[40] = "Lua Kill:plug";
    ExecuteMacroCommand(text, 0, 0);
    EXPECT_STREQ(text, "Lua Kill:plug");

    // ':' transfers: 0x66FC with a double would pass 0x6700.
    ASSERT_NO_FATAL_FAILURE(Module("TEST_LVAR_0005", 12.5));
    memset(OffsetReadImage + 0x66C0, 0, 0x40);
    memset(OffsetWriteImage + 0x66C0, 0, 0x40);
    ExecuteMacroCommand(":TEST_LVAR_0005", 0x66FC, 0);
    EXPECT_EQ(OffsetReadImage[0x66FC], 0);
    ExecuteMacroCommand(":TEST_LVAR_0005", 0x66F8, 0);
    double d;
    memcpy(&d, OffsetReadImage + 0x66F8, 8);
    EXPECT_EQ(d, 12.5);
    ExecuteMacroCommand(":TEST_LVAR_0005", 0x66C0 | 2 << 16, 0);   // signed 32-bit, rounded
    int32_t i32;
    memcpy(&i32, OffsetWriteImage + 0x66C0, 4);
    EXPECT_EQ(i32, 13);
    int16_t s16 = -7;
    memcpy(OffsetWriteImage + 0x66E0, &s16, 2);
    size_t from = sim->Journal().size();
    ExecuteMacroCommand("::TEST_LVAR_0006", 0x66E0 | 4 << 16, 0);
    EXPECT_TRUE(sim->JournalHas("wasm area-set TEST_LVAR_0006 = -7", Patience));
    ExecuteMacroCommand("::NOT_THERE_YET", 0x66E0 | 4 << 16, 0);   // two colons create nothing
    ExecuteMacroCommand(":::CREATED_HERE", 0x66E0 | 4 << 16, 0);
    EXPECT_TRUE(sim->JournalHas("wasm calc \"::CREATED_HERE = -7.000000\"", Patience));
    for (const std::string& l : sim->Journal()) EXPECT_EQ(l.find("NOT_THERE_YET"), std::string::npos);
    (void)from;
}

TEST_F(WithModule, LvarOffsetTablesAndHostileSettings) {
    ASSERT_NO_FATAL_FAILURE(Module("TEST_LVAR_0007", 9));
    std::string ini = "[LvarOffsets]\r\n";
    // Every key used: names too long, values of 199 characters, odd offsets.
    for (int k = 0; k < 1024; k++) {
        std::string v;
        switch (k % 6) {
            case 0: v = std::string(70, 'N') + "=UB66C0"; break;
            case 1: v = "TEST_LVAR_0007=" + std::string(184, 'x'); break;
            case 2: v = "TEST_LVAR_0008=FFFF"; break;
            case 3: v = "TEST_LVAR_0009=xZZZZ"; break;
            case 4: v = std::string(199, '='); break;
            default: v = "TEST_LVAR_0010=SDFFFF"; break;
        }
        ini += std::to_string(k) + "=" + v + "\r\n";
    }
    ini += "[LvarsLogged]\r\n0=L:" + std::string(70, 'Q') + "\r\n1=TEST_LVAR_0011\r\n2=NOPE\r\n";
    WriteTextFile(IniFilePath, ini);
    LoadLvarOffsets(nullptr);
    std::string log = Log(dir);
    EXPECT_NE(log.find("**** Lvar 'NOPE' not found: cannot log"), std::string::npos);
    EXPECT_NE(log.find("already added to offsets"), std::string::npos);
    // SD at FFFF lies at FFFC, inside the area.
    EXPECT_TRUE(LvarOffsetMapped(0xFFFF));
    EXPECT_TRUE(LvarOffsetMapped(0x0FFF));   // "F" then "FFF"
    ASSERT_NO_FATAL_FAILURE(Module("TEST_LVAR_0010", -2));
    EXPECT_TRUE(WaitFor([] {
        int32_t v;
        memcpy(&v, OffsetReadImage + 0xFFFC, 4);
        return v == -2;
    }));
    ASSERT_NO_FATAL_FAILURE(Module("TEST_LVAR_0011", 3));
    EXPECT_TRUE(WaitFor([&] { return Has(dir, "Lvar updated: TEST_LVAR_0011 = 3.000000"); }));

    // A client write through the map, and no write when the field is unchanged.
    WriteTextFile(IniFilePath, "[LvarOffsets]\r\n0=TEST_LVAR_0012=UW66D2\r\n");
    LoadLvarOffsets(nullptr);
    uint16_t w = 0xBEEF;
    memcpy(OffsetWriteImage + 0x66D2, &w, 2);
    size_t from = sim->Journal().size();
    WriteLvarFromOffset(0x66D2);
    EXPECT_TRUE(sim->JournalHas("wasm event-set TEST_LVAR_0012 = 48879", Patience));
    memcpy(OffsetReadImage + 0x66D2, &w, 2);
    WriteLvarFromOffset(0x66D2);
    EXPECT_EQ(SetsSince(from, "TEST_LVAR_0012").size(), 1u);
    EXPECT_FALSE(LvarOffsetMapped(0xFFFF));   // the new load replaced the maps
}

TEST_F(WithModule, PresetsSendTheirCode) {
    std::string file = dir + "myevents.txt";
    WriteTextFile(file, "At#@ (>L:AT)\nTwice#$Param (>L:A) $Param (>L:B)\nPlain#1 (>K:C)\n");
    ASSERT_EQ(LoadPresetFile(file.c_str(), "Personal"), 3);
    struct Case {
        int index;
        int32_t parameter;
        const char* sent;
    } cases[] = {
        {0, 7, "wasm calc \"7 (>L:AT)\""},
        {0, -1, "wasm calc \"-1 (>L:AT)\""},
        {1, 12, "wasm calc \"12 (>L:A) 12 (>L:B)\""},
        {2, 99, "wasm calc \"1 (>K:C)\""},
    };
    for (const Case& c : cases) {
        ExecutePresetByIndex(c.index, c.parameter);
        EXPECT_TRUE(sim->JournalHas(c.sent, Patience)) << c.sent;
    }
    EXPECT_EQ(ExecutePreset("Twice", 3), 1);
    EXPECT_TRUE(sim->JournalHas("wasm calc \"3 (>L:A) 3 (>L:B)\"", Patience));
    EXPECT_TRUE(Has(dir, "Executing preset 'Twice' [1]"));
    EXPECT_EQ(ExecutePreset("Missing", 3), 0);
}

// The main connection, opened here as the program does.
class MainConnection : public ::testing::Test {
protected:
    Standin sim;
    std::string dir;
    void SetUp() override {
        ASSERT_TRUE(sim.Start("wasm_events_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                              "_" + std::to_string(GetCurrentProcessId())));
        dir = StartTestLog("wasm_events_");
        InvalidateIniCache();
        ASSERT_EQ(SimConnect_Open(&SimConnectHandle, "TAVRIX7", nullptr, 0, nullptr, 0), S_OK);
    }
    void TearDown() override {
        SimConnect_Close(SimConnectHandle);
        SimConnectHandle = nullptr;
        MaxNumberOfCustomEvents = 1024;
        MyFreeCustomEvents();
        InvalidateIniCache();
    }
    static void MyFreeCustomEvents() {
        CustomEventsReset = true;
    }
    std::vector<std::string> Maps() {
        std::vector<std::string> out;
        for (const std::string& l : sim.Journal()) {
            size_t p = l.find("MapClientEventToSimEvent ");
            if (p != std::string::npos) out.push_back(l.substr(p + 25));
        }
        return out;
    }
};

TEST_F(MainConnection, CustomEventFiles) {
    WriteTextFile(IniFilePath, "[EventFiles]\r\n0=Other\r\n1=Another\r\n");
    WriteTextFile(dir + "Plane.EVT", "[Events]\r\n1=PLANE_A\r\n2=PLANE_B\r\n4=AFTER_A_GAP\r\n300=PAST_255\r\n");
    WriteTextFile(dir + "Second.EVT", "[Events]\r\n0=PLANE_A\r\n1=" + std::string(80, 'L') + "\r\n");
    CustomEventsReset = true;
    LoadCustomEventFiles();
    ASSERT_TRUE(sim.JournalHas("MapClientEventToSimEvent 33282", Patience));
    std::string ini = ReadTextFile(IniFilePath);
    bool planeIs2 = ini.find("2=Plane") != std::string::npos;
    uint32_t plane = planeIs2 ? 0x8200 : 0x8300, second = planeIs2 ? 0x8300 : 0x8200;
    EXPECT_NE(ini.find(planeIs2 ? "3=Second" : "2=Second"), std::string::npos);
    EXPECT_STREQ(CustomEventName(plane + 1), planeIs2 ? "PLANE_A" : nullptr);
    EXPECT_STREQ(CustomEventName(plane + 2), "PLANE_B");
    EXPECT_EQ(CustomEventName(plane + 4), nullptr);   // the gap at key 3 ended the file
    EXPECT_EQ(strlen(CustomEventName(second + 1)), 64u);
    // A duplicate keeps the first file's number.
    int planeA = 0;
    for (int i = 0; i < CustomEventRows && CustomEventTable[i].number; i++)
        if (!strcmp(CustomEventTable[i].name, "PLANE_A")) planeA++;
    EXPECT_EQ(planeA, 1);
    // Every row taken was mapped, in the order of the rows: all of them reach the stand-in.
    size_t mapped = 0;
    while (mapped < size_t(CustomEventRows) && CustomEventTable[mapped].number) mapped++;
    ASSERT_TRUE(WaitFor([&] { return Maps().size() == mapped; })) << Maps().size() << " of " << mapped;
    std::vector<std::string> first = Maps();

    // The next connection maps the same numbers again.
    CustomEventsReset = true;
    LoadCustomEventFiles();
    ASSERT_TRUE(WaitFor([&] { return Maps().size() >= 2 * first.size(); }));
    std::vector<std::string> again = Maps();
    ASSERT_EQ(again.size(), 2 * first.size());
    for (size_t i = 0; i < first.size(); i++) EXPECT_EQ(again[first.size() + i], first[i]);

    // More events than rows: one line for the load.
    CustomEventsReset = true;
    MyFree(CustomEventTable);
    CustomEventTable = nullptr;
    MaxNumberOfCustomEvents = 2;
    LoadCustomEventFiles();
    EXPECT_EQ(CustomEventRows, 2);
    EXPECT_TRUE(Has(dir, "custom events not mapped: the table is full (MaxNumberOfCustomEvents=2)"));
    MyFree(CustomEventTable);
    CustomEventTable = nullptr;
}

TEST_F(MainConnection, InputEventOffsets) {
    static InputEventRecord rows[4] = {};
    snprintf(rows[0].name, sizeof rows[0].name, "AUTOPILOT_MASTER");
    rows[0].hash = 11;
    rows[0].offset = -1;
    snprintf(rows[1].name, sizeof rows[1].name, "LIGHTING_TAXI_1");
    rows[1].hash = 12;
    rows[1].offset = -1;
    InputEventRecord* savedTable = InputEventTable;
    uint32_t savedCount = InputEventTableCount;
    snprintf(rows[2].name, sizeof rows[2].name, "UNSIGNED_ONE");
    rows[2].hash = 13;
    rows[2].offset = -1;
    snprintf(rows[3].name, sizeof rows[3].name, "SIGNED_ONE");
    rows[3].hash = 14;
    rows[3].offset = -1;
    InputEventTable = rows;
    InputEventTableCount = 4;
    std::string ini = "[InputEventOffsets]\r\n0=I:autopilot_master=UW66D0\r\n1=B:Lighting_Taxi_1 = SB66D3\r\n"
                      "2=NOT_AN_EVENT=UB66D4\r\n3=junk\r\n4=" + std::string(80, 'E') + "=UB66D5\r\n"
                      "5=UNSIGNED_ONE=UD66D8\r\n6=SIGNED_ONE=SD66DC\r\n";
    for (int k = 7; k < 300; k++) ini += std::to_string(k) + "=" + std::string(199, 'x') + "\r\n";
    WriteTextFile(IniFilePath, ini);
    LoadInputEventOffsets(nullptr);
    EXPECT_EQ(rows[0].offset, 0x66D0);
    EXPECT_EQ(rows[0].sizeCode, -2);
    EXPECT_EQ(rows[1].offset, 0x66D3);
    EXPECT_EQ(rows[1].sizeCode, 1);
    EXPECT_TRUE(Has(dir, "**** Cannot add unknown input event 'NOT_AN_EVENT' to offset UB66D4"));
    EXPECT_TRUE(Has(dir, "**** Illegal Input Event offset found in section 'InputEventOffsets': 3=junk"));
    // An aircraft without a section of its own keeps the generic bindings.
    LoadInputEventOffsets("Some Aircraft");
    EXPECT_EQ(rows[0].offset, 0x66D0);
    EXPECT_EQ(FindInputEvent("lighting_taxi_1"), 1);
    EXPECT_FALSE(InputEventListEmpty());

    LogOptions = 1 | LogBit(62);
    int16_t v = -2;
    memcpy(OffsetWriteImage + 0x66D2, &v, 2);   // SB at 66D3 is a byte: 0xFF
    WriteInputEventFromOffset(0x66D3);
    EXPECT_TRUE(sim.JournalHas("SetInputEvent 12 x000000000000F0BF", Patience));   // -1.0
    EXPECT_TRUE(Has(dir, "Executing Input Event 'LIGHTING_TAXI_1' from offset 0x66D3 with byte value -1"));
    // 32-bit fields say signed and unsigned the right way round.
    uint32_t big = 3000000000u;
    memcpy(OffsetWriteImage + 0x66D8, &big, 4);
    WriteInputEventFromOffset(0x66D8);
    int32_t negative = -5;
    memcpy(OffsetWriteImage + 0x66DC, &negative, 4);
    WriteInputEventFromOffset(0x66DC);
    EXPECT_TRUE(Has(dir, "'UNSIGNED_ONE' from offset 0x66D8 with unsigned int value 3000000000"));
    EXPECT_TRUE(Has(dir, "'SIGNED_ONE' from offset 0x66DC with int value -5"));
    EXPECT_FALSE(InputEventOffsetBound(0x66D9));
    ExecuteInputEvent(0, 1.0);
    ExecuteInputEvent(5, 1.0);
    EXPECT_TRUE(Has(dir, "**** Cannot execute empty Input Event"));
    EXPECT_TRUE(Has(dir, "**** Cannot execute Input Event 5: only 4 input events are known"));
    ExecuteInputEvent(1, 2.0);
    EXPECT_TRUE(Has(dir, "Executing InputEvent 'AUTOPILOT_MASTER' [1] with parameter 2.000000"));
    InputEventTable = savedTable;
    InputEventTableCount = savedCount;
}

}  // namespace
