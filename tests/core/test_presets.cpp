// Calculator-code presets loaded at start.
#include <gtest/gtest.h>

#include <string>

#include "core/log.h"
#include "test_support.h"
#include "wasm/presets.h"

namespace {

class Presets : public ::testing::Test {
protected:
    std::string dir = FreshFolder("presets");
    void SetUp() override { FreePresets(); }
    void TearDown() override { FreePresets(); }
};

TEST_F(Presets, CategoriesNamesCodesAndKindsFromBothFiles) {
    WriteTextFile(dir + "events.txt",
                  "/// file comment\r\n"
                  "plain line without hash\r\n"
                  "Top#1 (>K:TOP)\r\n"
                  "//Aircraft/Cub\r\n"
                  "  Param#$Param (>L:X)  \r\n"
                  "At#@ (>L:Y) $Param\r\n"
                  "Bad#a#b\r\n" +
                  std::string(64, 'n') + "#1\r\n"
                  "Exact#" + std::string(1023, 'c') + "\r\n"
                  "TooLong#" + std::string(1024, 'c') + "\r\n");
    WriteTextFile(dir + "myevents.txt", "Top#2 (>K:MINE)\r\n");
    EXPECT_EQ(LoadPresetFile((dir + "events.txt").c_str(), "MobiFlight"), 4);
    EXPECT_EQ(LoadPresetFile((dir + "myevents.txt").c_str(), "Personal"), 5);
    EXPECT_EQ(LoadPresetFile((dir + "absent.txt").c_str(), "Personal"), -1);
    ASSERT_EQ(PresetCount, 5);

    EXPECT_STREQ(PresetTable[0].category, "MobiFlight");
    EXPECT_STREQ(PresetTable[0].code, "1 (>K:TOP)");
    EXPECT_EQ(PresetTable[0].parameterKind, 0);
    EXPECT_STREQ(PresetTable[1].category, "MobiFlight/Aircraft/Cub");
    EXPECT_STREQ(PresetTable[1].name, "Param");
    EXPECT_EQ(PresetTable[1].parameterKind, 1);
    EXPECT_EQ(PresetTable[2].parameterKind, 2);
    EXPECT_STREQ(PresetTable[3].name, "Exact");
    EXPECT_EQ(strlen(PresetTable[3].code), 1023u);
    EXPECT_STREQ(PresetTable[4].category, "Personal");
    EXPECT_EQ(FindPreset("Top"), 0);   // the duplicate is stored but never found first
    EXPECT_EQ(FindPreset("top"), -1);
}

}  // namespace
