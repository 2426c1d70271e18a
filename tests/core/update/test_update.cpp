// The version check and the update offer against our local update server
// (run_update_test.sh makes its certificates, signed installers and packages):
// what each server answer offers, and that only the installer signed by our
// publisher under a trusted root is ever started.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "test_support.h"

namespace {

const char ShellFolders[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char DownloadsValue[] = "{374DE290-123F-4565-9164-39C4925E467B}";

std::string Work() {
    const char* dir = getenv("UPDATE_TEST_DIR");
    return dir ? WinPath(dir) : std::string();
}

int HttpPort, HttpsPort;

// The first of: the message box with `caption`, or the main window (box null).
MessageBoxFound WaitForBoxOrMain(const char* caption, DWORD processId, bool* mainUp, DWORD ms) {
    MessageBoxFound found;
    *mainUp = false;
    WaitFor([&] {
        found = FindMessageBox(caption, processId, 0);
        *mainUp = FindProcessWindow("FS98MAIN", processId, 0) != nullptr;
        return found.box || *mainUp;
    }, ms);
    return found;
}

void Answer(HWND box, int button) { PostMessageA(box, WM_COMMAND, button, 0); }

bool SameFile(const std::string& a, const std::string& b) {
    std::string x = ReadTextFile(a), y = ReadTextFile(b);
    return !x.empty() && x == y;
}

class Update : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        FILE* f = fopen((Work() + "\\ports").c_str(), "r");
        ASSERT_NE(nullptr, f) << "run through run_update_test.sh";
        ASSERT_EQ(2, fscanf(f, "%d %d", &HttpPort, &HttpsPort));
        fclose(f);
        // The test root is trusted in this prefix only, for the run.
        std::string pem = ReadTextFile(Work() + "\\root.pem");
        BYTE der[4096];
        DWORD size = sizeof der;
        ASSERT_TRUE(CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der, &size, nullptr, nullptr));
        HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
        ASSERT_NE(nullptr, root);
        ASSERT_TRUE(CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der, size,
                                                     CERT_STORE_ADD_REPLACE_EXISTING, &TrustedRoot));
        CertCloseStore(root, 0);
    }
    static void TearDownTestSuite() {
        if (TrustedRoot) CertDeleteCertificateFromStore(TrustedRoot);   // frees the context too
        TrustedRoot = nullptr;
    }

protected:
    static PCCERT_CONTEXT TrustedRoot;
    std::unique_ptr<TavrixFolder> folder;
    std::string downloads;
    Process tavrix;

    void TearDown() override {
        if (tavrix.Running()) {
            HWND box = FindProcessWindow("#32770", tavrix.Id(), 0);
            if (box) Answer(box, IDNO);
            EXPECT_EQ(0, StopTavrix(tavrix));
        }
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, ShellFolders, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, DownloadsValue);
            RegCloseKey(key);
        }
    }
    static void SetMode(const char* file, const std::string& mode) {
        ASSERT_TRUE(WriteTextFile(Work() + "\\" + file, mode));
    }
    // A program folder with our unzip in Utils and a Downloads folder of its own.
    void Prepare(const std::string& name, int httpPort = 0) {
        std::string ini = "[General]\r\nShowSplash=No\r\nUpdateServerHost=127.0.0.1:" +
                          std::to_string(httpPort ? httpPort : HttpPort) + "\r\nUpdateDownloadBase=https://localhost:" +
                          std::to_string(HttpsPort) + "\r\n";
        folder = std::make_unique<TavrixFolder>(name, ini);
        CreateDirectoryA((folder->folder + "Utils").c_str(), nullptr);
        ASSERT_TRUE(CopyFileA(BuiltProgram("tests\\bin\\unzip_double.exe").c_str(),
                              (folder->folder + "Utils\\unzip.exe").c_str(), FALSE));
        downloads = folder->folder + "Downloads";
        CreateDirectoryA(downloads.c_str(), nullptr);
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, ShellFolders, 0, nullptr, 0, KEY_SET_VALUE,
                                                 nullptr, &key, nullptr));
        RegSetValueExA(key, DownloadsValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(downloads.c_str()),
                       DWORD(downloads.size() + 1));
        RegCloseKey(key);
    }
    std::string Installer() const { return downloads + "\\Install_TAVRIX7\\Install_TAVRIX7.exe"; }
    std::string Marker() const { return downloads + "\\installer_ran.txt"; }
    // Starts the program, says Yes to the download and returns the
    // installation question (null when the program went on starting instead).
    MessageBoxFound StartAndDownload(const std::string& args = "") {
        EXPECT_TRUE(tavrix.Start(folder->exe, args));
        bool mainUp;
        MessageBoxFound offer = WaitForBoxOrMain("New Version Available", tavrix.Id(), &mainUp, 30000);
        EXPECT_NE(nullptr, offer.box) << "no download offer: " << folder->Log();
        if (!offer.box) return {};
        Answer(offer.box, IDYES);
        return WaitForBoxOrMain("Ready to Unstall", tavrix.Id(), &mainUp, 60000);
    }
};

PCCERT_CONTEXT Update::TrustedRoot;

// Each answer of the server: what is offered, and start-up goes on in time.
TEST_F(Update, ServerAnswersDecideTheOffer) {
    struct Case {
        const char* what;
        std::string mode;
        bool closedPort, offered;
        const char* logged;
    } cases[] = {
        {"newer", "body 7506", false, true, nullptr},
        {"this build", "body 7505", false, false, nullptr},
        {"not a number", "body abc", false, false, nullptr},
        {"silent server", "hang", false, false, "**** GetLatestRelease: Error"},
        {"endless body", "stream", false, false, nullptr},
        {"10 MB body", "big", false, false, nullptr},
        {"closed port", "body 7506", true, false, "**** GetLatestRelease: Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(SetMode("version_mode", c.mode));
        // Port 1: nothing listens there.
        ASSERT_NO_FATAL_FAILURE(Prepare("update_answer_" + std::to_string(&c - cases), c.closedPort ? 1 : 0));
        DWORD start = GetTickCount();
        ASSERT_TRUE(tavrix.Start(folder->exe));
        bool mainUp;
        MessageBoxFound offer = WaitForBoxOrMain("New Version Available", tavrix.Id(), &mainUp, 40000);
        EXPECT_EQ(c.offered, offer.box != nullptr) << folder->Log();
        if (offer.box) {
            Answer(offer.box, IDNO);
            EXPECT_NE(nullptr, FindProcessWindow("FS98MAIN", tavrix.Id(), 30000));
        } else {
            EXPECT_TRUE(mainUp);
            EXPECT_LT(GetTickCount() - start, 30000u) << "start-up held up";
        }
        EXPECT_EQ(0, StopTavrix(tavrix));
        std::string log = folder->Log();
        EXPECT_EQ(c.offered, log.find("**** New version available: version 7.5.6 is available ****") != std::string::npos)
            << log;
        if (c.logged) {
            EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
        }
    }
}

// Yes: the signed installer runs and TAVRIX7 exits with 0.
TEST_F(Update, TheSignedInstallerRunsAndTheProgramExits) {
    ASSERT_NO_FATAL_FAILURE(SetMode("version_mode", "body 7506"));
    ASSERT_NO_FATAL_FAILURE(SetMode("package_mode", "good.zip"));
    ASSERT_NO_FATAL_FAILURE(Prepare("update_install"));
    MessageBoxFound question = StartAndDownload();
    ASSERT_NE(nullptr, question.box) << folder->Log();
    EXPECT_NE(std::string::npos, question.text.find("If you install, TAVRIX7 will exit.")) << question.text;
    EXPECT_FALSE(FileExists(downloads + "\\Install_TAVRIX7.5.6.zip")) << "the package is removed once unpacked";
    Answer(question.box, IDYES);
    EXPECT_EQ(0, tavrix.Wait(30000));
    EXPECT_TRUE(WaitFor([&] { return FileExists(Marker()); })) << "the installer did not run";
}

// Started by the simulator, the question says to quit it; No leaves the
// verified installer and the line saying where it is.
TEST_F(Update, AutoStartAsksToQuitTheSimulatorAndNoKeepsTheInstaller) {
    ASSERT_NO_FATAL_FAILURE(SetMode("version_mode", "body 7506"));
    ASSERT_NO_FATAL_FAILURE(SetMode("package_mode", "good.zip"));
    ASSERT_NO_FATAL_FAILURE(Prepare("update_auto"));
    MessageBoxFound question = StartAndDownload("-auto");
    ASSERT_NE(nullptr, question.box) << folder->Log();
    EXPECT_NE(std::string::npos, question.text.find("but you must manually quit MSFS.")) << question.text;
    Answer(question.box, IDNO);
    ASSERT_NE(nullptr, FindProcessWindow("FS98MAIN", tavrix.Id(), 30000));
    EXPECT_EQ(0, StopTavrix(tavrix));
    EXPECT_NE(std::string::npos, folder->Log().find("**** New version avaiable to install - please run: " + downloads +
                                                    "\\Install_TAVRIX7\\Install_TAVRIX7.exe"))
        << folder->Log();
    EXPECT_TRUE(FileExists(Installer()));
    EXPECT_FALSE(FileExists(Marker()));
}

// None of these installers is ever started: no question, no marker, a line,
// and nothing left for the welcome text to offer.
TEST_F(Update, AnInstallerNotProvedOursNeverRuns) {
    struct Case {
        const char* what;
        const char* package;
        bool staleInstaller;
        const char* logged;
    } cases[] = {
        {"a byte changed after signing", "spoiled.zip", false, "has no valid signature"},
        {"a cut transfer", "good.zip cut", false, "**** Error downloading"},
        {"unsigned", "unsigned.zip", false, "has no valid signature"},
        {"another publisher", "other.zip", false, "is signed by 'Other Publisher', not by 'TAVRIX Software'"},
        {"an untrusted root", "untrusted.zip", false, "has no valid signature"},
        {"only a stale installer", "noinstaller.zip", true, "not found in the download"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(SetMode("version_mode", "body 7506"));
        ASSERT_NO_FATAL_FAILURE(SetMode("package_mode", c.package));
        ASSERT_NO_FATAL_FAILURE(Prepare("update_refused_" + std::to_string(&c - cases)));
        if (c.staleInstaller) {
            CreateDirectoryA((downloads + "\\Install_TAVRIX7").c_str(), nullptr);
            ASSERT_TRUE(CopyFileA((Work() + "\\good.exe").c_str(), Installer().c_str(), FALSE));
        }
        MessageBoxFound question = StartAndDownload();
        EXPECT_EQ(nullptr, question.box) << "asked to install";
        if (question.box) Answer(question.box, IDNO);
        ASSERT_NE(nullptr, FindProcessWindow("FS98MAIN", tavrix.Id(), 30000));
        EXPECT_EQ(0, StopTavrix(tavrix));
        std::string log = folder->Log();
        EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
        EXPECT_FALSE(FileExists(Installer())) << "left behind";
        EXPECT_FALSE(FileExists(Marker())) << "it ran";
        EXPECT_EQ(std::string::npos, log.find("please run:")) << log;
    }
}

// While the question waits the checked installer cannot be replaced; Yes
// starts the file that was checked.
TEST_F(Update, TheCheckedInstallerCannotBeSwappedWhileTheQuestionWaits) {
    ASSERT_NO_FATAL_FAILURE(SetMode("version_mode", "body 7506"));
    ASSERT_NO_FATAL_FAILURE(SetMode("package_mode", "good.zip"));
    ASSERT_NO_FATAL_FAILURE(Prepare("update_swap"));
    MessageBoxFound question = StartAndDownload();
    ASSERT_NE(nullptr, question.box) << folder->Log();
    std::string swapped = Work() + "\\unsigned.exe";
    EXPECT_FALSE(CopyFileA(swapped.c_str(), Installer().c_str(), FALSE)) << "overwritten";
    std::string aside = downloads + "\\aside.exe";
    ASSERT_TRUE(CopyFileA(swapped.c_str(), aside.c_str(), FALSE));
    EXPECT_FALSE(MoveFileExA(aside.c_str(), Installer().c_str(), MOVEFILE_REPLACE_EXISTING)) << "replaced";
    EXPECT_FALSE(DeleteFileA(Installer().c_str())) << "deleted";
    EXPECT_TRUE(SameFile(Installer(), Work() + "\\good.exe"));
    Answer(question.box, IDYES);
    EXPECT_EQ(0, tavrix.Wait(30000));
    EXPECT_TRUE(WaitFor([&] { return FileExists(Marker()); }));
    EXPECT_TRUE(SameFile(Installer(), Work() + "\\good.exe")) << "the file started is the file checked";
}

}  // namespace
