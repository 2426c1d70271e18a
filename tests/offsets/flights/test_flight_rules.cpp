// The rules of flights, plans, aircraft files and the autosave ring, run in
// process on real files in a fresh folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "offsets/flights/aircraft.h"
#include "offsets/flights/autosave.h"
#include "offsets/flights/flight_files.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "program_log.h"
#include "test_support.h"

namespace {

TEST(FlightRules, DayOfYear) {
    struct Case {
        int year, month, day, expected;
    } cases[] = {{2024, 2, 29, 60}, {2023, 3, 1, 60}, {2024, 3, 1, 61}, {2023, 1, 1, 1},
                 {2023, 12, 31, 365}, {2024, 12, 31, 366}, {1900, 3, 1, 60}, {2000, 3, 1, 61}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, DayOfYear(c.year, c.month, c.day)) << c.year << "-" << c.month << "-" << c.day;
}

TEST(FlightRules, PlanNamesEndInPln) {
    std::string longPath = "C:\\" + std::string(248, 'p') + ".PL";   // 253 characters
    struct Case {
        std::string name, expected;
        const char* note;
    } cases[] = {
        {"C:\\Plans\\X.PL", "C:\\Plans\\X.PLN", "*** NOTE! Flight plan string needed final 'N' adding!"},
        {"C:\\Plans\\X.", "C:\\Plans\\X.PLN", "*** NOTE! Flight plan string needed proper '.PLN' adding!"},
        {"C:\\Plans\\X", "C:\\Plans\\X.PLN", "*** NOTE! Flight plan string needed proper '.PLN' adding!"},
        {"C:\\Plans\\X.pln", "C:\\Plans\\X.pln", nullptr},
        {"C:\\" + std::string(252, 'q'), "C:\\" + std::string(248, 'q') + ".PLN",
         "*** NOTE! Flight plan string needed proper '.PLN' adding!"},
        {longPath, longPath + "N", "*** NOTE! Flight plan string needed final 'N' adding!"},
    };
    for (const Case& c : cases) {
        char area[256] = {};
        snprintf(area, sizeof area, "%s", c.name.c_str());
        const char* note = CompletePlanName(area, sizeof area);
        EXPECT_EQ(c.expected, std::string(area)) << c.name;
        EXPECT_LE(strlen(area), 255u);
        EXPECT_STREQ(c.note ? c.note : "", note ? note : "") << c.name;
    }
}

TEST(FlightRules, SnapshotNames) {
    struct Case {
        const char* flight;
        const char* expected;
    } cases[] = {
        {"C:\\Flights\\My Flight.FLT", "C:\\Flights\\My Flight.ipcbin"},
        {"C:\\Flights\\Two.Dots.FLT", "C:\\Flights\\Two.Dots.ipcbin"},
        {"C:\\My.Flights\\NoExtension", "C:\\My.Flights\\NoExtension.ipcbin"},
        {"C:\\My.Flights\\Dotted.FLT", "C:\\My.Flights\\Dotted.ipcbin"},
        {"Bare.FLT", "Bare.ipcbin"},
    };
    for (const Case& c : cases) {
        char out[MAX_PATH];
        ASSERT_TRUE(SnapshotName(c.flight, out, sizeof out)) << c.flight;
        EXPECT_STREQ(c.expected, out);
    }
    char small[12];
    EXPECT_FALSE(SnapshotName("C:\\Flights\\Long.FLT", small, sizeof small));
}

TEST(FlightRules, CfgValuesLoseQuotesOnlyWhenQuoted) {
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {{"\"C172\"", "C172"}, {"C172", "C172"}, {"\"172 Skyhawk\" ; comment", "172 Skyhawk"},
                 {"Cessna \"Sky\"", "Cessna \"Sky\""}, {"\"", ""}, {"", ""}};
    for (const Case& c : cases) {
        char v[64];
        snprintf(v, sizeof v, "%s", c.value);
        UnquoteCfgValue(v);
        EXPECT_STREQ(c.expected, v) << c.value;
    }
}

// The ring on real files: the slot keys of the settings file and the flights
// the simulator saved in its folder.
class AutoSaveRing : public ::testing::Test {
protected:
    std::string dir, flights;
    void SetUp() override {
        dir = StartTestLog("autosave_ring_");
        flights = dir + "Flights\\";
        CreateDirectoryA(flights.c_str(), nullptr);
        SimVersion = 2020;
        LogOptions |= LogBit(6);
    }
    void TearDown() override {
        SimVersion = 0;
        CloseLogFile();
    }
    void Ring(int files, int next) {
        std::string ini = "[General]\r\n[AutoSave]\r\nFiles=" + std::to_string(files) + "\r\nNext=" +
                          std::to_string(next) + "\r\n";
        for (int i = 1; i <= files; i++) {
            ini += std::to_string(i) + "=Mon 0000" + (i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
            for (const char* ext : {".FLT", ".WX", ".ipcbin"}) WriteTextFile(Flight(i) + ext, "x");
        }
        WriteTextFile(IniFilePath, ini);
        InvalidateIniCache();
        ReadAutoSaveConfig();
        // The simulator's report of any autosave names the folder it saves in.
        OnAutoSaveReported((flights + "AutoSave Sun 000000.FLT").c_str());
    }
    std::string Flight(int i) {
        return flights + "AutoSave Mon 0000" + (i < 10 ? "0" : "") + std::to_string(i);
    }
    std::string Key(const char* key) {
        char v[64] = "";
        GetPrivateProfileStringA("AutoSave", key, "", v, sizeof v, IniFilePath);
        return v;
    }
};

TEST_F(AutoSaveRing, ShrinkingFromTenToFourKeepsTheNewestInOrder) {
    ASSERT_NO_FATAL_FAILURE(Ring(10, 7));
    RenumberAutoSaves(4);
    // Slots 7, 8, 9, 10, 1 and 2 were the oldest: their files are gone.
    for (int i : {7, 8, 9, 10, 1, 2}) {
        EXPECT_FALSE(FileExists(Flight(i) + ".FLT")) << i;
        EXPECT_FALSE(FileExists(Flight(i) + ".WX")) << i;
        EXPECT_FALSE(FileExists(Flight(i) + ".ipcbin")) << i;
    }
    // Slots 3..6 now are 1..4; their files keep their names.
    for (int i = 3; i <= 6; i++) {
        EXPECT_TRUE(FileExists(Flight(i) + ".FLT")) << i;
        std::string key = std::to_string(i - 2);
        EXPECT_EQ("Mon 00000" + std::to_string(i), Key(key.c_str())) << key;
    }
    for (const char* gone : {"5", "6", "7", "8", "9", "10"}) EXPECT_EQ("", Key(gone)) << gone;
    EXPECT_EQ("4", Key("Files"));
    EXPECT_EQ("1", Key("Next"));
    EXPECT_EQ(4, AutoSaveSlotCount());
    EXPECT_EQ(0, AutoSaveNextIndex());
}

TEST_F(AutoSaveRing, ShrinkingBelowTheNextSlotMovesTheLaterSlotsDown) {
    ASSERT_NO_FATAL_FAILURE(Ring(6, 2));
    RenumberAutoSaves(4);
    // The oldest two (slots 2 and 3) go; slots 4..6 and 1 stay, 5 and 6 move to 2 and 3.
    EXPECT_FALSE(FileExists(Flight(2) + ".FLT"));
    EXPECT_FALSE(FileExists(Flight(3) + ".FLT"));
    EXPECT_EQ("Mon 000001", Key("1"));
    EXPECT_EQ("Mon 000005", Key("2"));
    EXPECT_EQ("Mon 000006", Key("3"));
    EXPECT_EQ("Mon 000004", Key("4"));
    EXPECT_EQ("", Key("5"));
    EXPECT_EQ("", Key("6"));
    EXPECT_EQ("4", Key("Next"));
}

TEST_F(AutoSaveRing, ReadingClampsFilesAndNext) {
    struct Case {
        const char* files;
        const char* next;
        int slots, nextIndex;
    } cases[] = {{"0", "1", 1, 0}, {"-3", "5", 1, 0}, {"250", "999", 100, 99}, {"3", "999", 3, 2}, {"3", "0", 3, 0}};
    for (const Case& c : cases) {
        WriteTextFile(IniFilePath, std::string("[AutoSave]\r\nFiles=") + c.files + "\r\nNext=" + c.next + "\r\n");
        InvalidateIniCache();
        ReadAutoSaveConfig();
        EXPECT_EQ(c.slots, AutoSaveSlotCount()) << c.files;
        EXPECT_EQ(c.nextIndex, AutoSaveNextIndex()) << c.files << "/" << c.next;
        EXPECT_EQ(std::to_string(c.nextIndex + 1), Key("Next"));
    }
}

TEST_F(AutoSaveRing, WithoutAGenerationNothingIsRead) {
    SimVersion = 0;
    ReadAutoSaveConfig();
    CloseLogFile();
    std::string log = ReadTextFile(dir + "TAVRIX7.log");
    StartNewLogFile(0);
    EXPECT_NE(std::string::npos,
              log.find("Cannot process AutoSave config as not connected to MSFS and so cannot determine version used"));
}

TEST(AlsoSavePattern, ExpandsTitleDateTimeAndWeekday) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    memset(OffsetReadImage + 0x3D00, 0, 256);
    strcpy(reinterpret_cast<char*>(OffsetReadImage + 0x3D00), "Standin-Trainer 172 (Blue)");
    char out[260], date[16];
    snprintf(date, sizeof date, "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
    ExpandAlsoSavePattern("%A %D", out, sizeof out);
    EXPECT_EQ(std::string("StandinTrainer172Blue ") + date, out);
    ExpandAlsoSavePattern("x%qy%d", out, sizeof out);   // an unknown letter goes with its "%"
    EXPECT_EQ(std::string("xy") + date, out);
    ExpandAlsoSavePattern("%W", out, sizeof out);
    EXPECT_EQ(3u, strlen(out));
}

}  // namespace
