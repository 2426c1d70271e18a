// The user aircraft's data: received datums and data messages against the
// built-in SimVar rows, the row reactions, readiness on the camera and parking
// states, the start-up tuning, and the SimVar and exception log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_frames.h"
#include "offsets/simlink/sim_link.h"
#include "offsets/simvars/simvar_hooks.h"
#include "offsets/simlink/simvar_log.h"
#include "offsets/simvars/simvar_receive.h"
#include "offsets/simvars/simvar_table.h"
#include "offsets/simlink/user_aircraft.h"
#include "program_log.h"
#include "wasm/client/wapi_start.h"
#include "wasm/client/wasm_client.h"
#include "test_support.h"

namespace {

struct Sent {
    uint32_t definition;
    std::vector<uint8_t> data;
};
std::vector<Sent> sent;

bool CaptureSend(uint32_t definition, uint32_t, const void* data, uint32_t size, uint32_t* id) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    sent.push_back({definition, std::vector<uint8_t>(p, p + size)});
    *id = 500 + uint32_t(sent.size());
    return true;
}

int32_t Row(uint32_t offset) {
    int32_t row = FindSimVarRow(offset);
    EXPECT_GT(row, 0) << std::hex << offset;
    return row;
}

// A tagged datum for a row: its index, then the value in its definition's type.
std::vector<uint8_t> Datum(int32_t row, double value) {
    const SimVarEntry& r = SimVarTable[row];
    std::vector<uint8_t> d(SimVarDefinitions[r.definitionId].itemSize);
    memcpy(d.data(), &row, 4);
    switch (SimVarDefinitions[r.definitionId].dataType) {
    case SvInt32: { int32_t v = int32_t(value); memcpy(&d[4], &v, 4); break; }
    case SvInt64: { int64_t v = int64_t(value); memcpy(&d[4], &v, 8); break; }
    case SvFloat32: { float v = float(value); memcpy(&d[4], &v, 4); break; }
    default: memcpy(&d[4], &value, 8); break;
    }
    return d;
}

// A data message (kind 8) carrying the items, with the count given.
std::vector<uint8_t> Message(const std::vector<std::vector<uint8_t>>& items, uint32_t count) {
    std::vector<uint8_t> m(40);
    uint32_t kind = 8;
    memcpy(&m[8], &kind, 4);
    memcpy(&m[36], &count, 4);
    for (const auto& item : items) m.insert(m.end(), item.begin(), item.end());
    uint32_t size = uint32_t(m.size());
    memcpy(&m[0], &size, 4);
    return m;
}

std::string GeneralKey(const char* key) {
    char text[64];
    GetPrivateProfileStringA("General", key, "", text, sizeof text, IniFilePath);
    return text;
}

class UserAircraft : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        ASSERT_TRUE(EnsureSimVarTable());
        UseBuiltInSimVarTable();
        memset(OffsetReadImage, 0, OffsetAreaSize);
        memset(OffsetWriteImage, 0, OffsetAreaSize);
        ResetSimVarReceiveState();
        sent.clear();
        SimVarSender = CaptureSend;
        fStartedSim = 1;
        SimVersion = 2020;
        MagicBattery = 1;
        EnableWAPI = false;
        StopWAPIInMenu = false;
        StartMode = 0;
        StartUpTuningActive = false;
        StartUpTuningDoneVersion = 0;
        StartUpOpenFailures = DataStallReconnects = 0;
        dir = StartTestLog("user_aircraft_");
        LogOptions = 0;
    }
    void TearDown() override {
        CloseLogFile();
        LogOptions = 1;
        fStartedSim = 0;
        SimVarSender = nullptr;
        UseBuiltInSimVarTable();
    }
    void Feed(uint32_t offset, double value, int logAlways = 1) {
        std::vector<uint8_t> d = Datum(Row(offset), value);
        ProcessUserSimVarDatum(d.data(), uint32_t(d.size()), logAlways);
    }
    std::string Log() {
        CloseLogFile();
        return ReadTextFile(dir + "TAVRIX7.log");
    }
    std::string Text(uint32_t offset) { return reinterpret_cast<const char*>(OffsetReadImage + offset); }
};

// ---- row reactions --------------------------------------------------------

struct DmeCase {
    double distance;
    const char* text;
    bool inRange;
};

TEST_F(UserAircraft, DmeDistanceTextsAndInRange) {
    const DmeCase cases[] = {
        {99.94, "99.9", true}, {100.0, "100.", true}, {1200.0, "999.", true},
        {0.25, "00.3", true},  {-1.0, "00.0", false},
    };
    for (const DmeCase& c : cases) {
        Feed(0x0300, c.distance);
        EXPECT_EQ(Text(0x0C29), c.text) << c.distance;
        EXPECT_EQ(DmeInRange[0], c.inRange) << c.distance;
        Feed(0x0306, c.distance);   // the second DME has its own text and flag
        EXPECT_EQ(Text(0x0C33), c.text) << c.distance;
        EXPECT_EQ(DmeInRange[1], c.inRange) << c.distance;
    }
    EXPECT_EQ(PeekOffset<uint16_t>(0x0300), 0);   // the negative distance is stored as 0
}

TEST_F(UserAircraft, DmeTimeFromDistanceAndSpeed) {
    Feed(0x0302, 120.0);                      // 1200 tenths of a knot
    EXPECT_EQ(Text(0x0C2E), "120");
    Feed(0x0300, 10.0);                       // 100 tenths: 100 x 36000 / 1200
    EXPECT_EQ(PeekOffset<uint16_t>(0x0304), 3000);
    Feed(0x0302, 240.0);                      // the speed side computes it too
    EXPECT_EQ(PeekOffset<uint16_t>(0x0304), 1500);
    Feed(0x0302, 0.5);                        // too slow to give a time
    EXPECT_EQ(PeekOffset<uint16_t>(0x0304), 9999);
    EXPECT_EQ(Text(0x0C2E), "000");
    Feed(0x0302, -3.0);
    EXPECT_EQ(PeekOffset<uint16_t>(0x0302), 0);
    EXPECT_EQ(PeekOffset<uint16_t>(0x0304), 9999);
    Feed(0x0302, 0.0);
    Feed(0x0300, 10.0);                       // no speed word: no time
    EXPECT_EQ(PeekOffset<uint16_t>(0x0304), 0);
    Feed(0x0302, 1.0);                        // a huge time is held at the word's top
    Feed(0x0300, 1200.0);
    EXPECT_EQ(PeekOffset<uint16_t>(0x0304), 65535);
}

// The simulator counts the day from 0 (1 January) to 365 (31 December of a leap year).
TEST_F(UserAircraft, SeasonFromDayOfYear) {
    const struct { int day, season; } cases[] = {{0, 0},   {79, 0},  {80, 1},  {171, 1},
                                                 {172, 2}, {263, 2}, {264, 3}, {354, 3}, {355, 0}, {365, 0}};
    for (auto c : cases) {
        Feed(0x023E, c.day);
        EXPECT_EQ(PeekOffset<uint16_t>(0x0248), c.season) << c.day;
    }
}

TEST_F(UserAircraft, TouchdownGForceHoldsThePeakOnTheGround) {
    Feed(0x11BA, 1.0);                        // airborne: follows and clears the latch
    EXPECT_EQ(PeekOffset<uint16_t>(0x11B8), 625);
    PokeOffset<uint16_t>(0x0366, 1);          // touchdown
    for (double g : {2.5, 2.8, 2.1, 3.0}) Feed(0x11BA, g);
    EXPECT_EQ(PeekOffset<uint16_t>(0x11B8), 1750);   // 2.8 x 625
    PokeOffset<uint16_t>(0x0366, 0);
    Feed(0x11BA, 1.0);
    EXPECT_EQ(PeekOffset<uint16_t>(0x11B8), 625);
    PokeOffset<uint16_t>(0x0366, 1);
    Feed(0x11BA, 1.6);                        // latch cleared in the air: rises again
    EXPECT_EQ(PeekOffset<uint16_t>(0x11B8), 1000);
    PokeOffset<uint16_t>(0x3364, 1);          // simulator not ready: left alone
    Feed(0x11BA, 2.0);
    EXPECT_EQ(PeekOffset<uint16_t>(0x11B8), 1000);
}

TEST_F(UserAircraft, MagicBatteryLimitsTheFall) {
    const struct {
        int magic;
        double next, kept;
    } cases[] = {{0, 22.0, 24.0}, {1, 22.0, 22.0}, {2, 22.0, 23.0}, {4, 20.0, 23.0}, {0, 25.0, 25.0}};
    for (auto c : cases) {
        MagicBattery = 1;
        Feed(0x2834, 24.0);                   // the previous voltage
        sent.clear();
        MagicBattery = c.magic;
        Feed(0x2834, c.next);
        EXPECT_DOUBLE_EQ(PeekOffset<double>(0x2834), c.kept) << c.magic << " " << c.next;
        if (c.kept != c.next) {
            // The kept voltage also goes to the simulator.
            ASSERT_EQ(sent.size(), 1u) << c.magic;
            double value;
            memcpy(&value, sent[0].data.data() + 4, 8);
            EXPECT_DOUBLE_EQ(value, c.kept);
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
    MagicBattery = 0;                         // a series never falls
    for (double v : {23.0, 21.0, 12.0}) Feed(0x2834, v);
    EXPECT_DOUBLE_EQ(PeekOffset<double>(0x2834), 25.0);
}

TEST_F(UserAircraft, VerticalSpeedKeepsTheLastAirborneValue) {
    Feed(0x02C8, -5.0);                       // airborne
    EXPECT_EQ(PeekOffset<int32_t>(0x02C8), -1279);
    EXPECT_EQ(PeekOffset<int32_t>(0x030C), -1279);
    EXPECT_EQ(PeekOffset<int16_t>(0x0842), 300);
    PokeOffset<uint16_t>(0x0366, 1);          // on the ground the touchdown rate stays
    Feed(0x02C8, 2.0);
    EXPECT_EQ(PeekOffset<int32_t>(0x02C8), 512);
    EXPECT_EQ(PeekOffset<int32_t>(0x030C), -1279);
    EXPECT_EQ(PeekOffset<int16_t>(0x0842), -119);
}

TEST_F(UserAircraft, EngineSwitchWords) {
    const struct {
        uint8_t engineType;
        uint32_t starter, left, right, alternator;
        uint16_t word;
    } cases[] = {
        {0, 1, 1, 1, 0, 4}, {0, 0, 1, 1, 0, 3}, {0, 0, 1, 0, 0, 2}, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 0, 1, 0},
        {1, 1, 0, 0, 1, 1}, {1, 0, 0, 0, 1, 2}, {1, 0, 1, 1, 0, 0},
    };
    for (auto c : cases) {
        OffsetReadImage[0x0609] = c.engineType;
        PokeOffset<uint32_t>(0x3A40, c.starter);      // engine 2
        PokeOffset<uint32_t>(0x3754, c.right);
        PokeOffset<uint32_t>(0x3ADC, c.alternator);
        Feed(0x3750, c.left);                         // its left magneto arrives
        EXPECT_EQ(PeekOffset<uint16_t>(0x092A), c.word) << int(c.engineType) << c.starter << c.left << c.right;
        EXPECT_EQ(PeekOffset<uint16_t>(0x0892), 0);   // engine 1 untouched
    }
}

TEST_F(UserAircraft, SmallReactions) {
    Feed(0x0020, 300.0);                               // ground altitude: metres x 256
    EXPECT_EQ(PeekOffset<uint16_t>(0x0B4C), 300);
    PokeOffset<uint32_t>(0x0BEC, 0);
    Feed(0x060C, 0);                                   // fixed gear shows down
    EXPECT_EQ(PeekOffset<uint32_t>(0x0BEC), 0x3FFFu);
    EXPECT_EQ(PeekOffset<uint32_t>(0x0BF4), 0x3FFFu);
    Feed(0x05C8, 124850000);                           // saved copies are put back after every datum
    PokeOffset<uint32_t>(0x05C8, 1);
    Feed(0x023E, 100);
    EXPECT_EQ(PeekOffset<uint32_t>(0x05C8), 124850000u);
    EXPECT_EQ(RememberedComFrequencies[1], 124850000u);
}

// ---- data messages ----------------------------------------------------------

TEST_F(UserAircraft, PositionItemsStampTheTimeAndMarkTheirBits) {
    StallCountdown = 20;
    std::vector<uint8_t> m = Message({Datum(Row(0x0560), 45.0), Datum(Row(0x0578), 2.0), Datum(Row(0x023E), 80)}, 3);
    uint32_t before = GetTickCount();
    ReceiveUserAircraftData(m.data(), uint32_t(m.size()), true);
    EXPECT_EQ(StallCountdown, 0);
    EXPECT_EQ(PeekOffset<uint32_t>(0x0584), 0x41u);    // bits 0 (0x0560) and 6 (0x0578)
    EXPECT_EQ(PositionSeen, 1u);
    EXPECT_NEAR(PeekOffset<double>(0x0310), before / 1000.0, 5.0);
    EXPECT_NEAR(PeekOffset<int32_t>(0x0368), before / 1000.0, 5.0);
    EXPECT_EQ(PeekOffset<uint32_t>(0x3374), ElapsedMs);
    EXPECT_DOUBLE_EQ(PeekOffset<double>(0x0588), ElapsedMs / 1000.0);
    EXPECT_EQ(PeekOffset<int64_t>(0x0560), int64_t(45.0 * 10001750.0 * 65536.0 * 65536.0 / 90.0 + 0.5));
    EXPECT_EQ(PeekOffset<uint16_t>(0x0248), 1);        // the item after them too

    // A new message starts the bits again; the AI connection stamps nothing.
    m = Message({Datum(Row(0x0568), 10.0)}, 1);
    ReceiveUserAircraftData(m.data(), uint32_t(m.size()), true);
    EXPECT_EQ(PeekOffset<uint32_t>(0x0584), 0x4u);
    EXPECT_EQ(PositionSeen, 3u);
    PokeOffset<uint32_t>(0x0584, 0xAA);
    ReceiveUserAircraftData(m.data(), uint32_t(m.size()), false);
    EXPECT_EQ(PeekOffset<uint32_t>(0x0584), 0xAAu);
}

TEST_F(UserAircraft, FirstReceptionIsCountedAndStamped) {
    int32_t row = Row(0x0318);
    SimVarTable[row].firstReception = 0;
    uint32_t count = SimVarTable[row].receptionCount;
    PokeOffset<uint32_t>(0x3374, 0);
    Feed(0x0318, 1000.0);
    EXPECT_EQ(SimVarTable[row].receptionCount, count + 1);
    EXPECT_NE(SimVarTable[row].firstReception, 0u);
    EXPECT_NE(PeekOffset<uint32_t>(0x3374), 0u);
    uint32_t first = SimVarTable[row].firstReception;
    Sleep(20);
    Feed(0x0318, 1200.0);
    EXPECT_EQ(SimVarTable[row].firstReception, first);
    EXPECT_EQ(SimVarTable[row].receptionCount, count + 2);
}

// The message is placed so that its last byte is the last readable byte:
// reading one byte past it faults.
class GuardedMessage {
public:
    GuardedMessage() {
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_ + 4096, 4096, PAGE_NOACCESS, &old);
    }
    ~GuardedMessage() { VirtualFree(base_, 0, MEM_RELEASE); }
    const uint8_t* Place(const std::vector<uint8_t>& m) {
        uint8_t* at = base_ + 4096 - m.size();
        memcpy(at, m.data(), m.size());
        return at;
    }

private:
    uint8_t* base_;
};

TEST_F(UserAircraft, MalformedMessagesStopAtTheirEnd) {
    GuardedMessage guard;
    std::vector<uint8_t> day = Datum(Row(0x023E), 100);
    std::vector<uint8_t> unknown = day;
    uint32_t outside = uint32_t(SimVarRowCount) + 5;
    memcpy(unknown.data(), &outside, 4);
    std::vector<uint8_t> noDefinition = day;
    int32_t own = Row(0x3BFC);                 // the program's own range, no definition
    memcpy(noDefinition.data(), &own, 4);
    std::vector<uint8_t> truncated = Datum(Row(0x0560), 45.0);
    truncated.resize(9);                       // 12-byte item cut short
    const struct {
        const char* what;
        std::vector<uint8_t> message;
        const char* logged;
    } cases[] = {
        {"count larger than the message", Message({day}, 5), "5 items announced but only 1"},
        {"count far too large", Message({day}, 0xFFFFFFFF), "items announced"},
        {"row index outside the table", Message({day, unknown}, 2), "has no SimVar definition"},
        {"row without a definition", Message({day, noDefinition}, 2), "has no SimVar definition"},
        {"truncated item", Message({day, truncated}, 2), "runs past the message"},
        {"id cut short", Message({day, std::vector<uint8_t>(2, 0)}, 2), "items announced"},
        {"header only", Message({}, 0), nullptr},
    };
    for (const auto& c : cases) {
        PokeOffset<uint16_t>(0x023E, 0);
        const uint8_t* m = guard.Place(c.message);
        ReceiveUserAircraftData(m, uint32_t(c.message.size()), true);
        if (c.message.size() > 40) {
            EXPECT_EQ(PeekOffset<uint16_t>(0x023E), 100) << c.what;   // the items before the fault count
        }
    }
    // Shorter than a header: the count is not even read.
    std::vector<uint8_t> tiny(20, 0xFF);
    ReceiveUserAircraftData(guard.Place(tiny), 20, true);
    ProcessUserSimVarDatum(guard.Place(truncated), uint32_t(truncated.size()), 1);

    std::string log = Log();
    for (const auto& c : cases)
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << "\n" << log;
        }
}

// ---- readiness --------------------------------------------------------------

TEST_F(UserAircraft, CameraStatesUnderMsfs2024) {
    SimVersion = 2024;
    PokeOffset<uint16_t>(0x0264, 1);
    Feed(0x026D, 12);                          // a menu state
    EXPECT_EQ(OffsetReadImage[0x3365] & 1, 1);
    EXPECT_EQ(PeekOffset<uint16_t>(0x0264), 0);
    Feed(0x026D, 2);                           // flying
    EXPECT_EQ(OffsetReadImage[0x3365] & 1, 0);
    Feed(0x026D, 16);                          // neither: nothing changes
    EXPECT_EQ(OffsetReadImage[0x3365] & 1, 0);
    Feed(0x026D, 36);
    EXPECT_EQ(OffsetReadImage[0x3365] & 1, 1);
    std::string log = Log();
    size_t check = log.find("Checking aircraft lua Autos (no WAPI)....");
    size_t kill = log.find("Killing aircraft lua Autos (36)....");
    EXPECT_NE(check, std::string::npos) << log;
    EXPECT_NE(kill, std::string::npos) << log;
    EXPECT_LT(check, kill);
    EXPECT_EQ(log.find("Killing aircraft lua Autos (16)"), std::string::npos);
}

TEST_F(UserAircraft, CameraStatesUnderMsfs2020LeaveTheReadyByte) {
    OffsetReadImage[0x3365] = 1;
    Feed(0x026D, 3);
    EXPECT_EQ(OffsetReadImage[0x3365], 1);
    Feed(0x026D, 12);
    EXPECT_EQ(OffsetReadImage[0x3365], 1);
}

// With a WASM client the aircraft autos wait for its lists; flying under 2024
// starts it. Nothing answers here, so the start fails and, with the client
// never running, the menu has nothing to stop (the stop of a running client is
// covered against the stand-in in test_wasm_lifecycle).
TEST_F(UserAircraft, WapiStartsWhenFlyingAndStopsInTheMenu) {
    SimVersion = 2024;
    StopWAPIInMenu = true;
    SetEnvironmentVariableA("TAVRIX_SIM_PIPE", "user_aircraft_no_simulator");
    WapiInstance = WASMIF::GetInstance(WapiLogToMainLog);
    Feed(0x026D, 12);
    Feed(0x026D, 4);
    Feed(0x026D, 12);
    WapiInstance = nullptr;
    std::string log = Log();
    size_t start = log.find("Starting WAPI (WAPI enabled)...");
    size_t failed = log.find("Failed on SimConnect Open: cannot connect: E_FAIL");
    ASSERT_NE(start, std::string::npos) << log;
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_LT(start, failed);
    EXPECT_EQ(log.find("Stopping WAPI (as MSFS in menu)..."), std::string::npos) << log;
    EXPECT_EQ(log.find("Checking aircraft lua Autos"), std::string::npos);   // the WASM side runs them
}

TEST_F(UserAircraft, ParkingState) {
    LogOptions = LogBit(43);
    PokeOffset<uint16_t>(0x0264, 1);
    OffsetReadImage[0x026D] = 12;
    Feed(0x062B, 1);
    EXPECT_EQ(OffsetReadImage[0x3365] & 1, 1);
    EXPECT_EQ(PeekOffset<uint16_t>(0x0264), 0);
    Feed(0x062B, 0);
    EXPECT_EQ(OffsetReadImage[0x3365] & 1, 0);
    EXPECT_NE(Log().find("## WHYSTART: Plane Parking state change: 1 (Camera State=12, luasLoaded="),
              std::string::npos);
}

TEST_F(UserAircraft, TimeLineOnceBothTimesArrive) {
    fStartedSim = 1;
    std::vector<uint8_t> local = Message({Datum(Row(0x0238), 37230)}, 1);   // 10:20:30
    std::vector<uint8_t> zulu = Message({Datum(Row(0x023B), 30600)}, 1);    // 08:30
    ReceiveUserAircraftData(local.data(), uint32_t(local.size()), true);
    EXPECT_EQ(fStartedSim, 5u);
    ReceiveUserAircraftData(zulu.data(), uint32_t(zulu.size()), true);
    EXPECT_EQ(fStartedSim, 6u);                // logged once: the data bit is cleared
    ReceiveUserAircraftData(local.data(), uint32_t(local.size()), true);
    ReceiveUserAircraftData(zulu.data(), uint32_t(zulu.size()), true);
    WriteLogLine("END OF MESSAGES");   // closing the log writes a time line of its own
    std::string log = Log();
    log = log.substr(0, log.find("END OF MESSAGES"));
    size_t at = log.find(", Simulator time = 10:20:30 (08:30Z)");
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("Simulator time", at + 20), std::string::npos) << log;
}

// ---- start-up tuning --------------------------------------------------------

struct TuningCase {
    int f, r, d, ist;
    int newD, newIst;
    const char* active;   // StartUpTuningActive in the file afterwards
    const char* line;
};

const TuningCase TuningCases[] = {
    {0, 0, 25, 20, 25, 15, "", "Auto-start tuning complete: initial stall time set to 15 seconds"},
    {0, 0, 25, 15, 25, 15, "", "Auto-start tuning complete: no action required"},
    {0, 0, 60, 15, 50, 15, "Yes",
     "Auto-start tuning complete: DetectToConnectDelayAuto reduced to 50. Auto-tuning will run again"},
    {0, 0, 35, 20, 30, 15, "Yes",
     "DetectToConnectDelayAuto reduced to 30, InitialStallTime set to 15. Auto-tuning will run again"},
    {0, 1, 60, 20, 60, 20, "", "one re-connection detected but this should not cause issues (no changes made)"},
    {2, 0, 60, 20, 100, 15, "", "DetectToConnectDelayAuto increased to 100, InitialStallTime set to 15 seconds"},
    {0, 3, 60, 20, 115, 15, "", "DetectToConnectDelayAuto increased to 115"},   // F = 2, + 5 x 3
    {10, 0, 400, 30, 500, 35, "Yes",
     "Auto-start tuning done: DetectToConnectDelayAuto set to 500 (maximum value), InitialStallTime increased to 35."},
    {10, 0, 400, 58, 500, 60, "Yes", "InitialStallTime increased to 60."},
    {10, 0, 400, 60, 500, 100, "", "Auto-start tuning complete: maximum values set. Please contact TAVRIX7 support"},
};

TEST_F(UserAircraft, StartUpTuningTable) {
    for (const TuningCase& c : TuningCases) {
        WriteTextFile(IniFilePath, "[General]\r\nStartUpTuningActive=Yes\r\nDetectToConnectDelayAuto=" +
                                       std::to_string(c.d) + "\r\n");
        StartUpTuningActive = true;
        StartUpTuningDoneVersion = 0;
        StartUpOpenFailures = c.f;
        DataStallReconnects = c.r;
        DetectToConnectDelayAuto = c.d;
        InitialStallTime = RunInitialStallTime = c.ist;
        Feed(0x026D, 3);
        std::string what = std::to_string(c.f) + "/" + std::to_string(c.r) + "/" + std::to_string(c.d) + "/" +
                           std::to_string(c.ist);
        EXPECT_FALSE(StartUpTuningActive) << what;
        EXPECT_EQ(DetectToConnectDelayAuto, c.newD) << what;
        EXPECT_EQ(GeneralKey("DetectToConnectDelayAuto"), std::to_string(c.newD)) << what;
        EXPECT_EQ(InitialStallTime, c.newIst) << what;
        EXPECT_EQ(RunInitialStallTime, c.newIst) << what;
        std::string written = c.newIst != c.ist ? std::to_string(c.newIst) : "";
        EXPECT_EQ(GeneralKey("InitialStallTime"), written) << what;
        EXPECT_EQ(GeneralKey("StartUpTuningActive"), c.active) << what;
        EXPECT_EQ(GeneralKey("StartUpTuningDoneVersion"), "1") << what;
    }
    std::string log = Log();
    for (const TuningCase& c : TuningCases) EXPECT_NE(log.find(c.line), std::string::npos) << c.line << "\n" << log;
}

// Runs that keep failing grow the stall time to its cap and then stop tuning.
TEST_F(UserAircraft, StartUpTuningAtTheCapFinishes) {
    WriteTextFile(IniFilePath, "[General]\r\nStartUpTuningActive=Yes\r\n");
    InitialStallTime = 50;
    DetectToConnectDelayAuto = 500;
    int runs = 0;
    while (GeneralKey("StartUpTuningActive") == "Yes" && runs < 10) {
        StartUpTuningActive = true;   // what the next automatic start reads
        StartUpOpenFailures = 3;
        DataStallReconnects = 0;
        Feed(0x026D, 3);
        runs++;
    }
    EXPECT_EQ(runs, 3);   // 55, 60, then the maximum values
    EXPECT_EQ(InitialStallTime, 100);
    EXPECT_EQ(GeneralKey("InitialStallTime"), "100");
}

TEST_F(UserAircraft, FailuresWithoutTuningAreNotedForTheNextAutoStart) {
    WriteTextFile(IniFilePath, "[General]\r\n");
    StartMode = 1;
    StartUpOpenFailures = 2;
    Feed(0x026D, 12);
    EXPECT_EQ(StartUpOpenFailures, 0);
    EXPECT_EQ(GeneralKey("StartUpTuningActive"), "Yes");
    EXPECT_FALSE(StartUpTuningActive);   // not for this run
    EXPECT_NE(Log().find("**** Some re-connection attempts during start-up were detected. TAVRIX7 will run "
                         "auto-start tuning when next auto-started."),
              std::string::npos);
}

// A tuning pending for this run keeps its failure count through the menus
// until the aircraft flies.
TEST_F(UserAircraft, PendingTuningKeepsItsFailuresThroughTheMenu) {
    WriteTextFile(IniFilePath, "[General]\r\nStartUpTuningActive=Yes\r\n");
    StartMode = 1;
    StartUpTuningActive = true;
    StartUpOpenFailures = 2;
    DetectToConnectDelayAuto = 60;
    InitialStallTime = 20;
    Feed(0x026D, 12);
    EXPECT_EQ(StartUpOpenFailures, 2);
    Feed(0x026D, 2);
    EXPECT_EQ(DetectToConnectDelayAuto, 100);
}

// ---- log lines ----------------------------------------------------------------

class SimVarLog : public UserAircraft {
protected:
    SimVarEntry rows[10] = {};
    // One row for each kind of definition the value part tells apart.
    void UseTypeTable() {
        const uint32_t defs[] = {3, 4, 5, 6, 16, 21, 23, 15};
        const char* names[] = {"I32", "I64", "F32", "F64", "TEXT", "POS", "XYZ", "S8"};
        for (int i = 0; i < 8; i++) {
            rows[i + 1].offset = 0x4000 + 0x100 * i;
            rows[i + 1].length = 8;
            rows[i + 1].definitionId = defs[i];
            rows[i + 1].code = 1;
            rows[i + 1].name = names[i];
        }
        rows[1].secondOffset = 0x4010;
        rows[1].thirdOffset = 0x4020;
        rows[9].offset = 0x10000;
        SimVarTable = rows;
        SimVarRowCount = 10;
    }
};

TEST_F(SimVarLog, ReceivedValues) {
    UseTypeTable();
    struct {
        int row;
        std::vector<uint8_t> value;
        const char* line;
    } cases[] = {
        {1, {0xFE, 0xFF, 0xFF, 0xFF}, "SimRead: 4000=\"I32\" [also 4010] [also 4020]\r\n            INT32: -2 (0xFFFFFFFE)"},
        {2, {1, 0, 0, 0, 1, 0, 0, 0}, "4100=\"I64\"\r\n            INT64: 4294967297 (0x0000000100000001)"},
        {3, {0, 0, 0xC0, 0x3F}, "4200=\"F32\"\r\n            FLT32: 1.5"},
        {4, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}, "4300=\"F64\"\r\n            FLT64: -2.5"},
        {5, {'A', '3', '2', '0', 0}, "4400=\"TEXT\"\r\n            STR32: \"A320\""},
        {6, {}, "4500=\"POS\"\r\n            FLT64 Lat=1, Lon=2, Alt=3"},
        {7, {}, "4600=\"XYZ\"\r\n            FLT64 X/P=1, Z/B=3, Y/H=2"},
        {8, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, "4700=\"S8\"\r\n            STR8: \"ABCDEFGH\""},
    };
    for (auto& c : cases) {
        std::vector<uint8_t> item(SimVarDefinitions[rows[c.row].definitionId].itemSize);
        memcpy(item.data(), &c.row, 4);
        if (c.row == 6 || c.row == 7) {
            double three[3] = {1, 2, 3};
            memcpy(&item[4], three, 24);
        } else {
            memcpy(&item[4], c.value.data(), c.value.size());
        }
        LogSimVarReceived(c.row, item.data(), uint32_t(item.size()), true);
    }
    // The per-frame reads are "PanelRd"; an unknown type shows every reading.
    rows[4].definitionId = 0;
    std::vector<uint8_t> other = {4, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0};
    LogSimVarReceived(4, other.data(), uint32_t(other.size()), false);
    std::string log = Log();
    for (auto& c : cases) EXPECT_NE(log.find(c.line), std::string::npos) << c.line << "\n" << log;
    size_t panel = log.find("PanelRd: 4300=\"F64\"\r\n            INT32=1065353216, FLT32=1, FLT64=");
    ASSERT_NE(panel, std::string::npos) << log;
    EXPECT_NE(log.find(", Other=[00, 00 80 3F]\r\n", panel), std::string::npos) << log;
}

TEST_F(SimVarLog, WrittenValues) {
    UseTypeTable();
    rows[2].lastSendId = 77;
    double d = 23.5;
    float f = 1.5f;
    int16_t s = -2;
    const uint8_t bytes[20] = {0xDE, 0xAD, 0xBE, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    LogSimVarWrite(2, 4, 8, &d);
    LogSimVarWrite(2, 5, 4, &f);
    LogSimVarWrite(2, 7, 2, &s);
    LogSimVarWrite(2, 16, 3, bytes);
    LogSimVarWrite(2, 16, 20, bytes);
    LogSimVarWrite(2, 16, 0, bytes);
    std::string log = Log();
    const char* lines[] = {
        "SimWrite[2]: 4100=\"I64\", DDef=00000004, Ref=77, Size=8 [dbl=23.500000]\r\n",
        "DDef=00000005, Ref=77, Size=4 [flt=1.500000, int=1069547520, 0x3FC00000]\r\n",
        "DDef=00000007, Ref=77, Size=2 [short int=-2, 0xFFFE]\r\n",
        "Size=3 [DE AD BE]\r\n",
        "Size=20 [DE AD BE 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D]\r\n",
        "Size=0 ]\r\n",
    };
    for (const char* line : lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(SimVarLog, ATableWriteLogsWithItsOwnSendId) {
    LogOptions = LogBit(36);
    double volts = 23.5;
    WriteOffsets(0x2834, 8, &volts, SourceInProcess, false, false);
    ASSERT_EQ(sent.size(), 1u);
    std::string expected = "SimWrite[" + std::to_string(Row(0x2834)) +
                           "]: 2834=\"ELECTRICAL BATTERY VOLTAGE\", DDef=0000000A, Ref=501, Size=8 [dbl=23.500000]";
    std::string log = Log();
    EXPECT_NE(log.find(expected), std::string::npos) << log;
}

TEST_F(SimVarLog, ReceivedValuesAreLoggedWhenChanged) {
    LogOptions = LogBit(14);
    SimVarTable[Row(0x0318)].lastLoggedValue = 0;
    Feed(0x0318, 1000.0, 0);
    Feed(0x0318, 1000.0, 0);   // unchanged: not again
    Feed(0x0318, 1000.0, 1);   // the dispatchers always log
    Feed(0x0318, 1200.0, 0);
    std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find("SimRead: 0318="); at != std::string::npos; at = log.find("SimRead: 0318=", at + 1))
        count++;
    EXPECT_EQ(count, 1u) << log;   // only the always-logged one reads from the simulator
    EXPECT_NE(log.find("PanelRd: 0318=\"PRESSURIZATION CABIN ALTITUDE\"\r\n            FLT32: 1000"),
              std::string::npos);
    EXPECT_NE(log.find("FLT32: 1200"), std::string::npos);
}

void Exception(uint32_t code, uint32_t sendId, uint32_t index, const char* text) {
    uint32_t m[6] = {24, 4, 1, code, sendId, index};
    LogSimConnectException(m, text);
}

TEST_F(SimVarLog, Exceptions) {
    Exception(5, 12, 0x000B0000, "opening");
    Exception(5, 13, 5, "opening");
    Exception(38, 14, 2, "future");
    Exception(0, 15, 1, "nothing");
    Exception(7, 16, 0xFFFFFFFF, nullptr);      // no text: only with bit 14
    Exception(15, 17, 1, "weather");            // needs weather logging, and a settled start
    LogOptions = LogBit(1);
    StartEverythingTick = GetTickCount() - 30000;
    Exception(15, 18, 1, "weather");
    StartEverythingTick = GetTickCount();
    Exception(15, 19, 1, "weather");
    LogOptions = LogBit(14);
    Exception(7, 20, 0xFFFFFFFF, nullptr);
    StartEverythingTick = 0;
    std::string log = Log();
    const char* present[] = {
        "Exception 5 \"VERSION_MISMATCH\", Ref 12, Version 11.0: opening\r\n",
        "Exception 5 \"VERSION_MISMATCH\", Ref 13, Version 0.60905: opening\r\n",
        "Exception 38 \"????\", Ref 14, Index param 2 on future\r\n",
        "Exception 0 \"????\", Ref 15, Index param 1 on nothing\r\n",
        "Exception 15 \"WEATHER_UNABLE_TO_GET_OBSERVATION\", Ref 18, Index param 1 on weather\r\n",
        "Exception 7 \"NAME_UNRECOGNIZED\", Ref 20, Index param -1 on unknown request!\r\n",
    };
    for (const char* line : present) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    for (const char* absent : {"Ref 16,", "Ref 17,", "Ref 19,"})
        EXPECT_EQ(log.find(absent), std::string::npos) << absent << "\n" << log;
    EXPECT_STREQ(SimConnectExceptionName(37), "OBJECT_SCHEDULE");
    EXPECT_STREQ(SimConnectExceptionName(1000), "????");
}

TEST_F(SimVarLog, MonitoredControlSurfaceRows) {
    EXPECT_EQ(IsMonitoredSimVarRow(Row(0x0BB2)), 0);
    LogOptions = LogBit(27);
    EXPECT_EQ(IsMonitoredSimVarRow(Row(0x0BB2)), 1);
    EXPECT_EQ(IsMonitoredSimVarRow(Row(0x0BB6)), 1);
    EXPECT_EQ(IsMonitoredSimVarRow(Row(0x0BC0)), 0);
    EXPECT_EQ(IsMonitoredSimVarRow(SimVarRowCount + 3), 0);
}

}  // namespace
