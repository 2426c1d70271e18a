// The joystick scan against our fake dinput8.dll and hid.dll: numbers kept,
// fixed or refused as the registry and [JoyNames] say, the report file, the
// letters, polling and the watch slots, and no device used after its release.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "controls/axes/axis_poll.h"
#include "controls/buttons/button_scan.h"
#include "controls/buttons/button_table.h"
#include "controls/joysticks/joy_letters.h"
#include "controls/joysticks/joy_poll.h"
#include "controls/joysticks/joy_scan.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "fakes/fake_devices.h"
#include "offsets/ipc/offset_images.h"
#include "program_log.h"
#include "test_support.h"

namespace {

std::string FixtureDir;

void ListFixtures(void (*each)(const char*)) {
    FakeDevicesArea* a = OpenFakeDevices(false);
    for (uint32_t s = 0; s < a->count; s++) {
        std::string path = FixtureDir + "fakehid_" + std::to_string(s) + ".dev";
        each(path.c_str());
    }
}

GUID MakeGuid(int n) { return GUID{0x7A000000u + static_cast<uint32_t>(n), 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(n)}}; }

std::string Text(const GUID& g) {
    char t[48];
    GuidText(g, t, sizeof t);
    return t;
}

const char CalibrationFormat[] =
    "SYSTEM\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\DirectInput\\VID_%04X&PID_%04X";
const char OemFormat[] = "SYSTEM\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM\\VID_%04X&PID_%04X";

class JoyScan : public ::testing::Test {
protected:
    std::string dir;
    FakeDevicesArea* area = nullptr;
    std::vector<std::pair<int, int>> products;
    void SetUp() override {
        dir = StartTestLog("joyscan_");
        LogOptions = 1 | LogBit(25);
        FixtureDir = dir;
        area = OpenFakeDevices(true);
        ASSERT_NE(area, nullptr);
        memset(area, 0, sizeof *area);
        HidInterfaceLister = ListFixtures;
        WriteTextFile(IniFilePath, "[General]\n");
        InvalidateIniCache();
        JoyScanFile = true;
        EnableExtraButtons = true;
        RegistryUseCurrentUser = false;
    }
    void TearDown() override {
        ReleaseJoystickDevices();
        for (auto& p : products) {
            char key[300];
            snprintf(key, sizeof key, CalibrationFormat, p.first, p.second);
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, key);
            snprintf(key, sizeof key, OemFormat, p.first, p.second);
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, key);
        }
        HidInterfaceLister = ListHidInterfaces;
        CloseLogFile();
    }
    // A controller: HID fixture, DirectInput configuration, a state with values.
    int Stick(uint16_t vid, uint16_t pid, int guid, uint32_t buttons = 12) {
        int s = AddFakeJoystick(area, MakeGuid(guid), vid, pid, L"Fake Stick", buttons);
        area->sticks[s].version = 0x0102;
        WriteTextFile(dir + "fakehid_" + std::to_string(s) + ".dev", "x");
        products.push_back({vid, pid});
        return s;
    }
    void Registry(uint16_t vid, uint16_t pid, int entry, int guid, int joystickId, const char* oem = "Fake Stick") {
        char key[300];
        snprintf(key, sizeof key, "%s\\Calibration\\%d", CalibrationFormat, entry);
        char full[300];
        snprintf(full, sizeof full, key, vid, pid);
        HKEY k;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, full, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
        GUID g = MakeGuid(guid);
        RegSetValueExA(k, "GUID", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&g), sizeof g);
        if (joystickId >= 0) {
            DWORD id = static_cast<DWORD>(joystickId);
            RegSetValueExA(k, "Joystick Id", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&id), sizeof id);
        }
        RegCloseKey(k);
        snprintf(full, sizeof full, OemFormat, vid, pid);
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, full, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
        RegSetValueExA(k, "OEMName", 0, REG_SZ, reinterpret_cast<const BYTE*>(oem), static_cast<DWORD>(strlen(oem) + 1));
        RegCloseKey(k);
    }
    int RegistryId(uint16_t vid, uint16_t pid, int entry) {
        char key[300], full[300];
        snprintf(key, sizeof key, "%s\\Calibration\\%d", CalibrationFormat, entry);
        snprintf(full, sizeof full, key, vid, pid);
        DWORD id = 0xFFFF, size = sizeof id;
        RegGetValueA(HKEY_LOCAL_MACHINE, full, "Joystick Id", RRF_RT_ANY, nullptr, &id, &size);
        return static_cast<int>(id);
    }
    std::string JoyName(const char* key) {
        char v[300];
        GetPrivateProfileStringA("JoyNames", key, "", v, sizeof v, IniFilePath);
        return v;
    }
    std::string Log() {
        CloseLogFile();
        std::string log = ReadTextFile(dir + "TAVRIX7.log");
        StartNewLogFile(2);
        return log;
    }
    void Scan() {
        InvalidateIniCache();
        InitAxisScanning(1, "Test");
    }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(JoyScan, OneControllerKeepsItsRegistryNumber) {
    Stick(0x1E01, 0x0001, 1);
    Registry(0x1E01, 0x0001, 0, 1, 0);
    Scan();
    std::string log = Log();
    EXPECT_TRUE(Has(log, "Product= Fake Stick")) << log;
    EXPECT_TRUE(Has(log, "   Vendor=1E01, Product=0001 (Version 1.2)")) << log;
    EXPECT_TRUE(Has(log, "   Joystick ID = 0 (Registry okay)")) << log;
    EXPECT_TRUE(Has(log, "   0=Fake Stick")) << log;
    std::string csv = ReadTextFile(dir + "JoyScan.csv");
    EXPECT_TRUE(Has(csv, "Y, x1E, x1E01, x0001, Fake Stick, 0, 0, 0, {NULL}, " + Text(MakeGuid(1)) + ", " +
                             Text(MakeGuid(1)) + ", Y, Y")) << csv;
    EXPECT_TRUE(Has(csv, ",,, Values matched and decided")) << csv;
    EXPECT_EQ(JoyName("0"), "Fake Stick");
    EXPECT_EQ(JoyName("0.GUID"), Text(MakeGuid(1)));
    EXPECT_EQ(JoyName("A"), "Fake Stick");
    EXPECT_EQ(JoyName("A.GUID"), Text(MakeGuid(1)));
    EXPECT_EQ(ParseJoystickId("A", 0, nullptr), 0);
    EXPECT_EQ(JoystickButtonCount[0], 12);
    EXPECT_NE(JoystickDevice[0], nullptr);
}

TEST_F(JoyScan, JoyNamesNumberIsWrittenToTheRegistryUnlessTaken) {
    Stick(0x1E01, 0x0001, 1);
    Registry(0x1E01, 0x0001, 0, 1, 0);
    WritePrivateProfileStringA("JoyNames", "3.GUID", Text(MakeGuid(1)).c_str(), IniFilePath);
    Scan();
    EXPECT_TRUE(Has(Log(), "   Joystick ID = 3 (Registry fixed)"));
    EXPECT_EQ(RegistryId(0x1E01, 0x0001, 0), 3);
    EXPECT_EQ(JoyName("3"), "Fake Stick");
    EXPECT_EQ(JoyName("0"), "");

    // Another controller already has 3 in the registry: the first stays 0.
    Registry(0x1E01, 0x0001, 0, 1, 0);
    Stick(0x1E02, 0x0002, 2);
    Registry(0x1E02, 0x0002, 0, 2, 3, "Other Stick");
    WritePrivateProfileStringA("JoyNames", "3", nullptr, IniFilePath);
    WritePrivateProfileStringA("JoyNames", "3.GUID", nullptr, IniFilePath);
    WritePrivateProfileStringA("JoyNames", "5.GUID", Text(MakeGuid(1)).c_str(), IniFilePath);
    WritePrivateProfileStringA("JoyNames", "5", "Fake Stick", IniFilePath);
    Registry(0x1E02, 0x0002, 0, 2, 5, "Other Stick");
    Scan();
    std::string log = Log();
    EXPECT_TRUE(Has(log, "   Joystick ID = 0 (Registry registry entry used)")) << log;
    size_t first = log.find("!!! ERROR: This device did have duplicated INI-set joy ID 5");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("!!! ERROR", first + 1), std::string::npos) << "the error once";
    EXPECT_EQ(JoyName("0.WARNING"),
              "This joystick was ID 5, but was duplicated: review and fix assignments, reload settings");
    EXPECT_EQ(RegistryId(0x1E01, 0x0001, 0), 0);
}

TEST_F(JoyScan, IdenticalControllersAreOneProductWithTwoInterfaces) {
    Stick(0x1E03, 0x0003, 1);
    Stick(0x1E03, 0x0003, 2);
    Registry(0x1E03, 0x0003, 0, 1, -1);
    Registry(0x1E03, 0x0003, 1, 2, -1);
    Scan();
    ASSERT_EQ(JoystickProductCount, 1);
    EXPECT_EQ(JoystickProducts[0].interfaceCount, 2);
    EXPECT_EQ(JoystickProducts[0].lastCandidate - JoystickProducts[0].firstCandidate, 1);
    EXPECT_EQ(JoystickIdsInUse, 3);
    EXPECT_EQ(RegistryId(0x1E03, 0x0003, 0), 0);
    EXPECT_EQ(RegistryId(0x1E03, 0x0003, 1), 1);
    EXPECT_EQ(ParseJoystickId("A", 0, nullptr), 0);
    EXPECT_EQ(ParseJoystickId("B", 0, nullptr), 1);
}

TEST_F(JoyScan, IgnoredVendorsAndOtherDevicesAreLeftOut) {
    Stick(0x044F, 0x0402, 1);
    Stick(0x044F, 0x0404, 2);
    int mouse = Stick(0x845E, 0x0001, 3);
    area->sticks[mouse].usage = 2;
    WritePrivateProfileStringA("JoyNames", "IgnoreDevice", "44F", IniFilePath);
    Scan();
    std::string log = Log();
    EXPECT_TRUE(Has(log, "**** Ignoring device with VendorId=044F, ProductId=0402 ****")) << log;
    EXPECT_TRUE(Has(log, "**** Ignoring device with VendorId=044F, ProductId=0404 ****")) << log;
    EXPECT_FALSE(Has(log, "Vendor=845E")) << log;
    EXPECT_EQ(JoystickProductCount, 0);
}

TEST_F(JoyScan, SeventeenthControllerFindsNoNumber) {
    for (int i = 0; i < 17; i++) {
        Stick(static_cast<uint16_t>(0x2000 + i), 1, i + 1);
        Registry(static_cast<uint16_t>(0x2000 + i), 1, 0, i + 1, -1);
    }
    Scan();
    EXPECT_EQ(JoystickIdsInUse, 0xFFFF);
    EXPECT_EQ(JoystickCandidates[JoystickProducts[16].firstCandidate].good, 0);
    for (int i = 0; i < 16; i++) EXPECT_EQ(RegistryId(static_cast<uint16_t>(0x2000 + i), 1, 0), i);
    // Letters: A to H, then J (no I), and on.
    EXPECT_EQ(JoystickLetterOf[7], 'H');
    EXPECT_EQ(JoystickLetterOf[8], 'J');
    EXPECT_EQ(JoystickLetterOf[13], 'P');
}

TEST_F(JoyScan, LettersByNameGuidAndNumber) {
    Stick(0x1E05, 0x0005, 1);
    Registry(0x1E05, 0x0005, 0, 1, 0);
    Stick(0x1E06, 0x0006, 2);
    Registry(0x1E06, 0x0006, 0, 2, 2, "Throttle");
    WritePrivateProfileStringA("JoyNames", "C", "2", IniFilePath);
    WritePrivateProfileStringA("JoyNames", "F", "Fake Stick << MISSING JOYSTICK >>", IniFilePath);
    Scan();
    EXPECT_EQ(ParseJoystickId("C", 0, nullptr), 2);
    EXPECT_EQ(ParseJoystickId("F", 0, nullptr), 0);
    EXPECT_EQ(JoyName("F"), "Fake Stick");
    int found = 0;
    EXPECT_EQ(ParseJoystickId("2", 0, &found), 2);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(ParseJoystickId("300", 0, nullptr), -1);
    EXPECT_EQ(ParseJoystickId("300", 1, nullptr), 300);
}

TEST_F(JoyScan, PollingFillsButtonWordsAndWatchSlots) {
    int s = Stick(0x1E07, 0x0007, 1, 40);
    Registry(0x1E07, 0x0007, 0, 1, 0);
    Scan();
    ASSERT_NE(JoystickDevice[0], nullptr);
    FakeJoystick& k = area->sticks[s];
    memset(OffsetReadImage + 0x2910, 0, 0xE0);
    struct Slot {
        int button, type;
    } slots[] = {{5, 1}, {5, 2}, {5, 3}, {6, 0}, {200, 2}, {32, 2}};
    for (int i = 0; i < 6; i++) {
        OffsetReadImage[0x2910 + 4 * i] = 0x10;   // joystick 0, in use
        OffsetReadImage[0x2911 + 4 * i] = static_cast<uint8_t>(slots[i].button);
        OffsetReadImage[0x2912 + 4 * i] = static_cast<uint8_t>(slots[i].type);
    }
    ReadButtonsSection(nullptr, 0);
    auto scan = [&](bool button5, bool button35, uint32_t pov) {
        k.state[48 + 5] = button5 ? 0x80 : 0;
        k.state[48 + 35] = button35 ? 0x80 : 0;
        reinterpret_cast<uint32_t*>(k.state + 32)[0] = pov;
        for (int i = 0; i < 6; i++) OffsetReadImage[0x2913 + 4 * i] = 0;
        ScanAllButtons(0, &JoystickStateList, 1);
        std::string r;
        for (int i = 0; i < 6; i++) r += std::to_string(OffsetReadImage[0x2913 + 4 * i]);
        return r;
    };
    uint8_t before = OffsetReadImage[0x32FF];
    EXPECT_EQ(scan(true, true, 0xFFFFFFFF), "033000");    // pressed: types 2 and 3
    EXPECT_EQ(PeekOffset<uint32_t>(0x7F00), 1u << 5);
    EXPECT_EQ(PeekOffset<uint32_t>(0x7F40), 1u << 3);     // button 35 in the second word
    EXPECT_EQ(scan(true, true, 9000), "003000");          // held: type 3 again on another change
    EXPECT_EQ(scan(false, true, 9000), "110000");         // released: types 1 and 2
    EXPECT_EQ(scan(false, false, 0), "000003");           // hat up: button 32
    EXPECT_EQ(static_cast<uint8_t>(OffsetReadImage[0x32FF] - before), 4);
    // A poll that fails leaves the words empty and is logged for a monitored joystick.
    MonitorJoys = 1;
    k.stateResult = static_cast<int32_t>(0x8007001E);
    uint8_t state[272];
    EXPECT_EQ(PollJoystick(0, state, 0), 166);
    MonitorJoys = 0;
    EXPECT_TRUE(Has(Log(), "*** JOY ERROR: GetDeviceState for Joy #0 returned 'Input Lost'"));
}

TEST_F(JoyScan, RescanWhilePollingUsesNoReleasedDevice) {
    int s = Stick(0x1E08, 0x0008, 1);
    Registry(0x1E08, 0x0008, 0, 1, 0);
    Scan();
    area->stateDelayMs = 3;
    FakeJoystick& k = area->sticks[s];
    LONG polled = k.polls;
    volatile LONG run = 1;
    HANDLE poller = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            auto* flag = static_cast<volatile LONG*>(p);
            uint8_t state[272];
            while (*flag) PollJoystick(0, state, 0);
            return 0;
        },
        const_cast<LONG*>(&run), 0, nullptr);
    // Five rescans at least, and more until the poller has been busy beside
    // them: on a busy machine its thread may start late.
    DWORD start = GetTickCount();
    for (int i = 0; i < 5 || (k.polls - polled <= 5 && GetTickCount() - start < Patience); i++) Scan();
    run = 0;
    EXPECT_EQ(WaitForSingleObject(poller, Patience), WAIT_OBJECT_0);
    CloseHandle(poller);
    EXPECT_GT(k.states, 10);
    EXPECT_EQ(k.callsAfterRelease, 0);
    // The stop sequence releases every device.
    ReleaseJoystickDevices();
    EXPECT_EQ(k.liveDevices, 0);
    EXPECT_EQ(k.callsAfterRelease, 0);
    EXPECT_EQ(PollJoystick(0, nullptr, 0), 166);
}

TEST_F(JoyScan, HostileDeviceAnswersStayBounded) {
    int s = Stick(0x1E09, 0x0009, 1);
    for (auto& c : area->sticks[s].product) c = L'W';   // no terminating zero
    std::string longName(300, 'N');
    Registry(0x1E09, 0x0009, 0, 1, 0, longName.c_str());
    WriteTextFile(dir + "bad.csv.name", "");
    int t = Stick(0x1E0A, 0x000A, 2);
    area->sticks[t].attributesFail = 1;
    int u = Stick(0x1E0B, 0x000B, 3);
    area->sticks[u].acquireResult = static_cast<int32_t>(0x80070005);
    Registry(0x1E0B, 0x000B, 0, 3, 1, "Comma, Inc. Stick");
    Scan();
    std::string log = Log();
    EXPECT_TRUE(Has(log, "Product= " + std::string(200, 'W') + "\r\n")) << log.substr(0, 2000);
    EXPECT_TRUE(Has(log, "Device NOT acquired for use (GetDevice failed!):")) << log;
    EXPECT_EQ(strlen(JoystickProducts[0].name), 255u);
    std::string csv = ReadTextFile(dir + "JoyScan.csv");
    EXPECT_TRUE(Has(csv, ", \"Comma, Inc. Stick\", ")) << csv;
    // Every DirectInput error: the interface, its configuration interface.
    area->createInterfaceResult = static_cast<int32_t>(0x8007047E);
    ReleaseJoystickDevices();
    Scan();
    EXPECT_TRUE(Has(Log(), "*** JOY ERROR: DxCreate returned 'Old Dinput Version'"));
    EXPECT_EQ(JoystickProductCount, 0);
    area->createInterfaceResult = 0;
    area->joyConfigResult = static_cast<int32_t>(E_NOINTERFACE);
    Scan();
    EXPECT_TRUE(Has(Log(), "*** JOY ERROR: Can't get interface for this device!"));
}

}  // namespace

namespace {

TEST_F(JoyScan, ButtonPagesAndAddOnsReadTheSameButtons) {
    int s = Stick(0x1E0C, 0x000C, 1);
    Registry(0x1E0C, 0x000C, 0, 1, 0);
    WriteTextFile(IniFilePath, "[Buttons]\nIgnoreThese=0.2\n");
    InvalidateIniCache();
    Scan();
    ReadButtonsSection(nullptr, 0);
    FakeJoystick& k = area->sticks[s];
    // The buttons page asks for the first newly pressed button; ignored ones do not count.
    EXPECT_EQ(FirstButtonChange(), -1);
    k.state[48 + 2] = 0x80;
    k.state[48 + 7] = 0x80;
    EXPECT_EQ(FirstButtonChange(), (0 << 8) | 7);
    k.state[48 + 2] = k.state[48 + 7] = 0;
    reinterpret_cast<uint32_t*>(k.state + 32)[0] = 18000;   // hat down: button 36
    EXPECT_EQ(FirstButtonChange(), 36);
    // Held, it is no new press; once the hats are forgotten (the page's
    // reload) the held hat is seen anew.
    EXPECT_EQ(FirstButtonChange(), -1);
    ForgetHatStates();
    EXPECT_EQ(FirstButtonChange(), 36);
    reinterpret_cast<uint32_t*>(k.state + 32)[0] = 0xFFFFFFFF;
    // An add-on's own words and poll flags.
    uint32_t words[16] = {};
    uint8_t flags[16] = {1};
    k.state[48 + 4] = 0x80;
    ButtonPollInterval = 25;
    EXPECT_EQ(ExButtonCheck(words, flags), 1);
    EXPECT_EQ(words[0], 1u << 4);
    EXPECT_EQ(ExButtonCheck(words, flags), 0);
}

// The axes page's search for a moved axis: joystick 2's Y moved by 3840 from
// where it was first seen is not a move; by 4000 it is.
TEST_F(JoyScan, MovedAxisNeedsMoreThan3840) {
    int s = Stick(0x1E08, 0x0008, 8);
    Registry(0x1E08, 0x0008, 0, 8, 2);
    int32_t* axes = reinterpret_cast<int32_t*>(area->sticks[s].state);
    for (int a = 0; a < 8; a++) axes[a] = 30000;
    Scan();
    ASSERT_NE(JoystickDevice[2], nullptr);
    FindMovedAxis();   // remembers where every axis is
    struct Step {
        int32_t y;
        int slot, axis;
    } steps[] = {{30000, -1, -1}, {33840, -1, -1}, {26160, -1, -1}, {34000, 2, 1}, {34000, -1, -1}, {30100, 2, 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.y);
        axes[1] = step.y;
        FindMovedAxis();
        EXPECT_EQ(MovedAxisSlot, step.slot);
        EXPECT_EQ(MovedAxisIndex, step.axis);
    }
}

}  // namespace
