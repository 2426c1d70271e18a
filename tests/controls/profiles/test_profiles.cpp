// Which specific section an aircraft gets (by name, by profile list, from a
// profile file), the writers' way back to it, the move of profile sections
// into files, and profile names that must never become paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/buttons/button_table.h"
#include "controls/profiles/profiles.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"
#include "program_log.h"
#include "test_support.h"

namespace {

class Profiles : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = StartTestLog("profiles_");
        InvalidateIniCache();
        CurrentProfileName[0] = 0;
        memset(OffsetReadImage + 0x9540, 0, 64);
    }
    void TearDown() override {
        CloseLogFile();
        ProfileMode = 1;
        ShortAircraftNameOk = -1;
    }
    void Settings(const std::string& text) {
        WriteTextFile(IniFilePath, text);
        InvalidateIniCache();
    }
    std::string Log() {
        CloseLogFile();
        return ReadTextFile(dir + "TAVRIX7.log");
    }
};

struct Found {
    int result;
    std::string section, file;
    int length, position;
};

Found Find(const char* section, const char* aircraft) {
    Found f{};
    char s[256], path[MAX_PATH];
    snprintf(s, sizeof s, "%s", section);
    snprintf(path, sizeof path, "%s", IniFilePath);
    f.result = FindSpecificSection(s, aircraft, &f.length, &f.position, path);
    f.section = s;
    f.file = path;
    return f;
}

TEST_F(Profiles, AircraftSectionsByName) {
    struct Case {
        int shortOk;
        const char* sections;
        const char* aircraft;
        int result;
        const char* section;
        int length, position;
    } cases[] = {
        {1, "[Buttons.Cessna 172]\n1=x\n", "Cessna 172 Skyhawk", 1, "Buttons.Cessna 172", 10, 0},
        {0, "[Buttons.Cessna 172]\n1=x\n", "Cessna 172 Skyhawk", 0, "Buttons", 0, 0},
        {0, "[Buttons.Cessna 172 Skyhawk]\n1=x\n", "cessna 172 skyhawk", 1, "Buttons.cessna 172 skyhawk", 18, 0},
        {-1, "[Buttons.172]\n1=x\n", "Cessna 172 Skyhawk", 1, "Buttons.172", 3, 7},
        {-1, "[Buttons.Jet (Custom)]\n1=x\n", "Jet [Custom]", 1, "Buttons.Jet (Custom)", 12, 0},
        {1, "[Keys.Cessna]\n1=x\n", "Cessna 172 Skyhawk", 0, "Buttons", 0, 0},
        {1, "", "", 0, "Buttons", 0, 0},
    };
    ProfileMode = 0;
    for (const auto& c : cases) {
        Settings(c.sections);
        ShortAircraftNameOk = c.shortOk;
        Found f = Find("Buttons", c.aircraft);
        EXPECT_EQ(f.result, c.result) << c.sections << c.aircraft;
        EXPECT_EQ(f.section, c.section) << c.sections << c.aircraft;
        EXPECT_EQ(f.length, c.length) << c.sections << c.aircraft;
        EXPECT_EQ(f.position, c.position) << c.sections << c.aircraft;
    }
}

TEST_F(Profiles, ProfilesByAircraftList) {
    struct Case {
        int shortOk;
        const char* aircraft;
        int result;
        const char* profile;
    } cases[] = {
        {1, "Cessna 172 Skyhawk", 1, "GA"},
        {-1, "Cessna 172 Skyhawk", 1, "GA"},
        {0, "Cessna 172 Skyhawk", 0, ""},
        {0, "CESSNA", 1, "GA"},
        {1, "Boeing 747", 0, ""},
    };
    ProfileMode = 1;
    for (const auto& c : cases) {
        Settings("[Profile.GA]\n1=Cessna\n[Buttons.GA]\n0=P1,1,C65860,0\n");
        ShortAircraftNameOk = c.shortOk;
        Found f = Find("Buttons", c.aircraft);
        EXPECT_EQ(f.result, c.result) << c.aircraft << " " << c.shortOk;
        EXPECT_STREQ(CurrentProfileName, c.profile) << c.aircraft << " " << c.shortOk;
        if (c.result) {
            EXPECT_EQ(f.section, "Buttons.GA");
            EXPECT_STREQ(reinterpret_cast<const char*>(OffsetReadImage + 0x9540), "GA");
        }
    }
}

TEST_F(Profiles, ProfileFileHoldsThePlainSection) {
    ProfileMode = 1;
    ShortAircraftNameOk = 1;
    Settings("[Profile.GA]\n1=Cessna\n[Axes.GA]\n0=x\n");
    char folder[MAX_PATH];
    ASSERT_EQ(CreateProfileFile("GA", folder, 0), 1);
    std::string file = dir + "Profiles\\GA.ini";
    EXPECT_TRUE(FileExists(file));
    WritePrivateProfileStringA("Axes", "0", "y", file.c_str());
    Found f = Find("Axes", "Cessna 172");
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(f.section, "Axes");
    EXPECT_EQ(f.file, file);
    // A section the profile file lacks is not specific, even when the settings file has it.
    Found k = Find("Keys", "Cessna 172");
    EXPECT_EQ(k.result, 0);
    // The writers find the same place again.
    char section[256] = "Axes", path[MAX_PATH];
    snprintf(path, sizeof path, "%s", IniFilePath);
    ProfilePath(section, sizeof section, "Cessna 172", 0, 0, path);
    EXPECT_STREQ(section, "Axes");
    EXPECT_EQ(std::string(path), file);
    // Without the file the profile's sections live in the settings file.
    DeleteFileA(file.c_str());
    Found s = Find("Axes", "Cessna 172");
    EXPECT_EQ(s.result, 1);
    EXPECT_EQ(s.section, "Axes.GA");
    EXPECT_EQ(s.file, std::string(IniFilePath));
}

TEST_F(Profiles, WritersRebuildAircraftNames) {
    ProfileMode = 0;
    struct Case {
        const char* name;
        int length, position;
        const char* section;
    } cases[] = {
        {"Cessna 172 Skyhawk", 10, 0, "Buttons.Cessna 172"},
        {"Cessna 172 Skyhawk", 3, 7, "Buttons.172"},
        {"Jet [Custom]", 0, 0, "Buttons.Jet (Custom)"},
        {"", 0, 0, "Buttons"},
    };
    for (const auto& c : cases) {
        char section[256] = "Buttons", path[MAX_PATH];
        snprintf(path, sizeof path, "%s", IniFilePath);
        ProfilePath(section, sizeof section, c.name, c.length, c.position, path);
        EXPECT_STREQ(section, c.section) << c.name;
    }
}

TEST_F(Profiles, ConversionMovesWholeSectionsIntoFiles) {
    std::string big;
    for (int i = 0; i < 1000; i++) big += std::to_string(i) + "=P1," + std::to_string(i % 32) + ",C65860,0 ;" +
                                         std::string(30, 'a' + i % 26) + "\n";
    ASSERT_GT(big.size(), 40000u);
    Settings("[General]\nUseProfiles=Files\n[Profile.GA]\n1=Cessna\n[Buttons.GA]\n" + big +
             "[Keys.GA]\n0=81,10,65860,0\n[Profile.Jet]\n1=Boeing\n[Buttons]\n0=P1,1,C65861,0\n");
    ConvertProfileSections();
    std::string log = Log();
    EXPECT_TRUE(FileExists(dir + "TAVRIX7 before Profiles files.ini"));
    EXPECT_NE(log.find("Converting profile sections into separate files in Profiles folder ..."), std::string::npos);
    EXPECT_NE(log.find("Profile \"GA\": 2 sections included"), std::string::npos) << log;
    EXPECT_NE(log.find("Profile \"Jet\": 0 sections included"), std::string::npos) << log;
    EXPECT_NE(log.find("Finished: 2 Profile files created"), std::string::npos) << log;
    std::string file = dir + "Profiles\\GA.ini";
    char v[200];
    GetPrivateProfileStringA("Buttons", "999", "", v, sizeof v, file.c_str());
    EXPECT_STREQ(v, ("P1,7,C65860,0 ;" + std::string(30, 'a' + 999 % 26)).c_str());
    std::vector<char> section(100000);
    DWORD got = GetPrivateProfileSectionA("Buttons", section.data(), 100000, file.c_str());
    EXPECT_GT(got, 40000u);
    std::string settings = ReadTextFile(IniFilePath);
    EXPECT_EQ(settings.find("[Buttons.GA]"), std::string::npos);
    EXPECT_EQ(settings.find("[Keys.GA]"), std::string::npos);
    EXPECT_NE(settings.find("[Buttons]\r\n0=P1,1,C65861,0"), std::string::npos) << settings;
    // A later run removes a profile that has neither file nor sections.
    DeleteFileA((dir + "Profiles\\Jet.ini").c_str());
    StartNewLogFile(2);
    ConvertProfileSections();
    EXPECT_NE(Log().find("Profile \"Jet\": removed as orphan"), std::string::npos);
    EXPECT_EQ(ReadTextFile(IniFilePath).find("[Profile.Jet]"), std::string::npos);
}

TEST_F(Profiles, NamesThatCannotBeFiles) {
    struct Case {
        const char* name;
        bool allowed;
    } cases[] = {
        {"GA", true},           {"My (Test)", true},   {"..\\TAVRIX7", false}, {"a/b", false},
        {"..", false},          {"C:x", false},        {"CON", false},         {"com1", false},
        {"LPT9.ini", false},    {"Console", true},     {"NUL ", false},        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ProfileNameAllowed(c.name), c.allowed) << c.name;
    struct Typed {
        const char* text;
        int result;
        const char* name;
    } typed[] = {{"My [Test]", 1, "My (Test)"}, {"..\\TAVRIX7", -1, ""}, {"", 0, ""}, {"LPT1", -1, ""}};
    for (const auto& t : typed) {
        char name[64] = "";
        EXPECT_EQ(AcceptProfileName(t.text, name, sizeof name), t.result) << t.text;
        EXPECT_STREQ(name, t.name) << t.text;
    }
    char path[MAX_PATH];
    EXPECT_EQ(CreateProfileFile("..\\TAVRIX7", path, 0), 0);
    EXPECT_FALSE(FileExists(dir + "TAVRIX7.ini.bak"));
    EXPECT_NE(Log().find("*** Profile name \"..\\TAVRIX7\" refused"), std::string::npos);
    // From a [Profile.X] list such a name never becomes a file name.
    ProfileMode = -1;
    ShortAircraftNameOk = 1;
    Settings("[Profile...\\x]\n1=Cessna\n[Buttons...\\x]\n0=P1,1,C1,0\n");
    Found f = Find("Buttons", "Cessna");
    EXPECT_EQ(f.file, std::string(IniFilePath));
}

}  // namespace
