// Button scanning on virtual buttons and device values: press, release, repeat,
// held keys, compound and offset conditions, each action exactly once, and the
// values other processes feed in refused when they would reach outside the table.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "controls/buttons/button_scan.h"
#include "controls/buttons/button_table.h"
#include "controls/keys/key_send.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_link.h"
#include "program_log.h"
#include "test_support.h"

namespace {

const char Assignments[] =
    "[Buttons]\n"
    "ButtonRepeat=100,2\n"
    "0=P64,0,C65860,0\n"
    "1=U64,1,C65861,0\n"
    "2=R64,2,C65862,0\n"
    "3=H64,3,K81,10\n"
    "4=P64,4,K82,8\n"
    "5=CP(+64,10)(-64,11)64,5,C65863,0\n"
    "6=CP(F+64,12)64,6,C65864,0\n"
    "7=W0BC8=1 P64,7,C65865,0\n"
    "8=P64,230,C1\n"
    "9=P2017,3,C65866,0\n"
    "10=P20,3,C65867,0\n";

class Scan : public ::testing::Test {
protected:
    std::string dir;
    size_t logSeen = 0;
    void SetUp() override {
        dir = StartTestLog("scan_");
        LogOptions = 1 | LogBit(5) | LogBit(62);
        memset(OffsetReadImage, 0, OffsetAreaSize);
        FreeJoystickStateList();
        memset(&JoystickStateList, 0, sizeof JoystickStateList);
        mainftmStart = false;
        SimConnectReady = true;
        ResetKeySending();
        WriteTextFile(IniFilePath, Assignments);
        InvalidateIniCache();
        ReadButtonsSection(nullptr, 0);
    }
    void TearDown() override {
        CloseLogFile();
        mainftmStart = true;
        SimConnectReady = false;
        ResetKeySending();
    }
    void Button(int joystick, int button, bool down) {
        uint16_t at = static_cast<uint16_t>(0x3340 + 4 * (joystick - 64));
        uint32_t w = PeekOffset<uint32_t>(at);
        w = down ? (w | (1u << button)) : (w & ~(1u << button));
        PokeOffset<uint32_t>(at, w);
    }
    // One scan at least 5 ms after the last, as the scanning thread paces them.
    void Tick() {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < 5) Sleep(1);
        UpdateTickOffsets();
        ScanAllButtons(1, &JoystickStateList, 1);
    }
    // The actions since the last call, in order: the control numbers that went to
    // the dispatcher (their times in `times`) and the key calls as logged.
    std::vector<uint32_t> times;
    std::vector<std::string> Actions() {
        FlushLog();
        std::string log = ReadTextFile(dir + "TAVRIX7.log");
        std::vector<std::string> out;
        times.clear();
        size_t at = logSeen;
        while ((at = log.find('\n', at)) != std::string::npos) {
            size_t end = log.find('\n', at + 1);
            std::string line = log.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            at++;
            size_t flags = line.find("Flags=X");
            if (line.find("SCAN") != std::string::npos && flags != std::string::npos) {
                unsigned value = 0, now = 0, f = 0;
                sscanf(line.c_str() + flags, "Flags=X%x", &f);
                sscanf(line.c_str() + line.find("Value="), "Value=%u", &value);
                sscanf(line.c_str() + line.find("TimeNow="), "TimeNow=%u", &now);
                if (f & ButtonControl) {
                    out.push_back(std::to_string(value));
                    times.push_back(now);
                }
            }
            size_t key = line.find("SendKeyToFS(");
            if (key != std::string::npos) out.push_back(line.substr(key, line.find(')', key) - key + 1));
        }
        logSeen = log.size() ? log.size() - 1 : 0;
        return out;
    }
    static void FlushLog() {
        EnterLogLock();
        FlushLogBuffer();
        LeaveLogLock();
    }
};

using Seen = std::vector<std::string>;

TEST_F(Scan, PressReleaseAndRepeatFireExactlyAsAssigned) {
    Actions();
    Button(64, 0, true);
    Tick();
    Button(64, 0, false);
    Tick();
    EXPECT_EQ(Actions(), (Seen{"65860"}));
    Button(64, 1, true);
    Tick();
    EXPECT_EQ(Actions(), Seen{});
    Button(64, 1, false);
    Tick();
    EXPECT_EQ(Actions(), (Seen{"65861"}));
    // Repeat: 874 / 100 = 8 ms and a delay count of 3: the press acts, two more
    // due repeats pass, then it repeats at least 8 ms apart while held.
    Button(64, 2, true);
    for (int i = 0; i < 40; i++) Tick();
    Button(64, 2, false);
    Tick();
    Tick();
    Seen seen = Actions();
    ASSERT_GE(seen.size(), 3u);
    for (const auto& a : seen) EXPECT_EQ(a, "65862");
    EXPECT_GE(times[1] - times[0], 16u);
    for (size_t i = 2; i < times.size(); i++) EXPECT_GE(times[i] - times[i - 1], 8u);
    Tick();
    EXPECT_EQ(Actions(), Seen{}) << "released: no more";
}

// A client's write of the virtual buttons is scanned at once, whether it names
// a button at 0x29F0 or writes the words; not while an options dialog is open.
TEST_F(Scan, ClientWritesOfVirtualButtonsAreScannedAtOnce) {
    struct Step {
        const char* what;
        bool request;   // through 0x29F0, else the word at 0x3340
        uint8_t bit, action;
        uint32_t word;
        Seen seen;
    };
    const Step steps[] = {
        {"0x29F0 sets button 0", true, 0, 1, 0, {"65860"}},
        {"0x29F0 clears button 0", true, 0, 2, 0, {}},
        {"word presses button 1", false, 0, 0, 0x2, {}},
        {"word releases button 1", false, 0, 0, 0x0, {"65861"}},
    };
    fStartedSim = 1;   // client writes act once the simulator's data flows
    Actions();
    for (const Step& st : steps) {
        if (st.request) {
            const uint8_t request[3] = {st.bit, 0x40, st.action};
            ASSERT_EQ(WriteOffsets(0x29F0, 3, request, SourceInProcess, false, false), 1);
        } else {
            ASSERT_EQ(WriteOffsets(0x3340, 4, &st.word, SourceInProcess, false, false), 1);
        }
        EXPECT_EQ(Actions(), st.seen) << st.what;
    }
    // A dialog open: the change waits for the next scan after it closes.
    fInOptions = 1;
    const uint8_t toggle[3] = {0, 0x40, 0};
    ASSERT_EQ(WriteOffsets(0x29F0, 3, toggle, SourceInProcess, false, false), 1);
    EXPECT_EQ(Actions(), Seen{});
    fInOptions = 0;
    Tick();
    EXPECT_EQ(Actions(), (Seen{"65860"}));
    fStartedSim = 0;
}

TEST_F(Scan, KeysHeldOrPressedAndReleased) {
    Actions();
    Button(64, 3, true);
    Tick();
    Tick();
    Button(64, 3, false);
    Tick();
    Button(64, 4, true);
    DWORD pressed = GetTickCount();   // no later than the press
    Tick();
    Button(64, 4, false);
    Tick();
    EXPECT_EQ(Actions(), (Seen{"SendKeyToFS(00020051=[lctl+Q], KEYDOWN)", "SendKeyToFS(00020051=[lctl+Q], KEYUP)",
                               "SendKeyToFS(00000052=[R], KEYDOWN)"}));
    // The plain press is released by the scan about 100 ms later.
    Seen later;
    while (later.empty() && GetTickCount() - pressed < Patience) {
        Tick();
        later = Actions();
    }
    EXPECT_EQ(later, (Seen{"SendKeyToFS(00000052=[R], KEYUP)"}));
    EXPECT_GE(GetTickCount() - pressed, 100u);
}

TEST_F(Scan, CompoundAndOffsetConditions) {
    Actions();
    // 64.5 needs 64.10 down and 64.11 up.
    Button(64, 5, true);
    Tick();
    Button(64, 5, false);
    Button(64, 10, true);
    Tick();
    Button(64, 5, true);
    Tick();
    Button(64, 5, false);
    Button(64, 11, true);
    Tick();
    Button(64, 5, true);
    Tick();
    EXPECT_EQ(Actions(), (Seen{"65863"}));
    // 64.6 needs the flag of 64.12, which each press of 64.12 toggles.
    Button(64, 12, true);
    Tick();
    Button(64, 12, false);
    Button(64, 6, true);
    Tick();
    Button(64, 6, false);
    Button(64, 12, true);
    Tick();
    Button(64, 12, false);
    Button(64, 6, true);
    Tick();
    EXPECT_EQ(Actions(), (Seen{"65864"}));
    // 64.7 only while the word at 0x0BC8 is 1.
    Button(64, 7, true);
    Tick();
    Button(64, 7, false);
    Tick();
    PokeOffset<uint16_t>(0x0BC8, 1);
    Button(64, 7, true);
    Tick();
    EXPECT_EQ(Actions(), (Seen{"65865"}));
}

TEST_F(Scan, ValuesFromOtherProcessesStayInsideTheTable) {
    Actions();
    struct Hostile {
        int pc, count;
        std::vector<int32_t> data;
    } hostile[] = {
        {0, 1, {300, 1}}, {0, 1, {-1, 1}}, {0, 1, {1000000, 1}}, {2, 305, {}}, {200, 1, {17, 1}}, {0, 0, {17, 1}},
    };
    for (auto& h : hostile) {
        if (h.data.empty()) h.data.assign(400, -1), h.data[0] = 0;
        JoystickValues(h.pc, h.count, h.data.data());
    }
    EXPECT_EQ(FindStateRecord(200, 0, false), nullptr);
    // The next good values are served: joystick 20 (device) and remote PC 2 joystick 17.
    int32_t device[2] = {20, 1 << 3};
    JoystickValues(0, 1, device);
    int32_t remote[2] = {17, 1 << 3};
    JoystickValues(2, 1, remote);
    std::vector<int32_t> full(10, 0);
    full[0] = 0;
    JoystickValues(2, 9, full.data());
    EXPECT_EQ(Actions(), (Seen{"65867", "65866"}));
    std::string log = ReadTextFile(dir + "TAVRIX7.log");
    EXPECT_NE(log.find("*** JoystickValues refused: PC 0, joystick 300, count 1"), std::string::npos);
    EXPECT_NE(log.find("*** JoystickValues refused: PC 2, joystick 0, count 305"), std::string::npos);
    EXPECT_NE(log.find("*** JoystickValues refused: PC 200, joystick 17, count 1"), std::string::npos);
}

TEST_F(Scan, NothingBeforeTheSimulatorStartsAndNoScanWithoutInterval) {
    mainftmStart = true;
    Actions();
    Button(64, 0, true);
    Tick();
    EXPECT_EQ(Actions(), Seen{});
    mainftmStart = false;
    ButtonPollInterval = 0;
    EXPECT_FALSE(ButtonScanEnabled());
    uint32_t words[16] = {};
    uint8_t flags[16] = {};
    EXPECT_EQ(ExButtonCheck(words, flags), 0);
    ButtonPollInterval = 25;
    EXPECT_TRUE(ButtonScanEnabled());
}

}  // namespace

namespace {

TEST_F(Scan, InitialButtonIsPressedOnceAndReleasedTwelveTicksLater) {
    WriteTextFile(IniFilePath, "[Buttons]\nInitialButton=64,8\n0=P64,8,C65868,0\n1=U64,8,C65869,0\n");
    InvalidateIniCache();
    ReadButtonsSection(nullptr, 0);
    Actions();
    PokeOffset<uint16_t>(0x3364, 0x0100);   // not ready to fly: waits
    RunInitialButton();
    EXPECT_EQ(Actions(), Seen{});
    PokeOffset<uint16_t>(0x3364, 0);
    RunInitialButton();
    EXPECT_EQ(Actions(), (Seen{"65868"}));
    for (int i = 0; i < 11; i++) RunInitialButton();
    EXPECT_EQ(Actions(), Seen{});
    RunInitialButton();
    EXPECT_EQ(Actions(), (Seen{"65869"}));
    for (int i = 0; i < 20; i++) RunInitialButton();
    EXPECT_EQ(Actions(), Seen{}) << "once per run";
    std::string log = ReadTextFile(dir + "TAVRIX7.log");
    EXPECT_NE(log.find("InitialButton Press: Button 64,8"), std::string::npos);
    EXPECT_NE(log.find("InitialButton Release: Button 64,8"), std::string::npos);
}

}  // namespace
