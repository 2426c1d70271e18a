// Local paths turned into their network form through the shares listed in the
// registry; the network folders exist where Wine looks for them
// (<prefix>/dosdevices/unc/<computer>/<share>). The local paths lie on a drive
// no other test uses, so the shares touch nothing else.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/share_paths/share_paths.h"

namespace {

const char SharesKey[] = "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\Shares";

struct Share {
    std::string name, data;   // data as stored: the texts with their NULs
};

class SharePaths : public ::testing::Test {
protected:
    HKEY key = nullptr;
    std::vector<std::string> added;
    std::string unc;   // the Windows path of <prefix>/dosdevices/unc/<computer>

    void SetUp() override {
        DWORD size = sizeof ComputerName;
        ASSERT_TRUE(GetComputerNameA(ComputerName, &size));
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, SharesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                 &key, nullptr));
        const char* prefix = getenv("WINEPREFIX");
        ASSERT_NE(nullptr, prefix) << "runs in the test prefix";
        unc = std::string("Z:") + prefix + "/dosdevices/unc/" + ComputerName;
        for (char& c : unc)
            if (c == '/') c = '\\';
        CreateDirectoryA(unc.substr(0, unc.rfind('\\')).c_str(), nullptr);
        CreateDirectoryA(unc.c_str(), nullptr);
    }
    void TearDown() override {
        for (const std::string& name : added) RegDeleteValueA(key, name.c_str());
        if (key) RegCloseKey(key);
    }
    void Add(const Share& s, DWORD type = REG_MULTI_SZ) {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, s.name.c_str(), 0, type,
                                                reinterpret_cast<const BYTE*>(s.data.data()), DWORD(s.data.size())));
        added.push_back(s.name);
    }
    // Makes \\computer\<relative> exist as a folder (or, with file, as a file):
    // the share's folder in the prefix, the rest through the network path.
    void MakeNetwork(const std::string& relative, bool file = false) {
        size_t slash = relative.find('\\');
        CreateDirectoryA((unc + "\\" + relative.substr(0, slash)).c_str(), nullptr);
        for (; slash != std::string::npos; slash = relative.find('\\', slash + 1))
            CreateDirectoryA(Network(relative.substr(0, slash)).c_str(), nullptr);
        std::string path = Network(relative);
        if (!file) {
            CreateDirectoryA(path.c_str(), nullptr);
            return;
        }
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << relative;
        CloseHandle(h);
    }
    std::string Network(const std::string& rest) { return std::string("\\\\") + ComputerName + "\\" + rest; }
};

std::string Texts(std::initializer_list<std::string> texts) {
    std::string data;
    for (const std::string& t : texts) data += t + '\0';
    return data + '\0';
}

TEST_F(SharePaths, LocalPathsBecomeTheShortestExistingNetworkPath) {
    // A whole drive, a folder on it, a share whose texts lack their NULs, one
    // without a folder, and one whose network path cannot fit.
    ASSERT_NO_FATAL_FAILURE(Add({"TVXQ", Texts({"CSCFlags=0", "MaxUses=4294967295", "Path=Q:\\", "Type=0"})}));
    ASSERT_NO_FATAL_FAILURE(Add({"TVXMSFS", Texts({"Path=q:\\games\\msfs", "Permissions=0"})}));
    ASSERT_NO_FATAL_FAILURE(Add({"TVXRAW", std::string("Remark=x") + '\0' + "Path=Q:\\Games"}));   // no ending NULs
    ASSERT_NO_FATAL_FAILURE(Add({"TVXNOPATH", Texts({"CSCFlags=0", "Remark=Path=Q:\\", "Type=0"})}));
    ASSERT_NO_FATAL_FAILURE(Add({std::string(250, 'L'), Texts({"Path=Q:\\Games\\MSFS2"})}));
    for (const char* folder : {"TVXMSFS\\Community", "TVXQ\\Games\\MSFS\\Community", "TVXQ\\Games\\MSFS2", "TVXQ\\Only",
                               "TVXRAW\\Other", "TVXQ\\Games\\Other"})
        ASSERT_NO_FATAL_FAILURE(MakeNetwork(folder));
    ASSERT_NO_FATAL_FAILURE(MakeNetwork("TVXMSFS\\Community\\layout.json", true));
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Network("TVXMSFS\\Community").c_str()))
        << "Wine finds " << Network("TVXMSFS\\Community") << " under " << unc;

    struct Case {
        const char* path;
        int wantFile;
        std::string expected;
        bool used;
    } cases[] = {
        {"C:/MSFS/Community", 0, "C:\\MSFS\\Community", false},
        {"Q:\\Games\\MSFS\\Community", 0, Network("TVXMSFS\\Community"), true},
        {"Q:/Games/MSFS/Community", 0, Network("TVXMSFS\\Community"), true},
        {"Q:\\Games\\MSFS2", 0, Network("TVXQ\\Games\\MSFS2"), true},
        {"Q:\\Games\\MSFS\\Community\\layout.json", 1, Network("TVXMSFS\\Community\\layout.json"), true},
        {"Q:\\Games\\MSFS\\Community", 1, "Q:\\Games\\MSFS\\Community", false},
        {"Q:\\Games\\MSFS\\Community\\layout.json", 0, "Q:\\Games\\MSFS\\Community\\layout.json", false},
        {"Q:\\Games\\MSFS\\Missing", 0, "Q:\\Games\\MSFS\\Missing", false},
        {"Q:\\Only", 0, Network("TVXQ\\Only"), true},
        {"Q:\\Games\\Other", 0, Network("TVXRAW\\Other"), true},
        {"relative\\Only", 0, "relative\\Only", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.wantFile ? " (file)" : " (folder)"));
        char path[256];
        snprintf(path, sizeof path, "%s", c.path);
        MakeSharePath(path, c.wantFile);
        EXPECT_EQ(c.expected, path);
        EXPECT_EQ(c.used, SharePathUsed);
    }
    MakeSharePath(nullptr, 0);
}

TEST_F(SharePaths, ANetworkFormLongerThanTheBufferIsNotUsed) {
    ASSERT_NO_FATAL_FAILURE(Add({"TVXDEEP", Texts({"Path=Q:\\Deep"})}));
    // The network form is 3 + len(computer name) longer than the local path:
    // b is chosen so that it is 257 characters, over the buffer but still a
    // path Wine resolves.
    std::string a(120, 'a'), b(257 - 3 - strlen(ComputerName) - 129, 'b');
    ASSERT_NO_FATAL_FAILURE(MakeNetwork("TVXDEEP\\" + a));
    ASSERT_NO_FATAL_FAILURE(MakeNetwork("TVXDEEP\\" + a + "\\" + b));
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(Network("TVXDEEP\\" + a + "\\" + b).c_str()));
    char path[256];
    snprintf(path, sizeof path, "Q:\\Deep\\%s", a.c_str());
    MakeSharePath(path, 0);
    EXPECT_EQ(Network("TVXDEEP\\" + a), path);
    // The network form exists but is longer than 255 characters.
    std::string local = "Q:\\Deep\\" + a + "\\" + b;
    ASSERT_EQ(257u, Network("TVXDEEP\\" + a + "\\" + b).size());
    snprintf(path, sizeof path, "%s", local.c_str());
    MakeSharePath(path, 0);
    EXPECT_EQ(local, path) << "kept whole rather than cut";
    EXPECT_FALSE(SharePathUsed);
}

}  // namespace
