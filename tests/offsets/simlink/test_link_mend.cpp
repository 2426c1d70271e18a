// The mend of a broken link, in process against a windowless stand-in: the
// program's own connection code, its notification window and a stand-in for
// the internal window, pumped by hand so that what is still queued when the
// mend runs can be seen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/control_send.h"
#include "core/settings/options.h"
#include "core/timers/sim_search.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/simlink/sim_connection.h"
#include "program_log.h"
#include "tests/simconnect/standin_control.h"

namespace {

const char LostLine[] = "**** Main SimConnect connection lost (CallDispatch returned 0xC00000B0): Re-connecting now...";
constexpr uint32_t KohlsmanSet = 66040;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
}

bool Pending(HWND window, UINT message) {
    MSG m;
    return PeekMessageA(&m, window, message, message, PM_NOREMOVE | PM_NOYIELD) != 0;
}

// Takes the OPEN reply off a new connection without the program's dispatcher,
// as if the connection had long been registered.
bool SwallowOpen() {
    bool open = false;
    auto collect = [](SIMCONNECT_RECV* m, DWORD, void* ctx) {
        if (m->dwID == SIMCONNECT_RECV_ID_OPEN) *static_cast<bool*>(ctx) = true;
    };
    bool ok = WaitFor([&] {
        MSG m;
        while (PeekMessageA(&m, SimConnectWindow, WM_SIMDATAREADY, WM_SIMDATAREADY, PM_REMOVE)) {
        }
        SimConnect_CallDispatch(SimConnectHandle, collect, &open);
        return open;
    });
    SimConnectReady = ok;
    return ok;
}

class LinkMend : public ::testing::Test {
protected:
    Standin sim;
    std::string dir;
    void SetUp() override {
        dir = StartTestLog("linkmend_");
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(sim.Start("linkmend_" + test + "_" + std::to_string(GetCurrentProcessId())));
        UseAIClient = false;
        AutoConnectToSim = true;
        InitialStallTime = 1;
        RunInitialStallTime = 1;
        TransmitErrorsReconnect = 2;
        InternalWindowHandle = CreateWindowExA(0, "STATIC", "internal", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                               nullptr);
        ASSERT_NE(InternalWindowHandle, nullptr);
        ASSERT_TRUE(SimConnectStart(1));
        ASSERT_TRUE(SwallowOpen());
    }
    void TearDown() override {
        SimConnectEnd();
        if (SimSearchTimerId) KillTimer(nullptr, SimSearchTimerId);
        SimSearchTimerId = 0;
        DestroyWindow(InternalWindowHandle);
        InternalWindowHandle = nullptr;
        TransmitErrorsReconnect = 5;
        CloseLogFile();
    }
    std::string Log() {
        CloseLogFile();
        std::string text = ReadTextFile(dir + "TAVRIX7.log");
        StartNewLogFile(2);
        return text;
    }
    // Breaks the main connection from the stand-in's side and waits for the
    // layer's notice, leaving it queued.
    void Break(const std::string& how) {
        ASSERT_TRUE(sim.Ok(how + " TAVRIX7"));
        ASSERT_TRUE(WaitFor([] { return Pending(SimConnectWindow, WM_SIMDATAREADY); }));
        // A goodbye queued before the end has a notice of its own: wait for
        // the end itself, which fails the sends.
        ASSERT_TRUE(WaitFor([] { return SimConnect_RequestSystemState(SimConnectHandle, 99, "Sim") != S_OK; }));
    }
    // The one notice the break left (a notice of the new connection that the
    // mend opens must not reach the program's dispatcher here).
    void DeliverNotice() {
        MSG m;
        if (PeekMessageA(&m, SimConnectWindow, WM_SIMDATAREADY, WM_SIMDATAREADY, PM_REMOVE)) DispatchMessageA(&m);
    }
    size_t MainConnections() {
        std::vector<std::string> lines;
        sim.Command("conns", &lines);
        size_t n = 0;
        for (const std::string& l : lines)
            if (l.size() > 8 && l.compare(l.size() - 8, 8, " TAVRIX7") == 0) n++;
        return n;
    }
};

// Sends failing on the broken pipe have asked for a reconnect of their own by
// the time the notice is handled: the one reconnect answers both.
TEST_F(LinkMend, BrokenPipeReconnectsOnceAlsoWhenFailedSendsAskedForIt) {
    struct Case {
        int failedSends;
        bool requestQueued;
    } cases[] = {{0, false}, {1, false}, {3, true}};
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failedSends);
        HANDLE before = SimConnectHandle;
        ASSERT_NO_FATAL_FAILURE(Break("drop"));
        for (int i = 0; i < c.failedSends; i++) ExSendEvent2(KohlsmanSet, 1000 + i, 1);
        EXPECT_EQ(c.requestQueued, Pending(InternalWindowHandle, WM_RESIMCONNECT));
        DeliverNotice();
        n++;
        EXPECT_NE(SimConnectHandle, nullptr);
        EXPECT_NE(SimConnectHandle, before);
        EXPECT_FALSE(Pending(InternalWindowHandle, WM_RESIMCONNECT));
        EXPECT_TRUE(WaitFor([&] { return MainConnections() == 1; }));
        ASSERT_TRUE(SwallowOpen());
        // The failures of the broken pipe do not count against the new one.
        ExSendEvent2(KohlsmanSet, 77, 1);
        EXPECT_TRUE(sim.JournalHas("TransmitClientEvent_EX1 0 " + std::to_string(KohlsmanSet) + " 1 0 77 1", Patience));
        EXPECT_FALSE(Pending(InternalWindowHandle, WM_RESIMCONNECT));
    }
    std::string log = Log();
    EXPECT_EQ(Count(log, LostLine), n) << log;
    EXPECT_EQ(Count(log, "Trying to connect..."), n + 1) << log;   // the first open and one per mend
}

// The simulator's side does not take the reopen: the connect timer takes over
// at the retry interval and brings the link back.
TEST_F(LinkMend, RefusedReopenIsRetriedByTheConnectTimer) {
    ASSERT_TRUE(sim.Ok("refuse 1"));
    ASSERT_NO_FATAL_FAILURE(Break("drop"));
    DeliverNotice();
    EXPECT_EQ(SimConnectHandle, nullptr);
    EXPECT_NE(SimSearchTimerId, 0u);
    DWORD start = GetTickCount();
    ASSERT_TRUE(WaitFor([] {
        MSG m;
        while (PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageA(&m);
        return SimConnectHandle != nullptr;
    }));
    EXPECT_GE(GetTickCount() - start, 900u);   // not before the retry interval (1 s here)
    EXPECT_TRUE(SwallowOpen());
    std::string log = Log();
    EXPECT_EQ(Count(log, LostLine), 1u) << log;
    EXPECT_EQ(Count(log, "Trying to connect..."), 3u) << log;   // first open, refused reopen, retry
}

// A link that ends with the simulator's goodbye is no lost link: nothing is
// logged or reopened here (the quit handling and the window monitor decide).
TEST_F(LinkMend, GoodbyeThenEndIsNotMended) {
    HANDLE before = SimConnectHandle;
    ASSERT_NO_FATAL_FAILURE(Break("quitconn"));
    DeliverNotice();
    EXPECT_EQ(SimConnectHandle, before);
    EXPECT_EQ(MainConnections(), 0u);
    std::string log = Log();
    EXPECT_EQ(Count(log, LostLine), 0u) << log;
    EXPECT_EQ(Count(log, "Trying to connect..."), 1u) << log;
}

}  // namespace
