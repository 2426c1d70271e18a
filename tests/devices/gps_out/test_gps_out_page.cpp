// The GPS Out page's load and save on a window holding the page's controls,
// with COM35 and COM36 present as a pseudo-terminal pair.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/settings/options.h"
#include "devices/gps_out/gps_out.h"
#include "devices/gps_out/gps_out_page.h"
#include "devices/gps_out/gps_sentences.h"
#include "program_log.h"

namespace {

const int Boxes[] = {5020, 5021, 5024, 5017, 5023, 5022, 5018, 5025, 5019, 5032, 5034, 5026,
                     GpsPageEnabled, GpsPageLan, GpsPageOtherPort};

HWND PageWindow() {
    HWND page = CreateWindowExA(0, "STATIC", "page", WS_OVERLAPPEDWINDOW, 0, 0, 400, 400, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    auto child = [&](const char* cls, DWORD style, int id) {
        CreateWindowExA(0, cls, "", WS_CHILD | style, 0, 0, 100, 200, page,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), GetModuleHandleA(nullptr), nullptr);
    };
    for (int id : Boxes) child("BUTTON", BS_AUTOCHECKBOX, id);
    child("COMBOBOX", CBS_DROPDOWNLIST, GpsPagePortList);
    for (int id : {GpsPageSpeed, GpsPageInterval, GpsPagePortName}) child("EDIT", 0, id);
    child("STATIC", 0, GpsPageOutputTitle);
    return page;
}

std::string Text(HWND d, int id) {
    char t[128];
    GetDlgItemTextA(d, id, t, sizeof t);
    return t;
}

bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
bool Enabled(HWND d, int id) { return IsWindowEnabled(GetDlgItem(d, id)) != FALSE; }

int Find(HWND d, const char* name) {
    return static_cast<int>(SendDlgItemMessageA(d, GpsPagePortList, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(name)));
}

class GpsOutPage : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = StartTestLog("gpspage_");
        GpsOutputs[0] = GpsOutputs[1] = {};
        GpsOutSwitches = 0;
        GpsInterval = 2000;
    }
    void TearDown() override { CloseLogFile(); }
};

TEST_F(GpsOutPage, ComPortListedSelectedAndSaved) {
    HWND d = PageWindow();
    snprintf(GpsOutputs[0].portName, sizeof GpsOutputs[0].portName, "COM35");
    GpsOutputs[0].speed = 9600;
    GpsOutputs[0].sentences = GpsRMC | GpsGGA;
    GpsOutSwitches = 1;
    GpsInterval = 700;
    LoadGpsOutPage(d, 0);
    EXPECT_EQ(Text(d, GpsPageOutputTitle), "1st output");
    EXPECT_TRUE(Checked(d, GpsPageEnabled));
    EXPECT_FALSE(Checked(d, GpsPageLan));
    EXPECT_EQ(Find(d, "none"), 0);
    ASSERT_GT(Find(d, "COM36"), 0) << "a port that opens is offered";
    EXPECT_EQ(SendDlgItemMessageA(d, GpsPagePortList, CB_GETCURSEL, 0, 0), Find(d, "COM35"));
    EXPECT_LT(Find(d, "COM199"), 0);
    EXPECT_EQ(Text(d, GpsPageSpeed), "9600");
    EXPECT_EQ(Text(d, GpsPageInterval), "700");
    EXPECT_TRUE(Checked(d, 5020));
    EXPECT_TRUE(Checked(d, 5024));
    EXPECT_FALSE(Checked(d, 5021));
    EXPECT_TRUE(Enabled(d, GpsPagePortList));

    SendDlgItemMessageA(d, GpsPagePortList, CB_SETCURSEL, static_cast<WPARAM>(Find(d, "COM36")), 0);
    SetDlgItemTextA(d, GpsPageSpeed, "4800");
    SetDlgItemTextA(d, GpsPageInterval, "50");
    CheckDlgButton(d, 5021, BST_CHECKED);
    CheckDlgButton(d, 5020, BST_UNCHECKED);
    SaveGpsOutPage(d, 0);
    EXPECT_STREQ(GpsOutputs[0].portName, "COM36");
    EXPECT_EQ(GpsOutputs[0].speed, 4800);
    EXPECT_EQ(GpsInterval, 100);
    EXPECT_EQ(GpsOutputs[0].sentences, GpsGLL | GpsGGA);

    SendDlgItemMessageA(d, GpsPagePortList, CB_SETCURSEL, 0, 0);
    CheckDlgButton(d, GpsPageEnabled, BST_UNCHECKED);
    SaveGpsOutPage(d, 0);
    EXPECT_STREQ(GpsOutputs[0].portName, "<none set>");
    EXPECT_EQ(GpsOutSwitches & 1, 0u);
    DestroyWindow(d);
}

TEST_F(GpsOutPage, LanAndOtherPortNames) {
    HWND d = PageWindow();
    GpsOutputs[1].toLan = 1;
    GpsOutputs[0].toLan = 1;
    LoadGpsOutPage(d, 1);
    EXPECT_EQ(Text(d, GpsPageOutputTitle), "2nd output");
    EXPECT_TRUE(Checked(d, GpsPageLan));
    EXPECT_FALSE(Enabled(d, GpsPagePortList));
    EXPECT_FALSE(Enabled(d, GpsPagePortName));
    EXPECT_EQ(GpsOutputs[0].toLan, 0u) << "only one output goes to the LAN";

    snprintf(GpsOutputs[0].portName, sizeof GpsOutputs[0].portName, "USB7");
    LoadGpsOutPage(d, 0);
    EXPECT_TRUE(Checked(d, GpsPageOtherPort));
    EXPECT_EQ(Text(d, GpsPagePortName), "USB7");
    EXPECT_FALSE(Enabled(d, GpsPagePortList));
    SetDlgItemTextA(d, GpsPagePortName, "\\\\.\\pipe\\gps");
    SaveGpsOutPage(d, 0);
    EXPECT_STREQ(GpsOutputs[0].portName, "\\\\.\\pipe\\gps");
    DestroyWindow(d);
}

}  // namespace
