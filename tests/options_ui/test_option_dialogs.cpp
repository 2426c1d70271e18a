// The option dialogs as real windows of TAVRIX7.exe flying against the
// stand-in: OK without a change and Cancel after edits leave the settings
// file as it was; OK after edits changes the dialog's own sections only.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "dialog_driver.h"
#include "dialog_layout.h"
#include "ipc_client.h"
#include "layout_in_program.h"
#include "resources/resource_ids.h"
#include "tests/controls/connected_program.h"

namespace {

const char* const Ini =
    "[General]\r\n"
    "AboutUserLine=Registered to the test pilot\r\n"
    "PauseAfterCrash=No\r\n"
    "TCASrange=40,3\r\n"
    "ZapSound=firework\r\n"
    "[Buttons]\r\n"
    "1=P0,1,C65752,0\r\n"
    "[Monitor]\r\n"
    "Display=0\r\n";

// The sections of an INI text, each with its lines.
std::map<std::string, std::string> Sections(const std::string& text) {
    std::map<std::string, std::string> out;
    std::string current;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line[0] == '[') current = line.substr(1, line.find(']') - 1);
        out[current] += line;
    }
    return out;
}

struct OptionDialogs : ::testing::Test {
    static ConnectedProgram* program;
    static DialogDriver driver;

    static void SetUpTestSuite() {
        program = StartDialogProgram(driver, "option_dialogs", Ini, 40015, "Miscellaneous", [](ConnectedProgram& p) {
            CreateDirectoryA((p.folder->folder + "sound").c_str(), nullptr);
            WriteTextFile(p.folder->folder + "sound\\firework.wav", "RIFF");
            WriteTextFile(p.folder->folder + "sound\\bell.wav", "RIFF");
        });
    }
    static void TearDownTestSuite() { StopDialogProgram(program); }
    std::string Settings() const { return ProgramSettings(*program); }
};
ConnectedProgram* OptionDialogs::program;
DialogDriver OptionDialogs::driver;

struct Row {
    UINT command;
    const char* caption;
    std::function<void(HWND)> edit;
};

const Row Rows[] = {
    {40015, "Miscellaneous",
     [](HWND d) {
         DialogDriver::Click(d, IDC_MISC_PAUSECRASH);
         DialogDriver::SetText(d, IDC_TCAS_AIR, "300");
         DialogDriver::Select(d, IDC_TCAS_ID, "Model");
         DialogDriver::Select(d, IDC_ZAP_SOUND, "bell");
         DialogDriver::SetText(d, IDC_MISC_BATTFACTOR, "7");
     }},
    {40084, "Traffic",
     [](HWND d) {
         DialogDriver::SetText(d, IDC_TCAS_GND, "9");
         DialogDriver::SetText(d, IDC_ZAP_AIR, "3");
         DialogDriver::SetText(d, IDC_TRAF_UPPER, "30");
     }},
    {40013, "AutoSave",
     [](HWND d) {
         DialogDriver::Click(d, IDC_AS_ENABLE);
         DialogDriver::SetText(d, IDC_AS_INTERVAL, "120");
         DialogDriver::Click(d, IDC_AS_ALSO);
         DialogDriver::SetText(d, IDC_AS_ALSONAME, "Mine %D");
     }},
    {40048, "AutoSave",
     [](HWND d) {
         DialogDriver::SetText(d, IDC_AS_FILES, "4");
         DialogDriver::Click(d, IDC_AS_GROUND);
     }},
    {40014, "GPS Out",
     [](HWND d) {
         DialogDriver::Click(d, IDC_GPS_ENABLE);
         DialogDriver::Scroll(d, IDC_GPS_SCROLL, SB_LINERIGHT);
         DialogDriver::Click(d, IDC_GPS_ENABLE);
     }},
    {40030, "Offset Logging",
     [](HWND d) {
         DialogDriver::SetText(d, IDC_MON_OFFSET0, "66C0");
         DialogDriver::Select(d, IDC_MON_TYPE0, "U8");
         DialogDriver::Click(d, IDC_MON_LOGFILE);
     }},
    {184, "About", [](HWND) {}},
};

// Every visible control inside the dialog, none covering another and each
// caption fitting at the dialog's font (checked inside the program); a
// picture of each state under the build tree's test folder.
void CheckLayout(HWND d, const Row& row, const char* state) {
    for (const std::string& p : LayoutInProgram(*OptionDialogs::program, d)) ADD_FAILURE() << state << ": " << p;
    static const std::string folder = FreshFolder("screenshots_option_dialogs");
    std::string name = std::to_string(row.command) + "_" + state + ".bmp";
    EXPECT_TRUE(SaveDialogShot(d, folder + name)) << name;
}

TEST_F(OptionDialogs, OkWithoutChangeAndCancelAfterEditsKeepTheFile) {
    for (const Row& row : Rows) {
        SCOPED_TRACE(row.caption);
        std::string before = Settings();
        HWND d = driver.Open(row.command, row.caption);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(driver.Close(d, IDOK));
        EXPECT_EQ(Settings(), before);

        d = driver.Open(row.command, row.caption);
        ASSERT_NE(d, nullptr);
        std::map<int, std::string> shown;
        for (int id : {IDC_TCAS_AIR, IDC_AS_INTERVAL, IDC_MON_OFFSET0, IDC_MISC_BATTFACTOR})
            if (GetDlgItem(d, id)) shown[id] = DialogDriver::Text(d, id);
        // The layout as opened and after the edits, which enable and show others.
        CheckLayout(d, row, "opened");
        row.edit(d);
        CheckLayout(d, row, "edited");
        ASSERT_TRUE(driver.Close(d, row.command == 184 ? IDOK : IDCANCEL));
        EXPECT_EQ(Settings(), before);

        // Opened again, the dialog shows the values of before the edits.
        d = driver.Open(row.command, row.caption);
        ASSERT_NE(d, nullptr);
        for (const auto& [id, text] : shown) EXPECT_EQ(DialogDriver::Text(d, id), text) << id;
        ASSERT_TRUE(driver.Close(d, row.command == 184 ? IDOK : IDCANCEL));
    }
}

TEST_F(OptionDialogs, AboutShowsItsThreeTexts) {
    HWND d = driver.Open(184, "About");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DialogDriver::Text(d, IDC_ABOUT_VERSION), "TAVRIX Version 7.5.5");
    EXPECT_EQ(DialogDriver::Text(d, IDC_ABOUT_DATE), "9th November 2025");
    EXPECT_EQ(DialogDriver::Text(d, IDC_ABOUT_USER), "Registered to the test pilot");
    ASSERT_TRUE(driver.Close(d, IDOK));
}

TEST_F(OptionDialogs, MiscellaneousOkChangesGeneralAndTheTcasHeaders) {
    std::string before = Settings();
    HWND d = driver.Open(40015, "Miscellaneous");
    ASSERT_NE(d, nullptr);
    Rows[0].edit(d);
    EXPECT_TRUE(DialogDriver::Checked(d, IDC_MISC_BATTERY));    // a factor of 7
    DialogDriver::SetText(d, IDC_MISC_BATTFACTOR, "1");
    EXPECT_FALSE(DialogDriver::Checked(d, IDC_MISC_BATTERY));   // 1 is "off"
    DialogDriver::Click(d, IDC_MISC_BATTERY);
    EXPECT_EQ(DialogDriver::Text(d, IDC_MISC_BATTFACTOR), "0");  // checking means "indefinitely"
    DialogDriver::SetText(d, IDC_ZAP_AIR, "3");
    ASSERT_TRUE(driver.Close(d, IDOK));
    auto was = Sections(before), now = Sections(Settings());
    for (const auto& [name, text] : was) {
        if (name == "General") continue;
        EXPECT_EQ(now[name], text) << name;
    }
    std::string general = now["General"];
    EXPECT_NE(general.find("PauseAfterCrash=Yes\r\n"), std::string::npos) << general;
    EXPECT_NE(general.find("TCASrange=255,3\r\n"), std::string::npos) << general;
    EXPECT_NE(general.find("TCASid=Model\r\n"), std::string::npos) << general;
    EXPECT_NE(general.find("ZapSound=bell\r\n"), std::string::npos) << general;
    EXPECT_NE(general.find("ZapAirRange=3.00\r\n"), std::string::npos) << general;
    EXPECT_NE(general.find("MagicBattery=Yes\r\n"), std::string::npos) << general;
    uint8_t air[8] = {}, ground[8] = {};
    ASSERT_TRUE(program->ReadBytes(0xF068, air, 8));
    ASSERT_TRUE(program->ReadBytes(0xE068, ground, 8));
    EXPECT_EQ(air[0], 255);
    EXPECT_EQ(air[2], 5);
    EXPECT_EQ(ground[0], 3);
}

TEST_F(OptionDialogs, TrafficBarsApplyLiveAndCancelKeepsThem) {
    HWND d = driver.Open(40084, "Traffic");
    ASSERT_NE(d, nullptr);
    struct Step {
        int code, position, fps;
    } steps[] = {{SB_THUMBPOSITION, 12, 12}, {SB_PAGERIGHT, 0, 15}, {SB_PAGELEFT, 0, 10}, {SB_THUMBTRACK, 58, 58},
                 {SB_PAGERIGHT, 0, 60},      {SB_LINERIGHT, 0, 60}, {SB_LINELEFT, 0, 59}};
    for (const Step& s : steps) {
        DialogDriver::Scroll(d, IDC_TRAF_FPS, s.code, s.position);
        uint8_t fps = 0;
        ASSERT_TRUE(program->ReadBytes(0x86E2, &fps, 1));
        EXPECT_EQ(fps, s.fps) << s.code;
    }
    EXPECT_TRUE(DialogDriver::Enabled(d, IDC_TRAF_AIRPORT));
    DialogDriver::Scroll(d, IDC_TRAF_NEARER, SB_THUMBPOSITION, 150);
    uint8_t nearer = 0;
    ASSERT_TRUE(program->ReadBytes(0x86E6, &nearer, 1));
    EXPECT_EQ(nearer, 100);
    ASSERT_TRUE(driver.Close(d, IDCANCEL));
    uint8_t fps = 0;
    ASSERT_TRUE(program->ReadBytes(0x86E2, &fps, 1));
    EXPECT_EQ(fps, 59);

    // Limits: the lower one is held to the upper one.
    d = driver.Open(40084, "Traffic");
    ASSERT_NE(d, nullptr);
    DialogDriver::SetText(d, IDC_TRAF_UPPER, "30");
    DialogDriver::SetText(d, IDC_TRAF_LOWER, "50");
    ASSERT_TRUE(driver.Close(d, IDOK));
    uint8_t limits[8] = {};
    ASSERT_TRUE(program->ReadBytes(0x86E0, limits, 8));
    EXPECT_EQ(limits[0] | limits[1] << 8, 30);
    EXPECT_EQ(limits[7], 30);
    std::string limiter = Sections(Settings())["Traffic Limiter"];
    EXPECT_NE(limiter.find("HiLimit=30\r\n"), std::string::npos) << limiter;
    EXPECT_NE(limiter.find("LoLimit=30\r\n"), std::string::npos) << limiter;
}

TEST_F(OptionDialogs, OffsetLoggingOkStartsTheMonitor) {
    HWND d = driver.Open(40030, "Offset Logging");
    ASSERT_NE(d, nullptr);
    DialogDriver::SetText(d, IDC_MON_OFFSET0, "66g-C0");   // only hexadecimal digits stay
    EXPECT_EQ(DialogDriver::Text(d, IDC_MON_OFFSET0), "66C0");
    ASSERT_TRUE(DialogDriver::Select(d, IDC_MON_TYPE0, "FLT64"));
    EXPECT_FALSE(DialogDriver::Enabled(d, IDC_MON_HEX0));
    ASSERT_TRUE(DialogDriver::Select(d, IDC_MON_TYPE0, "U8"));
    EXPECT_TRUE(DialogDriver::Enabled(d, IDC_MON_HEX0));
    DialogDriver::Click(d, IDC_MON_HEX0);
    DialogDriver::Click(d, IDC_MON_LOGFILE);
    DialogDriver::SetText(d, IDC_MON_OFFSET0 + 1, "FFFFF");  // past the end: refused
    ASSERT_TRUE(driver.Close(d, IDOK));
    std::string monitor = Sections(Settings())["Monitor"];
    EXPECT_NE(monitor.find("Display=1\r\n"), std::string::npos) << monitor;
    EXPECT_NE(monitor.find("Monitor0=0,66C0,1,1\r\n"), std::string::npos) << monitor;
    EXPECT_EQ(monitor.find("Monitor1="), std::string::npos) << monitor;

    uint8_t value = 0x7F;
    ASSERT_TRUE(program->WriteBytes(0x66C0, &value, 1));
    ASSERT_TRUE(WaitFor([] { return program->Has("Monitor IPC:66C0 (U8) = 0x7F"); })) << program->folder->Log();
    float shown = 0;
    ASSERT_TRUE(WaitFor([&] { return program->ReadBytes(0x03A0, &shown, 4) && shown == 127.0f; }));
    EXPECT_TRUE(program->Has("refused: offset and size pass the end of the offsets"));
}

TEST_F(OptionDialogs, MonitorShowsInTheTitleAndInTheSimulatorAndGivesTheTitleBack) {
    char before[256] = "";
    GetWindowTextA(program->main, before, sizeof before);
    auto setDisplays = [](bool on) {
        HWND d = driver.Open(40030, "Offset Logging");
        ASSERT_NE(d, nullptr);
        DialogDriver::SetText(d, IDC_MON_OFFSET0 + 3, "66C4");   // the last value slot: its line is the title
        ASSERT_TRUE(DialogDriver::Select(d, IDC_MON_TYPE0 + 3, "U8"));
        for (int box : {IDC_MON_FSWINDOW, IDC_MON_TITLEBAR})
            if (DialogDriver::Checked(d, box) != on) DialogDriver::Click(d, box);
        ASSERT_TRUE(driver.Close(d, IDOK));
    };
    ASSERT_NO_FATAL_FAILURE(setDisplays(true));
    uint8_t value = 42;
    ASSERT_TRUE(program->WriteBytes(0x66C4, &value, 1));
    const std::string line = "Monitor IPC:66C4 (U8) = 42";
    char title[256] = "";
    EXPECT_TRUE(WaitFor([&] {
        GetWindowTextA(program->main, title, sizeof title);
        return line == title;
    })) << title;

    // The simulator gets the text, and the same text again only after 500 ms,
    // though the monitor refreshes with every change of the aircraft's data.
    auto sent = [&] {
        size_t n = 0;
        for (const std::string& l : program->sim.Journal())
            if (l.find("text shown") != std::string::npos && l.find(line) != std::string::npos) n++;
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return sent() > 0; }));
    DWORD start = GetTickCount();
    size_t first = sent();
    Sleep(2000);   // the span measured, not a wait for readiness
    size_t resent = sent() - first;
    EXPECT_LE(resent, (GetTickCount() - start) / 500 + 1);

    // The program's own title comes back; its LAN status at the end may have
    // moved on meanwhile (a loaded machine readies the server late).
    ASSERT_NO_FATAL_FAILURE(setDisplays(false));
    std::string own = before;
    own = own.substr(0, own.find("Corvane:"));
    EXPECT_TRUE(WaitFor([&] {
        GetWindowTextA(program->main, title, sizeof title);
        return std::string(title).rfind(own, 0) == 0 && line != title;
    })) << title << " / " << before;
}

TEST_F(OptionDialogs, AHungSimulatorWindowDoesNotHoldTheMainWindowAfterOk) {
    // The hang outlasts every bound below; it only starts once the stand-in's
    // window takes the request, so the OK waits until the window stops answering.
    HWND sim = FindProcessWindow("AceApp", program->sim.Proc().Id(), Patience);
    ASSERT_NE(sim, nullptr);
    ASSERT_EQ(program->sim.Command("hang 60000"), "OK");
    ASSERT_TRUE(WaitFor([&] {
        DWORD_PTR ignored;
        return SendMessageTimeoutA(sim, WM_NULL, 0, 0, SMTO_NORMAL, 200, &ignored) == 0;
    }));
    HWND d = driver.Open(40015, "Miscellaneous");
    ASSERT_NE(d, nullptr);
    DWORD start = GetTickCount();
    bool closed = driver.Close(d, IDOK);
    DWORD_PTR result = 0;
    bool answered = SendMessageTimeoutA(program->main, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) != 0;
    DWORD took = GetTickCount() - start;
    program->sim.Command("hang 0");
    EXPECT_TRUE(closed);
    EXPECT_TRUE(answered);
    // Well within the hang, with room for a loaded machine.
    EXPECT_LT(took, Patience);
}

TEST_F(OptionDialogs, ControlsAndTrayButtonsWaitWhileADialogIsOpen) {
    HWND ipc = IpcFindWindow("AVRXMAIN", program->tavrix.Id());
    ASSERT_NE(ipc, nullptr);
    auto sent = [] {
        size_t n = 0;
        for (const std::string& l : program->sim.Journal())
            if (l.find("TransmitClientEvent 0 65786 4800 ") != std::string::npos) n++;   // spoilers armed
        return n;
    };
    auto control = [&] {
        DWORD_PTR ignored;
        SendMessageTimeoutA(ipc, WM_USER + 206, 1010, 0, SMTO_NORMAL, Patience, &ignored);
    };
    const char* const buttons = "Button & Switch Assignments";
    size_t before = sent();
    HWND d = driver.Open(40015, "Miscellaneous");
    ASSERT_NE(d, nullptr);
    // Neither the control nor the tray's "Buttons..." gets through while it is open.
    control();
    // Sent, so it has been handled when the call returns (a dialog it opened
    // would hold the call: the time-out shows it too).
    DWORD_PTR ignored;
    EXPECT_NE(SendMessageTimeoutA(program->main, WM_COMMAND, 40051, 0, SMTO_NORMAL, Patience, &ignored), 0);
    EXPECT_EQ(driver.Find(buttons), nullptr);
    ASSERT_TRUE(driver.Close(d, IDCANCEL));
    EXPECT_EQ(sent(), before);
    EXPECT_EQ(driver.Find(buttons), nullptr);
    // Afterwards both work.
    control();
    EXPECT_TRUE(WaitFor([&] { return sent() > before; }));
    d = driver.Open(40051, buttons);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(driver.Close(d, IDCANCEL));
}

TEST_F(OptionDialogs, OneDialogAtATimeAndExitWithOneOpen) {
    HWND d = driver.Open(40015, "Miscellaneous");
    ASSERT_NE(d, nullptr);
    // A tray command while a dialog is open opens nothing.
    PostMessageA(program->main, WM_COMMAND, 40048, 0);
    ASSERT_TRUE(driver.Settle());
    EXPECT_EQ(driver.Find("AutoSave"), nullptr);
    std::string before = Settings();
    EXPECT_EQ(StopTavrix(program->tavrix), 0);
    std::string after = Settings();
    auto was = Sections(before), now = Sections(after);
    EXPECT_EQ(now["Buttons"], was["Buttons"]);
    EXPECT_NE(now["General"].find("AboutUserLine=Registered to the test pilot"), std::string::npos);
}

}  // namespace
