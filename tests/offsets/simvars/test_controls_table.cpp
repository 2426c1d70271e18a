// The controls table built at start: names, the axis and StopThese flags, the
// names the log prints, and the table as add-on DLLs get it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/control_lists.h"
#include "core/settings/ini_cache.h"
#include "core/log.h"
#include "offsets/simvars/controls_table.h"
#include "test_support.h"

namespace {

class ControlsTableTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        CloseLogFile();
        dir = FreshFolder(std::string("controls_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        SetupFilePaths((dir + "TAVRIX7.exe").c_str());
        LogPathFolder[0] = 0;
        LogFolderState = 0;
        LogOptions = 1;
        StopTheseList = {};
        InvalidateIniCache();
    }
    void TearDown() override {
        CloseLogFile();
        LogOptions = 1;
        StopTheseList = {};
        InvalidateIniCache();
    }
    // Builds the table with the given [General] lines and returns the log it wrote.
    std::string Build(const std::string& general = "") {
        WriteTextFile(dir + "TAVRIX7.ini", "[General]\r\n" + general);
        InvalidateIniCache();
        StartNewLogFile(2);
        BuildControlsList();
        CloseLogFile();
        return ReadTextFile(dir + "TAVRIX7.log");
    }
    static std::set<uint32_t> RowsWith(uint32_t flag) {
        std::set<uint32_t> numbers;
        for (int32_t i = 0; i < ControlsTableRows; i++)
            if (ControlsTable[i].flags & flag) numbers.insert(ControlsTable[i].number);
        return numbers;
    }
};

TEST_F(ControlsTableTest, RowsRunFromTheFirstNumberToTheLastControlAndEndWithAZeroRow) {
    Build();
    ASSERT_NE(ControlsTable, nullptr);
    ASSERT_EQ(ControlsTableRows, 68302 - 65536 + 1);
    int named = 0, only2024 = 0;
    for (int32_t i = 0; i < ControlsTableRows; i++) {
        ASSERT_EQ(ControlsTable[i].number, 65536u + i);
        if (ControlsTable[i].name) named++;
        if (ControlsTable[i].msfs2024Only) {
            only2024++;
            EXPECT_NE(ControlsTable[i].name, nullptr) << ControlsTable[i].number;
        }
    }
    EXPECT_EQ(named, 1896);
    EXPECT_EQ(only2024, 97);
    EXPECT_EQ(ControlsTable[ControlsTableRows].number, 0u);
    EXPECT_EQ(ControlsTable[ControlsTableRows].name, nullptr);
}

TEST_F(ControlsTableTest, NamesAndMarksOfBothListsAndTheNamesTheLogPrints) {
    Build();
    // logged: what the log prints where the table has no name (numbers below 100000 as " <N>").
    struct { uint32_t number; const char* name; uint32_t only2024; const char* logged = nullptr; } cases[] = {
        {65536, nullptr, 0, " <65536>"},
        {65537, "DEMO_STOP", 0},
        {65542, nullptr, 0, " <65542>"},              // a gap in the first list
        {65651, "XPNDR_1000_INC", 0},
        {66353, "AP_PANEL_SPEED_HOLD_TOGGLE", 0},      // the same name again at 68074
        {66712, "HYDRAULIC_SWITCH_TOGGLE", 1},         // the second list names it
        {68074, "AP_PANEL_SPEED_HOLD_TOGGLE", 0},
        {68302, "SPRAY_SET", 1},
        {1000, nullptr, 0, " <1000>"},                // outside the table
        {68303, nullptr, 0, " <68303>"},
        {0xFFFFFFFF, nullptr, 0},
    };
    for (auto& c : cases) {
        const char* name = ControlName(c.number);
        const char* expected = c.name ? c.name : c.logged;
        EXPECT_STREQ(name ? name : "(none)", expected ? expected : "(none)") << c.number;
        ControlsRow* row = ControlsTableRow(c.number);
        if (row) EXPECT_EQ(row->msfs2024Only, c.only2024) << c.number;
        else EXPECT_EQ(c.name, nullptr) << c.number;
    }
    EXPECT_EQ(ControlNumberByName("THROTTLE_SET"), 65697u);
    EXPECT_EQ(ControlNumberByName("AP_PANEL_SPEED_HOLD_TOGGLE"), 66353u);
    EXPECT_EQ(ControlNumberByName("NO_SUCH_CONTROL"), 0u);
}

TEST_F(ControlsTableTest, AxisControlsAreMarkedForCalibrationUnlessTheSettingSaysNo) {
    struct { const char* general; bool marked; } cases[] = {
        {"", true},
        {"AllowSendToFSCalibration=Yes\r\n", true},
        {"AllowSendToFSCalibration=maybe\r\n", true},
        {"AllowSendToFSCalibration=No\r\n", false},
        {"AllowSendToFSCalibration=no thanks\r\n", false},
    };
    for (auto& c : cases) {
        std::string log = Build(c.general);
        std::set<uint32_t> axes = RowsWith(ControlAxisFlag);
        int remembered = 0;
        for (int32_t i = 0; i < ControlsTableRows; i++) {
            bool axis = (ControlsTable[i].flags & ControlAxisFlag) != 0;
            EXPECT_EQ(ControlsTable[i].previous, axis ? NoPreviousValue : 0u) << ControlsTable[i].number;
            remembered += ControlsTable[i].previous == NoPreviousValue;
        }
        if (c.marked) {
            // 185 entries, two of them standing twice.
            EXPECT_EQ(axes.size(), 183u) << c.general;
            EXPECT_EQ(remembered, 183) << c.general;
            for (const char* name : {"THROTTLE_SET", "AXIS_THROTTLE4_SET", "LIGHT_POTENTIOMETER_30_SET",
                                     "AXIS_CONDITION_LEVER_4_SET", "AIRSHIP_VALVE_1_SET", "SPRAY_SET"})
                EXPECT_TRUE(axes.count(ControlNumberByName(name))) << name;
            EXPECT_TRUE(axes.count(66481) && axes.count(66478));
            EXPECT_FALSE(axes.count(ControlNumberByName("THROTTLE_INCR")));
            EXPECT_NE(log.find(" Allowing calibration when not assigned with 'Send direct to TAVRIX Calibration'\r\n"),
                      std::string::npos) << log;
        } else {
            EXPECT_TRUE(axes.empty()) << c.general;
            EXPECT_EQ(remembered, 0) << c.general;
            EXPECT_NE(log.find(" Not allowing calibration when not assigned with 'Send direct to TAVRIX Calibration'\r\n"),
                      std::string::npos) << log;
        }
        // The list itself does not depend on the setting.
        EXPECT_TRUE(InAxisControlList(ControlNumberByName("AXIS_ELEVATOR_SET"))) << c.general;
        EXPECT_TRUE(InAxisControlList(66478)) << c.general;
        EXPECT_FALSE(InAxisControlList(ControlNumberByName("GEAR_TOGGLE"))) << c.general;
    }
}

TEST_F(ControlsTableTest, StopTheseSetsTheBlockedFlagOnExactlyTheControlsItNames) {
    StopTheseList.lower[0] = 66587;
    StopTheseList.upper[0] = 0;
    StopTheseList.lower[1] = 66600;
    StopTheseList.upper[1] = 66605;
    StopTheseList.count = 2;
    Build();
    std::set<uint32_t> expected = {66587, 66600, 66601, 66602, 66603, 66604, 66605};
    EXPECT_EQ(RowsWith(ControlStoppedFlag), expected);

    // A range reaching past the table marks what is in it and nothing else.
    StopTheseList.lower[0] = 68300;
    StopTheseList.upper[0] = 4000000000u;
    StopTheseList.count = 1;
    Build();
    EXPECT_EQ(RowsWith(ControlStoppedFlag), (std::set<uint32_t>{68300, 68301, 68302}));
    EXPECT_EQ(ControlsTable[ControlsTableRows].flags, 0u);
}

TEST_F(ControlsTableTest, LogOptionListsEveryNamedControlBetweenDashes) {
    LogOptions = 1 | LogBit(45);
    std::string log = Build();
    size_t head = log.find(" ---------------- Event List  -----------------\r\n");
    ASSERT_NE(head, std::string::npos) << log;
    size_t first = log.find("    65537  DEMO_STOP\r\n", head);
    size_t last = log.find("    68302  SPRAY_SET\r\n", head);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    const std::string dashes = " ---------------------------------------------------------\r\n";
    size_t close = log.find(dashes, last);
    size_t allow = log.find("Allowing calibration", close);
    size_t closeAgain = log.find(dashes, allow);
    EXPECT_TRUE(first < last && last < close && close < allow && allow < closeAgain && closeAgain != std::string::npos)
        << log.substr(0, 300);
    std::string listed = log.substr(head, close - head);
    size_t lines = 0;
    for (size_t at = listed.find("\r\n"); at != std::string::npos; at = listed.find("\r\n", at + 1)) lines++;
    EXPECT_EQ(lines, 1u + 1896u);   // the heading and one line a name

    LogOptions = 1;
    log = Build();
    EXPECT_EQ(log.find("Event List"), std::string::npos);
    EXPECT_EQ(log.find("DEMO_STOP"), std::string::npos);
}

TEST_F(ControlsTableTest, ExportHandsOutTheTableInTheDocumentedRowLayout) {
    StopTheseList.lower[0] = 65537;
    StopTheseList.count = 1;
    Build();
    using Export = uint32_t (*)(void**);
    // Exported by name from the program itself...
    HMODULE program = LoadLibraryExA(BuiltProgram("bin\\TAVRIX7.exe").c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(GetProcAddress(program, "ExGetControlsPtr"), nullptr);
    FreeLibrary(program);
    // ...and called here, where the same code runs over this process's table.
    auto get = reinterpret_cast<Export>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA(nullptr), "ExGetControlsPtr")));
    ASSERT_NE(get, nullptr);
    void* table = nullptr;
    EXPECT_EQ(get(&table), 0xFFFFFFFFu);
    ASSERT_EQ(table, static_cast<void*>(ControlsTable));

    // Read the rows as a DLL would: 112 bytes a row, fields at fixed offsets.
    auto bytes = static_cast<const uint8_t*>(table);
    auto u32 = [&](uint32_t number, int at) {
        uint32_t v;
        memcpy(&v, bytes + (number - 65536) * 112 + at, 4);
        return v;
    };
    auto name = [&](uint32_t number) {
        const char* p;
        memcpy(&p, bytes + (number - 65536) * 112 + 8, 8);
        return p;
    };
    EXPECT_EQ(u32(65537, 0), 65537u);
    EXPECT_STREQ(name(65537), "DEMO_STOP");
    EXPECT_EQ(u32(65537, 16), ControlStoppedFlag);
    EXPECT_EQ(name(65536), nullptr);
    uint32_t throttle = ControlNumberByName("THROTTLE_SET");
    EXPECT_EQ(u32(throttle, 16), ControlAxisFlag);
    EXPECT_EQ(u32(throttle, 36), 0xBAADF00Du);
    EXPECT_EQ(u32(68302, 104), 1u);
    EXPECT_EQ(u32(65537, 104), 0u);
    EXPECT_EQ(u32(68303, 0), 0u);   // the terminating row
}

}  // namespace
