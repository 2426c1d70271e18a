// The settings file as a user meets it: an INI placed beside TAVRIX7.exe, the
// program started and closed, and the file it leaves behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ipc_client.h"
#include "test_support.h"

namespace {

std::string Fixture(const std::string& name) {
    return ReadTextFile(WinPath(std::string(TAVRIX_SOURCE_DIR) + "/tests/core/settings/fixtures/" + name));
}

// Line ends differ between the repository and the written file; nothing else may.
std::string WithoutCarriageReturns(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

struct RunResult {
    std::string ini;
    std::string log;
};

RunResult RunWithIni(const std::string& folderName, const std::string& ini, const std::string& args = "") {
    TavrixFolder f(folderName);
    WriteTextFile(f.folder + "TAVRIX7.ini", WithCrLf(ini));
    Process p;
    EXPECT_TRUE(StartTavrix(p, f, args)) << folderName;
    EXPECT_EQ(StopTavrix(p), 0) << folderName;
    return {WithoutCarriageReturns(ReadTextFile(f.folder + "TAVRIX7.ini")), f.Log()};
}

// The lines of one section, without its header.
std::vector<std::string> SectionLines(const std::string& ini, const std::string& section) {
    std::vector<std::string> lines;
    std::istringstream in(ini);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inside = line == "[" + section + "]";
            continue;
        }
        if (inside && !line.empty()) lines.push_back(line);
    }
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (auto& l : lines)
        if (l == line) return true;
    return false;
}

bool HasKey(const std::vector<std::string>& lines, const std::string& key) {
    for (auto& l : lines)
        if (l.compare(0, key.size() + 1, key + "=") == 0) return true;
    return false;
}

void ExpectSameFile(const std::string& actual, const std::string& expectedName) {
    EXPECT_EQ(actual, WithoutCarriageReturns(Fixture(expectedName))) << "expected " << expectedName;
}

TEST(SettingsRoundTrip, AnEmptyFileGetsEveryDefault) {
    RunResult r = RunWithIni("settings_rt_empty", "");
    ExpectSameFile(r.ini, "settings_empty.expected.ini");
    EXPECT_NE(r.log.find("LogOptions=00000000 00000001\r\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Manually started with DetectToConnectDelay=1, InitialStallTime=20\r\n"), std::string::npos);

    // A normalised file is stable: a second start leaves it as it is, except
    // that the limits now present in [Traffic Limiter] ask for nearest airports.
    RunResult again = RunWithIni("settings_rt_empty2", r.ini);
    std::string expected = r.ini;
    size_t at = expected.find("GetNearestAirports=No\n");
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, 21, "GetNearestAirports=Yes");
    EXPECT_EQ(again.ini, expected);
}

TEST(SettingsRoundTrip, ClampsAndUpgrades) {
    struct Row {
        const char* input;      // lines of [General] given
        const char* section;    // where the result is looked for
        const char* expected;   // a line that must be there
    };
    const Row rows[] = {
        {"JoystickTimeout=15", "General", "JoystickTimeout=20"},   // written by 4570 (below)
        {"MaxButtonAssignments=50", "General", "MaxButtonAssignments=99"},
        {"SpoilerIncrement=70000", "General", "SpoilerIncrement=4464"},
        {"BrakeReleaseThreshold=120", "General", "BrakeReleaseThreshold=100"},
        {"MagicBattery=1500", "General", "MagicBattery=999"},
        {"SaveDataWithFlights=auto", "General", "SaveDataWithFlights=Auto"},
        {"ZapAirRange=3.456", "General", "ZapAirRange=3.45"},
        {"ZapGroundRange=0", "General", "ZapGroundRange=0.25"},
        {"ZapSound=Bell.WAV", "General", "ZapSound=Bell"},
        {"ZapCylinderAltDiff=20000", "General", "ZapCylinderAltDiff=10000"},
        {"ClockSyncMins=99", "General", "ClockSyncMins=60"},
        {"TCASid=type+", "General", "TCASid=Type+"},
        {"TCASrange=300,-4", "General", "TCASrange=255,0"},
        {"TimeForLuaClosing=60", "General", "TimeForLuaClosing=20"},
        {"TrafficStallTime=40\nSimConnectStallTime=5", "General", "TrafficStallTime=30"},
        {"NormalStallTime=-50", "General", "NormalStallTime=-10"},
        {"LuaRerunDelay=-5", "General", "LuaRerunDelay=1000"},
        {"ComReadLoopTime=50", "General", "ComReadLoopTime=20"},
        {"WriteAxesDirect=post", "General", "WriteAxesDirect=Post"},
        {"DirectAxesToCalibs=all", "General", "DirectAxesToCalibs=All"},
        {"AxisCalibration=SET", "General", "AxisCalibration=Yes"},
        {"ShortAircraftNameOk=subs", "General", "ShortAircraftNameOk=Substring"},
        {"UseProfiles=No", "General", "UseProfiles=Yes"},   // no aircraft-specific sections
        {"PMDG737offsets=no", "General", "PMDG737offsets=No"},
        {"LuaAffinityMask=x3F", "General", "LuaAffinityMask=x3F"},
        {"OptionsDialogOffset=10,-20", "General", "OptionsDialogOffset=10, -20"},
        {"ProvideAIairports=No", "General", "ProvideAIairports=No"},
        {"TrafficLimit=300", "General", "GetNearestAirports=Yes"},   // copied to [Traffic Limiter], kept here
        {"VRIDisableCMDRST=maybe", "General", "VRIDisableCMDRST=No"},
        {"LogCustom=x120", "General", "LogCustom=x120"},
        {"ThreadAffinityMask=3", "General", "ThreadAffinityMask=x3"},
    };
    std::string ini = "[General]\nUpdatedByVersion=4570\nInitialStallTime=0\nDetectToConnectDelay=1000\nAxisIntercepts=Yes\n";
    for (auto& r : rows) ini += std::string(r.input) + "\n";
    ini += "[Traffic Limiter]\nGroundPreference=30\nLoLimit=100\nHiLimit=50\n";
    RunResult r = RunWithIni("settings_rt_clamps", ini);
    for (auto& row : rows)
        EXPECT_TRUE(HasLine(SectionLines(r.ini, row.section), row.expected)) << row.input << " -> " << row.expected;

    auto limiter = SectionLines(r.ini, "Traffic Limiter");
    EXPECT_TRUE(HasLine(limiter, "PlannedAirportsPreference=30"));   // follows GroundPreference
    EXPECT_TRUE(HasLine(limiter, "HiLimit=50"));
    EXPECT_TRUE(HasLine(limiter, "LoLimit=0"));   // above HiLimit without a target frame rate
    EXPECT_TRUE(HasLine(SectionLines(r.ini, "General"), "TrafficLimit=300"));
    EXPECT_FALSE(HasKey(limiter, "TrafficLimit"));
    EXPECT_FALSE(HasKey(SectionLines(r.ini, "General"), "SimConnectStallTime"));
    for (const char* line : {"Manually started with DetectToConnectDelay=300, InitialStallTime=0\r\n",
                             "N.B. \"DirectAxesToCalibs\" is enabled!\r\n", "N.B. All Axis Intercepts are enabled!\r\n"})
        EXPECT_NE(r.log.find(line), std::string::npos) << line;
}

TEST(SettingsRoundTrip, StartedByTheSimulatorRaisesShortStallTimes) {
    struct Row {
        const char* ini;
        const char* args;
        std::vector<const char*> present, absent;
    };
    const Row rows[] = {
        {"InitialStallTime=5\nDetectToConnectDelayAuto=1000\nProvideAIdata=No", "-auto",
         {"Auto-started via EXE.xml with DetectToConnectDelayAuto=500, InitialStallTime=15\r\n",
          "### Note: AI Traffic related facilities and data are inhibited!\r\n"},
         {"**** Auto-start tuning is active"}},
        {"InitialStallTime=500\nDetectToConnectDelayAuto=0\nStartUpTuningDoneVersion=-5", "-auto2",
         {"Auto-started via MSFS.bat with DetectToConnectDelayAuto=1, InitialStallTime=120\r\n",
          "**** Auto-start tuning is active\r\n"},
         {"### Note: AI Traffic"}},
    };
    int n = 0;
    for (auto& row : rows) {
        RunResult r = RunWithIni("settings_rt_stall" + std::to_string(n++), std::string("[General]\n") + row.ini + "\n",
                                 row.args);
        for (const char* line : row.present) EXPECT_NE(r.log.find(line), std::string::npos) << line << "\n" << r.log;
        for (const char* line : row.absent) EXPECT_EQ(r.log.find(line), std::string::npos) << line;
    }
}

TEST(SettingsRoundTrip, ObsoleteKeysGoAndOtherSectionsStay) {
    RunResult r = RunWithIni("settings_rt_obsolete", Fixture("settings_obsolete.ini"));
    ExpectSameFile(r.ini, "settings_obsolete.expected.ini");
    EXPECT_NE(r.log.find("LogOptions=A0000000 00000001\r\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("### Note: AI Traffic Dep/Arr airports not being obtained!"), std::string::npos);
}

TEST(SettingsRoundTrip, OddSpacingCaseCommentsAndBlankLines) {
    RunResult r = RunWithIni("settings_rt_odd", Fixture("settings_odd.ini"));
    ExpectSameFile(r.ini, "settings_odd.expected.ini");
}

// Clients see the packed log options at 0x3400 and the tracked-memory total at 0x0258.
TEST(SettingsRoundTrip, ClientsReadThePackedLogOptionsAndTheMemoryTotal) {
    TavrixFolder f("settings_rt_ipc", WithCrLf("[General]\nLog=Yes\nLogWeather=Yes\nLogEvents=Yes\nLogLua=Yes\n"));
    WriteTextFile(f.folder + "events.txt", "//Lights\r\nBEACON_ON#(>K:A)\r\n");
    Process p;
    ASSERT_TRUE(StartTavrix(p, f));
    // The main window exists before the options are read; their summary line marks the end.
    EXPECT_TRUE(WaitFor([&] { return f.Log().find("LogOptions=") != std::string::npos; }));
    IpcClient c;
    ASSERT_TRUE(IpcOpen(c, IpcFindWindow("FS98MAIN", p.Id())));
    IpcBegin(c);
    uint8_t* packed = IpcAddRead(c, 0x3400, 2);
    uint8_t* total = IpcAddRead(c, 0x0258, 4);
    ASSERT_TRUE(packed && total);
    EXPECT_EQ(IpcSend(c), 1);
    uint16_t packedValue;
    uint32_t totalValue;
    memcpy(&packedValue, packed, 2);
    memcpy(&totalValue, total, 4);
    IpcClose(c);
    EXPECT_EQ(StopTavrix(p), 0);
    // bits 0 and 1 as they are, bit 61 as bit 10, bit 63 as bit 12
    EXPECT_EQ(packedValue, 0x1403);
    EXPECT_GT(totalValue, 1345u);   // at least the preset table's block
    EXPECT_NE(f.Log().find("LogOptions=A0000000 00000003\r\n"), std::string::npos) << f.Log();
    // The closing lines count the tracked blocks: at least the repair pass's
    // block (taken and given back) and the preset table.
    std::string log = f.Log();
    size_t at = log.find("Memory managed: ");
    ASSERT_NE(at, std::string::npos) << log;
    int allocs = -1, frees = -1;
    EXPECT_EQ(sscanf(log.c_str() + at, "Memory managed: %d Allocs, %d Freed", &allocs, &frees), 2);
    EXPECT_GE(allocs, 2);
    EXPECT_GE(frees, 1);
}

}  // namespace
