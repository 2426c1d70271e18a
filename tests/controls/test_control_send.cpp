// Controls on their way to a real SimStandin.exe: axis forms and value
// adjustments, group or priority, blocking, the ring of sends, the reconnect
// after failures in a row, two-parameter sends and senders on several threads.
// The connection is opened here and handed to the send path as the program's
// lifecycle would; the stand-in's journal shows what arrived.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "controls/control_send.h"
#include "core/control_lists.h"
#include "core/settings/ini_cache.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "core/settings/settings.h"
#include "offsets/simvars/controls_table.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simvars/simvar_hooks.h"
#include "simconnect/simconnect.h"
#include "program_log.h"
#include "tests/simconnect/standin_control.h"

namespace {

constexpr uint32_t FirstControl = 65537;
constexpr uint32_t PauseToggle = 65561, PauseSet = 66055;
constexpr uint32_t ThrottleDecr = 65602;
constexpr uint32_t ElevatorSet = 65694, AileronSet = 65695, RudderSet = 65696, ElevatorTrimSet = 65706;
constexpr uint32_t BrakesLeft = 65720;
constexpr uint32_t AxisElevatorSet = 65762, AxisAileronsSet = 65763, AxisRudderSet = 65764, AxisThrottleSet = 65765,
                   AxisElevTrimSet = 65766;
constexpr uint32_t Throttle1Set = 65820, Throttle2Set = 65821;
constexpr uint32_t AxisCollectiveSet = 67492;
constexpr uint32_t GroupIsPriority = 0x10;
constexpr uint32_t Marker = FirstControl;   // sent last to know that everything before it arrived

const uint32_t MappedControls[] = {FirstControl, PauseToggle, PauseSet, ThrottleDecr, ElevatorSet, AileronSet,
                                   RudderSet, ElevatorTrimSet, BrakesLeft, AxisElevatorSet, AxisAileronsSet,
                                   AxisRudderSet, AxisThrottleSet, AxisElevTrimSet, Throttle1Set, Throttle2Set,
                                   AxisCollectiveSet};

// One TransmitClientEvent as the stand-in journalled it.
struct Arrived {
    uint32_t sendId, object, event, group, flags;
    int32_t data;
};

// "#1 TAVRIX7 <send id> <call> <arguments>"
bool ParseCall(const std::string& line, const char* call, uint32_t* sendId, std::vector<uint32_t>* args) {
    std::istringstream in(line);
    std::string number, client, id, name;
    in >> number >> client >> id >> name;
    if (number.empty() || number[0] != '#' || client != "TAVRIX7" || name != call) return false;
    *sendId = static_cast<uint32_t>(std::stoul(id));
    unsigned long v;
    while (in >> v) args->push_back(static_cast<uint32_t>(v));
    return true;
}

LRESULT CALLBACK QuietProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

class Sending : public ::testing::Test {
protected:
    Standin sim;
    std::string dir;
    HANDLE connection = nullptr;

    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(sim.Start("ctlsend_" + test + "_" + std::to_string(GetCurrentProcessId())));
        dir = StartTestLog("ctlsend_");

        memset(OffsetReadImage, 0, OffsetAreaSize);
        memset(OffsetWriteImage, 0, OffsetAreaSize);
        StopTheseList = {};
        ObeyThrottleLowerLimit = false;
        AxisIntercepts = false;
        fInOptions = 0;
        TransmitErrorsReconnect = 5;
        CalibReversedElevatorTrim = -1;
        ReversedElevatorTrim = false;
        const uint32_t defaults[4] = {1, 1899999999, 10000000, 9999999};
        memcpy(SendPriority, defaults, sizeof defaults);
        BuildControlsList();

        ASSERT_EQ(S_OK, SimConnect_Open(&connection, "TAVRIX7", nullptr, 0, nullptr, static_cast<DWORD>(-1)));
        // As the program registers them: each control under its own number,
        // axis controls in group 2, and the groups' priorities.
        for (uint32_t c : MappedControls)
            ASSERT_EQ(S_OK, SimConnect_MapClientEventToSimEvent(connection, c, ControlsTableName(c)));
        for (uint32_t c : {AxisElevatorSet, AxisAileronsSet, AxisRudderSet, AxisElevTrimSet})
            ASSERT_EQ(S_OK, SimConnect_AddClientEventToNotificationGroup(connection, 2, c, TRUE));
        ASSERT_EQ(S_OK, SimConnect_SetNotificationGroupPriority(connection, 2, 10000000));
        SimConnectHandle = connection;
        SimConnectReady = true;
        UserObjectId = 7;

        WNDCLASSA wc{};
        wc.lpfnWndProc = QuietProc;
        wc.lpszClassName = "ControlSendInternal";
        RegisterClassA(&wc);
        InternalWindowHandle = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                               nullptr);
        ASSERT_NE(InternalWindowHandle, nullptr);
        ClearTransmitErrorCount();
    }

    void TearDown() override {
        SimConnectReady = false;
        SimConnectHandle = nullptr;
        if (connection) SimConnect_Close(connection);
        if (InternalWindowHandle) DestroyWindow(InternalWindowHandle);
        InternalWindowHandle = nullptr;
        CloseLogFile();
        LogOptions = 1;
        StopTheseList = {};
        ObeyThrottleLowerLimit = false;
        AxisIntercepts = false;
        TransmitErrorsReconnect = 5;
        CalibReversedElevatorTrim = -1;
    }

    std::vector<Arrived> Transmits() {
        std::vector<Arrived> out;
        for (const std::string& line : sim.Journal()) {
            uint32_t id;
            std::vector<uint32_t> a;
            if (ParseCall(line, "TransmitClientEvent", &id, &a) && a.size() == 5)
                out.push_back({id, a[0], a[1], a[3], a[4], static_cast<int32_t>(a[2])});
        }
        return out;
    }
    std::vector<Arrived> WaitTransmits(size_t count) {
        std::vector<Arrived> got;
        WaitFor([&] {
            got = Transmits();
            return got.size() >= count;
        });
        return got;
    }
    // Sends one control and returns what the stand-in received for it.
    Arrived SendOne(uint32_t control, int32_t parameter, int selector) {
        size_t before = Transmits().size();
        ExSendEvent(control, static_cast<DWORD>(parameter), selector);
        std::vector<Arrived> got = WaitTransmits(before + 1);
        EXPECT_EQ(got.size(), before + 1) << "control " << control << " did not arrive";
        return got.size() > before ? got[before] : Arrived{};
    }
    // The transmissions since `before`, once the marker sent now has arrived.
    std::vector<Arrived> SettledSince(size_t before) {
        StopTheseList = {};
        ObeyThrottleLowerLimit = false;
        OffsetReadImage[0x310A] = 0;
        ExSendEvent(Marker, 4242, 0);
        std::vector<Arrived> got;
        EXPECT_TRUE(WaitFor([&] {
            got = Transmits();
            for (size_t i = before; i < got.size(); i++)
                if (got[i].event == Marker && got[i].data == 4242) return true;
            return false;
        }));
        got.erase(got.begin(), got.begin() + static_cast<long>(before < got.size() ? before : got.size()));
        if (!got.empty()) got.pop_back();
        return got;
    }
    std::string Log() {
        CloseLogFile();
        return ReadTextFile(dir + "TAVRIX7.log");
    }
    bool ReconnectPosted(WPARAM* reason = nullptr) {
        MSG m;
        if (!PeekMessageA(&m, InternalWindowHandle, WM_RESIMCONNECT, WM_RESIMCONNECT, PM_REMOVE)) return false;
        if (reason) *reason = m.wParam;
        return true;
    }
    bool FailNext(const char* call, int count) {
        return sim.Ok(std::string("failhr TAVRIX7 ") + call + " " + std::to_string(count) + " 0x80004005");
    }
};

TEST_F(Sending, AxisFormsAndValueAdjustments) {
    ASSERT_TRUE(ControlsTableRow(AxisThrottleSet)->flags & ControlAxisFlag);
    ASSERT_TRUE(ControlsTableRow(BrakesLeft)->flags & ControlAxisFlag);
    ASSERT_FALSE(ControlsTableRow(ThrottleDecr)->flags & ControlAxisFlag);
    struct Case {
        uint32_t control;
        int32_t parameter;
        int selector;
        int reversedTrim;
        uint32_t event;
        int32_t data;
    } cases[] = {
        {ElevatorSet, 1000, 1, -1, AxisElevatorSet, -1000},   // from an axis: the axis form, negated
        {AileronSet, -500, 3, -1, AxisAileronsSet, 500},
        {RudderSet, 200, 1, -1, AxisRudderSet, -200},
        {ElevatorTrimSet, 300, 1, -1, AxisElevTrimSet, -300},
        {ElevatorTrimSet, 300, 1, 1, AxisElevTrimSet, 300},   // reversed trim turns it back
        {AxisElevTrimSet, 300, -1, 1, AxisElevTrimSet, -300},
        {AxisElevTrimSet, 300, 0, 1, AxisElevTrimSet, 300},   // only sends with a selector
        {ElevatorSet, 1000, 0, -1, ElevatorSet, 1000},         // not from an axis: unchanged
        {ElevatorSet, 1000, -1, -1, ElevatorSet, 1000},
        {AxisThrottleSet, -16383, 0, -1, AxisThrottleSet, -16384},   // full deflection
        {AxisThrottleSet, -16383, -1, -1, AxisThrottleSet, -16384},
        {AxisThrottleSet, -16383, -2, -1, AxisThrottleSet, -16383},
        {AxisThrottleSet, -16383, -256, -1, AxisThrottleSet, -16383},
        {AxisThrottleSet, -16383, 1, -1, AxisThrottleSet, -16383},
        {AxisThrottleSet, -16382, 0, -1, AxisThrottleSet, -16382},
        {BrakesLeft, -16383, 0, -1, BrakesLeft, -16383},        // brakes keep their value
        {ThrottleDecr, -16383, 0, -1, ThrottleDecr, -16383},   // no axis flag
    };
    for (const Case& c : cases) {
        CalibReversedElevatorTrim = c.reversedTrim;
        Arrived a = SendOne(c.control, c.parameter, c.selector);
        EXPECT_EQ(a.event, c.event) << c.control << " " << c.parameter << " selector " << c.selector;
        EXPECT_EQ(a.data, c.data) << c.control << " " << c.parameter << " selector " << c.selector;
        EXPECT_EQ(a.object, 0u);
    }
}

TEST_F(Sending, AxisControlsRememberTheirLastValueUnlessTheSelectorSaysNot) {
    ControlsRow* row = ControlsTableRow(AxisThrottleSet);
    ExSendEvent(AxisThrottleSet, static_cast<DWORD>(-16383), 0);
    EXPECT_EQ(static_cast<int32_t>(row->previous), -16383);
    ExSendEvent(AxisThrottleSet, 500, -1);
    EXPECT_EQ(row->previous, 500u);
    for (int selector : {-2, -256, 1}) {
        ExSendEvent(AxisThrottleSet, 900, selector);
        EXPECT_EQ(row->previous, 500u) << selector;
    }
    ControlsRow* brakes = ControlsTableRow(BrakesLeft);
    uint32_t brakesBefore = brakes->previous;
    ExSendEvent(BrakesLeft, 1234, 0);
    EXPECT_EQ(brakes->previous, brakesBefore);
}

// Entry 2 (axis sends) and entry 3 (selectors below -1) go to their group when
// its priority, as the connection set it, is the entry's; otherwise with the
// entry's priority as the group id and the priority flag.
TEST_F(Sending, GroupOrPriority) {
    struct Case {
        bool axisIntercepts, masked;
        int selector;
        uint32_t otherPriority;   // 0: the entry has its group's priority
        uint32_t group, flags;
    } cases[] = {
        {false, false, 0, 0, 1, GroupIsPriority},           // ordinary: entry 0's priority
        {true, false, 1, 0, 2, 0},                           // axis: group 2
        {true, false, 1, 10000007, 10000007, GroupIsPriority},   // EventsOutPriority differs
        {false, true, 1, 0, 2, 0},                           // masked axis control
        {false, false, 1, 0, 1, GroupIsPriority},            // neither: ordinary
        {true, false, -256, 0, 2, 0},                        // -256 counts as -1
        {false, false, -5, 0, 3, 0},                         // below -1: entry 3, kept
        {false, false, -5, 9999990, 9999990, GroupIsPriority},
    };
    for (const Case& c : cases) {
        AxisIntercepts = c.axisIntercepts;
        ControlsTableRow(AxisElevatorSet)->flags = c.masked ? (ControlAxisFlag | ControlMaskedFlag) : 0;
        SendPriority[2] = NotificationGroupPriority(2);
        SendPriority[3] = NotificationGroupPriority(3);
        if (c.otherPriority) SendPriority[c.selector < -1 ? 3 : 2] = c.otherPriority;
        Arrived a = SendOne(c.selector > 0 ? ElevatorSet : AxisElevatorSet, 100, c.selector);
        EXPECT_EQ(a.event, AxisElevatorSet);
        EXPECT_EQ(a.group, c.group) << "selector " << c.selector << " intercepts " << c.axisIntercepts;
        EXPECT_EQ(a.flags, c.flags) << "selector " << c.selector << " intercepts " << c.axisIntercepts;
    }
}

TEST_F(Sending, EventsOutPrioritySettingReachesAxisSends) {
    ASSERT_TRUE(WriteTextFile(IniFilePath, "[General]\r\nEventsOutPriority=M+7\r\n"));
    InvalidateIniCache();
    SetPriorityGroups("General");
    EXPECT_EQ(SendPriority[2], 10000007u);
    AxisIntercepts = true;
    Arrived a = SendOne(ElevatorSet, 50, 1);
    EXPECT_EQ(a.group, 10000007u);
    EXPECT_EQ(a.flags, GroupIsPriority);
}

TEST_F(Sending, PauseToggleGoesOutAsPauseSet) {
    struct { uint32_t pauseWord; int32_t data; } cases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}};
    for (auto& c : cases) {
        PokeOffset<uint32_t>(0x0264, c.pauseWord);
        Arrived a = SendOne(PauseToggle, 0, 0);
        EXPECT_EQ(a.event, PauseSet) << c.pauseWord;
        EXPECT_EQ(a.data, c.data) << c.pauseWord;
    }
}

// On the ground with a negative lower limit, throttles of engines switched to
// reverse run over 0..limit. Both switches on scale once; a negative
// parameter passes unchanged.
TEST_F(Sending, ReverseThrustScalesThrottlesOnce) {
    struct Case {
        uint16_t onGround;
        int16_t limit;
        uint8_t all, each;
        uint32_t control;
        int32_t parameter, data;
    } cases[] = {
        {1, -4096, 1, 0, Throttle1Set, 16383, -4095},   // -4095.75 truncated towards 0
        {1, -4096, 1, 0, Throttle1Set, 8192, -2048},
        {1, -4096, 0, 2, Throttle2Set, 8192, -2048},    // engine 2's own switch
        {1, -4096, 0, 2, Throttle1Set, 8192, 8192},     // not engine 1's
        {1, -4096, 1, 2, Throttle2Set, 16383, -4095},   // both rules: once, not twice
        {1, -4096, 1, 0, Throttle1Set, -2000, -2000},   // already reverse
        {1, -4096, 1, 0, Throttle1Set, 0, 0},
        {0, -4096, 1, 3, Throttle1Set, 8192, 8192},     // airborne
        {1, 0, 1, 3, Throttle1Set, 8192, 8192},         // no reverse range
        {1, -16384, 1, 0, Throttle1Set, 16383, -16384},   // scaled to -16383, then full deflection
        {1, -4096, 1, 3, AxisThrottleSet, 8192, 8192},  // only THROTTLEn_SET
    };
    for (const Case& c : cases) {
        PokeOffset<uint16_t>(0x0366, c.onGround);
        PokeOffset<int16_t>(0x0B00, c.limit);
        OffsetReadImage[0x0B4A] = c.all;
        OffsetReadImage[0x0B4B] = c.each;
        Arrived a = SendOne(c.control, c.parameter, 0);
        EXPECT_EQ(a.data, c.data) << c.control << " " << c.parameter << " all " << int(c.all) << " each "
                                  << int(c.each);
    }
}

TEST_F(Sending, BlockedControlsNeverArrive) {
    LogOptions |= LogBit(61);
    size_t before = Transmits().size();
    StopTheseList.lower[0] = 65690;
    StopTheseList.upper[0] = 65700;
    StopTheseList.count = 1;
    ExSendEvent(ElevatorSet, 1000, 1);   // stopped before its axis form
    ExSendEvent2(ElevatorSet, 5, 6);
    StopTheseList = {};
    ObeyThrottleLowerLimit = true;
    PokeOffset<int16_t>(0x0B00, -4096);
    PokeOffset<int16_t>(0x088C, -4096);
    PokeOffset<int16_t>(0x0924, 9000);
    ExSendEvent(ThrottleDecr, 0, 0);
    OffsetReadImage[0x310A] = 0x08;
    ExSendEvent(AxisCollectiveSet, 300, 1);
    EXPECT_TRUE(SettledSince(before).empty());
    std::string log = Log();
    EXPECT_NE(log.find("*** EVENT STOPPED: Cntrl= 65694 (0x0001009e), Param= 1000 (0x000003e8) ELEVATOR_SET"),
              std::string::npos) << log;
    EXPECT_NE(log.find("*** EVENT STOPPED: Cntrl= 65694 (0x0001009e), Param= 5 (0x00000005) ELEVATOR_SET"),
              std::string::npos) << log;
    EXPECT_NE(log.find("*** EVENT STOPPED: Cntrl= 65602 (0x00010042), Param= 0 (0x00000000) THROTTLE_DECR"),
              std::string::npos) << log;
    EXPECT_NE(log.find("*** EVENT STOPPED: Cntrl= 67492 (0x000107a4), Param= 300 (0x0000012c) AXIS_COLLECTIVE_SET"),
              std::string::npos) << log;
}

TEST_F(Sending, NothingGoesOutWhileNotReady) {
    LogOptions |= LogBit(8);
    size_t before = Transmits().size();
    SimConnectReady = false;
    ExSendEvent(ElevatorSet, 10, 0);
    ExSendEvent2(ElevatorSet, 10, 11);
    SimConnectReady = true;
    SimConnectHandle = nullptr;   // ready but no connection: still nothing
    ExSendEvent(ElevatorSet, 20, 0);
    SimConnectHandle = connection;
    ExSendEvent(0, 30, 0);   // no control
    std::vector<Arrived> got = SettledSince(before);
    EXPECT_TRUE(got.empty());
    std::string log = Log();
    EXPECT_NE(log.find("Cannot transmit \"ELEVATOR_SET\" 65694 [0x1009E], Param 10, Priority 1 (Axes flag = 0)"),
              std::string::npos) << log;
}

TEST_F(Sending, TransmissionLogLines) {
    LogOptions |= LogBit(8);
    AxisIntercepts = true;
    SendPriority[2] = NotificationGroupPriority(2);
    SendOne(ElevatorSet, 1000, 1);
    LogOptions = 1 | LogBit(15);
    SendOne(100001, 0, 0);
    EXPECT_TRUE(LogOn(8)) << "bit 15 also logs the transmission";
    std::string log = Log();
    for (std::string line : {
             "Transmitting \"AXIS_ELEVATOR_SET\" 65762 [0x100E2], Param -1000, Priority " +
                 std::to_string(static_cast<int>(SendPriority[2])) + " (Axes flag = 1)",
             std::string("TransmitClientEvent sent: Event=65762, Param=-1000, nGroup=2, fSame=1"),
             std::string("ExSendEvent(100001, 0, 0)"),
             std::string("Transmitting \"macro_begin\" 100001 [0x186A1], Param 0, Priority 1 (Axes flag = 0)"),
             std::string("TransmitClientEvent sent: Event=100001, Param=0, nGroup=1, fSame=0"),
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(Sending, FailuresInARowAskForAReconnect) {
    TransmitErrorsReconnect = 3;
    Arrived good = SendOne(ElevatorSet, 1, 0);
    // Two failures, a success, two failures: never three in a row.
    ASSERT_TRUE(FailNext("TransmitClientEvent", 2));
    ExSendEvent(ElevatorSet, 2, 0);
    ExSendEvent(ElevatorSet, 3, 0);
    const SentEvent* last = FindSentEvent(good.sendId);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->parameter, 1u) << "a failed send took the ring entry of the send before";
    SendOne(ElevatorSet, 4, 0);
    ASSERT_TRUE(FailNext("TransmitClientEvent", 2));
    ExSendEvent(ElevatorSet, 5, 0);
    ExSendEvent(ElevatorSet, 6, 0);
    EXPECT_FALSE(ReconnectPosted());
    EXPECT_TRUE(SimConnectReady);
    // The third in a row.
    ASSERT_TRUE(FailNext("TransmitClientEvent", 1));
    ExSendEvent(ElevatorSet, 7, 0);
    WPARAM reason = 0;
    EXPECT_TRUE(ReconnectPosted(&reason));
    EXPECT_EQ(reason, 0xDEAFDEFFu);
    EXPECT_FALSE(SimConnectReady);
    EXPECT_FALSE(ReconnectPosted()) << "posted once";
    // The count starts again after the reconnect request.
    SimConnectReady = true;
    ASSERT_TRUE(FailNext("TransmitClientEvent", 2));
    ExSendEvent(ElevatorSet, 8, 0);
    ExSendEvent(ElevatorSet, 9, 0);
    EXPECT_FALSE(ReconnectPosted());
    ClearTransmitErrorCount();   // as the internal window does before reconnecting
    ASSERT_TRUE(FailNext("TransmitClientEvent", 2));
    ExSendEvent(ElevatorSet, 10, 0);
    ExSendEvent(ElevatorSet, 11, 0);
    EXPECT_FALSE(ReconnectPosted());
    std::string log = Log();
    EXPECT_NE(log.find("TransmitClientEvent failed! (Event=65694, Param=2, nGroup=1, fSame=0"), std::string::npos);
    EXPECT_NE(log.find("Too many TransmitClientEvent errors received - 0xDEADBEEF timer killed, posting "
                       "WM_RESIMCONNECT..."),
              std::string::npos) << log;
}

TEST_F(Sending, TwoParameterSendsCountTheirFailuresApart) {
    TransmitErrorsReconnect = 2;
    ASSERT_TRUE(FailNext("TransmitClientEvent", 1));
    ExSendEvent(ElevatorSet, 1, 0);
    ASSERT_TRUE(FailNext("TransmitClientEvent_EX1", 1));
    ExSendEvent2(ElevatorSet, 1, 2);
    EXPECT_FALSE(ReconnectPosted()) << "one failure of each kind";
    ASSERT_TRUE(FailNext("TransmitClientEvent_EX1", 1));
    ExSendEvent2(ElevatorSet, 3, 4);
    WPARAM reason = 0;
    EXPECT_TRUE(ReconnectPosted(&reason));
    EXPECT_EQ(reason, 0xDEAFDEFFu);
    EXPECT_FALSE(SimConnectReady);
    std::string log = Log();
    EXPECT_NE(log.find("TransmitClientEvent_Ex1 failed! (Event=65694, Param1=3, Param2=4"), std::string::npos);
    EXPECT_NE(log.find("Too many TransmitClientEvent_Wz1 errors received - 0xDEADBEEF timer killed, posting "
                       "WM_RESIMCONNECT..."),
              std::string::npos) << log;
}

TEST_F(Sending, TwoParameterSendAndItsRingEntry) {
    LogOptions |= LogBit(8);
    ExSendEvent2(AxisThrottleSet, -7, 123456);
    uint32_t id = 0;
    std::vector<uint32_t> args;
    ASSERT_TRUE(WaitFor([&] {
        for (const std::string& line : sim.Journal()) {
            args.clear();
            if (ParseCall(line, "TransmitClientEvent_EX1", &id, &args)) return true;
        }
        return false;
    }));
    // object, event, group 1, flags 0, the two parameters, three zeros
    std::vector<uint32_t> expected = {0, AxisThrottleSet, 1, 0, static_cast<uint32_t>(-7), 123456, 0, 0, 0};
    EXPECT_EQ(args, expected);
    const SentEvent* e = FindSentEvent(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->control, AxisThrottleSet);
    EXPECT_EQ(e->parameter, static_cast<uint32_t>(-7));
    EXPECT_EQ(e->objectId, 7u);
    EXPECT_NE(Log().find("TransmitClientEvent sent: Event=65765, Param1=-7, Param2=123456"), std::string::npos);
}

TEST_F(Sending, RingKeepsTheLast256SendsBySendId) {
    EXPECT_EQ(FindSentEvent(0), nullptr);
    const int total = SentEventRingSize + 44;
    for (int i = 0; i < total; i++) ExSendEvent(ElevatorSet, static_cast<DWORD>(i), 0);
    std::vector<Arrived> got = WaitTransmits(total);
    ASSERT_EQ(got.size(), static_cast<size_t>(total));
    for (int i = 0; i < total; i++) {
        const SentEvent* e = FindSentEvent(got[i].sendId);
        if (i < total - SentEventRingSize) {
            EXPECT_EQ(e, nullptr) << "send " << i << " should have been overwritten";
            continue;
        }
        ASSERT_NE(e, nullptr) << "send " << i;
        EXPECT_EQ(e->control, ElevatorSet);
        EXPECT_EQ(e->parameter, static_cast<uint32_t>(got[i].data));
        EXPECT_EQ(e->objectId, 7u);
    }
}

TEST_F(Sending, SendersOnSeveralThreadsAllArrive) {
    const int threads = 4, each = 50;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; t++)
        senders.emplace_back([t] {
            for (int i = 0; i < each; i++) ExSendEvent(ElevatorSet, static_cast<DWORD>(t * 1000 + i), 0);
        });
    for (std::thread& s : senders) s.join();
    std::vector<Arrived> got = WaitTransmits(threads * each);
    ASSERT_EQ(got.size(), static_cast<size_t>(threads * each));
    std::vector<int> seen(threads * 1000, 0);
    for (const Arrived& a : got) {
        ASSERT_TRUE(a.data >= 0 && a.data < threads * 1000);
        seen[a.data]++;
        // The ring pairs each send id with its own control and parameter.
        const SentEvent* e = FindSentEvent(a.sendId);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->parameter, static_cast<uint32_t>(a.data));
    }
    for (int t = 0; t < threads; t++)
        for (int i = 0; i < each; i++) EXPECT_EQ(seen[t * 1000 + i], 1) << t << " " << i;
}

}  // namespace
