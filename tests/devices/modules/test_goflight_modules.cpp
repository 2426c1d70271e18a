// The module driver binding, input and outputs against our GFDEV64.DLL double:
// where it is loaded from, what makes it unusable, the counts, the button
// words built from each module type's input, and every output call as the
// double traces it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controls/buttons/device_buttons.h"
#include "devices/modules/goflight_driver.h"
#include "devices/modules/goflight_outputs.h"
#include "offsets/ipc/ipc_windows.h"
#include "program_log.h"
#include "tests/devices/modules/gfdev_fixture.h"

namespace {

using Lines = std::vector<std::string>;
using Post = std::pair<uint32_t, uint32_t>;   // word, joystick

std::vector<Post> Posts;

LRESULT CALLBACK CatchJoyValues(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_JOYVALUES) {
        Posts.push_back({static_cast<uint32_t>(wp), static_cast<uint32_t>(lp)});
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// Every type but GFTPM with 2 units, GFP8 and GFWP6 with 20.
const char* const AllTypes =
    "count 1 2\ncount 2 20\ncount 3 2\ncount 4 2\ncount 5 2\ncount 6 2\ncount 7 2\ncount 8 2\ncount 9 2\n"
    "count 10 2\ncount 11 2\ncount 12 2\ncount 13 2\ncount 14 2\ncount 15 2\ncount 16 2\ncount 17 2\n"
    "count 18 20\ncount 19 2\n";

class GoFlightTest : public ::testing::Test {
protected:
    std::string dir;
    HWND catcher = nullptr;
    HWND savedInternal = nullptr;

    void SetUp() override {
        dir = StartTestLog("gf_");
        WNDCLASSA wc = {};
        wc.lpfnWndProc = CatchJoyValues;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "GfJoyValuesCatcher";
        RegisterClassA(&wc);
        catcher = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        savedInternal = InternalWindowHandle;
        InternalWindowHandle = catcher;
        Posts.clear();
        for (volatile uint32_t& w : DeviceButtonWords) w = 0;
    }
    void TearDown() override {
        LoadGoFlightDriver(nullptr, 0);   // no driver for the next test
        InternalWindowHandle = savedInternal;
        DestroyWindow(catcher);
    }

    static void Load(const GfdevFolder& f) { LoadGoFlightDriver(f.folder.c_str(), f.folder.size()); }
    std::string Log() const { return ReadTextFile(dir + "TAVRIX7.log"); }
};

// ---- loading -------------------------------------------------------------

void SetAppPath(const std::string* value) {
    const char* key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\GFConfig.exe";
    if (!value) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
        return;
    }
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
    RegSetValueExA(k, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                   static_cast<DWORD>(value->size() + 1));
    RegCloseKey(k);
}

std::string SystemFolder() {
    char s[MAX_PATH];
    GetSystemDirectoryA(s, MAX_PATH);
    return std::string(s) + "\\";
}

TEST_F(GoFlightTest, LoadsFromTheProgramFolderAppPathsOrSystemFolderOnly) {
    struct Case {
        const char* name;
        const char* where;   // "program", "apppaths", "longapppaths", "system", "path"
        bool loaded;
    } cases[] = {
        {"program folder", "program", true},
        {"App Paths folder", "apppaths", true},
        {"App Paths value beyond 260 bytes", "longapppaths", false},
        {"system folder", "system", true},
        {"a folder only on PATH", "path", false},
    };
    std::string oldPath(32768, '\0');
    oldPath.resize(GetEnvironmentVariableA("PATH", oldPath.data(), 32768));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string program = FreshFolder(std::string("gf_prog_") + c.where);
        GfdevFolder driver(std::string("gf_drv_") + c.where, "whole", "count 2 2\n");
        std::string expected = driver.folder;
        std::string where = c.where;
        if (where == "program") {
            program = driver.folder;
        } else if (where == "apppaths") {
            std::string value = driver.folder.substr(0, driver.folder.size() - 1);
            SetAppPath(&value);
        } else if (where == "longapppaths") {
            std::string value = driver.folder + std::string(300, 'x');
            SetAppPath(&value);
        } else if (where == "system") {
            expected = SystemFolder();
            ASSERT_TRUE(CopyFileA((driver.folder + "GFDEV64.DLL").c_str(), (expected + "GFDEV64.DLL").c_str(), FALSE));
        } else {
            SetEnvironmentVariableA("PATH", (driver.folder + ";" + oldPath).c_str());
        }
        size_t before = Log().size();
        LoadGoFlightDriver(program.c_str(), program.size());
        bool loaded = GoFlightLibrary.module != nullptr;
        std::string log = Log().substr(before);
        LoadGoFlightDriver(nullptr, 0);
        SetAppPath(nullptr);
        SetEnvironmentVariableA("PATH", oldPath.c_str());
        if (where == "system") DeleteFileA((expected + "GFDEV64.DLL").c_str());

        EXPECT_EQ(loaded, c.loaded);
        if (c.loaded) {
            std::string line = "Using \"" + expected + "GFDEV64.DLL\", version 2.3.4.5";
            EXPECT_NE(log.find(line), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("Using"), std::string::npos) << log;
        }
    }
}

TEST_F(GoFlightTest, AnUnusableDriverLeavesEveryUnitSilent) {
    struct Case {
        const char* name;
        const char* variant;
        const char* cfg;
    } cases[] = {
        {"no GFDev_Terminate", "noterm", "count 2 2\n"},
        {"GFDev_Init failing", "whole", "count 2 2\ninit 5\n"},
        {"input callback refused", "whole", "count 2 2\nrefuse\n"},
        {"not a library at all", "whole", "count 2 2\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GfdevFolder f(std::string("gf_bad_") + c.variant + std::to_string(strlen(c.cfg)), c.variant, c.cfg);
        if (std::string(c.name) == "not a library at all") WriteTextFile(f.folder + "GFDEV64.DLL", "MZ garbage");
        Load(f);
        EXPECT_EQ(GoFlightLibrary.module, nullptr);
        EXPECT_EQ(GoFlightDeviceCounts[GFP8], 0u);
        EXPECT_EQ(SetGoFlightIndicators(GFP8, 0, 1, 1), 2);
        GoFlightValues v;
        EXPECT_EQ(GetGoFlightValues(GFP8, 0, &v), 2);
    }
}

TEST_F(GoFlightTest, AMissingOptionalFunctionIsSkipped) {
    GfdevFolder f("gf_core", "core", "count 2 2\ncount 1 3\n");
    Load(f);
    ASSERT_NE(GoFlightLibrary.module, nullptr);
    EXPECT_EQ(GoFlightDeviceCounts[GFP8], 2u);
    EXPECT_EQ(GoFlightDeviceCounts[GF45], 0u);   // no count function for it
    f.Take();
    EXPECT_EQ(SetGoFlightIndicators(GFP8, 1, 1, 1), 0);
    EXPECT_EQ(SetGoFlightBrightness(GFP8, 1, 3), 0);
    EXPECT_EQ(SetGoFlightDisplay(GFP8, 1, 0, "1"), 0);
    GoFlightValues v;
    EXPECT_EQ(GetGoFlightValues(GFP8, 1, &v), 0);
    EXPECT_EQ(f.Take(), Lines{});
}

TEST_F(GoFlightTest, CountsAreLoggedAndRefreshedOnReloadAndConfigurationChange) {
    GfdevFolder f("gf_counts", "whole", "count 1 1\ncount 2 2\n");
    Load(f);
    std::string log = Log();
    EXPECT_NE(log.find("GoFlight GF45 detected: 1 device \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("GoFlight GFP8 detected: 2 devices\r\n"), std::string::npos) << log;
    EXPECT_EQ(f.Take(), (Lines{"GFDev_Init 0", "GFDev_RegisterInputCallback", "GFDev_RegisterConnectCallback",
                               "GF45_GetNumDevices", "GFP8_GetNumDevices", "GFT8_GetNumDevices",
                               "GFLGT_GetNumDevices", "GF166_GetNumDevices", "GFMCP_GetNumDevices",
                               "GFRP48_GetNumDevices", "GF46_GetNumDevices", "GFTQ6_GetNumDevices",
                               "GFATC_GetNumDevices", "GFLGT2_GetNumDevices", "GFMCPPro_GetNumDevices",
                               "GFEFIS_GetNumDevices", "GFSECM_GetNumDevices", "GFFMC_GetNumDevices",
                               "GFMESM_GetNumDevices", "GFWCP_GetNumDevices", "GFDIO_GetNumDevices"}))
        << "binding order or counting";

    // The configuration changes: the driver calls back and the counts follow.
    WriteTextFile(f.folder + "gfdev.cfg", "event " + f.event + "\ncount 2 3\n");
    Load(f);   // reload: the old copy is ended first
    Lines reload = f.Take();
    ASSERT_GE(reload.size(), 2u);
    EXPECT_EQ(reload[0], "GFDev_Terminate");
    EXPECT_EQ(reload[1], "GFDev_Init 0");
    EXPECT_EQ(GoFlightDeviceCounts[GF45], 0u);
    EXPECT_EQ(GoFlightDeviceCounts[GFP8], 3u);
    EXPECT_EQ(f.Input("connect\n", "connect ->"), "connect -> 1");
    EXPECT_NE(Log().find("GoFlight configuration change:"), std::string::npos);
    f.Take();

    // A reload that finds no usable driver leaves nothing bound.
    GfdevFolder broken("gf_counts_broken", "whole", "count 2 3\ninit 1\n");
    Load(broken);
    EXPECT_EQ(f.Take(), Lines{"GFDev_Terminate"});
    EXPECT_EQ(GoFlightLibrary.module, nullptr);
    EXPECT_EQ(GoFlightDeviceCounts[GFP8], 0u);
    EXPECT_EQ(SetGoFlightBrightness(GFP8, 0, 1), 2);
}

// ---- outputs -------------------------------------------------------------

TEST_F(GoFlightTest, OutputsReachTheDriverAsTraced) {
    GfdevFolder f("gf_out", "whole",
                  std::string(AllTypes) + "lights 2 1 0x0C\ncolour 0 1 40 20 0\ncolourvalue 0 2 0\n");
    Load(f);
    f.Take();
    struct Case {
        const char* name;
        std::function<int()> call;
        int result;
        Lines trace;
    } cases[] = {
        // Lights: what the driver reads back, else what was remembered.
        {"P8 all on", [] { return SetGoFlightIndicators(GFP8, 0, 0xF2, 0xFF); }, 0,
         {"GFP8_GetIndicators 0", "GFP8_SetIndicators 0 0xF2"}},
        {"P8 read back 0, remembered F2", [] { return SetGoFlightIndicators(GFP8, 0, 0x01, 0x03); }, 0,
         {"GFP8_GetIndicators 0", "GFP8_SetIndicators 0 0xF1"}},
        {"P8 read back 0C", [] { return SetGoFlightIndicators(GFP8, 1, 0x01, 0x04); }, 0,
         {"GFP8_GetIndicators 1", "GFP8_SetIndicators 1 0x09"}},
        {"P8 unit 16 is not remembered", [] { return SetGoFlightIndicators(GFP8, 16, 0x01, 0x03); }, 0,
         {"GFP8_GetIndicators 16", "GFP8_SetIndicators 16 0x01"}},
        {"P8 unit 16 again", [] { return SetGoFlightIndicators(GFP8, 16, 0x02, 0x00); }, 0,
         {"GFP8_GetIndicators 16", "GFP8_SetIndicators 16 0x02"}},
        {"LGT mask", [] { return SetGoFlightIndicators(GFLGT, 0, 0xFF, 0xFF); }, 0,
         {"GFLGT_GetIndicators 0", "GFLGT_SetIndicators 0 0xFC"}},
        {"166 mask", [] { return SetGoFlightIndicators(GF166, 1, 0xFF, 0xFF); }, 0,
         {"GF166_GetIndicators 1", "GF166_SetIndicators 1 0x07"}},
        {"MCP mask", [] { return SetGoFlightIndicators(GFMCP, 0, 0xFF, 0); }, 0,
         {"GFMCP_GetIndicators 0", "GFMCP_SetIndicators 0 0xF7"}},
        {"FMC counted and lit", [] { return SetGoFlightIndicators(GFFMC, 1, 0xFF, 0); }, 0,
         {"GFFMC_GetIndicators 1", "GFFMC_SetIndicators 1 0x1F"}},
        {"MCP Pro 32 bits", [] { return SetGoFlightIndicators(GFMCPPRO, 0, 0xFFFFFFFF, 0xFFFFFFFF); }, 0,
         {"GFMCPPro_GetIndicators 0", "GFMCPPro_SetIndicators 0 0xBFC69F"}},
        {"DIO four bytes", [] { return SetGoFlightIndicators(GFDIO, 1, 0x04030201, 0xFFFFFFFF); }, 0,
         {"GFDIO_SetIndicators 1 01 02 03 04"}},
        {"DIO remembered", [] { return SetGoFlightIndicators(GFDIO, 1, 0, 0xFF); }, 0,
         {"GFDIO_SetIndicators 1 00 02 03 04"}},
        {"GF45 has no lights", [] { return SetGoFlightIndicators(GF45, 0, 1, 1); }, 0, {}},
        {"WP6 colours read once", [] { return SetGoFlightIndicators(GFWP6, 0, 0x01, 0x03); }, 0,
         {"GFWCP_GetIndColor 0 1", "GFWCP_SetIndColor 0 1 40 20 0", "GFWCP_GetIndColor 0 2",
          "GFWCP_GetIndColorValue 0 2", "GFWCP_SetIndColorValue 0 2 0"}},
        {"WP6 second time", [] { return SetGoFlightIndicators(GFWP6, 0, 0x02, 0x01); }, 0,
         {"GFWCP_SetIndColor 0 1 0 0 0", "GFWCP_SetIndColorValue 0 2 1"}},
        {"WP6 unit 16 has no colours", [] { return SetGoFlightIndicators(GFWP6, 16, 1, 1); }, 0, {}},
        // Brightness.
        {"WP6 brightness rescales colours", [] { return SetGoFlightBrightness(GFWP6, 0, 15); }, 0,
         {"GFWCP_SetBrightness 0 15", "GFWCP_SetIndColor 0 1 100 50 0"}},
        {"WP6 unit 16 brightness", [] { return SetGoFlightBrightness(GFWP6, 16, 5); }, 0,
         {"GFWCP_SetBrightness 16 5"}},
        {"MCP Pro brightness", [] { return SetGoFlightBrightness(GFMCPPRO, 1, 9); }, 0,
         {"GFMCPPro_SetBrightness 1 9"}},
        {"ATC brightness", [] { return SetGoFlightBrightness(GFATC, 0, 7); }, 0, {"GFATC_SetBrightness 0 7"}},
        {"TQ6 has no brightness", [] { return SetGoFlightBrightness(GFTQ6, 0, 3); }, 0, {}},
        // Displays: right-aligned, cut to the width, the point sharing a place.
        {"166 left 12.5", [] { return SetGoFlightDisplay(GF166, 0, 0, "12.5"); }, 0,
         {"GF166_SetLDisplayText 0 [   12.5]"}},
        {"166 right", [] { return SetGoFlightDisplay(GF166, 0, 1, "7"); }, 0, {"GF166_SetRDisplayText 0 [     7]"}},
        {"166 index 2", [] { return SetGoFlightDisplay(GF166, 0, 2, "7"); }, 0, {}},
        {"MCP A cut", [] { return SetGoFlightDisplay(GFMCP, 0, 0, "1234"); }, 0, {"GFMCP_SetADisplayText 0 [123]"}},
        {"MCP E", [] { return SetGoFlightDisplay(GFMCP, 0, 4, "  250"); }, 0, {"GFMCP_SetEDisplayText 0 [   250]"}},
        {"GF45 alpha", [] { return SetGoFlightDisplay(GF45, 1, 0, "AB"); }, 0, {"GF45_SetAlpha 1 [  AB]"}},
        {"GF45 numeric", [] { return SetGoFlightDisplay(GF45, 1, 7, "1.5"); }, 0, {"GF45_SetNumeric 1 [   1.5]"}},
        {"GF46 null text", [] { return SetGoFlightDisplay(GF46, 0, 1, nullptr); }, 0,
         {"GF46_SetNumeric 0 [      ]"}},
        {"GF46 over 16 characters", [] { return SetGoFlightDisplay(GF46, 0, 1, "12345678901234567890"); }, 0,
         {"GF46_SetNumeric 0 [123456]"}},
        {"MCP Pro E", [] { return SetGoFlightDisplay(GFMCPPRO, 0, 4, "12345678"); }, 0,
         {"GFMCPPro_SetEDisplayText 0 [12345]"}},
        {"MCP Pro F", [] { return SetGoFlightDisplay(GFMCPPRO, 0, 5, "9"); }, 0, {"GFMCPPro_SetFDisplayText 0 [  9]"}},
        {"ATC digit", [] { return SetGoFlightDisplay(GFATC, 1, 9, "5"); }, 0, {"GFATC_SetDigit 1 [5]"}},
        // Refusals: nothing reaches the driver.
        {"type 20", [] { return SetGoFlightIndicators(20, 0, 1, 1); }, 1, {}},
        {"type -1", [] { return SetGoFlightBrightness(-1, 0, 1); }, 1, {}},
        {"unit at the count", [] { return SetGoFlightDisplay(GF166, 2, 0, "1"); }, 2, {}},
        {"unit -1", [] { return SetGoFlightIndicators(GFP8, -1, 1, 1); }, 2, {}},
        {"GFTPM has no units", [] { return SetGoFlightBrightness(GFTPM, 0, 1); }, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(f.Take(), c.trace);
    }
}

TEST_F(GoFlightTest, BlankingDarkensEveryCountedUnit) {
    GfdevFolder f("gf_blank", "whole", "count 1 1\ncount 2 1\n");
    Load(f);
    f.Take();
    BlankGoFlightDevices();
    EXPECT_EQ(f.Take(), (Lines{"GF45_SetAlpha 0 [    ]", "GF45_SetNumeric 0 [     ]", "GF45_SetNumeric 0 [     ]",
                               "GF45_SetNumeric 0 [     ]", "GF45_SetNumeric 0 [     ]", "GF45_SetNumeric 0 [     ]",
                               "GF45_SetBrightness 0 8", "GFP8_GetIndicators 0", "GFP8_SetIndicators 0 0x00",
                               "GFP8_SetBrightness 0 8"}));
}

TEST_F(GoFlightTest, ValuesAreReadIntoTheirFields) {
    GfdevFolder f("gf_vals", "whole",
                  std::string(AllTypes) +
                      "vals 5 0 -5 7 0x81 0x80000001\n"
                      "vals 6 1 1 2 3 4 5 0x11 0x22\n"
                      "vals 13 0 100 -100 0x10 0 0x5A\n"
                      "vals 14 1 1 2 3 11 0x0F 0\n"
                      "vals 17 0 2 3 4\n"
                      "vals 19 1 1 2 3 4 5 6 7\n"
                      "vals 9 1 10 20 30 40 50 60 0x3F 0\n");
    Load(f);
    f.Take();
    auto dials = [](const GoFlightValues& v) {
        return std::vector<int>(v.dials, v.dials + 8);
    };
    GoFlightValues v;
    ASSERT_EQ(GetGoFlightValues(GF166, 0, &v), 0);
    EXPECT_EQ(dials(v), (std::vector<int>{-5, 7, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(v.switches[0], 0x81u);
    EXPECT_EQ(v.switches[1], 0x80000001u);

    ASSERT_EQ(GetGoFlightValues(GFMCP, 1, &v), 0);
    EXPECT_EQ(dials(v), (std::vector<int>{1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(v.switches[0], 0x2211u);

    ASSERT_EQ(GetGoFlightValues(GFEFIS, 0, &v), 0);
    EXPECT_EQ(dials(v), (std::vector<int>{100, -100, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(v.switches[0], 0x10u);
    EXPECT_EQ(v.selectors[0], 0xA);
    EXPECT_EQ(v.selectors[1], 0x5);

    ASSERT_EQ(GetGoFlightValues(GFSECM, 1, &v), 0);
    EXPECT_EQ(std::vector<int>(v.selectors, v.selectors + 4), (std::vector<int>{1, 2, 3, 11}));
    EXPECT_EQ(v.switches[0], 0x0Fu);

    ASSERT_EQ(GetGoFlightValues(GFMESM, 0, &v), 0);
    EXPECT_EQ(std::vector<int>(v.selectors, v.selectors + 4), (std::vector<int>{2, 3, 4, 0}));

    ASSERT_EQ(GetGoFlightValues(GFDIO, 1, &v), 0);
    EXPECT_EQ(v.switches[0], 0x04030201u);
    EXPECT_EQ(v.switches[1], 0x00070605u);

    // A TQ6 unit that reported long ago is asked; one that just reported is not.
    GoFlightTq6[1].tick = GetTickCount() - 1000;
    ASSERT_EQ(GetGoFlightValues(GFTQ6, 1, &v), 0);
    EXPECT_EQ(std::vector<int>(v.levers, v.levers + 8), (std::vector<int>{10, 20, 30, 40, 50, 60, 0, 0}));
    EXPECT_EQ(v.switches[0], 0x3Fu);
    EXPECT_EQ(f.Take(), (Lines{"GF166_GetControlVals 0", "GFMCP_GetControlVals 1", "GFEFIS_GetControlVals 0",
                               "GFSECM_GetControlVals 1", "GFMESM_GetControlVals 0", "GFDIO_GetSwitchVals 1",
                               "GFTQ6_GetControlVals 1"}));
    const uint8_t levers[16] = {1, 2, 3, 4, 5, 6, 0x15};
    ASSERT_EQ(GoFlightInputCallback(GFTQ6, 1, levers), 1);
    ASSERT_EQ(GetGoFlightValues(GFTQ6, 1, &v), 0);
    EXPECT_EQ(std::vector<int>(v.levers, v.levers + 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 0, 0}));
    EXPECT_EQ(v.switches[0], 0x15u);
    EXPECT_EQ(f.Take(), Lines{});

    // Refusals clear the record and call nothing.
    memset(&v, 0xFF, sizeof v);
    EXPECT_EQ(GetGoFlightValues(20, 0, &v), 1);
    EXPECT_EQ(v.switches[0], 0u);
    EXPECT_EQ(GetGoFlightValues(GF166, 2, &v), 2);
    EXPECT_EQ(GetGoFlightValues(GFFMC, 0, &v), 0);
    EXPECT_EQ(f.Take(), Lines{});
}

// ---- input ---------------------------------------------------------------

TEST_F(GoFlightTest, EncoderMovementsCloseTogetherCountDouble) {
    struct Step {
        int16_t delta;
        int mode;
        uint32_t at;
        int code;
    } steps[] = {
        {1, 0, 1000, 4},      // slow clockwise
        {1, 0, 1020, 8},      // 20 ms later: doubled, fast from now on
        {1, 0, 1120, 8},      // within 132 ms while fast
        {-1, 0, 1300, 2},     // 180 ms: slow again
        {-1, 0, 1320, 1},     // doubled anticlockwise
        {0, 0, 1330, 0},      // no movement, still counts as a movement's time
        {1, 0, 1450, 8},      // 120 ms after it, still fast
        {2, 0, 3000, 8},      // two steps at once are fast by themselves
        {-2, 0, 5000, 1},
        {5, 1, 7000, 1},      // direction codes
        {-1, 1, 7010, 2},
    };
    EncoderAccelerationAt(0, 0, 0);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        EXPECT_EQ(EncoderAccelerationAt(s.delta, s.mode, s.at), s.code);
    }
}

// The data bytes a test hands to the callback: pairs of {index, value}.
struct Input {
    uint32_t type;
    uint16_t unit;
    std::vector<std::pair<int, uint8_t>> bytes;
    int result;
    std::vector<Post> posts;   // word, joystick
};

TEST_F(GoFlightTest, EachModuleTypeSetsItsButtonWords) {
    const Input cases[] = {
        {GFP8, 5, {{0, 0x81}}, 1, {{0x8100, 102}}},
        {GFT8, 0, {{0, 0x03}}, 1, {{0x03, 109}}},
        {GF45, 1, {{0, 1}}, 1, {{0x4000, 117}}},
        {GF45, 0, {{2, 0xFF}, {3, 0xFF}}, 1, {{0x02, 117}}},
        // Both encoders at once: the second moved no time after the first.
        {GF45, 2, {{0, 1}, {2, 1}}, 1, {{0x480000, 117}}},
        {GFLGT, 2, {{0, 0xFD}, {1, 0xFF}, {2, 0x1F}}, 1, {{0x1F0000, 165}}},
        {GF166, 1, {{0, 5}, {4, 0x42}}, 1, {{0x80420000, 141}}},
        {GFMCP, 2, {{4, 1}, {10, 0x55}, {11, 0xF3}}, 1, {{0x00400355, 151}}},
        {GFRP48, 27, {{6, 0xFF}, {7, 0xFF}, {8, 0x12}}, 1, {{0x00200012, 201}}},
        {GF46, 3, {{2, 1}, {4, 0x99}}, 1, {{0x04990000, 126}}},
        {GFTQ6, 3, {{6, 0x2A}}, 1, {{0x2A000000, 169}}},
        {GFATC, 1, {{0, 1}, {2, 0x07}}, 1, {{0x4700, 173}}},
        {GFLGT2, 1, {{6, 0x25}}, 1, {{0x00050000, 167}, {0x00080000, 168}}},
        {GFLGT2, 2, {{6, 0x31}}, 1, {{0x00300001, 168}}},
        {GFMCPPRO, 1, {{10, 0xFF}, {11, 0xFF}, {12, 0x34}, {13, 0x12}, {14, 0xCD}, {15, 0xAB}}, 1,
         {{0x00020000, 159}, {0xABCD1234, 160}}},
        {GFEFIS, 0, {{0, 1}, {4, 0xEF}, {5, 0xBE}, {6, 0x32}}, 1, {{0x4084BEEF, 170}}},
        {GFEFIS, 1, {{6, 0x80}}, 1, {{0x00010000, 171}}},
        {GFSECM, 1, {{0, 11}, {1, 1}, {2, 3}, {3, 1}, {4, 0x02}, {5, 0x01}}, 1, {{0x800F0102, 203}}},
        {GFSECM, 0, {{0, 12}, {4, 0x01}}, 1, {{0x00000001, 202}}},
        {GFMESM, 2, {{0, 3}, {1, 2}, {2, 4}}, 1, {{0x008A0000, 166}}},
        {GFWP6, 6, {{0, 0x05}}, 1, {{0x00050000, 153}}},
        {GFDIO, 15, {{0, 0x44}, {1, 0x33}, {2, 0x22}, {3, 0x11}, {4, 0x88}, {5, 0x77}, {6, 0x66}, {7, 0x55}}, 1,
         {{0x11223344, 234}, {0x55667788, 235}}},
        // Nothing for types without input or units beyond the type's range.
        {GFunknown, 0, {{0, 1}}, 0, {}},
        {GFFMC, 0, {{0, 1}}, 0, {}},
        {GFTPM, 0, {{0, 1}}, 0, {}},
        {20, 0, {{0, 1}}, 0, {}},
        {GFP8, 32, {{0, 1}}, 0, {}},
        {GFMCP, 3, {{10, 1}}, 0, {}},
        {GFSECM, 2, {{0, 1}}, 0, {}},
        {GFDIO, 16, {{0, 1}}, 0, {}},
    };
    for (const Input& c : cases) {
        SCOPED_TRACE(std::string(GoFlightModuleName(c.type)) + " unit " + std::to_string(c.unit));
        for (volatile uint32_t& w : DeviceButtonWords) w = 0;
        Pump();
        Posts.clear();
        uint8_t data[16] = {};
        for (auto [i, v] : c.bytes) data[i] = v;
        EncoderAccelerationAt(0, 0, GetTickCount() - 100000);   // the last movement long ago
        EXPECT_EQ(GoFlightInputCallback(c.type, c.unit, data), c.result);
        Pump();
        EXPECT_EQ(Posts, c.posts);
        for (const Post& p : c.posts) EXPECT_EQ(DeviceButtonWords[p.second], p.first);
    }
}

TEST_F(GoFlightTest, ScriptedInputPostsOnlyChanges) {
    GfdevFolder f("gf_input", "whole", "count 2 8\n");
    Load(f);
    f.Take();
    EXPECT_EQ(f.Input("input 2 5 81\n", "input 2 5 ->"), "input 2 5 -> 1");
    EXPECT_TRUE(WaitFor([] { Pump(); return !Posts.empty(); }));
    EXPECT_EQ(Posts, (std::vector<Post>{{0x8100, 102}}));
    EXPECT_EQ(DeviceButtonWords[102], 0x8100u);

    // The same switches again post nothing; a change of another unit in the
    // same word posts the whole word.
    EXPECT_EQ(f.Input("input 2 5 81\ninput 2 4 01\n", "input 2 4 ->"), "input 2 4 -> 1");
    EXPECT_TRUE(WaitFor([] { Pump(); return Posts.size() > 1; }));
    EXPECT_EQ(Posts, (std::vector<Post>{{0x8100, 102}, {0x8101, 102}}));

    EXPECT_EQ(f.Input("input 15 0 01\ninput 2 40 01\n", "input 2 40 ->"), "input 2 40 -> 0");
    EXPECT_EQ(f.Take().size(), 5u);   // the five inputs, nothing else
}

}  // namespace
