// The VRInsight rules without a port: identity codes, the command tables and
// the virtual buttons they become, the trapping of commands, and the relay
// filter lists.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/buttons/button_table.h"
#include "controls/buttons/device_buttons.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "devices/panels/vri_panels.h"
#include "devices/panels/vri_tables.h"
#include "options_ui/framework/options_dialogs.h"
#include "program_log.h"

namespace {

struct Msg {
    uint8_t bytes[9] = {};
    explicit Msg(const std::string& text) { memcpy(bytes, text.data(), text.size() < 8 ? text.size() : 8); }
};

void FreshPorts() {
    memset(VriPortTable, 0, sizeof VriPortTable);
    memset(const_cast<uint32_t*>(DeviceButtonWords), 0, sizeof DeviceButtonWords);
    memset(AssignedVirtualButtons, 0, sizeof AssignedVirtualButtons);
    fInOptions = 0;
    oldMpanelButtons = false;
}

TEST(VriRules, IdentityRepliesPickTheTypeAndItsSection) {
    std::string dir = StartTestLog("vri_");
    ASSERT_TRUE(WriteTextFile(dir + "TAVRIX7.ini",
                              "[VRInsight.MCP2B]\r\nDriverReads=no\r\nDriverWrites=Filter\r\nWrFilter.1=ALT?+\r\n"
                              "WrFilter.3=HDGLONGNAME\r\nWrFilter.33=XX*\r\n"));
    InvalidateIniCache();
    struct Case {
        const char* reply;
        int type;
        const char* code;
    };
    const Case cases[] = {
        {"CMDMCP2B", 13, "MCP2B"}, {"CMDCDU", 4, "CDU"},   {"CMDCDU2", 3, "CDU2"},   {"CMDJetPt", 8, "JetPt"},
        {"CMDFMER", 1, "FMER"},    {"CMDMPanl", 2, "MPanl"}, {"CMDGPS5", 12, "GPS5"}, {"CMDFltMn", 10, "FltMn"},
        {"CMD", 0, ""},            // "CMD" alone names nothing (it would find the text's start)
        {"CMDERCD", 0, ""},        // found, but not where a code starts
        {"CMDCON", 0, ""},         {"XYZFMER", 0, ""},
    };
    for (const Case& c : cases) {
        FreshPorts();
        IdentifyVriDevice(3, Msg(c.reply).bytes);
        EXPECT_EQ(VriPortTable[3].deviceType, c.type) << c.reply;
        EXPECT_STREQ(VriPortTable[3].modelCode, c.code) << c.reply;
    }
    // The MCP2B's section: NO on reads sets bit 1, FILTER on writes opens the
    // direction its list filters (driver to panel, bit 1 too here) and reads it.
    FreshPorts();
    VriPortTable[3].relayFlags = 3;
    IdentifyVriDevice(3, Msg("CMDMCP2B").bytes);
    EXPECT_EQ(VriPortTable[3].relayFlags, 2) << "FILTER of DriverWrites clears bit 1 after NO of DriverReads set it";
    ASSERT_EQ(VriPortTable[3].writeFilter.count, 2);
    EXPECT_STREQ(VriPortTable[3].writeFilter.entries[0], "ALT?+");
    EXPECT_STREQ(VriPortTable[3].writeFilter.entries[1], "HDGLONGN");
    EXPECT_NE(ReadTextFile(dir + "TAVRIX7.log").find("VRI MCP2B (\"MCP2 Boeing\") detected on port "), std::string::npos);
    // Once known, the type stays.
    IdentifyVriDevice(3, Msg("CMDCDU").bytes);
    EXPECT_EQ(VriPortTable[3].deviceType, 13);
}

// A slip in a command list would renumber every later button of that panel.
TEST(VriRules, CommandTablesHoldTheirEntriesInOrder) {
    struct Case {
        int type, count;
        std::vector<std::pair<int, const char*>> entries;
    };
    const Case cases[] = {
        {1, 106, {{0, "EFIWX"}, {9, "NDM+"}, {44, "SPD   ++"}, {80, "CTLBN0"}, {93, "COMX #"}, {105, "CRSRST "}}},
        {2, 70, {{0, "CRSRST "}, {6, "COMX #"}, {18, "GEAUP"}, {63, "USRBTN1"}, {68, "USRBTNX"}, {69, "BARHOLD"}}},
        {3, 70, {{0, "KEYSP"}, {4, "LSKL1"}, {16, "FUN11"}, {32, "KEY1"}, {41, "KEY0"}, {44, "KEYA"}, {69, "KEYZ"}}},
        {4, 94, {{15, "CDUR8C0"}, {20, "CDUR7C0"}, {42, "CDUR0C3"}, {47, "CDUR1C3"}, {71, "CDUR5C7"}, {93, "APLFD"}}},
        {5, 24, {{0, "ALTBARO-"}, {23, "LSWDN"}}},
        {6, 23, {{7, "BTN7"}, {8, "ROT0++"}, {22, "BTNR2"}}},
        {7, 13, {{1, "TRNx1200"}, {12, "APLFD"}}},
        {8, 29, {{0, "GPSNRST"}, {28, "ATTHBAR-"}}},
        {9, 0, {}},
        {12, 18, {{10, "GPSFUNC"}, {17, "GPSCRSR"}}},
        {13, 98, {{0, "EFIMIN--"}, {36, "MCPAT  :"}, {77, "USRBTN1."}, {84, "USRBTN8."}, {97, "RADSTBY."}}},
        {14, 94, {{0, "EFIInHg."}, {65, "USRBTN1."}, {73, "USRUSR1."}, {80, "USRUSR8."}, {93, "RADSTBY."}}},
    };
    for (const Case& c : cases) {
        const VriTypeInfo* t = VriType(c.type);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->commandCount, c.count) << t->name;
        for (const auto& e : c.entries)
            if (e.first < t->commandCount) EXPECT_STREQ(t->commands[e.first], e.second) << t->name << " " << e.first;
    }
    EXPECT_EQ(VriType(0), nullptr);
    EXPECT_EQ(VriType(15), nullptr);
}

TEST(VriRules, TrappedCommandsMoveTheirVirtualButton) {
    struct Case {
        const char* message;
        int type;
        bool assigned, options, oldMpanel;
        int trapped;
        int joystick, bit;
        uint32_t before, after;   // the button word
    };
    const Case cases[] = {
        // The value form: "SPD" and digits, then the entry's tail; no text after it: toggle.
        {"SPD123++", 1, true, false, false, 1, 257, 12, 0, 1u << 12},
        {"SPD123++", 1, true, false, false, 1, 257, 12, 1u << 12, 0},
        {"NDM+XYZ1", 1, true, false, false, 1, 256, 9, 0, 1u << 9},
        // "#" compares without case; the last character presses or releases.
        {"COMX1ab+", 2, true, false, false, 1, 259, 25, 0, 1u << 25},
        {"comx1ab-", 2, true, false, false, 1, 259, 25, ~0u, ~(1u << 25)},
        {"COMX1abc", 2, true, false, false, 1, 259, 25, 0, 1u << 25},
        // "NO" and "FO" after the entry.
        {"KEYSPNO", 3, true, false, false, 1, 261, 28, 0, 1u << 28},
        {"KEYSPFO", 3, true, false, false, 1, 261, 28, 1u << 28, 0},
        {"MCPAT  :", 13, true, false, false, 1, 286, 4, 0, 1u << 4},
        {"FCUALT ^", 14, true, false, false, 1, 290, 2, 0, 1u << 2},   // entry 50 from joystick 288 bit 16
        {"GEAUP", 2, true, false, false, 1, 260, 5, 0, 1u << 5},
        {"GEAUP", 2, true, false, true, 1, 259, 5, 0, 1u << 5},   // the old M-Panel numbering
        // Not assigned: the message goes on, unless an options dialog is open.
        {"SPD123++", 1, false, false, false, 0, 257, 12, 0, 0},
        {"SPD123++", 1, false, true, false, 1, 257, 12, 0, 1u << 12},
        {"HELLO123", 1, true, false, false, 0, 0, 0, 0, 0},
        {"EFIWX", 0, true, false, false, 0, 0, 0, 0, 0},
        {"EFIWX", 9, true, false, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        FreshPorts();
        fInOptions = c.options;
        oldMpanelButtons = c.oldMpanel;
        if (c.assigned && c.joystick) AssignedVirtualButtons[c.joystick] = 1u << c.bit;
        if (c.joystick) DeviceButtonWords[c.joystick] = c.before;
        EXPECT_EQ(TrapVriCommand(Msg(c.message).bytes, c.type), c.trapped) << c.message << " type " << c.type;
        if (c.joystick) EXPECT_EQ(DeviceButtonWords[c.joystick], c.after) << c.message;
        for (int j = 0; j < DeviceButtonJoysticks; j++)
            if (j != c.joystick) EXPECT_EQ(DeviceButtonWords[j], 0u) << c.message << " moved joystick " << j;
    }
    FreshPorts();
}

TEST(VriRules, FilterListsBlockTheFirstMatch) {
    struct Case {
        std::vector<const char*> entries;
        const char* message;
        int pass;
    };
    const Case cases[] = {
        {{"ALT?+"}, "ALT12+", 0},
        {{"ALT?+"}, "ALT-", 0},
        {{"ALT?+"}, "ALT", 0},
        {{"ALT?+"}, "ALT12X", 1},
        {{"ALT?+", "ALT1*"}, "ALT12X", 0},   // let through to the next entry, which blocks
        {{"ALT?"}, "ALT12X", 0},
        {{"ALT*"}, "ALTITUDE", 0},
        {{"ALT*"}, "XALT", 1},
        {{"SPD123++"}, "SPD123++", 0},
        {{"SPD123++"}, "SPD123+", 1},
        {{"", "HDG+"}, "HDG+", 0},            // empty entries are skipped
        {{"HDG+"}, "HDG", 1},
        {{}, "ANYTHING", 1},
    };
    for (const Case& c : cases) {
        VriFilterList list = {};
        for (const char* e : c.entries) strncpy(list.entries[list.count++], e, 8);
        EXPECT_EQ(MatchVriFilter(&list, list.count, Msg(c.message).bytes), c.pass)
            << c.message << " against " << (c.entries.empty() ? "nothing" : c.entries[0]);
    }
}

}  // namespace
