// The GPS Out dialog of TAVRIX7.exe with a pseudo-terminal pair as COM91-COM92:
// output 2 set up in the dialog sends after OK and opens nothing after Cancel.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "dialog_driver.h"
#include "pty_ports.h"
#include "resources/resource_ids.h"
#include "tests/controls/connected_program.h"

namespace {

const char* const Ini =
    "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\n[WAPI]\r\nEnableWAPI=No\r\n"
    "[GPSout]\r\nGPSoutEnabled=No\r\nInterval=500\r\n"
    "[GPSout2]\r\nGPSoutEnabled=No\r\nSentences=RMC\r\n";

// Sets up output 2 on COM91 in an open GPS Out dialog.
void ChooseSecondOutput(HWND d) {
    DialogDriver::Scroll(d, IDC_GPS_SCROLL, SB_LINERIGHT);
    ASSERT_EQ(DialogDriver::Text(d, IDC_GPS_WHICH), "2nd output");
    ASSERT_TRUE(DialogDriver::Select(d, IDC_GPS_PORT, "COM91"));
    DialogDriver::Click(d, IDC_GPS_ENABLE);
    ASSERT_TRUE(DialogDriver::Checked(d, IDC_GPS_ENABLE));
}

TEST(GpsOutDialog, SecondOutputSendsAfterOkAndNothingOpensAfterCancel) {
    ConnectedProgram p;
    ASSERT_NO_FATAL_FAILURE(p.Start("gps_out_dialog", Ini));
    DialogDriver driver;
    driver.main = p.main;
    driver.process = p.tavrix.Id();
    HANDLE peer = OpenPeerPort("COM92");
    ASSERT_TRUE(peer);

    HWND d = driver.Open(40014, "GPS Out");
    ASSERT_TRUE(d);
    ASSERT_NO_FATAL_FAILURE(ChooseSecondOutput(d));
    ASSERT_TRUE(driver.Close(d, IDCANCEL));
    // Six output intervals without a byte (Wine does not keep a port to its
    // opener, so whether the program opened it shows only in what arrives).
    EXPECT_TRUE(ReadPeer(peer, 1, 3000).empty());
    std::string ini = ReadTextFile(p.folder->folder + "TAVRIX7.ini");
    EXPECT_EQ(ini.find("COM91"), std::string::npos);

    d = driver.Open(40014, "GPS Out");
    ASSERT_TRUE(d);
    ASSERT_NO_FATAL_FAILURE(ChooseSecondOutput(d));
    ASSERT_TRUE(driver.Close(d, IDOK));
    std::vector<uint8_t> got = ReadPeer(peer, 64, Patience);
    std::string text(got.begin(), got.end());
    EXPECT_NE(text.find("$GPRMC"), std::string::npos) << text;
    CloseHandle(peer);
    p.Stop();
}

// A settings file without any GPS key: both outputs show 4800 baud, and OK
// (after one sentence box is ticked, so that it writes) puts 4800 and the
// six decimals into both sections, with the default sentences.
TEST(GpsOutDialog, OutputsNeverSetUpShowAndWriteTheirDefaults) {
    ConnectedProgram p;
    ASSERT_NO_FATAL_FAILURE(p.Start("gps_out_defaults",
        "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\n[WAPI]\r\nEnableWAPI=No\r\n"));
    DialogDriver driver;
    driver.main = p.main;
    driver.process = p.tavrix.Id();
    HWND d = driver.Open(40014, "GPS Out");
    ASSERT_TRUE(d);
    EXPECT_EQ(DialogDriver::Text(d, IDC_GPS_SPEED), "4800");
    DialogDriver::Scroll(d, IDC_GPS_SCROLL, SB_LINERIGHT);
    ASSERT_EQ(DialogDriver::Text(d, IDC_GPS_WHICH), "2nd output");
    EXPECT_EQ(DialogDriver::Text(d, IDC_GPS_SPEED), "4800");
    const int Gll = 5021;
    DialogDriver::Click(d, Gll);
    ASSERT_TRUE(driver.Close(d, IDOK));

    std::string path = p.folder->folder + "TAVRIX7.ini";
    // Written as the dialog's options are saved, just after it closes.
    ASSERT_TRUE(WaitFor([&] {
        char sentences[64];
        GetPrivateProfileStringA("GPSout2", "Sentences", "", sentences, sizeof sentences, path.c_str());
        return sentences[0] != 0;
    })) << ReadTextFile(path);
    struct Expected {
        const char* section;
        const char* sentences;
    } sections[] = {{"GPSout", "RMC,GGA,GSA"}, {"GPSout2", "RMC,GGA,GLL,GSA"}};
    for (const Expected& e : sections) {
        char value[128];
        GetPrivateProfileStringA(e.section, "Speed", "", value, sizeof value, path.c_str());
        EXPECT_STREQ(value, "4800") << e.section << "\n" << ReadTextFile(path);
        GetPrivateProfileStringA(e.section, "PosTo6Decimal", "", value, sizeof value, path.c_str());
        EXPECT_STREQ(value, "Yes") << e.section;
        GetPrivateProfileStringA(e.section, "Sentences", "", value, sizeof value, path.c_str());
        EXPECT_STREQ(value, e.sentences) << e.section;
    }
    p.Stop();
}

}  // namespace
