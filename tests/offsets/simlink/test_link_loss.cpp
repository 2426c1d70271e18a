// A link broken under a running program, end to end: the stand-in breaks the
// main or the AI connection (or fails the program's sends) while its window
// stays, and TAVRIX7 must notice, say so once, come back, and serve live
// values again through the IPC protocol.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim_link_fixture.h"

namespace {

const char LostMain[] = "**** Main SimConnect connection lost (CallDispatch returned 0xC00000B0): Re-connecting now...";
const char LostAi[] = "**** AI traffic SimConnect connection lost (CallDispatch returned 0xC00000B0): re-opening it now...";
const char Opened[] = "SimConnect_Open succeeded";
const char TooManyFailures[] = "Too many TransmitClientEvent_Wz1 errors received";
const char Stalled[] = "**** SimConnect Data Stalled! Re-connecting now ... ****";
const char Trying[] = "Trying to connect...";
constexpr UINT TwoParameterControl = 0x51C;   // the internal window's two-parameter request
constexpr uint32_t KohlsmanSet = 66040;

class LinkLoss : public SimLink {
protected:
    // A new airspeed in the stand-in shows at 0x02BC.
    bool LiveValueArrives(double knots) {
        if (!sim.Ok("set user \"AIRSPEED INDICATED\" " + std::to_string(knots) + " knots")) return false;
        uint32_t want = uint32_t(knots * 128 + 0.5);
        return WaitFor([&] { return Read<uint32_t>(0x02BC) == want; });
    }
    size_t LogCount(const std::string& what) { return Count(folder->Log(), what); }
    // Connections the stand-in holds under that client name.
    size_t Connections(const std::string& name) {
        std::vector<std::string> lines;
        sim.Command("conns", &lines);
        size_t n = 0;
        for (const std::string& l : lines)
            if (l.size() > name.size() && l.compare(l.size() - name.size(), name.size(), name) == 0 &&
                l[l.size() - name.size() - 1] == ' ')
                n++;
        return n;
    }
    HWND Internal() {
        HWND w = nullptr;
        WaitFor([&] { return (w = IpcFindWindow("AVRXINTERNAL", tavrix.Id())) != nullptr; });
        return w;
    }
};

// A dropped main connection, in two runs. With a retry period (InitialStallTime)
// of 15 s the reopen must come at once, twice in a row: a program that waited
// for the connect timer would take 15 s, the 10 s fallback or the 20 s default
// even longer. With a retry period of 4 s the simulator refuses the first
// reopen, and the connect timer's retry must bring the link back one retry
// period later: not at once, not at the 10 s fallback or the 20 s default.
struct DropRun {
    const char* name;
    int stallTime;           // InitialStallTime: the connect timer's retry period in seconds
    int refused[2];          // reopens the simulator refuses, per drop
    int drops;
};

const DropRun DropRuns[] = {
    {"ReopenedAtOnce", 15, {0, 0}, 2},
    {"RefusedReopenRetriedAfterTheRetryPeriod", 4, {1, 0}, 1},
};

void PrintTo(const DropRun& run, std::ostream* os) { *os << run.name; }

class LinkDrop : public LinkLoss, public ::testing::WithParamInterface<DropRun> {};

TEST_P(LinkDrop, MainConnectionDroppedComesBackWithLiveData) {
    const DropRun& run = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        Start(std::string("linkloss_main_") + run.name, "InitialStallTime=" + std::to_string(run.stallTime) + "\r\n"));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(LiveValueArrives(101.5));
    const long period = run.stallTime * 1000L;
    for (int n = 0; n < run.drops; n++) {
        SCOPED_TRACE(n);
        int refused = run.refused[n];
        size_t opens = LogCount(Opened), tries = LogCount(Trying);
        if (refused) {
            ASSERT_TRUE(sim.Ok("refuse " + std::to_string(refused)));
        }
        ASSERT_TRUE(sim.Ok("drop TAVRIX7"));
        ASSERT_TRUE(WaitFor([&] { return LogCount(LostMain) == size_t(n) + 1; })) << folder->Log();
        if (refused) {
            EXPECT_TRUE(WaitFor([&] { return Title(main).find(": Trying to connect...") != std::string::npos; }))
                << Title(main);
        }
        ASSERT_TRUE(WaitFor([&] { return LogCount(Opened) == opens + 1; })) << folder->Log();
        std::string log = folder->Log();
        // One try per refusal, then the one taken; no try doubled.
        ASSERT_EQ(Count(log, Trying) - tries, size_t(refused) + 1) << log;
        // All stamps are the program's own log times. The first reopen follows
        // the loss line in the same call (right: some milliseconds); waiting
        // for the connect timer would take the retry period (15 s in the
        // run that checks this), the 10 s fallback or the 20 s default.
        long lost = LogLineTime(log, LostMain, n), first = LogLineTime(log, Trying, tries);
        EXPECT_LT(first - lost, 5000) << log;
        // Each refused try is followed by one retry period (right: 4 s);
        // wrong: a retry at once, the 10 s fallback, the 20 s default.
        for (size_t i = tries + 1; i <= tries + size_t(refused); i++) {
            long gap = LogLineTime(log, Trying, i) - LogLineTime(log, Trying, i - 1);
            EXPECT_GE(gap, period - 500) << i << "\n" << log;
            EXPECT_LT(gap, 7000) << i << "\n" << log;
        }
        EXPECT_TRUE(WaitFor([&] { return Title(main).find(": Connected") != std::string::npos; }))
            << Title(main);
        EXPECT_TRUE(LiveValueArrives(121.5 + n)) << Read<uint32_t>(0x02BC) << "\n" << folder->Log();
    }
    std::string log = folder->Log();
    EXPECT_EQ(Count(log, "Data not received in required time limit"), 0u) << log;   // no stall was needed
    EXPECT_EQ(Count(log, LostMain), size_t(run.drops)) << log;
    EXPECT_TRUE(WaitFor([&] { return Connections("TAVRIX7") == 1; })) << Connections("TAVRIX7");
}

INSTANTIATE_TEST_SUITE_P(Runs, LinkDrop, ::testing::ValuesIn(DropRuns),
                         [](const ::testing::TestParamInfo<DropRun>& info) { return std::string(info.param.name); });

// The user aircraft's data stops while the pipe stays open: the stall check
// reconnects, and when the simulator refuses the reopen the connect timer
// retries it, one try per retry period, until it is taken. The AI connection
// waits for the main one, so it takes none of the refusals.
TEST_F(LinkLoss, StalledDataReconnectsAlsoWhenReopensAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Start("linkloss_stall", "InitialStallTime=3\r\nNormalStallTime=2\r\n"));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(LiveValueArrives(101.5));
    struct Round {
        int refused;
        double knots;
    } rounds[] = {{2, 111.5}, {0, 121.5}};
    size_t n = 0;
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.refused);
        // Flying and ready to fly, else the stall check waits.
        ASSERT_TRUE(WaitFor([&] {
            sim.Command("raw TAVRIX7 " + RawWords({1, 15, 4, 0, 0}));
            sim.Command("raw TAVRIX7 " + RawWords({1, 15, 4, 1, 0x3F800000}));
            return Read<uint16_t>(0x3364) == 0;
        }));
        size_t opens = LogCount(Opened), tries = LogCount(Trying);
        ASSERT_TRUE(sim.Ok("refuse " + std::to_string(r.refused)));
        ASSERT_TRUE(sim.Ok("stall TAVRIX7"));
        ASSERT_TRUE(WaitFor([&] { return LogCount(Stalled) == n + 1; })) << folder->Log();
        if (r.refused) {
            EXPECT_TRUE(WaitFor([&] { return Title(main).find(": Trying to connect...") != std::string::npos; }))
                << Title(main);
        }
        ASSERT_TRUE(WaitFor([&] { return LogCount(Opened) == opens + 1; }, 60000)) << folder->Log();
        std::string log = folder->Log();
        // Taken at the try after the refused ones, each try a retry period
        // (3 s) after the one before: one chain, no try doubled.
        EXPECT_EQ(Count(log, Trying) - tries, size_t(r.refused) + 1) << log;
        for (size_t i = tries + 1; i <= tries + size_t(r.refused); i++)
            EXPECT_GE(LogLineTime(log, Trying, i) - LogLineTime(log, Trying, i - 1), 2500) << i << "\n" << log;
        EXPECT_TRUE(WaitFor([&] { return Title(main).find(": Connected") != std::string::npos; }))
            << Title(main);
        EXPECT_TRUE(LiveValueArrives(r.knots)) << Read<uint32_t>(0x02BC) << "\n" << folder->Log();
        n++;
    }
    std::string log = folder->Log();
    EXPECT_EQ(Count(log, Stalled), 2u) << log;
    EXPECT_EQ(Count(log, "Failed on SimConnect_Open for AI Traffic Client"), 0u) << log;
    // The stand-in sees the old connections' ends in its own time.
    EXPECT_TRUE(WaitFor([&] { return Connections("TAVRIX7") == 1; })) << Connections("TAVRIX7");
    EXPECT_TRUE(WaitFor([&] { return Connections("TAVRIX7_AItraffic") == 1; })) << Connections("TAVRIX7_AItraffic");
}

// Only the AI connection breaks: it is opened again at once with its
// subscriptions, and the main link neither reconnects nor stops.
TEST_F(LinkLoss, AiConnectionDroppedReopensBesideTheRunningMainLink) {
    ASSERT_NO_FATAL_FAILURE(Start("linkloss_ai", ""));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(WaitFor([&] { return Connections("TAVRIX7_AItraffic") == 1; })) << Connections("TAVRIX7_AItraffic");
    ASSERT_TRUE(LiveValueArrives(90.5));
    size_t journal = sim.Journal().size();
    ASSERT_TRUE(sim.Ok("drop TAVRIX7_AItraffic"));
    ASSERT_TRUE(LogHas(LostAi)) << folder->Log();
    EXPECT_TRUE(WaitFor([&] { return Connections("TAVRIX7_AItraffic") == 1; }));
    // The subscriptions follow the open.
    EXPECT_TRUE(WaitFor([&] {
        std::vector<std::string> lines = sim.Journal();
        for (size_t i = journal; i < lines.size(); i++)
            if (lines[i].find("TAVRIX7_AItraffic") != std::string::npos &&
                lines[i].find("SubscribeToSystemEvent 12 \"ObjectAdded\"") != std::string::npos)
                return true;
        return false;
    })) << "not subscribed again";
    EXPECT_TRUE(LiveValueArrives(95.5));
    // Controls still go out on the main link.
    HWND internal = Internal();
    ASSERT_NE(nullptr, internal);
    SendMessageA(internal, TwoParameterControl, KohlsmanSet, LPARAM((uint64_t(1011) << 32) | 3));
    EXPECT_TRUE(sim.JournalHas("TransmitClientEvent_EX1 0 " + std::to_string(KohlsmanSet) + " 1 0 1011 3", Patience));
    std::string log = folder->Log();
    EXPECT_EQ(Count(log, Opened), 1u) << log;
    EXPECT_EQ(Count(log, LostMain), 0u) << log;
}

// The layer fails every transmission for a while: the failures in a row make
// one reconnect, and the new connection (healed) carries controls again.
TEST_F(LinkLoss, FailingSendsReconnectOnceThenControlsFlow) {
    ASSERT_NO_FATAL_FAILURE(Start("linkloss_sends", "TransmitErrorsReconnect=5\r\n"));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(sim.Ok("failhr TAVRIX7 TransmitClientEvent_EX1 1000"));
    HWND internal = Internal();
    ASSERT_NE(nullptr, internal);
    for (int i = 0; i < 40; i++)
        SendMessageA(internal, TwoParameterControl, KohlsmanSet, LPARAM((uint64_t(1000 + i) << 32) | 1));
    ASSERT_TRUE(WaitFor([&] { return LogCount(Opened) == 2; })) << folder->Log();
    // Healed: the next control reaches the simulator on the new connection.
    ASSERT_TRUE(WaitFor([&] {
        SendMessageA(internal, TwoParameterControl, KohlsmanSet, LPARAM((uint64_t(1099) << 32) | 9));
        return sim.JournalHas("TransmitClientEvent_EX1 0 " + std::to_string(KohlsmanSet) + " 1 0 1099 9", 200);
    })) << folder->Log();
    std::string log = folder->Log();
    EXPECT_EQ(Count(log, TooManyFailures), 1u) << log;
    EXPECT_EQ(Count(log, "TransmitClientEvent_Ex1 failed!"), 5u) << log;
    EXPECT_EQ(Count(log, Opened), 2u) << log;
    EXPECT_TRUE(LiveValueArrives(88.5));
}

}  // namespace
