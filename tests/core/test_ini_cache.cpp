// The shared settings section cache and the repair pass at start.
#include <gtest/gtest.h>

#include <string>

#include "core/settings/ini_cache.h"
#include "core/log.h"
#include "test_support.h"

namespace {

std::string Read(const std::string& file, const char* section, const char* key, uint32_t size = 255) {
    char buf[1024];
    int32_t n = ReadIniKey(section, key, "ignored default", buf, size, file.c_str());
    EXPECT_EQ(n, static_cast<int32_t>(strlen(buf)));
    return buf;
}

class IniCache : public ::testing::Test {
protected:
    std::string dir = FreshFolder("ini_cache");
    std::string file = dir + "settings.ini";
    void SetUp() override { InvalidateIniCache(); }
};

TEST_F(IniCache, KeysMatchWithoutCaseAndBlanksAroundEquals) {
    WriteTextFile(file, "[General]\r\nkey = value\r\nOther=1\r\nEmpty=\r\nQuoted = \"a b\" c\r\n"
                        "dup=first\r\nDUP=second\r\n");
    struct { const char* key; const char* value; } cases[] = {
        {"Key", "value"}, {"KEY", "value"}, {"other", "1"}, {"Empty", ""}, {"Missing", ""},
        {"Quoted", "\"a b\" c"},   // quotes belong to the value
        {"Dup", "first"},          // the first match wins
    };
    for (auto& c : cases) EXPECT_EQ(Read(file, "General", c.key), c.value) << c.key;
}

TEST_F(IniCache, LongValueIsCutToTheDestination) {
    WriteTextFile(file, "[General]\r\nLong=" + std::string(300, 'v') + "\r\n");
    EXPECT_EQ(Read(file, "General", "Long", 255), std::string(254, 'v'));
}

TEST_F(IniCache, SwitchingFilesAndSectionsReadsEach) {
    std::string other = dir + "other.ini";
    WriteTextFile(file, "[A]\r\nk=a\r\n[B]\r\nk=b\r\n");
    WriteTextFile(other, "[A]\r\nk=other\r\n");
    EXPECT_EQ(Read(file, "A", "k"), "a");
    EXPECT_EQ(Read(file, "B", "k"), "b");
    EXPECT_EQ(Read(other.c_str(), "A", "k"), "other");
    EXPECT_EQ(Read(file, "A", "k"), "a");
    EXPECT_EQ(Read(file, "Nowhere", "k"), "");
}

TEST_F(IniCache, EditsAreStoredWithoutDisturbingOtherSections) {
    WriteTextFile(file, "[Keep]\r\nx=1\r\n[General]\r\nkey = x\r\nGone=1\r\nStay=2\r\n[After]\r\ny=2\r\n");
    EnterIniCacheLock();
    EXPECT_EQ(WriteIniKey("General", "Key", "abc", file.c_str()), 1);
    EXPECT_EQ(WriteIniKey("General", "Gone", "", file.c_str()), 1);
    EXPECT_EQ(WriteIniKey("General", "Absent", nullptr, file.c_str()), 1);
    EXPECT_EQ(WriteIniKey("General", "New", "n", file.c_str()), 1);
    EXPECT_NE(WriteIniKey("General", nullptr, nullptr, file.c_str()), 0);
    LeaveIniCacheLock();

    char section[512];
    DWORD n = GetPrivateProfileSectionA("General", section, sizeof section, file.c_str());
    std::string entries;
    for (DWORD i = 0; i < n; i++) entries += section[i] ? section[i] : '|';
    EXPECT_EQ(entries, "Key=abc|Stay=2|New=n|");
    InvalidateIniCache();
    EXPECT_EQ(Read(file, "Keep", "x"), "1");
    EXPECT_EQ(Read(file, "After", "y"), "2");
}

TEST_F(IniCache, LoadingAnotherSectionBeforeTheStoreDropsTheEdits) {
    WriteTextFile(file, "[General]\r\nA=old\r\n[Other]\r\nB=1\r\n");
    WriteIniKey("General", "A", "new", file.c_str());
    EXPECT_EQ(Read(file, "Other", "B"), "1");
    WriteIniKey("General", nullptr, nullptr, file.c_str());
    InvalidateIniCache();
    EXPECT_EQ(Read(file, "General", "A"), "old");
    EXPECT_EQ(Read(file, "General", "B"), "");   // [Other] was not stored in its place
    EXPECT_EQ(Read(file, "Other", "B"), "1");
}

TEST_F(IniCache, StoringAnEmptySectionRemovesIt) {
    WriteTextFile(file, "[General]\r\nOnly=1\r\n[Next]\r\nz=9\r\n");
    EnterIniCacheLock();
    WriteIniKey("General", "Only", nullptr, file.c_str());
    WriteIniKey("General", nullptr, nullptr, file.c_str());
    LeaveIniCacheLock();
    std::string text = ReadTextFile(file);
    EXPECT_EQ(text.find("[General]"), std::string::npos) << text;
    EXPECT_NE(text.find("z=9"), std::string::npos);
}

TEST_F(IniCache, AnUneditedSectionIsNotStoredAgain) {
    // Blanks around '=' are kept only when nothing is stored over them.
    const std::string text = "[General]\r\nA = 1\r\nB=2\r\n[Other]\r\nk=1\r\n";
    struct Case {
        const char* key;
        const char* value;
        const char* expected;   // null: the file as it was
    } cases[] = {
        {"A", "1", nullptr},
        {"b", "2", "[General]\r\nA=1\r\nb=2\r\n[Other]\r\nk=1\r\n"},
        {"Missing", nullptr, nullptr},
        {"A", "3", "[General]\r\nA=3\r\nB=2\r\n[Other]\r\nk=1\r\n"},
    };
    for (const Case& c : cases) {
        WriteTextFile(file, text);
        InvalidateIniCache();
        EnterIniCacheLock();
        EXPECT_EQ(WriteIniKey("General", c.key, c.value, file.c_str()), 1);
        EXPECT_NE(WriteIniKey("General", nullptr, nullptr, file.c_str()), 0);
        // A second store with nothing edited in between leaves the file too.
        std::string stored = ReadTextFile(file);
        EXPECT_NE(WriteIniKey("General", nullptr, nullptr, file.c_str()), 0);
        LeaveIniCacheLock();
        EXPECT_EQ(ReadTextFile(file), stored) << c.key;
        EXPECT_EQ(stored, c.expected ? c.expected : text) << c.key;
    }
}

TEST_F(IniCache, KeysOfOtherSectionsFollowChangesMadeOutside) {
    // Each step: the file as changed by someone else first (or left), the
    // value written, and the key's value in the file after.
    WriteTextFile(file, "[General]\r\nA=1\r\n[Other]\r\nk=1\r\n");
    struct Step {
        const char* outside;
        const char* value;
        const char* expected;
    } steps[] = {
        {nullptr, "2", "2"},
        {nullptr, "2", "2"},
        {"[General]\r\nA=1\r\n[Other]\r\nk=7\r\n", "2", "2"},   // written again over the outside change
        {"[Other]\r\nk=2\r\n", "2", "2"},
        {nullptr, nullptr, ""},
        {"[Other]\r\nk=5\r\n", nullptr, ""},
        {nullptr, "x", "x"},
    };
    for (const Step& s : steps) {
        if (s.outside) WriteTextFile(file, s.outside);
        EXPECT_NE(WriteFileKey("Other", "k", s.value, file.c_str()), 0);
        char value[16] = "";
        GetPrivateProfileStringA("Other", "k", "", value, sizeof value, file.c_str());
        EXPECT_STREQ(value, s.expected) << (s.outside ? s.outside : "-") << " " << (s.value ? s.value : "(none)");
    }
    // Our own store of [General] does not hide a later outside change either.
    EnterIniCacheLock();
    WriteIniKey("General", "A", "9", file.c_str());
    WriteIniKey("General", nullptr, nullptr, file.c_str());
    LeaveIniCacheLock();
    WriteTextFile(file, "[General]\r\nA=9\r\n[Other]\r\nk=y\r\n");
    WriteFileKey("Other", "k", "x", file.c_str());
    char value[16] = "";
    GetPrivateProfileStringA("Other", "k", "", value, sizeof value, file.c_str());
    EXPECT_STREQ(value, "x");
}

TEST_F(IniCache, AnEditThatDoesNotFitIsRefusedAndTheCacheStaysWhole) {
    WriteTextFile(file, "[General]\r\nA=1\r\n");
    std::string big(60000, 'b');
    EnterIniCacheLock();
    EXPECT_EQ(WriteIniKey("General", "B1", big.c_str(), file.c_str()), 1);
    EXPECT_EQ(WriteIniKey("General", "B2", big.c_str(), file.c_str()), 1);
    EXPECT_EQ(WriteIniKey("General", "B3", big.c_str(), file.c_str()), 0);
    EXPECT_EQ(WriteIniKey("General", "B1", (big + big).c_str(), file.c_str()), 0);
    LeaveIniCacheLock();
    char buf[8];
    EXPECT_EQ(ReadIniKey("General", "A", "", buf, sizeof buf, file.c_str()), 1);
    EXPECT_EQ(ReadIniKey("General", "B3", "", buf, sizeof buf, file.c_str()), 0);
}

TEST_F(IniCache, OverlongNamesDoNotOverrunTheCache) {
    WriteTextFile(file, "[General]\r\nA=1\r\n");
    std::string longSection(400, 's');
    EXPECT_EQ(Read(file, longSection.c_str(), "A"), "");
    EXPECT_EQ(Read(file, "General", "A"), "1");
}

// ---- the repair pass ----

class RepairPass : public ::testing::Test {
protected:
    std::string dir = FreshFolder("ini_repair");
    void SetUp() override {
        SetupFilePaths((dir + "TAVRIX7.exe").c_str());
        InvalidateIniCache();
    }
    std::string Repair(const std::string& text) {
        WriteTextFile(IniFilePath, text);
        PruneEmptyProfileSections();
        return ReadTextFile(IniFilePath);
    }
};

TEST_F(RepairPass, RepairsLinesAsTheTableSays) {
    struct { const char* in; const char* out; } cases[] = {
        {"[General]\r\n; my note\r\nA=1\r\n# other\r\n", "[General]\r\n!1=; my note\r\nA=1\r\n!2=# other\r\n"},
        {"[Buttons.My plane\r\nA=1\r\n", "[Buttons.My plane]\r\nA=1\r\n"},
        {"[Keys.[A]]\r\nA=1\r\n", "[Keys.(A)]\r\nA=1\r\n"},
        {"[General]\r\n[\r\nA=1\r\n", "[General]\r\nA=1\r\n"},
        {"[General]\r\nKey=1\r\n[Axes]\r\nB=2\r\n", "[General]\r\nKey=1\r\n\r\n[Axes]\r\nB=2\r\n"},
        {"[General]\r\nKey=1\r\n\r\n[Axes]\r\n", "[General]\r\nKey=1\r\n\r\n[Axes]\r\n"},
        {"[]\r\nA=1\r\n", "[]\r\nA=1\r\n"},
    };
    for (auto& c : cases) EXPECT_EQ(Repair(c.in), c.out) << c.in;
}

TEST_F(RepairPass, DropsTheByteOrderMarkAndNulBytesOnly) {
    std::string in = "\xEF\xBB\xBF[General]\r\nA=\xC3\xA9t\xC3\xA9\r\n";
    in.insert(in.find("A="), 1, '\0');
    EXPECT_EQ(Repair(in), "[General]\r\nA=\xC3\xA9t\xC3\xA9\r\n");
}

TEST_F(RepairPass, RemovesEmptyProfileSectionsAndIsStableOnASecondRun) {
    std::string first = Repair("[General]\r\nA=1\r\n[Axes.]\r\nX=1\r\n[Keys.]\r\nK=2\r\n[Buttons.Cub]\r\nB=3\r\n");
    EXPECT_EQ(first.find("[Axes.]"), std::string::npos) << first;
    EXPECT_EQ(first.find("[Keys.]"), std::string::npos) << first;
    EXPECT_NE(first.find("[Buttons.Cub]"), std::string::npos);
    EXPECT_EQ(Repair(first), first);
}

TEST_F(RepairPass, MissingFileIsLeftMissing) {
    DeleteFileA(IniFilePath);
    PruneEmptyProfileSections();
    // The profile API may create the file while removing sections; it must hold nothing else.
    std::string text = ReadTextFile(IniFilePath);
    EXPECT_EQ(text.find_first_not_of("\r\n"), std::string::npos) << text;
}

}  // namespace
