// The simulator's frame, 6 Hz and one-second events, driven in-process with
// fabricated messages and prepared state; what goes to the simulator is read
// back from SimStandin.exe's journal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/timers/heartbeat.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_frames.h"
#include "offsets/simlink/sim_link.h"
#include "offsets/simvars/simvar_table.h"
#include "program_log.h"
#include "tests/simconnect/standin_control.h"

namespace {

// A kind 7 message: event data at 20, frame rate at 24, simulation rate at 28.
std::vector<uint8_t> FrameMessage(float simulationRate, uint32_t size = 32) {
    std::vector<uint8_t> m(size < 32 ? 32 : size, 0);
    uint32_t header[3] = {size, 1, 7};
    memcpy(m.data(), header, sizeof header);
    memcpy(m.data() + 28, &simulationRate, sizeof simulationRate);
    return m;
}

void SendFrame(float rate = 1.0f) {
    std::vector<uint8_t> m = FrameMessage(rate);
    OnFrameMessage(m.data(), 32);
}

uint16_t Word(uint16_t offset) { return PeekOffset<uint16_t>(offset); }

// Runs `frames` until one run of it takes less than `ms`, with `prepare`
// before each run: a busy machine may stop this thread between two frames,
// and frames spaced wider than that are not what the check is about.
template <typename Prepare, typename Frames>
bool FramesWithin(int ms, Prepare prepare, Frames frames) {
    for (int attempt = 0; attempt < 20; attempt++) {
        prepare();
        auto start = std::chrono::steady_clock::now();
        frames();
        if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms)) return true;
    }
    return false;
}

class Frames : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = StartTestLog("frames_");
        memset(OffsetReadImage, 0, OffsetAreaSize);
        memset(OffsetWriteImage, 0, OffsetAreaSize);
        UpdateTickOffsets();
        InStopSequence = false;
        ftmSimStart = false;
        mainftmStart = true;
        myftm = true;
        SimConnectHandle = nullptr;
        FlyingPeriodTick = 0;
        GetNearestAirports = false;
        AiScanTick = 0;
        StartEverythingTick = 0;
        UserAircraftRequestTick = 0;
    }
    void TearDown() override { CloseLogFile(); }
    std::string Log() {
        CloseLogFile();
        return ReadTextFile(dir + "TAVRIX7.log");
    }
};

TEST_F(Frames, EachFrameCountsAndRunsTheRegularActionsAtMostEvery10ms) {
    uint16_t before = Word(0x336C);
    for (int i = 0; i < 5; i++) {
        Sleep(15);
        SendFrame();
    }
    EXPECT_EQ(Word(0x336C), before + 5) << "one run of the regular actions per frame";
    // Frames within 10 ms of the last run do not repeat the actions.
    ASSERT_TRUE(FramesWithin(
        10,
        [&] {
            Sleep(15);
            before = Word(0x336C);
        },
        [] {
            SendFrame();
            SendFrame();
            SendFrame();
        }));
    EXPECT_EQ(Word(0x336C), before + 1);
}

TEST_F(Frames, NothingRunsBeforeSimStartOrDuringTheStopOrForAShortMessage) {
    ftmSimStart = true;
    uint16_t before = Word(0x336C);
    Sleep(15);
    SendFrame();
    EXPECT_EQ(Word(0x336C), before) << "no regular actions before the first SimStart";
    EXPECT_NE(Word(0x0274), 0) << "the frame figures are kept all the same";

    ftmSimStart = false;
    InStopSequence = true;
    PokeOffset<uint16_t>(0x0274, 0);
    uint32_t count = FrameRingACount;
    Sleep(15);
    SendFrame();
    EXPECT_EQ(FrameRingACount, count + 1) << "the sample is still stored";
    EXPECT_EQ(Word(0x0274), 0) << "but no frame event runs in the stop sequence";
    InStopSequence = false;

    std::vector<uint8_t> shortMessage = FrameMessage(1.0f, 28);
    count = FrameRingACount;
    OnFrameMessage(shortMessage.data(), 28);
    OnFrameMessage(nullptr, 32);
    EXPECT_EQ(FrameRingACount, count) << "a message without the rate field is dropped";
}

TEST_F(Frames, FramesAbove200FpsStoreTheCurrentAverageAgain) {
    for (int i = 0; i < FrameRingASize + 1; i++) {
        Sleep(20);
        SendFrame();
    }
    EXPECT_GT(FrameRateAverage, 5.0);
    EXPECT_LT(FrameRateAverage, 60.0);
    for (int i = 0; i < 3; i++) {
        float average = 0, stored = -1;
        ASSERT_TRUE(FramesWithin(
            5, [] {},
            [&] {
                SendFrame();
                average = static_cast<float>(FrameRateAverage);
                SendFrame();   // well under 5 ms after the last one
                stored = FrameRingA[(FrameRingACount - 1) % FrameRingASize];
            }));
        EXPECT_EQ(stored, average);
    }
}

TEST_F(Frames, FrameRateWordAndSimulationRate) {
    struct Case {
        double average;
        uint16_t word;
    } cases[] = {
        {0.0, 65535},    // no rate yet
        {0.01, 65535},   // the first frame of a run: 32768 / 0.01 would wrap the word
        {0.5, 65535},    // 65536.5
        {0.6, 54613},
        {1.0, 32768},
        {64.0, 512},
    };
    for (const Case& c : cases) {
        FrameRateAverage = c.average;
        OnFrameEvent();
        EXPECT_EQ(Word(0x0274), c.word) << c.average;
    }
    ftmSimStart = true;   // the regular actions would move TickNow on
    std::vector<uint8_t> m = FrameMessage(4.0f);
    OnFrameMessage(m.data(), 32);
    EXPECT_EQ(Word(0x0C1A), 1024);
    EXPECT_EQ(LastFrameTick, TickNow);
    EXPECT_EQ(LastEventTick, TickNow);
}

TEST_F(Frames, LanFrameIntervalNeverDividesByZero) {
    struct Case {
        double average;
        uint32_t figure;
        int interval;
    } cases[] = {
        {0.9, 0, 50},    // sum 14.4 over 16 samples: figure 0 in the first frames of a run
        {20.0, 20, 17},
        {60.0, 60, 5},
        {200.0, 200, 5},
        {8.0, 8, 43},
    };
    for (const Case& c : cases) {
        FrameRateAverage = c.average;
        for (int i = 0; i < FrameRingBSize; i++) OnFrameEvent();   // fills ring B
        EXPECT_EQ(LanFrameFigure, c.figure) << c.average;
        EXPECT_EQ(LanFrameInterval, c.interval) << c.average;
    }
}

TEST_F(Frames, FlyingPeriodSumsFramesAndTime) {
    ftmSimStart = true;
    FrameRateAverage = 30.0;
    double frames = RunFrameSum, time = RunTimeSum;
    FlyingFrameSum = FlyingTimeSum = 0;
    FlyingPeriodTick = TickNow - 100;
    OnFrameEvent();
    EXPECT_EQ(FlyingPeriodTick, TickNow);
    EXPECT_DOUBLE_EQ(FlyingTimeSum, 100.0);
    EXPECT_DOUBLE_EQ(FlyingFrameSum, 3000.0);
    EXPECT_DOUBLE_EQ(RunTimeSum - time, 100.0);
    EXPECT_DOUBLE_EQ(RunFrameSum - frames, 3000.0);
    EXPECT_EQ(RunningTimeMs, static_cast<uint32_t>(RunTimeSum));
}

// The internal window stands in as the target of the reconnect request.
class StallWindow {
public:
    StallWindow() {
        window_ = CreateWindowExA(0, "STATIC", "stall", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        InternalWindowHandle = window_;
    }
    ~StallWindow() {
        InternalWindowHandle = nullptr;
        DestroyWindow(window_);
    }
    // Reconnect requests posted since the last call.
    int Posted() {
        int n = 0;
        MSG msg;
        while (PeekMessageA(&msg, window_, WM_RESIMCONNECT, WM_RESIMCONNECT, PM_REMOVE))
            if (msg.wParam == 0xDEAFDEAF) n++;
        return n;
    }

private:
    HWND window_;
};

void PrepareFlyingWithData() {
    myftm = false;
    OffsetReadImage[0x026D] = 2;   // cockpit view: flying
    OffsetReadImage[0x062B] = 1;   // parked: nothing is started here
    StallCountdown = 0;            // a data message just came
}

TEST_F(Frames, DataStallCountsDownThenReconnectsOrOnlyWarns) {
    struct Case {
        int normalStallTime;
        int posts;
        int countdownAfterFourth;
    } cases[] = {{2, 1, 1}, {-2, 0, 3}};
    StallWindow window;
    for (const Case& c : cases) {
        NormalStallTime = c.normalStallTime;
        PrepareFlyingWithData();
        std::vector<int> seen;
        for (int i = 0; i < 3; i++) {
            OnOneSecondEvent();
            seen.push_back(StallCountdown);
            EXPECT_EQ(window.Posted(), 0);
        }
        EXPECT_EQ(seen, (std::vector<int>{3, 2, 1})) << c.normalStallTime;
        OnOneSecondEvent();
        EXPECT_EQ(window.Posted(), c.posts) << c.normalStallTime;
        EXPECT_EQ(StallCountdown, c.countdownAfterFourth) << c.normalStallTime;
    }
    NormalStallTime = 2;
    std::string log = Log();
    EXPECT_NE(log.find("#### ERROR: No SimConnect data seen for more than set stall time - will attempt to reconnect..."),
              std::string::npos);
    EXPECT_NE(log.find("#### ERROR: No SimConnect data seen for more than set stall time!\r\n"), std::string::npos);
}

TEST_F(Frames, DataStallWaitsWhileNotFlyingPausedInMenuOrWithoutTheAircraft) {
    struct Case {
        const char* what;
        uint16_t offset;
        uint16_t value;
        bool missingAircraft;
    } cases[] = {
        {"not flying", 0x026D, 0, false},
        {"not ready", 0x3364, 1, false},
        {"paused", 0x0264, 1, false},
        {"no aircraft id", 0, 0, true},
    };
    NormalStallTime = 2;
    StallWindow window;
    for (const Case& c : cases) {
        PrepareFlyingWithData();
        StallCountdown = 1;
        if (c.offset) PokeOffset<uint16_t>(c.offset, c.value);
        myftm = c.missingAircraft;
        UserAircraftRequestTick = 0;
        OnOneSecondEvent();
        EXPECT_EQ(StallCountdown, 1) << c.what;
        EXPECT_EQ(window.Posted(), 0) << c.what;
        if (c.offset) PokeOffset<uint16_t>(c.offset, 0);
    }
}

TEST_F(Frames, MissingUserAircraftIdFallsBackToTheDefaultAfter5s) {
    fStartedSim = 0;
    myftm = true;
    UserAircraftRequestTick = TickNow - 4000;
    OnOneSecondEvent();
    EXPECT_TRUE(myftm) << "4 s is not long enough";
    UserAircraftRequestTick = TickNow - 5001;
    OnOneSecondEvent();
    EXPECT_FALSE(myftm);
    EXPECT_EQ(fStartedSim & 1, 1u);
    EXPECT_NE(Log().find("User Aircraft ID not supplied -- trying default"), std::string::npos);
    fStartedSim = 0;
}

TEST_F(Frames, StartEverythingOnceWhenFlyingAndNotParked) {
    StartEverythingPending = true;
    OffsetReadImage[0x026D] = 2;
    OffsetReadImage[0x062B] = 1;
    OnOneSecondEvent();
    EXPECT_TRUE(mainftmStart) << "parked";
    OffsetReadImage[0x062B] = 0;
    uint32_t before = TickNow;
    OnOneSecondEvent();
    uint32_t after = TickNow;   // the start's own log lines move the clock on
    OnOneSecondEvent();
    EXPECT_FALSE(mainftmStart);
    EXPECT_FALSE(StartEverythingPending);
    EXPECT_GE(StartEverythingTick, before);
    EXPECT_LE(StartEverythingTick, after);
    std::string log = Log();
    const std::string line = "-------------------- Starting everything now ----------------------";
    size_t first = log.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(line, first + line.size()), std::string::npos) << "only once";
}

TEST_F(Frames, EngineReverseCaptureBitsClearUnlessHeldAtIdle) {
    // Engine 1 held at idle keeps its bit, engine 2 held with power loses it,
    // engine 3 in reverse keeps it, engine 4 without the hold loses it.
    OffsetReadImage[0x32F8] = 0x10 | 0x20 | 0x40;
    PokeOffset<int16_t>(0x088C, 0);
    PokeOffset<int16_t>(0x0924, 5000);
    PokeOffset<int16_t>(0x09BC, -2000);
    PokeOffset<int16_t>(0x0A54, 0);
    PokeOffset<uint16_t>(0x3410, 0xF0 | 0x0001);
    OperateFrameRateRegularActions();
    EXPECT_EQ(Word(0x3410), 0x10 | 0x40 | 0x0001);
}

TEST_F(Frames, SimConnectTrafficOfTheEvents) {
    Standin sim;
    ASSERT_TRUE(sim.Start("frames_events"));
    HANDLE h = nullptr;
    ASSERT_EQ(SimConnect_Open(&h, "frames_test", nullptr, 0, nullptr, static_cast<DWORD>(-1)), S_OK);
    SimConnectHandle = h;

    // The heartbeat sets up the SquawkBox area once data flows and the
    // simulator is ready to fly.
    fStartedSim = 1;
    SquawkBoxAreaState = -1;
    SB4support = true;
    TimerTick();
    EXPECT_EQ(SquawkBoxAreaState, 1);
    EXPECT_TRUE(sim.JournalHas("MapClientDataNameToID \"SquawkBox Data\" 0", Patience));
    EXPECT_TRUE(sim.JournalHas("AddToClientDataDefinition 2 17 1", Patience));
    EXPECT_TRUE(sim.JournalHas("AddToClientDataDefinition 4 19 1", Patience));
    EXPECT_TRUE(sim.JournalHas("RequestClientData 0 1 2 3 1", Patience));

    auto count = [&](const std::string& text) {
        int n = 0;
        for (const std::string& line : sim.Journal())
            if (line.find(text) != std::string::npos) n++;
        return n;
    };
    // The ident byte goes out once as 2 and is cleared.
    OffsetWriteImage[0x7B93] = 1;
    OnSixHzEvent();
    OnSixHzEvent();
    EXPECT_TRUE(sim.JournalHas("SetClientData 0 4 0 0 x02", Patience));
    Sleep(300);
    EXPECT_EQ(count("SetClientData 0 4 "), 1);
    EXPECT_EQ(OffsetWriteImage[0x7B93], 0);
    EXPECT_EQ(OffsetReadImage[0x7B93], 0);

    // Mode byte: the voice program's mode comes in and lands in 0x7B91; a
    // client's change of 0x7B91 goes out to the area.
    OffsetWriteImage[0x7B91] = 1;
    SquawkBoxReceivedMode = 0;
    SquawkBoxExchange();   // the first exchange sends our byte
    EXPECT_TRUE(sim.JournalHas("SetClientData 0 2 0 0 x01", Patience));
    SquawkBoxReceivedMode = 0;   // the area reports standby off
    SquawkBoxExchange();
    EXPECT_EQ(OffsetWriteImage[0x7B91], 0);
    EXPECT_EQ(OffsetReadImage[0x7B91], 0);
    OffsetWriteImage[0x7B91] = 1;   // a client sets standby
    SquawkBoxExchange();
    EXPECT_TRUE(WaitFor([&] { return count("SetClientData 0 2 0 0 x01") >= 2; }));
    Sleep(300);   // and no more
    EXPECT_EQ(count("SetClientData 0 2 0 0 x01"), 2);
    EXPECT_EQ(OffsetReadImage[0x7B91], 1);

    // One second: AI objects 10 s after starting everything; nearest airports
    // after a move of more than a minute of arc.
    OffsetReadImage[0x026D] = 2;
    OffsetReadImage[0x062B] = 0;
    mainftmStart = false;
    myftm = false;
    StallCountdown = 0;
    ProvideAIdata = true;
    StartEverythingTick = TickNow - 10001;
    AiScanTick = 0;
    GetNearestAirports = true;
    MirrorPlaneLatitude = 51.5;
    MirrorPlaneLongitude = -0.1;
    OnOneSecondEvent();
    EXPECT_EQ(AiScanTick, TickNow);
    EXPECT_TRUE(sim.JournalHas("RequestDataOnSimObjectType 4294967294 3736067759 200000 2", Patience));
    EXPECT_TRUE(sim.JournalHas("RequestDataOnSimObjectType 4294967293 3736067759 200000 3", Patience));
    EXPECT_TRUE(sim.JournalHas("RequestFacilitiesList_EX1 0 4210752250", Patience));
    MirrorPlaneLatitude = 51.51;   // under a minute of arc: no new request
    OnOneSecondEvent();
    Sleep(300);
    EXPECT_EQ(count("RequestFacilitiesList_EX1"), 1);
    EXPECT_EQ(Word(0x736C), 65535) << "no AI aircraft near";

    SimConnectHandle = nullptr;
    SimConnect_Close(h);
    fStartedSim = 0;
}

TEST_F(Frames, EventStallReconnectsUnlessInMenuOrParked) {
    struct Case {
        const char* what;
        uint8_t inMenu, parked, notReady;
        uint32_t silentMs;
        bool reconnects;
    } cases[] = {
        {"10 s without events", 0, 0, 0, 10001, true},
        {"exactly 10 s", 0, 0, 0, 10000, false},
        {"not ready: 30 s allowed", 0, 0, 1, 20000, false},
        {"in the menu", 1, 0, 0, 10001, false},
        {"parked", 0, 1, 0, 10001, false},
    };
    Standin sim;
    ASSERT_TRUE(sim.Start("frames_stall"));
    HANDLE h = nullptr;
    ASSERT_EQ(SimConnect_Open(&h, "frames_stall", nullptr, 0, nullptr, static_cast<DWORD>(-1)), S_OK);
    EventWatchdogArmed = true;
    for (const Case& c : cases) {
        OffsetReadImage[0x3365] = c.inMenu;
        OffsetReadImage[0x062B] = c.parked;
        OffsetReadImage[0x3364] = c.notReady;
        SquawkBoxAreaState = 1;
        LastAiDataTick = 5;
        LastEventTick = TickNow - c.silentMs;
        if (!SimConnectHandle) SimConnectHandle = h;   // the reconnect may have opened another
        OnOneSecondEvent();
        EXPECT_EQ(SquawkBoxAreaState, c.reconnects ? -1 : 1) << c.what;
        EXPECT_EQ(LastAiDataTick, c.reconnects ? 0u : 5u) << c.what;
        if (!c.reconnects && c.silentMs > 10000 && !c.notReady) {
            EXPECT_EQ(LastEventTick, TickNow) << c.what;
        }
    }
    if (SimConnectHandle && SimConnectHandle != h) SimConnect_Close(SimConnectHandle);
    SimConnectHandle = nullptr;
    SimConnect_Close(h);
    SquawkBoxAreaState = -1;
}

TEST_F(Frames, AiDataStallRestartsTheTrafficSubscriptionsWhenFlying) {
    struct Case {
        const char* what;
        uint16_t counted;
        uint32_t silentMs;
        bool everData, flying, paused, inMenu, parked, aiOn, flightSaved, forced;
        bool restarts;
    } cases[] = {
        {"25 s without AI data", 3, 25000, true, true, false, false, false, true, false, false, true},
        {"within the 24 s", 3, 23000, true, true, false, false, false, true, false, false, false},
        {"no AI aircraft counted", 0, 25000, true, true, false, false, false, true, false, false, false},
        {"no AI data ever", 3, 25000, false, true, false, false, false, true, false, false, false},
        {"forced by the log option", 3, 0, false, true, false, false, false, true, false, true, true},
        {"a flight saved: 30 s allowed", 3, 25000, true, true, false, false, false, true, true, false, false},
        {"paused", 3, 25000, true, true, true, false, false, true, false, false, false},
        {"in the menu", 3, 25000, true, true, false, true, false, true, false, false, false},
        {"parked", 3, 25000, true, true, false, false, true, true, false, false, false},
        {"not flying", 3, 25000, true, false, false, false, false, true, false, false, false},
        {"AI data off", 3, 25000, true, true, false, false, false, false, false, false, false},
    };
    Standin sim;
    ASSERT_TRUE(sim.Start("frames_ai_stall"));
    HANDLE h = nullptr;
    ASSERT_EQ(SimConnect_Open(&h, "frames_ai_stall", nullptr, 0, nullptr, static_cast<DWORD>(-1)), S_OK);
    SimConnectHandle = h;
    AiSimConnectHandle = nullptr;
    LastEventTick = 0;   // no event stall
    int saved = TrafficStallTime;
    bool savedAi = ProvideAIdata;
    TrafficStallTime = 5;   // (5 + 1) * 4 s
    auto restarts = [&] {
        int n = 0;
        for (const std::string& line : sim.Journal())
            if (line.find("\"ObjectAdded\"") != std::string::npos) n++;
        return n;
    };
    uint32_t marker = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OffsetReadImage[0x3364] = 1;   // no data stall check
        PokeOffset<uint16_t>(0x02A2, 0);
        PokeOffset<uint16_t>(0x02A4, c.counted);
        OffsetReadImage[0x026D] = c.flying ? 2 : 0;
        PokeOffset<uint16_t>(0x0264, c.paused ? 1 : 0);
        OffsetReadImage[0x3365] = c.inMenu;
        OffsetReadImage[0x062B] = c.parked;
        ProvideAIdata = c.aiOn;
        FlightSavedTick = c.flightSaved ? TickNow : 0;
        LogOptions = c.forced ? LogBit(21) : 0;
        LastAiDataTick = c.everData ? TickNow - c.silentMs : 0;
        int before = restarts();
        OnOneSecondEvent();
        SimConnect_RequestSystemState(h, ++marker, "Sim");
        ASSERT_TRUE(sim.JournalHas("RequestSystemState " + std::to_string(marker), Patience));
        EXPECT_EQ(c.restarts ? 1 : 0, restarts() - before);
        if (c.forced) {
            EXPECT_FALSE(LogOn(21)) << "the forced restart happens once";
        }
        if (c.restarts || (c.everData && c.silentMs > 24000 && !c.flightSaved && c.counted)) {
            EXPECT_EQ(TickNow, LastAiDataTick) << "the wait starts again";
        }
    }
    TrafficStallTime = saved;
    ProvideAIdata = savedAi;
    FlightSavedTick = 0;
    LogOptions = 0;
    SimConnectHandle = nullptr;
    SimConnect_Close(h);
}

}  // namespace
