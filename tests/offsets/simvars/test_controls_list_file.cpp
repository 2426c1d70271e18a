// The controls list file written for the user per simulator build, and the
// previous build's file it replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/control_lists.h"
#include "core/settings/ini_cache.h"
#include "core/log.h"
#include "offsets/simvars/controls_table.h"
#include "test_support.h"

namespace {

class ControlsListFile : public ::testing::Test {
protected:
    std::string dir, docs, folder;
    void SetUp() override {
        CloseLogFile();
        dir = FreshFolder(std::string("ctlfile_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        SetupFilePaths((dir + "TAVRIX7.exe").c_str());
        LogPathFolder[0] = 0;
        LogFolderState = 0;
        LogOptions = 1;
        StopTheseList = {};
        CreateDirectoryA((dir + "Documents").c_str(), nullptr);
        docs = dir + "Documents";
        folder = docs + "\\TAVRIX7\\";
        Settings("");
        BuildControlsList();
    }
    void TearDown() override { CloseLogFile(); }
    void Settings(const std::string& general) {
        WriteTextFile(dir + "TAVRIX7.ini", "[General]\r\n" + general);
        InvalidateIniCache();
    }
    std::string ListFile(uint32_t build) {
        return folder + "Controls List for MSFS Build " + std::to_string(build) + ".txt";
    }
    std::string RememberedBuild() {
        char value[64];
        ReadIniKey("General", "ControlsListBuild", "", value, sizeof value, IniFilePath);
        return value;
    }
    std::string Write(uint32_t build) {
        StartNewLogFile(2);
        WriteControlsListFile(build, docs.c_str());
        CloseLogFile();
        InvalidateIniCache();
        return ReadTextFile(dir + "TAVRIX7.log");
    }
};

std::vector<std::string> Lines(const std::string& text, size_t from, size_t to) {
    std::vector<std::string> lines;
    while (from < to) {
        size_t end = text.find("\r\n", from);
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

std::string NameOf(const std::string& line) {
    size_t start = line.find("   ") + 3;
    size_t mark = line.find(" (MSFS2024 only)");
    return line.substr(start, mark == std::string::npos ? std::string::npos : mark - start);
}

TEST_F(ControlsListFile, HoldsANumericAndAnAlphabeticListWithTheMsfs2024Marks) {
    std::string log = Write(121);
    std::string text = ReadTextFile(ListFile(121));
    ASSERT_FALSE(text.empty());
    EXPECT_NE(log.find(" Generating controls file list: '" + ListFile(121) + "'\r\n"), std::string::npos) << log;
    EXPECT_EQ(RememberedBuild(), "121");

    const std::string head = "NUMERIC LIST OF CONTROLS FOR CURRENT MSFS BUILD\r\n(alphabetic list follows)\r\n\r\n";
    const std::string middle = "\r\nALPHABETIC LIST OF CONTROLS FOR CURRENT MSFS BUILD\r\n\r\n";
    const std::string tail = "\r\n**************************************************************\r\n";
    ASSERT_EQ(text.rfind(head, 0), 0u);
    size_t mid = text.find(middle);
    ASSERT_NE(mid, std::string::npos);
    ASSERT_EQ(text.size() - tail.size(), text.rfind(tail));
    std::vector<std::string> numeric = Lines(text, head.size(), mid);
    std::vector<std::string> alphabetic = Lines(text, mid + middle.size(), text.size() - tail.size());
    ASSERT_EQ(numeric.size(), 1896u);
    ASSERT_EQ(alphabetic.size(), 1896u);

    EXPECT_EQ(numeric.front(), "65537   DEMO_STOP");
    EXPECT_EQ(numeric.back(), "68302   SPRAY_SET (MSFS2024 only)");
    for (size_t i = 1; i < numeric.size(); i++)
        EXPECT_LT(std::stoul(numeric[i - 1]), std::stoul(numeric[i])) << numeric[i];
    for (size_t i = 1; i < alphabetic.size(); i++)
        EXPECT_LE(CompareControlNames(NameOf(alphabetic[i - 1]).c_str(), NameOf(alphabetic[i]).c_str()), 0)
            << alphabetic[i - 1] << " / " << alphabetic[i];
    // The same lines in both lists, each with its own control's mark.
    std::vector<std::string> a = numeric, b = alphabetic;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    auto marked = std::count_if(numeric.begin(), numeric.end(),
                                [](const std::string& l) { return l.find(" (MSFS2024 only)") != std::string::npos; });
    EXPECT_EQ(marked, 97);
    for (const char* line : {"66712   HYDRAULIC_SWITCH_TOGGLE (MSFS2024 only)", "66353   AP_PANEL_SPEED_HOLD_TOGGLE",
                             "68074   AP_PANEL_SPEED_HOLD_TOGGLE", "65697   THROTTLE_SET"}) {
        EXPECT_EQ(std::count(numeric.begin(), numeric.end(), line), 1) << line;
        EXPECT_EQ(std::count(alphabetic.begin(), alphabetic.end(), line), 1) << line;
    }
    // Case is ignored the way _stricmp does it: '_' sorts before the letters, and
    // a name two controls share keeps number order.
    auto at = [&](const char* line) { return std::find(alphabetic.begin(), alphabetic.end(), line); };
    EXPECT_LT(at("65571   ANTI_ICE_TOGGLE"), at("66720   ANTISKID_BRAKES_TOGGLE"));
    EXPECT_EQ(at("66353   AP_PANEL_SPEED_HOLD_TOGGLE") + 1, at("68074   AP_PANEL_SPEED_HOLD_TOGGLE"));
    EXPECT_EQ(CompareControlNames("spray_set", "SPRAY_SET"), 0);
}

TEST_F(ControlsListFile, ANewBuildDeletesThePreviousBuildsFile) {
    Settings("ControlsListBuild=117\r\n");
    CreateDirectoryA(folder.c_str(), nullptr);
    WriteTextFile(ListFile(117), "old list");
    WriteTextFile(ListFile(118), "some other build's list");
    Write(121);
    EXPECT_FALSE(FileExists(ListFile(117)));
    EXPECT_TRUE(FileExists(ListFile(118)));
    EXPECT_NE(ReadTextFile(ListFile(121)).find("SPRAY_SET"), std::string::npos);
    EXPECT_EQ(RememberedBuild(), "121");
}

TEST_F(ControlsListFile, TheSameBuildWithItsFileWritesNothing) {
    Settings("ControlsListBuild=121\r\n");
    CreateDirectoryA(folder.c_str(), nullptr);
    WriteTextFile(ListFile(121), "kept as it is");
    std::string log = Write(121);
    EXPECT_EQ(ReadTextFile(ListFile(121)), "kept as it is");
    EXPECT_EQ(log.find("Generating controls file list"), std::string::npos);
    EXPECT_EQ(RememberedBuild(), "121");
}

TEST_F(ControlsListFile, ARememberedBuildThatIsNoPlainNumberDeletesNothing) {
    const char* values[] = {"1\\..\\..\\victim", "117abc", "..\\117", "-117", "99999999999"};
    for (const char* value : values) {
        Settings(std::string("ControlsListBuild=") + value + "\r\n");
        CreateDirectoryA(folder.c_str(), nullptr);
        WriteTextFile(docs + "\\victim.txt", "not a controls list");
        WriteTextFile(ListFile(117), "a list the user keeps");
        DeleteFileA(ListFile(121).c_str());
        Write(121);
        EXPECT_TRUE(FileExists(docs + "\\victim.txt")) << value;
        EXPECT_TRUE(FileExists(ListFile(117))) << value;
        EXPECT_TRUE(FileExists(ListFile(121))) << value;
        EXPECT_EQ(RememberedBuild(), "121") << value;
    }
}

TEST_F(ControlsListFile, AFileThatCannotBeWrittenIsNotRemembered) {
    // A file where the program's folder should be: nothing can be created in it.
    WriteTextFile(docs + "\\TAVRIX7", "in the way");
    Settings("ControlsListBuild=117\r\n");
    Write(121);
    EXPECT_FALSE(FileExists(ListFile(121)));
    EXPECT_EQ(RememberedBuild(), "");
}

}  // namespace
