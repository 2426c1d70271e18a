// The simulator's folders from UserCfg.opt, the module's marker, the weather
// station file and the [WAPI] settings read when the connection opens.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <string>

#include "core/app.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "program_log.h"
#include "test_support.h"
#include "wasm/client/wapi_logger.h"
#include "wasm/client/wapi_start.h"
#include "wasm/client/wasm_client.h"
#include "wasm/packages.h"
#include "wasm/stations/weather_stations.h"

namespace {

void MakeFile(const std::string& path, const std::string& bytes) {
    SHCreateDirectoryExA(nullptr, path.substr(0, path.find_last_of('\\')).c_str(), nullptr);
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << path;
    DWORD done;
    WriteFile(f, bytes.data(), (DWORD)bytes.size(), &done, nullptr);
    CloseHandle(f);
}

std::string StationRecord(const char id[4], float lat, float lon, float elevation, const std::string& text) {
    std::string r(id, 4);
    for (float f : {lat, lon, elevation}) r.append(reinterpret_cast<const char*>(&f), 4);
    r += (char)text.size();
    return r + text;
}

class WasmFiles : public ::testing::Test {
protected:
    std::string dir, appData, localAppData;
    void SetUp() override {
        dir = StartTestLog("wasm_files_");
        appData = dir + "AppData";
        localAppData = dir + "LocalAppData";
        SetEnvironmentVariableA("APPDATA", appData.c_str());
        SetEnvironmentVariableA("LOCALAPPDATA", localAppData.c_str());
        RunningOnClientPC = false;
        ForgetFsPath();
        FreeWeatherStationTable();
    }
    void TearDown() override {
        ForgetFsPath();
        CloseLogFile();
    }
    std::string Log() {
        CloseLogFile();
        std::string log = ReadTextFile(dir + "TAVRIX7.log");
        StartNewLogFile(2);
        return log;
    }
    // A Steam 2020 UserCfg.opt naming the packages folder.
    std::string Steam2020(const std::string& packages) {
        std::string user = appData + "\\Microsoft Flight Simulator\\";
        MakeFile(user + "UserCfg.opt", "Version 64\r\nInstalledPackagesPath \"" + packages + "\"\r\n");
        return user;
    }
};

TEST_F(WasmFiles, UserCfgOfEachInstallation) {
    struct Case {
        int version;
        const char* variable;   // APPDATA or LOCALAPPDATA
        const char* cfg;        // below it
        const char* user;       // expected user-data folder below it
        const char* line;
        const char* packages;   // expected, "" when none
        const char* logged;
    } cases[] = {
        {2020, "APPDATA", "\\Microsoft Flight Simulator\\UserCfg.opt", "\\Microsoft Flight Simulator\\",
         "InstalledPackagesPath \"D:\\MSFS\\Packages\"", "D:\\MSFS\\Packages\\", "MSFS2020 Steam installation detected: "},
        {2024, "APPDATA", "\\Microsoft Flight Simulator 2024\\UserCfg.opt", "\\Microsoft Flight Simulator 2024\\",
         "InstalledPackagesPath \"E:\\Sim\\\"", "E:\\Sim\\", "MSFS 2024 Steam installation detected"},
        {2020, "LOCALAPPDATA", "\\Packages\\Microsoft.FlightSimulator_8wekyb3d8bbwe\\LocalCache\\UserCfg.opt",
         "\\Packages\\Microsoft.FlightSimulator_8wekyb3d8bbwe\\LocalState\\", "InstalledPackagesPath \"C:\\Store\"",
         "C:\\Store\\", "MSFS2020 MS Store installation detected"},
        {2024, "LOCALAPPDATA", "\\Packages\\Microsoft.Limitless_8wekyb3d8bbwe\\LocalCache\\UserCfg.opt",
         "\\Packages\\Microsoft.Limitless_8wekyb3d8bbwe\\LocalState\\", "InstalledPackagesPath \"C:\\Limitless\"",
         "C:\\Limitless\\", "MSFS2024 MS Store installation detected"},
        // A line shorter than its lead, and a folder over 255 characters.
        {2020, "APPDATA", "\\Microsoft Flight Simulator\\UserCfg.opt", "", "InstalledPackagesPath", "",
         "No FS path found in "},
        {2020, "APPDATA", "\\Microsoft Flight Simulator\\UserCfg.opt", "",
         ("InstalledPackagesPath \"C:\\" + std::string(253, 'x') + "\"").c_str(), "", "No FS path found in "},
        {2024, "APPDATA", "\\Microsoft Flight Simulator 2024\\UserCfg.opt", "", "Version 64", "",
         "No FS path found in "},
    };
    // The over-long line is built above from a temporary: build it again to keep it alive.
    std::string overLong = "InstalledPackagesPath \"C:\\" + std::string(253, 'x') + "\"";
    cases[5].line = overLong.c_str();
    for (const Case& c : cases) {
        SetUp();
        SimVersion = c.version;
        std::string base = std::string(c.variable) == "APPDATA" ? appData : localAppData;
        MakeFile(base + c.cfg, std::string("Version 64\r\n") + c.line + "\r\nOther 1\r\n");
        char path[FsPathMax + 1] = "unchanged";
        size_t n = FindFsPath(path, sizeof path);
        EXPECT_EQ(std::string(path), c.packages) << c.line;
        EXPECT_EQ(n, strlen(c.packages)) << c.line;
        if (c.packages[0]) {
            EXPECT_EQ(std::string(FsUserFolder()), base + c.user) << c.line;
        }
        std::string log = Log();
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.line << "\n" << log;
        EXPECT_NE(log.find("Checking for FS path in '" + base + c.cfg + "'"), std::string::npos) << log;
    }
}

TEST_F(WasmFiles, FoundOnceAndKeptMissingSearchedAgainClientPcNever) {
    SimVersion = 2020;
    char path[FsPathMax + 1];
    EXPECT_EQ(FindFsPath(path, sizeof path), 0u);
    EXPECT_STREQ(path, "");
    EXPECT_NE(Log().find("Cannot open UserCfg.opt at '"), std::string::npos);
    Steam2020("D:\\First");
    EXPECT_EQ(FindFsPath(path, sizeof path), 9u);   // searched again while not found
    Steam2020("D:\\Second");
    EXPECT_EQ(FindFsPath(path, sizeof path), 9u);
    EXPECT_STREQ(path, "D:\\First\\");   // kept
    RunningOnClientPC = true;
    strcpy(path, "untouched");
    EXPECT_EQ(FindFsPath(path, sizeof path), 0u);
    EXPECT_STREQ(path, "untouched");
    RunningOnClientPC = false;
}

TEST_F(WasmFiles, ModuleMarkerBelowThePackagesFolder) {
    SimVersion = 2020;
    std::string packages = dir + "Packages";
    Steam2020(packages);
    EXPECT_EQ(WasmModuleInstalled(), 0);
    MakeFile(packages + "\\Community\\tavrix-lvar-module\\layout.json", "{}");
    EXPECT_EQ(WasmModuleInstalled(), 1);
}

TEST_F(WasmFiles, StationFiles) {
    std::string two = StationRecord("KSEA", 47.5f, -122.25f, 132.0f, "SEA") + StationRecord("EGLL", 51.5f, -0.5f, 25.0f, "");
    struct Case {
        const char* name;
        std::string bytes;
        bool loaded;
        uint32_t rows;
    } cases[] = {
        {"two records, texts of 3 and 0 bytes", two, true, 2},
        {"second record cut short", two.substr(0, two.size() - 3), true, 1},
        {"length byte of the second record missing", two.substr(0, 20 + 16), true, 1},
        {"empty", "", false, 1},   // the table stays as it was: the last file's row
        {"only part of a row", std::string("KSEA\x01\x02", 6), false, 1},
    };
    for (const Case& c : cases) {
        std::string file = dir + "WXMAPPING.BIN";
        MakeFile(file, c.bytes);
        EXPECT_EQ(LoadWeatherStationFile(file.c_str()), c.loaded) << c.name;
        EXPECT_EQ(WeatherStationCount(), c.rows) << c.name;
        WeatherStationRow row{};
        ASSERT_TRUE(FindWeatherStation("KSEA", &row)) << c.name;
        EXPECT_EQ(row.latitude, 47.5f);
        EXPECT_EQ(row.elevation, 132.0f);
    }
    // The table is loaded from the packages folder's weather folder.
    SimVersion = 2020;
    std::string packages = dir + "Pkgs";
    Steam2020(packages);
    MakeFile(packages + "\\weather\\WXMAPPING.BIN", two);
    LoadWeatherStationTable();
    WeatherStationRow row{};
    EXPECT_EQ(WeatherStationCount(), 2u);
    ASSERT_TRUE(FindWeatherStation("EGLL", &row));
    EXPECT_EQ(row.longitude, -0.5f);
    FreeWeatherStationTable();
    EXPECT_EQ(WeatherStationCount(), 0u);
}

// [WAPI] as read when the connection opens. The client is made once per
// process and keeps what a later value leaves unchanged.
TEST_F(WasmFiles, WapiSettingsOnConnect) {
    SimVersion = 2020;
    std::string packages = dir + "Packages";
    Steam2020(packages);
    auto settings = [&](const std::string& keys) {
        WriteTextFile(IniFilePath, "[WAPI]\r\n" + keys);
        InvalidateIniCache();
        WapiInstance = nullptr;
        StartWapiOnConnect();
    };
    settings("EnableWAPI=Yes\r\n");
    EXPECT_EQ(WapiInstance, nullptr);
    EXPECT_NE(Log().find("WASM not installed - WAPI not enabled"), std::string::npos);

    MakeFile(packages + "\\Community\\tavrix-lvar-module\\layout.json", "{}");
    for (const char* off : {"No", "no", "NOPE"}) {
        settings(std::string("EnableWAPI=") + off + "\r\n");
        EXPECT_EQ(WapiInstance, nullptr) << off;
        EXPECT_NE(Log().find("WASM installed but WAPI not enabled"), std::string::npos) << off;
    }
    struct Case {
        const char* keys;
        int frequency;
        int level;
        const char* logged;
    } cases[] = {
        {"LvarUpdateFrequency=3\r\nLogLevel=Info\r\n", 3, WapiLevelInfo, "WAPI enabled (note that LvarUpdateFrequency is not zero!!)"},
        {"LvarUpdateFrequency=101\r\nLogLevel=Debug\r\n", 3, WapiLevelDebug, "WAPI enabled (note"},
        {"LvarUpdateFrequency=100\r\nLogLevel=debug\r\n", 100, WapiLevelInfo, "WAPI enabled (note"},
        {"LvarUpdateFrequency=0\r\nLogLevel=Trace\r\n", 100, WapiLevelTrace, "WAPI enabled (note"},
        {"LogLevel=Disable\r\n", 100, WapiLevelDisable, "WAPI enabled (note"},
    };
    for (const Case& c : cases) {
        settings(c.keys);
        ASSERT_NE(WapiInstance, nullptr) << c.keys;
        EXPECT_EQ(WapiInstance->UpdateFrequency(), c.frequency) << c.keys;
        EXPECT_EQ(WapiLogger::GetInstance()->Level(), c.level) << c.keys;
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.keys;
    }
    // The packages folder is published at 0x3E00.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(OffsetReadImage + 0x3E00)), packages + "\\");
    unsigned item = 1;
    EXPECT_EQ(WapiLevelFromText("debug", &item), WapiLevelInfo);
    EXPECT_EQ(item, 0u);
    EXPECT_EQ(WapiLevelFromText("Debug", &item), WapiLevelDebug);
    EXPECT_EQ(item, 40077u);
    WapiInstance = nullptr;
}

}  // namespace
