// The simulator's packages folder (0x3E00) and user folder (0x1000) reach
// clients in network form when this PC shares the folders that hold them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/offsets/sim_session.h"

namespace {

const char SharesKey[] = "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\Shares";

class SharedFolders : public SimSession {
protected:
    HKEY key = nullptr;
    std::string unc, computer;

    void AddShare(const std::string& name, const std::string& folder) {
        std::string data = "Path=" + folder + '\0' + "Type=0" + '\0' + '\0';
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name.c_str(), 0, REG_MULTI_SZ,
                                                reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size())));
    }
    // The network folder \\computer\share\rest, made where Wine looks for it.
    void MakeNetworkFolder(const std::string& share, const std::string& rest) {
        CreateDirectoryA((unc + "\\" + share).c_str(), nullptr);
        ASSERT_TRUE(CreateDirectoryA(("\\\\" + computer + "\\" + share + "\\" + rest).c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
    }
    void TearDown() override {
        SimSession::TearDown();
        if (key) {
            RegDeleteValueA(key, "TVXE2EPKG");
            RegDeleteValueA(key, "TVXE2EAPP");
            RegCloseKey(key);
        }
    }
};

TEST_F(SharedFolders, PackagesAndUserFoldersAreReadInNetworkForm) {
    char name[64];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetComputerNameA(name, &size));
    computer = name;
    const char* prefix = getenv("WINEPREFIX");
    ASSERT_NE(nullptr, prefix);
    unc = WinPath(std::string(prefix) + "/dosdevices/unc");
    CreateDirectoryA(unc.c_str(), nullptr);
    unc += "\\" + computer;
    CreateDirectoryA(unc.c_str(), nullptr);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, SharesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));

    // This run's own APPDATA: its UserCfg.opt names the stand-in's packages folder.
    std::string appData = FreshFolder("share_paths_appdata");
    appData.pop_back();
    std::string user = appData + "\\Microsoft Flight Simulator 2024\\";
    CreateDirectoryA(user.c_str(), nullptr);
    SetEnvironmentVariableA("APPDATA", appData.c_str());
    ASSERT_NO_FATAL_FAILURE(Start("share_paths_e2e", Ini("")));
    std::string standinFolder = sim.userFolder.substr(0, sim.userFolder.size() - 1);
    ASSERT_TRUE(WriteTextFile(user + "UserCfg.opt",
                              "Version 64\r\nInstalledPackagesPath \"" + standinFolder + "\\Packages\"\r\n"));
    ASSERT_NO_FATAL_FAILURE(AddShare("TVXE2EPKG", standinFolder));
    ASSERT_NO_FATAL_FAILURE(AddShare("TVXE2EAPP", appData));
    ASSERT_NO_FATAL_FAILURE(MakeNetworkFolder("TVXE2EPKG", "Packages"));
    ASSERT_NO_FATAL_FAILURE(MakeNetworkFolder("TVXE2EAPP", "Microsoft Flight Simulator 2024"));

    ASSERT_NO_FATAL_FAILURE(Fly());
    std::string packages = "\\\\" + computer + "\\TVXE2EPKG\\Packages\\";
    std::string userFolder = "\\\\" + computer + "\\TVXE2EAPP\\Microsoft Flight Simulator 2024\\";
    EXPECT_TRUE(WaitFor([&] { return ReadText(0x3E00, 256) == packages; })) << ReadText(0x3E00, 256);
    EXPECT_TRUE(WaitFor([&] { return ReadText(0x1000, 256) == userFolder; })) << ReadText(0x1000, 256);
    EXPECT_TRUE(LogHas("FLT UNC path = \"" + userFolder + "\"", Patience)) << folder->Log();
}

}  // namespace
