// Start-up as a user meets it: one copy only, the start mode, the first log lines.
#include <gtest/gtest.h>

#include <string>

#include "core/app.h"
#include "test_support.h"

namespace {

TEST(StartMode, OnlyTheExactFirstArgumentCounts) {
    struct { const wchar_t* arg; int mode; } cases[] = {
        {L"-auto", 1}, {L"-auto2", 2}, {L"-auto2x", 0}, {L"-AUTO", 0}, {L"auto", 0}, {L"", 0}, {nullptr, 0},
    };
    for (auto& c : cases) EXPECT_EQ(StartModeFromArgument(c.arg), c.mode) << (c.arg ? c.arg : L"(none)");

    struct { const wchar_t* line; int mode; } lines[] = {
        {L"\"C:\\Program Files\\TAVRIX7\\TAVRIX7.exe\" -auto", 1},
        {L"TAVRIX7.exe -auto2 extra", 2},
        {L"TAVRIX7.exe", 0},
        {L"TAVRIX7.exe -other -auto", 0},
    };
    for (auto& c : lines) EXPECT_EQ(StartModeFromCommandLine(c.line), c.mode);
}

TEST(NewVersion, OnlyANewerReleaseIsFormatted) {
    struct { int release; const char* text; } cases[] = {{7506, "7.5.6"}, {7505, ""}, {7400, ""}, {8012, "8.0.12"}};
    for (auto& c : cases) {
        char text[16] = "junk";
        FormatNewVersion(c.release, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.release;
    }
}

TEST(SingleInstance, ASecondCopyShowsTheBoxAndExitsWhileTheFirstRuns) {
    TavrixFolder f("single_instance");
    Process first, second;
    ASSERT_TRUE(StartTavrix(first, f));

    ASSERT_TRUE(second.Start(f.exe));
    MessageBoxFound box = FindMessageBox("TAVRIX7 already running", second.Id(), Patience);
    ASSERT_NE(box.box, nullptr) << "no 'already running' box";
    EXPECT_NE(box.text.find("There is a copy of TAVRIX7 already running."), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("This process will now exit."), std::string::npos) << box.text;
    PostMessageA(box.box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(second.Wait(Patience), 0);

    EXPECT_TRUE(first.Running());
    EXPECT_EQ(StopTavrix(first), 0);
}

TEST(StartUp, TheLogShowsTheStartUpLines) {
    TavrixFolder f("startup_log", "[General]\r\nUseSimConnection=2\r\n");
    WriteTextFile(f.folder + "TAVRIX7.log", "previous run\r\n");
    WriteTextFile(f.folder + "events.txt", "A#1 (>K:A)\r\n//Group\r\nB#2 (>K:B)\r\n");
    WriteTextFile(f.folder + "myevents.txt", "Mine#(>L:X) $Param\r\n");
    Process p;
    ASSERT_TRUE(StartTavrix(p, f));
    EXPECT_TRUE(WaitFor([&] { return f.Log().find("presets have been loaded") != std::string::npos; }));
    EXPECT_EQ(StopTavrix(p), 0);

    std::string log = f.Log();
    EXPECT_EQ(log.rfind("********* TAVRIX7, Version 7.5.5 *********\r\n", 0), 0u) << log;
    EXPECT_EQ(ReadTextFile(f.folder + "TAVRIX7_prev.log"), "previous run\r\n");
    for (const char* line : {"TAVRIX is running with", "Reading options from \"", "TAVRIX7.ini\"\r\n",
                             "-------------------------------------------------------------------\r\n",
                             " 3 Calculator Code presets have been loaded and are available for use\r\n",
                             "********* TAVRIX Log file closed ***"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST(StartUp, LogCustomInItsStoredHexFormSwitchesLogBits) {
    // x1 shifted left by 4 is bit 4: every line then carries the thread id.
    TavrixFolder f("startup_logcustom", "[General]\r\nLogCustom=x1\r\n");
    std::string log = RunTavrixOnce(f);
    size_t at = log.find("-------------------------------------------------------------------");
    ASSERT_NE(at, std::string::npos) << log;
    std::string line = log.substr(log.rfind('\n', at) + 1, at - log.rfind('\n', at) - 1);
    EXPECT_EQ(line.size(), 16u) << "'" << line << "'";   // "%9lu %5lu " before the text
}

TEST(StartUp, MissingEventsFileEndsTheProgramWhenAsked) {
    TavrixFolder f("startup_events_missing", "[General]\r\nExitIfEventsAreMissing=Yes\r\n");
    Process p;
    ASSERT_TRUE(p.Start(f.exe));
    EXPECT_EQ(p.Wait(Patience), 0);
    std::string log = f.Log();
    EXPECT_NE(log.find("Preset file '"), std::string::npos) << log;
    EXPECT_NE(log.find("**** Exiting as events.txt file not found and ini parameter 'ExitIfEventsAreMissing' is set."),
              std::string::npos)
        << log;
}

TEST(StartUp, DisabledWapiLoadsNoPresets) {
    TavrixFolder f("startup_wapi_off", "[WAPI]\r\nEnableWAPI=No\r\n[General]\r\nExitIfEventsAreMissing=Yes\r\n");
    std::string log = RunTavrixOnce(f);
    EXPECT_NE(log.find("Presets not loaded as the WAPI is disabled - please enable to use presets"), std::string::npos);
    EXPECT_EQ(log.find("Calculator Code presets have been loaded"), std::string::npos);
}

}  // namespace
