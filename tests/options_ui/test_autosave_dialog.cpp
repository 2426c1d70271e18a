// The AutoSave dialog on a ring of ten saved flights: fewer to keep deletes
// and renumbers them on OK only; clicks and Cancel touch no file and no key.
#include <string>

#include "dialog_driver.h"
#include "resources/resource_ids.h"
#include "tests/offsets/sim_session.h"

namespace {

class AutoSaveDialog : public SimSession {
protected:
    DialogDriver driver;
    std::string Ring() {
        std::string ini = Ini("LogCustom=x4\r\n", "[AutoSave]\r\nAutoSaveEnabled=No\r\nInterval=60\r\nFiles=10\r\nNext=7\r\n");
        for (int i = 1; i <= 10; i++) ini += std::to_string(i) + "=" + Slot(i) + "\r\n";
        return ini;
    }
    std::string userFolder;   // the simulator's user-data folder, where its flights are saved
    static std::string Slot(int i) { return "Day " + std::to_string(100 + i); }
    std::string Flight(int i, const char* ext) { return userFolder + "AutoSave " + Slot(i) + ext; }
    std::string Section() {
        char text[4096] = "";
        DWORD n = GetPrivateProfileSectionA("AutoSave", text, sizeof text, (folder->folder + "TAVRIX7.ini").c_str());
        for (DWORD i = 0; i < n; i++)
            if (!text[i]) text[i] = '\n';
        return std::string(text, n);
    }
    void Begin(const char* name) {
        // The user-data folder is the one of UserCfg.opt under this run's APPDATA.
        std::string appData = FreshFolder(std::string(name) + "_appdata");
        appData.pop_back();
        userFolder = appData + "\\Microsoft Flight Simulator\\";
        CreateDirectoryA(userFolder.c_str(), nullptr);
        ASSERT_TRUE(WriteTextFile(userFolder + "UserCfg.opt",
                                  "Version 64\r\nInstalledPackagesPath \"" + appData + "\\Packages\"\r\n"));
        SetEnvironmentVariableA("APPDATA", appData.c_str());
        ASSERT_NO_FATAL_FAILURE(Start(name, Ring(), "-window -simversion 2020"));
        for (int i = 1; i <= 10; i++)
            for (const char* ext : {".FLT", ".WX"}) ASSERT_TRUE(WriteTextFile(Flight(i, ext), "flight " + Slot(i)));
        ASSERT_NO_FATAL_FAILURE(Connect());
        driver.main = main;
        driver.process = tavrix.Id();
        ASSERT_TRUE(driver.Settle());
    }
    void TearDown() override {
        if (tavrix.Running()) {
            EXPECT_EQ(StopTavrix(tavrix), 0);
        }
    }
};

TEST_F(AutoSaveDialog, ClicksAndCancelKeepEveryFlight) {
    ASSERT_NO_FATAL_FAILURE(Begin("autosave_dialog_cancel"));
    std::string before = Section();
    HWND d = driver.Open(40013, "AutoSave");
    ASSERT_NE(d, nullptr);
    DialogDriver::SetText(d, IDC_AS_FILES, "4");
    DialogDriver::Click(d, IDC_AS_ENABLE);
    DialogDriver::Click(d, IDC_AS_ALSO);
    EXPECT_TRUE(DialogDriver::Enabled(d, IDC_AS_ALSONAME));   // the click only enables the fields
    ASSERT_TRUE(driver.Settle());
    for (int i = 1; i <= 10; i++) EXPECT_TRUE(FileExists(Flight(i, ".FLT"))) << i;
    ASSERT_TRUE(driver.Close(d, IDCANCEL));
    EXPECT_EQ(Section(), before);
    for (int i = 1; i <= 10; i++) {
        EXPECT_EQ(ReadTextFile(Flight(i, ".FLT")), "flight " + Slot(i)) << i;
        EXPECT_TRUE(FileExists(Flight(i, ".WX"))) << i;
    }
}

TEST_F(AutoSaveDialog, FewerToKeepDeletesAndRenumbersOnOk) {
    ASSERT_NO_FATAL_FAILURE(Begin("autosave_dialog_ok"));
    HWND d = driver.Open(40013, "AutoSave");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DialogDriver::Text(d, IDC_AS_FILES), "10");
    DialogDriver::SetText(d, IDC_AS_FILES, "4");
    ASSERT_TRUE(driver.Close(d, IDOK));
    // The six slots from the next one on (7..10, 1, 2) go; 3..6 become 1..4.
    for (int i : {7, 8, 9, 10, 1, 2}) {
        EXPECT_FALSE(FileExists(Flight(i, ".FLT"))) << i;
        EXPECT_FALSE(FileExists(Flight(i, ".WX"))) << i;
    }
    for (int i : {3, 4, 5, 6}) EXPECT_TRUE(FileExists(Flight(i, ".FLT"))) << i;
    std::string now = Section();
    for (const std::string& line : {std::string("Files=4\n"), std::string("Next=1\n"), "1=" + Slot(3) + "\n",
                                     "4=" + Slot(6) + "\n"})
        EXPECT_NE(now.find(line), std::string::npos) << line << now;
    EXPECT_EQ(now.find("5="), std::string::npos) << now;
    EXPECT_EQ(now.find("10="), std::string::npos) << now;
}

}  // namespace
