// The axes and calibration sheet as a user drives it in TAVRIX7.exe flying
// against the stand-in: an offset-fed lever found and assigned, calibrated
// from its live value, its response curve picked; Cancel puts all back.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>
#include <prsht.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "dialog_layout.h"
#include "layout_in_program.h"
#include "tests/controls/connected_program.h"
#include "options_ui/page_timer/page_timer.h"
#include "tests/offsets/sim_session.h"

namespace {

const char* const Ini =
    "[General]\r\n"
    "LogCustom=x8000\r\n"
    "[JoystickCalibration]\r\n"
    "Throttle2=-16384,-512,512,16383\r\n"

    "SyncSlopeThrottle2=10/20,64/70\r\n"
    "[Axes]\r\n"
    "PollInterval=10\r\n"
    "0=16X,512,D,1,0,0,0\r\n";

// Threads of a process.
int ThreadCount(DWORD process) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 t{};
    t.dwSize = sizeof t;
    int n = 0;
    for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t))
        if (t.th32OwnerProcessID == process) n++;
    CloseHandle(snap);
    return n;
}

// The threads of a process by their start address and name, for a failure
// to show which thread is new (the program's own resolve with addr2line).
std::string ThreadList(DWORD process) {
    typedef LONG(WINAPI * QueryFn)(HANDLE, int, void*, ULONG, ULONG*);
    typedef HRESULT(WINAPI * NameFn)(HANDLE, PWSTR*);
    auto query = reinterpret_cast<QueryFn>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread"));
    auto name = reinterpret_cast<NameFn>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetThreadDescription"));
    const int ThreadQuerySetWin32StartAddress = 9;
    std::string out;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 t{};
    t.dwSize = sizeof t;
    for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t)) {
        if (t.th32OwnerProcessID != process) continue;
        void* start = nullptr;
        char text[160] = "";
        HANDLE h = OpenThread(THREAD_QUERY_INFORMATION, FALSE, t.th32ThreadID);
        if (h) {
            if (query) query(h, ThreadQuerySetWin32StartAddress, &start, sizeof start, nullptr);
            PWSTR w = nullptr;
            if (name && SUCCEEDED(name(h, &w)) && w) {
                WideCharToMultiByte(CP_ACP, 0, w, -1, text, sizeof text, nullptr, nullptr);
                LocalFree(w);
            }
            CloseHandle(h);
        }
        char line[256];
        snprintf(line, sizeof line, "\n  %lu at %p %s", static_cast<unsigned long>(t.th32ThreadID), start, text);
        out += line;
    }
    CloseHandle(snap);
    return out;
}

std::string Section(const std::string& ini, const std::string& name) {
    size_t at = ini.find("[" + name + "]");
    if (at == std::string::npos) return "";
    size_t end = ini.find("\n[", at + 1);
    return ini.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

struct AxesSheet : ::testing::Test {
    static ConnectedProgram* program;
    static DialogDriver driver;

    // The sheet's title names the aircraft or profile after its first words.
    static constexpr const char* SheetCaption = "Ax";

    static void SetUpTestSuite() { program = StartDialogProgram(driver, "axes_sheet", Ini, 40009, SheetCaption); }
    static void TearDownTestSuite() { StopDialogProgram(program); }

    static HWND FindSheet() {
        HWND found = driver.Find(SheetCaption, true);
        return found && GetDlgItem(found, IDOK) ? found : nullptr;
    }
    static HWND OpenSheet(UINT command = 40009) {
        PostMessageA(driver.main, WM_COMMAND, command, 0);
        HWND sheet = nullptr;
        WaitFor([&] { return (sheet = FindSheet()) != nullptr; });
        return sheet;
    }
    static HWND Page(HWND sheet) {
        return reinterpret_cast<HWND>(DialogDriver::Send(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    static HWND CalibrationPage(HWND sheet) {
        DialogDriver::Send(sheet, PSM_SETCURSEL, 1, 0);
        driver.Settle();
        return Page(sheet);
    }
    std::string Settings() const { return ProgramSettings(*program); }
    void Lever(int16_t value, uint16_t offset = 0x3BA8) const { ASSERT_TRUE(program->WriteBytes(offset, &value, 2)); }
    // One tick of the page, served before this returns: the page's own timer
    // posts the same message, so these come on top of its ticks.
    static void Tick(HWND page) { DialogDriver::Send(page, WM_PAGETICK, 0, 0); }
    // A click on the up or down half of a spin, posted as the mouse sends it.
    // A sent message would overtake the posted ones, so the field the spin
    // sets is watched until it shows what the click should give (what it
    // shows then is returned); a click that should change nothing is checked
    // by the result of the click after it.
    static std::string ClickSpin(HWND page, int id, bool up, int field, const std::string& expected) {
        HWND spin = GetDlgItem(page, id);
        RECT r;
        GetClientRect(spin, &r);
        LPARAM at = MAKELPARAM(r.right / 2, up ? r.bottom / 4 : r.bottom * 3 / 4);
        PostMessageA(spin, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(spin, WM_LBUTTONUP, 0, at);
        std::string text;
        WaitFor([&] { return (text = driver.Text(page, field)) == expected; });
        return text;
    }
    static HWND CalibrationPageNumber(HWND sheet, int number) {
        HWND page = CalibrationPage(sheet);
        while (driver.Visible(page, 4403)) driver.Click(page, 4403);
        for (int p = 1; p < number; p++) driver.Click(page, 4402);
        return page;
    }
    static void Command(HWND page, int id, int code) {
        DialogDriver::Send(page, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
    }
};
ConnectedProgram* AxesSheet::program;
DialogDriver AxesSheet::driver;

TEST_F(AxesSheet, AMovedOffsetLeverIsFoundAndAssignedDirectWithACheckedRange) {
    HWND sheet = OpenSheet();
    ASSERT_TRUE(sheet);
    HWND page = Page(sheet);
    EXPECT_EQ("MOVE", driver.Text(page, 4422));
    for (const std::string& f : LayoutInProgram(*program, page)) ADD_FAILURE() << "waiting: " << f;
    // A lever that moves is selected once the page has seen where it stood.
    int16_t v = 1000;
    ASSERT_TRUE(WaitFor([&] {
        Lever(v = int16_t(v == 1000 ? 30000 : 1000));
        Sleep(50);
        return driver.Text(page, 5004) == "16";
    }));
    EXPECT_EQ("X", driver.Text(page, 5003));
    EXPECT_EQ("Joy#", driver.Text(page, 4422));
    EXPECT_TRUE(driver.Checked(page, 5005));
    EXPECT_TRUE(driver.Checked(page, 5008));
    EXPECT_NE(std::string::npos, driver.Text(page, 5010).find("Aileron"));
    for (const std::string& f : LayoutInProgram(*program, page)) ADD_FAILURE() << "selected: " << f;
    // Delta left alone completes itself after 5 s; a lever that stayed gives 1.
    driver.Click(page, 5009);
    EXPECT_TRUE(WaitFor([&] { return driver.Text(page, 4010) == "1"; })) << driver.Text(page, 4010);
    // A second control, then a range typed upside down with no direction.
    driver.Click(page, 5011);
    Command(page, 5012, CBN_DROPDOWN);
    ASSERT_TRUE(driver.Select(page, 5012, "Elevator"));
    driver.Click(page, 5017);
    Command(page, 1104, CBN_DROPDOWN);
    ASSERT_TRUE(driver.Select(page, 1104, "Parking Brakes"));
    driver.SetText(page, 5025, "9000");
    driver.SetText(page, 5027, "1000");
    driver.SetText(page, 4424, "7");
    Command(page, 1104, CBN_SELCHANGE);
    EXPECT_TRUE(driver.Checked(page, 4418));
    EXPECT_TRUE(driver.Checked(page, 4419));
    // The range number follows mouse clicks on the spin, from 1 to 10.
    struct Spin {
        bool up;
        const char* range;
    } Spins[] = {{true, "2"}, {false, "1"}, {false, "1"}, {true, "2"}, {false, "1"}};
    for (const Spin& c : Spins) EXPECT_EQ(c.range, ClickSpin(page, 4610, c.up, 5022, c.range)) << c.up;
    EXPECT_EQ("1000", driver.Text(page, 5025));
    ASSERT_TRUE(driver.Close(sheet, IDOK));
    std::string axes = Section(Settings(), "Axes");
    EXPECT_NE(std::string::npos, axes.find("=16X,1,D,1,2,0,0")) << axes;   // the measured delta
    EXPECT_NE(std::string::npos, axes.find("=16X,B,1000,9000,65752,7")) << axes;
}

TEST_F(AxesSheet, ALeverStandingStillIsNeverSelectedAfterRescanAndIsOnceMoved) {
    HWND sheet = OpenSheet();
    ASSERT_TRUE(sheet);
    HWND page = Page(sheet);
    // With X selected no search looks at the levers: both are then set far
    // from where the search last saw them, X farther than Y.
    // (Values below 0 reach the search as they are.)
    int16_t v = -1000;
    ASSERT_TRUE(WaitFor([&] {
        Lever(v = int16_t(v == -1000 ? -30000 : -1000));
        Tick(page);
        return driver.Text(page, 5003) == "X";
    })) << driver.Text(page, 4422) << driver.Text(page, 5004) << driver.Text(page, 5003);
    Lever(v == -1000 ? -32000 : 0);
    Lever(-8000, 0x3BAA);
    Command(page, 4428, BN_CLICKED);
    EXPECT_EQ("MOVE", driver.Text(page, 4422));
    for (int n = 0; n < 25; n++) {
        Tick(page);
        ASSERT_EQ("MOVE", driver.Text(page, 4422)) << "tick " << n << ": " << driver.Text(page, 5004)
                                                    << driver.Text(page, 5003);
    }
    // Moved now, Y is selected.
    Lever(-20000, 0x3BAA);
    EXPECT_TRUE(WaitFor([&] {
        Tick(page);
        return driver.Text(page, 4422) != "MOVE";
    }));
    EXPECT_EQ("16", driver.Text(page, 5004));
    EXPECT_EQ("Y", driver.Text(page, 5003));
    Lever(0, 0x3BAA);
    ASSERT_TRUE(driver.Close(sheet, IDCANCEL));
}

TEST_F(AxesSheet, CalibrationPagesTheirArrowsAndTitles) {
    HWND sheet = OpenSheet();
    ASSERT_TRUE(sheet);
    HWND page = CalibrationPage(sheet);
    while (driver.Visible(page, 4403)) driver.Click(page, 4403);
    struct Row {
        int page;
        const char* title;
        bool previous, next;
    };
    const Row Rows[] = {{1, "1 of 11: Main flight controls", false, true},
                        {8, "8 of 11: Cowl flaps", true, true},
                        {11, "11 of 11: Separate reversers", true, false}};
    std::string folder = program->folder->folder;
    for (int p = 1; p <= 11; p++) {
        for (const Row& r : Rows) {
            if (r.page != p) continue;
            EXPECT_EQ(r.title, driver.Text(page, 4401));
            EXPECT_EQ(r.previous, driver.Visible(page, 4403)) << p;
            EXPECT_EQ(r.next, driver.Visible(page, 4402)) << p;
        }
        for (const std::string& f : LayoutInProgram(*program, page)) ADD_FAILURE() << "page " << p << ": " << f;
        EXPECT_TRUE(SaveDialogShot(sheet, folder + "calibration_page_" + std::to_string(p) + ".bmp")) << p;
        if (p < 11) driver.Click(page, 4402);
    }
    while (driver.Visible(page, 4403)) driver.Click(page, 4403);
    EXPECT_TRUE(driver.Close(sheet, IDCANCEL));
}

TEST_F(AxesSheet, LiveLeverSetsTheRangeRefusesWrongOrderAndResetRestoresDefaults) {
    HWND sheet = OpenSheet();
    ASSERT_TRUE(sheet);
    HWND page = CalibrationPage(sheet);
    while (driver.Visible(page, 4403)) driver.Click(page, 4403);
    if (driver.Text(page, 4002) == "Set") driver.Click(page, 4002);   // calibrate Aileron
    ASSERT_EQ("Reset", driver.Text(page, 4002));
    auto SetAt = [&](int16_t lever, int button) {
        std::string before = driver.Text(page, 4003);
        Lever(lever);
        // The lever then stays: once "In" shows its new place and holds it for
        // a few ticks of the page, Set takes that.
        std::string last;
        DWORD since = GetTickCount();
        EXPECT_TRUE(WaitFor([&] {
            std::string now = driver.Text(page, 4003);
            if (now != last) {
                last = now;
                since = GetTickCount();
            }
            return now != before && GetTickCount() - since >= 300;
        })) << lever;
        driver.Click(page, button);
        return atoi(driver.Text(page, 4003).c_str());
    };
    // An offset lever runs 0..127 until a larger value is seen unassigned.
    int low = SetAt(120, 4005);
    int high = SetAt(10, 4007);
    ASSERT_LT(low, high);
    EXPECT_EQ(low, atoi(driver.Text(page, 4008).c_str()));
    EXPECT_EQ(high, atoi(driver.Text(page, 4011).c_str()));
    // A maximum below the minimum changes nothing.
    SetAt(125, 4007);
    EXPECT_EQ(high, atoi(driver.Text(page, 4011).c_str()));
    // Two centre sets in either order give the zone between them.
    int c1 = SetAt(70, 4006), c2 = SetAt(50, 4006);
    EXPECT_EQ(std::min(c1, c2), atoi(driver.Text(page, 4009).c_str()));
    EXPECT_EQ(std::max(c1, c2), atoi(driver.Text(page, 4010).c_str()));
    // The page asks the simulator for its axis events while connected.
    EXPECT_TRUE(program->sim.JournalHas("RequestNotificationGroup", Patience));
    ASSERT_TRUE(driver.Close(sheet, IDOK));
    EXPECT_NE(std::string::npos, Section(Settings(), "JoystickCalibration").find("Aileron=" + std::to_string(low)));
    // Reset and Set again: the built-in values.
    sheet = OpenSheet();
    page = CalibrationPage(sheet);
    driver.Click(page, 4002);
    driver.Click(page, 4002);
    EXPECT_EQ("-16380", driver.Text(page, 4008));
    ASSERT_TRUE(driver.Close(sheet, IDOK));
    EXPECT_NE(std::string::npos, Section(Settings(), "JoystickCalibration").find("Aileron=-16380,-512,512,16380"));
}

TEST_F(AxesSheet, SlopeDialogStaysWithinFifteenAndOkReachesTheOffset) {
    HWND sheet = OpenSheet();
    ASSERT_TRUE(sheet);
    HWND page = CalibrationPage(sheet);
    while (driver.Visible(page, 4403)) driver.Click(page, 4403);
    if (driver.Text(page, 4002) == "Set") driver.Click(page, 4002);
    PostMessageA(GetDlgItem(page, 4601), BM_CLICK, 0, 0);
    HWND slope = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (slope = driver.Find("Flight Control Response")) != nullptr; }));
    struct Row {
        int code;
        const char* shown;
    } Rows[] = {{SB_BOTTOM, "15"}, {SB_LINEDOWN, "15"}, {SB_TOP, "-15"}, {SB_LINEUP, "-15"}, {SB_PAGEDOWN, "-14"}};
    for (const Row& r : Rows) {
        DialogDriver::Send(slope, WM_VSCROLL, MAKEWPARAM(r.code, 0), reinterpret_cast<LPARAM>(GetDlgItem(slope, 4076)));
        EXPECT_EQ(r.shown, driver.Text(slope, 4605)) << r.code;
    }
    EXPECT_TRUE(SaveDialogShot(slope, program->folder->folder + "slope_response.bmp"));
    ASSERT_TRUE(driver.Close(slope, IDOK));
    int8_t byte = 0;
    ASSERT_TRUE(program->ReadBytes(0x08A2, &byte, 1));
    EXPECT_EQ(-14, byte);
    // Cancel puts the slope and its offset back.
    ASSERT_TRUE(driver.Close(sheet, IDCANCEL));
    ASSERT_TRUE(program->ReadBytes(0x08A2, &byte, 1));
    EXPECT_EQ(0, byte);
}

TEST_F(AxesSheet, NoReverseZoneHidesTheCentreAndTheDetentSpinStopsAtOne) {
    HWND sheet = OpenSheet();
    ASSERT_TRUE(sheet);
    HWND page = CalibrationPageNumber(sheet, 3);
    ASSERT_EQ("3 of 11: Throttles 1-4", driver.Text(page, 4401));
    if (driver.Text(page, 4002) == "Set") driver.Click(page, 4002);
    EXPECT_TRUE(driver.Visible(page, 4009));
    driver.Click(page, 5066);
    EXPECT_TRUE(driver.Checked(page, 5066));
    EXPECT_FALSE(driver.Visible(page, 4009));
    EXPECT_FALSE(driver.Visible(page, 4010));
    EXPECT_TRUE(driver.Visible(page, 4008));
    for (const std::string& f : LayoutInProgram(*program, page)) ADD_FAILURE() << "no reverse zone: " << f;
    for (int p = 3; p < 6; p++) driver.Click(page, 4402);
    ASSERT_EQ("6 of 11: Trim, spoilers and flaps", driver.Text(page, 4401));
    if (driver.Text(page, 4202) == "Set") driver.Click(page, 4202);
    driver.Click(page, 4606);
    ASSERT_TRUE(driver.Visible(page, 4609));
    for (const std::string& f : LayoutInProgram(*program, page)) ADD_FAILURE() << "detents: " << f;
    // Three detents and an aircraft without more flap positions: detent 1 is
    // the only inner one, and down never passes it.
    for (bool up : {false, true, false}) EXPECT_EQ("1", ClickSpin(page, 4610, up, 4609, "1")) << up;
    ASSERT_TRUE(driver.Close(sheet, IDCANCEL));
}

TEST_F(AxesSheet, WithMoreFlapPositionsTheDetentSpinMovesBetweenOneAndTheLastInnerDetent) {
    // The simulator reports six flap positions; the program shows the count at 0x3BF8.
    std::string before = program->sim.Command("get user \"FLAPS NUM HANDLE POSITIONS\"");
    ASSERT_EQ(0u, before.rfind("OK ", 0)) << before;
    before = std::to_string(atoi(before.c_str() + 3));
    auto Positions = [&](const std::string& n) {
        ASSERT_TRUE(program->sim.Ok("set user \"FLAPS NUM HANDLE POSITIONS\" " + n));
        uint16_t count = 0;
        EXPECT_TRUE(WaitFor([&] { return program->ReadBytes(0x3BF8, &count, 2) && count == atoi(n.c_str()); }))
            << count;
    };
    Positions("6");
    HWND sheet = OpenSheet();
    ASSERT_TRUE(sheet);
    HWND page = CalibrationPageNumber(sheet, 6);
    ASSERT_EQ("6 of 11: Trim, spoilers and flaps", driver.Text(page, 4401));
    if (driver.Text(page, 4202) == "Set") driver.Click(page, 4202);
    driver.Click(page, 4606);
    ASSERT_TRUE(driver.Visible(page, 4609));
    // Detents 0 to 6 for six positions: the inner ones are 1 to 5.
    struct Step {
        bool up;
        const char* detent;
    } Steps[] = {{false, "1"}, {true, "2"}, {true, "3"}, {true, "4"}, {true, "5"}, {true, "5"},
                 {false, "4"}, {false, "3"}, {false, "2"}, {false, "1"}, {false, "1"}, {true, "2"}};
    for (const Step& s : Steps) {
        EXPECT_EQ(s.detent, ClickSpin(page, 4610, s.up, 4609, s.detent)) << s.up << " to " << s.detent;
        EXPECT_EQ(std::string("#") + s.detent, driver.Text(page, 4442));
    }
    EXPECT_EQ("#6", driver.Text(page, 4216));
    ASSERT_TRUE(driver.Close(sheet, IDCANCEL));
    Positions(before);
}

TEST_F(AxesSheet, ASyncCurveShowsSyncAndRemoveDeletesIt) {
    ASSERT_NE(std::string::npos, Section(Settings(), "JoystickCalibration").find("SyncSlopeThrottle2=10/20,64/70"));
    HWND sheet = OpenSheet();
    ASSERT_TRUE(sheet);
    HWND page = CalibrationPageNumber(sheet, 3);
    ASSERT_TRUE(driver.Visible(page, 4602));
    PostMessageA(GetDlgItem(page, 4602), BM_CLICK, 0, 0);
    HWND slope = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (slope = driver.Find("Flight Control Response")) != nullptr; }));
    EXPECT_EQ("Sync", driver.Text(slope, 4605));
    EXPECT_EQ("Remove", driver.Text(slope, IDCANCEL));
    EXPECT_FALSE(driver.Visible(slope, 4076));
    EXPECT_TRUE(driver.Visible(slope, 5078));
    EXPECT_TRUE(SaveDialogShot(slope, program->folder->folder + "slope_sync.bmp"));
    ASSERT_TRUE(driver.Close(slope, IDCANCEL));
    ASSERT_TRUE(driver.Close(sheet, IDOK));
    EXPECT_EQ(std::string::npos, Section(Settings(), "JoystickCalibration").find("SyncSlopeThrottle2"));
}

TEST_F(AxesSheet, CancelAfterEditsAndOkWithoutChangeLeaveTheFileAsItWas) {
    std::string before = Settings();
    HWND sheet = OpenSheet();
    ASSERT_TRUE(sheet);
    HWND page = CalibrationPage(sheet);
    while (driver.Visible(page, 4403)) driver.Click(page, 4403);
    driver.Click(page, 4002);
    driver.Click(page, 4102);
    driver.Click(page, 4402);
    driver.Click(page, 4002);
    ASSERT_TRUE(driver.Close(sheet, IDCANCEL));
    EXPECT_EQ(before, Settings());
    sheet = OpenSheet(40052);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(driver.Close(sheet, IDOK));
    EXPECT_EQ(before, Settings());
    uint16_t brakes = 0xFFFF;
    ASSERT_TRUE(program->ReadBytes(0x336E, &brakes, 2));
    EXPECT_EQ(0, brakes);
}

TEST_F(AxesSheet, AMenuEventWhileOpenOnlyLogs) {
    HWND sheet = OpenSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(program->sim.Ok("raw TAVRIX7 " + RawWords({1, 4, 0xFFFFFFFF, 15, 0})));
    EXPECT_TRUE(WaitFor([&] { return program->Has("EV_MENU [15] received: dwMenuEvent=15, fInScanJoy=0, fInOptions=1"); }))
        << program->folder->Log();
    driver.Settle();
    ASSERT_TRUE(driver.Close(sheet, IDCANCEL));
    EXPECT_FALSE(FindSheet());
    // The simulator's menu entry opens the same sheet.
    ASSERT_TRUE(program->sim.Ok("raw TAVRIX7 " + RawWords({1, 4, 0xFFFFFFFF, 14, 0})));
    HWND again = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (again = FindSheet()) != nullptr; }));
    ASSERT_TRUE(driver.Close(again, IDCANCEL));
}

TEST_F(AxesSheet, TwentyOpeningsKeepTheThreadCount) {
    // The LAN server starts its advert thread ("PerfTimer") once, some 15 s
    // after the program's start; started during the openings it would be
    // counted as theirs. It is waited for first.
    ASSERT_TRUE(WaitFor([&] {
        return ReadTextFile(program->folder->folder + "Corvane.log").find("Broadcasting service every") != std::string::npos;
    }, 60000));
    // A few openings first: what is counted is what repeated openings add.
    HWND sheet;
    for (int n = 0; n < 3; n++) {
        sheet = OpenSheet();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(driver.Close(sheet, IDCANCEL));
    }
    // Threads of the program's own come and go (timers, delayed writes): the
    // count is the lowest seen over a while.
    int threads = ThreadCount(driver.process);
    for (DWORD start = GetTickCount(); GetTickCount() - start < 2000; Sleep(50))
        threads = std::min(threads, ThreadCount(driver.process));
    std::string before = ThreadList(driver.process);
    for (int n = 0; n < 20; n++) {
        sheet = OpenSheet();
        ASSERT_TRUE(sheet) << n;
        DialogDriver::Send(sheet, PSM_SETCURSEL, n & 1, 0);
        DialogDriver::Send(sheet, PSM_SETCURSEL, (n + 1) & 1, 0);
        ASSERT_TRUE(driver.Close(sheet, IDCANCEL)) << n;
    }
    EXPECT_TRUE(WaitFor([&] { return ThreadCount(driver.process) <= threads; }))
        << threads << " before:" << before << "\nafter:" << ThreadList(driver.process);
}

// A toe brake held through an offset-fed lever assigned direct to LeftBrake,
// in a program of its own: the calibrated brake would change the brake bits
// at 0x336E that the other suite checks.
const char* const BrakeIni =
    "[General]\r\n"
    "LogCustom=x8000\r\n"
    "[JoystickCalibration]\r\n"
    "LeftBrake=-16384,-512,512,16383\r\n"
    "[Axes]\r\n"
    "PollInterval=10\r\n"
    "0=16X,256,D,7,0,0,0\r\n";

struct HeldToeBrake : AxesSheet {
    static void SetUpTestSuite() { program = StartDialogProgram(driver, "axes_toe_brake", BrakeIni, 40009, SheetCaption); }
    // The left brake sends from journal line `from` on.
    std::vector<int32_t> LeftBrakeSent(size_t from) const {
        std::vector<int32_t> out;
        for (const auto& c : SentControls(program->sim, from, {66387})) out.push_back(c.second);
        return out;
    }
};

TEST_F(HeldToeBrake, ABrakeWhoseCalibrationIsRemovedIsReleasedAfterOk) {
    ASSERT_TRUE(program);
    // An assigned offset lever runs 0..127 and, like a joystick's, its far
    // end is 0: 127 is the brake off, 0 the brake held. The toe brake reaches
    // the simulator on the heartbeat.
    size_t from = program->sim.Journal().size();
    Lever(127);
    int16_t halved = -1;
    ASSERT_TRUE(WaitFor([&] { return program->ReadBytes(0x3416, &halved, 2) && halved == 0; })) << halved;
    Lever(0);
    ASSERT_TRUE(WaitFor([&] {
        std::vector<int32_t> sent = LeftBrakeSent(from);
        return !sent.empty() && sent.back() == 16383;
    })) << ::testing::PrintToString(LeftBrakeSent(from));
    uint16_t brakes = 0;
    ASSERT_TRUE(program->ReadBytes(0x336E, &brakes, 2));
    EXPECT_EQ(1, brakes);
    // The calibration removed in the page, OK: the held brake is let go.
    HWND sheet = OpenSheet();
    ASSERT_TRUE(sheet);
    HWND page = CalibrationPageNumber(sheet, 2);
    ASSERT_EQ("Reset", driver.Text(page, 4202));
    driver.Click(page, 4202);
    ASSERT_EQ("Set", driver.Text(page, 4202));
    from = program->sim.Journal().size();
    ASSERT_TRUE(driver.Close(sheet, IDOK));
    ASSERT_TRUE(program->ReadBytes(0x336E, &brakes, 2));
    EXPECT_EQ(0, brakes);
    // It ramps down by a twentieth a heartbeat; the last step, a tenth of the
    // way from off, is the last send (the final "off" follows only when the
    // simulator reports the brake position, which the stand-in does not).
    const int32_t LastStep = 10 * 32766 / 200 - 16383;
    EXPECT_TRUE(WaitFor([&] {
        std::vector<int32_t> sent = LeftBrakeSent(from);
        return !sent.empty() && sent.back() == LastStep;
    })) << ::testing::PrintToString(LeftBrakeSent(from));
    std::vector<int32_t> sent = LeftBrakeSent(from);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_LT(sent[0], 16383);
    for (size_t i = 1; i < sent.size(); i++) EXPECT_LT(sent[i], sent[i - 1]) << i;
    EXPECT_EQ(std::string::npos, Section(Settings(), "JoystickCalibration").find("LeftBrake="));
}

// Profiles in use, one profile that the stand-in's aircraft is not yet in.
const char* const ProfileIni =
    "[General]\r\n"
    "UseProfiles=Yes\r\n"
    "[Profile.Alpha]\r\n"
    "1=Another Aircraft\r\n"
    "[Axes]\r\n"
    "PollInterval=10\r\n"
    "0=16X,512,D,1,0,0,0\r\n"
    "[Axes.Alpha]\r\n"
    "0=16Y,256,D,2,0,0,0\r\n";

struct AxesProfile : AxesSheet {
    static void SetUpTestSuite() { program = StartDialogProgram(driver, "axes_profile", ProfileIni, 40009, SheetCaption); }
    // The popup menu of the program (class "#32768") while one is shown.
    static HWND PopupMenu() {
        struct Search {
            DWORD process;
            HWND found;
        } s{driver.process, nullptr};
        EnumWindows([](HWND w, LPARAM l) -> BOOL {
            auto* s = reinterpret_cast<Search*>(l);
            char name[16] = "";
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            GetClassNameA(w, name, sizeof name);
            if (pid != s->process || strcmp(name, "#32768") || !IsWindowVisible(w)) return TRUE;
            s->found = w;
            return FALSE;
        }, reinterpret_cast<LPARAM>(&s));
        return s.found;
    }
};

TEST_F(AxesProfile, AProfileChosenInTheAxesPageThenCancelLeavesTheFileToALaterOk) {
    ASSERT_TRUE(program);
    std::string before = Settings();
    ASSERT_NE(std::string::npos, Section(before, "Axes.Alpha").find("=16Y,")) << before;
    HWND sheet = OpenSheet();
    ASSERT_TRUE(sheet);
    HWND page = Page(sheet);
    ASSERT_FALSE(driver.Checked(page, 4497));
    // The specific box offers the profiles: "<< Cancel", ">> New ...",
    // ">> New, based on ...", then "Alpha".
    PostMessageA(GetDlgItem(page, 4497), BM_CLICK, 0, 0);
    HWND menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = PopupMenu()) != nullptr; }));
    for (int n = 0; n < 4; n++) PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitFor([&] { return PopupMenu() == nullptr; }));
    driver.Settle();
    char profile[16] = "";
    ASSERT_TRUE(program->ReadBytes(0x9540, profile, sizeof profile - 1));
    EXPECT_STREQ("Alpha", profile);
    EXPECT_TRUE(driver.Checked(page, 4497));
    ASSERT_TRUE(driver.Close(sheet, IDCANCEL));
    // Choosing put the aircraft in the profile's list; Cancel keeps the profile.
    std::string after = Settings();
    EXPECT_NE(std::string::npos, Section(after, "Axes.Alpha").find("0=16Y,256,D,2,0,0,0")) << after;
    EXPECT_EQ(Section(before, "Axes"), Section(after, "Axes"));
    EXPECT_NE(std::string::npos, Section(after, "Profile.Alpha").find("2=")) << Section(after, "Profile.Alpha");
    sheet = OpenSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(driver.Close(sheet, IDOK));
    std::string later = Settings();
    EXPECT_EQ(Section(after, "Profile.Alpha"), Section(later, "Profile.Alpha"));
    EXPECT_EQ(Section(after, "Axes.Alpha"), Section(later, "Axes.Alpha"));
    EXPECT_EQ(after, later);
}

}  // namespace
