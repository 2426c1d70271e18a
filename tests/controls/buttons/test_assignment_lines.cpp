// The [Buttons] and [Keys] line grammar: every line to its entry or error code
// and back to text, the one modifier table, the section options and the
// writers that must never lose a line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "controls/buttons/button_table.h"
#include "controls/joysticks/joy_letters.h"
#include "controls/keys/key_codes.h"
#include "controls/keys/key_table.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "program_log.h"
#include "test_support.h"

namespace {

class Lines : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = StartTestLog("lines_");
        memset(JoystickLetterOf, 0, sizeof JoystickLetterOf);
        memset(LetterJoystick, 0, sizeof LetterJoystick);
        InvalidateIniCache();
    }
    void TearDown() override { CloseLogFile(); }
    void Settings(const std::string& text) {
        WriteTextFile(IniFilePath, text);
        InvalidateIniCache();
    }
    std::string Ini() { return ReadTextFile(IniFilePath); }
    std::string Log() {
        CloseLogFile();
        return ReadTextFile(dir + "TAVRIX7.log");
    }
};

std::string Format(const ButtonEntry& e) {
    char text[300];
    FormatButtonLine(e, text, sizeof text);
    return text;
}

TEST_F(Lines, ButtonLinesToEntriesAndBack) {
    Settings("[JoyNames]\n");
    LetterJoystick['B' - 'A'] = 4;   // B stands for joystick 3
    JoystickLetterOf[3] = 'B';
    struct Case {
        const char* line;
        int error;
        const char* back;   // the line as the writer gives it
    } cases[] = {
        {"P1,3,C65860,0", 0, "P1,3,C65860,0"},
        {"P 1 , 3 , C65860", 0, "P1,3,C65860,0"},
        {"W0BC8 P1,3,C65860", 0, "W0BC8 P1,3,C65860,0"},
        {"D1234&FF=x10 R1,3,C65860,5", 0, "D1234&FF=x10 R1,3,C65860,5"},
        {"B0366<2 U2,31,C65861,0", 0, "B0366<2 U2,31,C65861,0"},
        {"CP(+1,4)(-2,0)1,3,K81,10", 0, "CP(+1,4)(-2,0)1,3,K81,10"},
        {"CU(F+1,4)1,3,C1003,260", 0, "CU(F+1,4)1,3,C1003,260"},
        {"H1,5,K81,10", 0, "H1,5,K81,10"},
        {"P1,3,Cx01000BC8,x1FF", 0, "P1,3,Cx01000BC8,xFF"},
        {"P1,3,Cx11000BC8,513", 0, "P1,3,Cx11000BC8,x00000201"},
        {"PB,3,C65860,0", 0, "PB,3,C65860,0"},
        {"P3,3,C65860,0", 0, "PB,3,C65860,0"},
        {"P2064,3,C65860,0", 0, "P2064,3,C65860,0"},
        {"P1,33,C65860,0", 0, "P1,33,C65860,0"},
        {"P1,140,C65860,0", 0, "P1,140,C65860,0"},
        {"P1,3,K81,512", 0, "P1,3,K81,136"},
        {"P1,3,K81,1024", 0, "P1,3,K81,40"},
        {"P1,3,K81,10 -{Key press: lctl+Q}-", 0, "P1,3,K81,10"},
        {"W P1,3,C1", 1, nullptr},
        {"W12345 P1,3,C1", 2, nullptr},
        {"W0BC8& P1,3,C1", 3, nullptr},
        {"W0BC8&123456789 P1,3,C1", 4, nullptr},
        {"W0BC8?1 P1,3,C1", 5, nullptr},
        {"W0BC8=X P1,3,C1", 6, nullptr},
        {"W0BC8=X123456789 P1,3,C1", 7, nullptr},
        {"W0BC8=Q P1,3,C1", 8, nullptr},
        {"X1,3,C1", 9, nullptr},
        {"1,3,C65860", 9, nullptr},
        {"CX(+1,4)1,3,C1", 10, nullptr},
        {"CP(+1,0)(+1,1)(+1,2)(+1,3)(+1,4)(+1,5)(+1,6)(+1,7)(+1,8)(+1,9)(+1,10)(+1,11)(+1,12)(+1,13)(+1,14)(+1,15)(+1,16)1,3,C1",
         11, nullptr},
        {"CP(+300,1)1,3,C1", 12, nullptr},
        {"CP(+1 4)1,3,C1", 13, nullptr},
        {"CP(+1,4 1,3,C1", 14, nullptr},
        {"CP(+1,40)1,3,C1", 15, nullptr},
        {"P300,3,C1", 16, nullptr},
        {"P1,230,C1", 17, nullptr},
        {"P1,3 C1", 18, nullptr},
        {"P1,3,Z1", 19, nullptr},
        {"P1 3,C1", 20, nullptr},
        {"P1,3,", 20, nullptr},
        {"PQ,3,C65860", -1, nullptr},
        {"P,3,C65860", -1, nullptr},
    };
    for (const auto& c : cases) {
        AssignmentLine line;
        SplitAssignmentLine(c.line, &line);
        ButtonEntry e{};
        EXPECT_EQ(ParseButtonLine(line.text, &e), c.error) << c.line;
        if (c.back) {
            EXPECT_EQ(Format(e), c.back) << c.line;
        }
    }
    // An unknown letter marks its [JoyNames] entry once.
    char value[100];
    GetPrivateProfileStringA("JoyNames", "Q", "", value, sizeof value, IniFilePath);
    EXPECT_STREQ(value, "<< MISSING JOYSTICK >>");
    EXPECT_EQ(ParseJoystickId("Q", 0, nullptr), -1);
    GetPrivateProfileStringA("JoyNames", "Q", "", value, sizeof value, IniFilePath);
    EXPECT_STREQ(value, "<< MISSING JOYSTICK >>");
}

TEST_F(Lines, ButtonEntryFields) {
    Settings("");
    ButtonEntry e{};
    ASSERT_EQ(ParseButtonLine("CR(F-2001,132)(+5,0)1,3,C65860,7 ", &e), 0);
    EXPECT_EQ(e.flags, ButtonControl | ButtonCompound | ButtonRepeats);
    EXPECT_EQ(e.conditions[0].pc, 2);
    EXPECT_EQ(e.conditions[0].joystick, 0x8001);
    EXPECT_EQ(e.conditions[0].button, 132);
    EXPECT_EQ(e.conditionFlags[0], ConditionFlag | ConditionOff);
    EXPECT_EQ(e.conditions[1].joystick, 0x8005);
    EXPECT_EQ(e.conditions[2].joystick, 0);
    EXPECT_EQ(e.control, 65860u);
    EXPECT_EQ(e.parameter, 7u);
    ButtonEntry k{};
    ASSERT_EQ(ParseButtonLine("H1,5,K81,10", &k), 0);
    EXPECT_EQ(k.flags, ButtonHeld);
    EXPECT_EQ(k.control, 81u | KeyLeftCtrl);
}

TEST_F(Lines, ModifiersConvertThroughOneTable) {
    for (const auto& m : ModifierRows) {
        if (!m.shiftNumber) continue;
        uint32_t bits = ShiftNumberToKeyBits(8 | m.shiftNumber);
        EXPECT_EQ(bits, m.keyCode) << m.label;
        EXPECT_EQ(KeyBitsToCompact(bits), m.compact) << m.label;
        EXPECT_EQ(CompactToKeyBits(m.compact), bits) << m.label;
        EXPECT_EQ(CompactToShiftNumber(m.compact), 8u | m.shiftNumber) << m.label;
    }
    EXPECT_EQ(ShiftNumberToKeyBits(512), KeyRightCtrl);
    EXPECT_EQ(ShiftNumberToKeyBits(1024), KeyRightShift);
    EXPECT_STREQ(KeyCodeName(81 | KeyLeftCtrl | KeyLeftAlt), "lalt+lctl+Q");
    EXPECT_STREQ(KeyCodeName(135 | KeyApps | KeyTab), "tab+mnu+Enter");
    EXPECT_STREQ(KeyCodeName(123), "F12");
    EXPECT_STREQ(KeyCodeName(250), "");
}

TEST_F(Lines, KeyLinesToEntriesAndBack) {
    Settings("");
    struct Case {
        const char* line;
        int error;
        uint32_t vk, shift, press, release;
        const char* back;
    } cases[] = {
        {"81,10,65860,0", 0, 81, 2, 65860, 0, "81,10,65860,0"},
        {"N81,10,65860,0", 0, 81, 2, 65860, 0, "N81,10,65860,0"},
        {"81,10,66066,0,66067,0", 0, 81, 2, 66066, 66067, "81,10,66066,0,66067,0"},
        {"81,10,0,66000,0", 0, 81, 2, 66000, 0, "81,10,66000,0"},
        {"81,10,,65860,0", 0, 81, 2, 65860, 0, "81,10,65860,0"},
        {"81,10,66066,0,0,66067,3", 0, 81, 2, 66066, 66067, "81,10,66066,0,66067,3"},
        {"81,72,65860,0", 0, 81, 32, 65860, 0, "81,72,65860,0"},
        {"81,520,65860,0", 0, 81, 64, 65860, 0, "81,136,65860,0"},
        {"W0BC8=1 81,9,65860,0", 0, 81, 4, 65860, 0, "W0BC8=1 81,9,65860,0"},
        {"300,8,65860,0", 21, 0, 0, 0, 0, nullptr},
        {"0,8,65860,0", 21, 0, 0, 0, 0, nullptr},
        {"81", 22, 0, 0, 0, 0, nullptr},
        {"81,8", 23, 0, 0, 0, 0, nullptr},
        {"81,10,", 20, 0, 0, 0, 0, nullptr},
        {"81,10,0", 20, 0, 0, 0, 0, nullptr},
        {"81,10,0,0", 24, 0, 0, 0, 0, nullptr},
        {"W0BC8?1 81,10,65860,0", 5, 0, 0, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        KeyEntry e{};
        EXPECT_EQ(ParseKeyLine(c.line, &e), c.error) << c.line;
        if (c.error) continue;
        EXPECT_EQ(e.vk, c.vk) << c.line;
        EXPECT_EQ(e.shift, c.shift) << c.line;
        EXPECT_EQ(e.pressControl, c.press) << c.line;
        EXPECT_EQ(e.releaseControl, c.release) << c.line;
        char text[300];
        FormatKeyLine(e, text, sizeof text);
        EXPECT_STREQ(text, c.back) << c.line;
    }
}

TEST_F(Lines, ButtonRepeatReadsBackToTheSameTiming) {
    struct Case {
        const char* setting;   // null: no key
        uint32_t interval, delay;
    } cases[] = {
        {nullptr, 20, 10}, {"25", 34, 10}, {"20,10", 43, 11}, {"0", 0, 10}, {"101", 0, 10}, {"10,0", 87, 0},
    };
    for (const auto& c : cases) {
        std::string ini = "[Buttons]\n";
        if (c.setting) ini += std::string("ButtonRepeat=") + c.setting + "\n";
        Settings(ini);
        ReadButtonsSection(nullptr, 1);
        EXPECT_EQ(ButtonRepeatInterval, c.interval) << (c.setting ? c.setting : "none");
        EXPECT_EQ(ButtonRepeatDelay, c.delay) << (c.setting ? c.setting : "none");
        InvalidateIniCache();
        ReadButtonsSection(nullptr, 1);
        EXPECT_EQ(ButtonRepeatInterval, c.interval) << "read back " << (c.setting ? c.setting : "none");
        EXPECT_EQ(ButtonRepeatDelay, c.delay) << "read back " << (c.setting ? c.setting : "none");
    }
}

TEST_F(Lines, IgnoreTheseKeepsWhatFitsAndRefusesTheRest) {
    struct Case {
        const char* setting;
        int count;
        const char* rewritten;
    } cases[] = {
        {"1.3, 2.5", 2, "1.3, 2.5"},
        {"1.3,2.45,3.4", 1, "1.3"},
        {"1.*", 40, nullptr},
        {"1.*, 2.*, 3.7", 41, nullptr},
    };
    for (const auto& c : cases) {
        Settings(std::string("[Buttons]\nIgnoreThese=") + c.setting + "\n");
        ReadButtonsSection(nullptr, 1);
        EXPECT_EQ(IgnoreTheseCount, c.count) << c.setting;
        if (c.rewritten) {
            char v[300];
            GetPrivateProfileStringA("Buttons", "IgnoreThese", "", v, sizeof v, IniFilePath);
            EXPECT_STREQ(v, c.rewritten);
        }
    }
    EXPECT_EQ(IgnoreThese[40].joystick, 3);
    EXPECT_EQ(IgnoreThese[40].button, 7);
    EXPECT_NE(Log().find("*** IgnoreThese: 2.* does not fit in the 64 entries: ignored"), std::string::npos);
}

TEST_F(Lines, RewriteLosesNoLine) {
    MaxButtonAssignments = 2099;
    Settings("[Buttons]\nPollInterval=25\n"
             "0=P1,3,C65860,0 ;gear\n"
             "1=;just a comment\n"
             "2=P1,230,C1\n"
             "3=PQ,3,C65860\n"
             "4=P1,4,PNoSuchPreset,1\n"
             "5=P1,5,K81,10 -{old words}-\n"
             "2500=P1,6,C65861,0\n"
             "[Keys]\n0=81,10,66066,0,66067,0\n1=300,8,1,0\n2=82,8,PNoSuchPreset,0\n");
    ReadButtonsSection(nullptr, 1);
    ReadKeysSection(nullptr, 1);
    EXPECT_EQ(ButtonTable.count, 4);   // 0, 1, 4 (kept as read) and 5
    std::string marked = Ini();
    EXPECT_NE(marked.find("2=P1,230,C1 << ERROR 17! Line ignored >>"), std::string::npos) << marked;
    EXPECT_NE(marked.find("1=300,8,1,0 << ERROR 21! Line ignored >>"), std::string::npos) << marked;
    WriteButtonsSection();
    WriteKeysSection();
    std::string ini = Ini();
    for (const char* expected :
         {"PollInterval=25", "0=P1,3,C65860,0 ;gear \t-{", "1=;just a comment", "2=P1,230,C1 << ERROR 17!", "3=PQ,3,C65860",
          "4=P1,4,PNoSuchPreset,1", "5=P1,5,K81,10 \t-{Key press: lctl+Q}-", "2500=P1,6,C65861,0",
          "0=81,10,66066,0,66067,0 \t-{lctl+Q: Press=", "1=300,8,1,0 << ERROR 21!", "2=82,8,PNoSuchPreset,0"})
        EXPECT_NE(ini.find(expected), std::string::npos) << expected << "\n" << ini;
    // A preset that does not exist is never an action.
    for (int i = 0; i < ButtonTable.count; i++)
        if (ButtonTable.entries[i].keptLine[0]) {
            EXPECT_EQ(ButtonTable.entries[i].joystick, 0);
        }
    // The rewritten section reads back to the same table.
    int count = ButtonTable.count;
    InvalidateIniCache();
    ReadButtonsSection(nullptr, 0);
    EXPECT_EQ(ButtonTable.count, count);
}

}  // namespace
