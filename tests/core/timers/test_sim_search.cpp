// Finding the simulator's window, trying to connect, and noticing it go: with
// Auto-Exit the program ends through Exit, otherwise it searches again. With
// WebSocket Auto-Start on, the connection starts the WebSocket server program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/timers/sim_search.h"
#include "tests/core/window/websocket_standin.h"
#include "tests/simconnect/standin_control.h"
#include "test_support.h"

namespace {

TEST(SimSearchTiming, ConnectDelaysAndRetryPeriod) {
    struct Case {
        int stall;
        uint32_t ms;
    } retry[] = {{20, 20000}, {-30, 30000}, {0, 10000}, {-1, 1000}};
    for (const Case& c : retry) EXPECT_EQ(ConnectRetryMs(c.stall), c.ms) << c.stall;
    EXPECT_EQ(DetectToConnectMs(0, 5, 60), 5000u);   // a manual start
    EXPECT_EQ(DetectToConnectMs(1, 5, 60), 60000u);  // started by the simulator
    EXPECT_EQ(DetectToConnectMs(2, 5, 60), 60000u);
}

// The monitor's "Enum" form accepts any class containing "AceApp" (of any process).
TEST(SimSearchEnum, MonitorAcceptsClassesContainingAceApp) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "AceAppX";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND w = CreateWindowExA(0, "AceAppX", "x", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, w);
    HWND found = nullptr;
    EnumWindows(FindAceAppCallback, reinterpret_cast<LPARAM>(&found));
    EXPECT_NE(nullptr, found);
    char name[64] = "";
    GetClassNameA(found, name, sizeof name);
    EXPECT_NE(nullptr, strstr(name, "AceApp")) << name;
    DestroyWindow(w);
    UnregisterClassA("AceAppX", wc.hInstance);
}

std::string Title(HWND w) {
    char text[256] = "";
    GetWindowTextA(w, text, sizeof text);
    return text;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
}

const char* Connect = "Trying to connect...";

// Starts the stand-in's window (and gives it `command` first) and TAVRIX7;
// returns once the simulator was detected.
void StartBoth(Standin& sim, Process& p, TavrixFolder& f, HWND& main, const std::string& command = "ping") {
    ASSERT_TRUE(sim.Start("search_" + std::to_string(GetCurrentProcessId()), "-window"));
    ASSERT_TRUE(sim.Ok(command));
    ASSERT_NE(nullptr, FindProcessWindow("AceApp", sim.Proc().Id(), Patience));
    ASSERT_TRUE(StartTavrix(p, f));
    main = FindProcessWindow("FS98MAIN", p.Id(), Patience);
    ASSERT_NE(nullptr, main);
    ASSERT_TRUE(WaitFor([&] { return f.Log().find("Simulator detected") != std::string::npos; })) << f.Log();
}

// The first connect attempt, witnessed by its log line (the title of the
// connect delay lasts only 2 s, which a busy machine can miss).
void AttemptFollowsTheDelay(TavrixFolder& f, HWND main) {
    ASSERT_TRUE(WaitFor([&] { return f.Log().find(Connect) != std::string::npos; })) << f.Log();
    std::string log = f.Log();
    // By the log's stamps, the 2 s connect delay of a start by hand; wrong: at
    // once, the 60 s delay of a start by the simulator, or the 20 s retry period.
    long delay = LogLineTime(log, Connect) - LogLineTime(log, "Simulator detected");
    EXPECT_GE(delay, 1900) << log;
    EXPECT_LT(delay, 10000) << log;
    EXPECT_TRUE(WaitFor([&] { return Title(main).find(": Simulator is available: ") != std::string::npos; }))
        << Title(main);
}

TEST(SimSearch, DetectsConnectsAndExitsWithTheSimulator) {
    TavrixFolder f("sim_search_exit", "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nAutoExitWithSim=Yes\r\n"
                                      "DetectToConnectDelay=2\r\nInitialStallTime=-1\r\n");
    Standin sim;
    Process p;
    HWND main = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartBoth(sim, p, f, main, "refuse 100"));   // refused for the whole test
    ASSERT_NO_FATAL_FAILURE(AttemptFollowsTheDelay(f, main));
    // With a stall time of -1 a retry a second after the refused attempt; the
    // title keeps saying so while the opens are refused.
    EXPECT_TRUE(WaitFor([&] { return Count(f.Log(), Connect) >= 2; })) << f.Log();
    EXPECT_TRUE(WaitFor([&] { return Title(main).find(": Simulator is available: Trying to connect...") !=
                                     std::string::npos; })) << Title(main);

    ASSERT_TRUE(sim.Ok("scenario quit"));
    EXPECT_EQ(sim.Proc().Wait(Patience), 0);
    EXPECT_EQ(p.Wait(Patience), 0);
    std::string log = f.Log();
    EXPECT_NE(log.find("MSFS no longer running - exiting"), std::string::npos) << log;
    EXPECT_NE(log.find("Exit requested"), std::string::npos) << log;
}

TEST(SimSearch, SearchesAgainWhenTheSimulatorQuitsWithoutAutoExit) {
    TavrixFolder f("sim_search_again", "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nAutoExitWithSim=No\r\n"
                                       "DetectToConnectDelay=2\r\nDisableMSFSMonitor=Enum\r\n");
    Standin sim;
    Process p;
    HWND main = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartBoth(sim, p, f, main));
    ASSERT_NO_FATAL_FAILURE(AttemptFollowsTheDelay(f, main));
    ASSERT_TRUE(sim.Ok("scenario quit"));
    EXPECT_EQ(sim.Proc().Wait(Patience), 0);
    EXPECT_TRUE(WaitFor([&] { return f.Log().find("MSFS no longer running - trying to find...") != std::string::npos; },
                        Patience)) << f.Log();
    EXPECT_TRUE(WaitFor([&] { return Title(main).find(":  Not ready yet") == std::string::npos &&
                                     Title(main).find(": Simulator not detected") != std::string::npos; }))
        << Title(main);
    EXPECT_TRUE(p.Running());
    EXPECT_EQ(StopTavrix(p), 0);
}

// With Auto-Start on, the connection's start starts the WebSocket server
// program; Exit ends it.
TEST(SimSearch, ConnectingStartsTheWebSocketServerWithAutoStart) {
    TavrixFolder f("sim_search_websocket", "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nAutoExitWithSim=No\r\n"
                                           "DetectToConnectDelay=2\r\nWebSocketServerAutoStart=Yes\r\n");
    ASSERT_TRUE(InstallWebSocketServer(f));
    ServerWatch server(WebSocketServerPath(f));
    Standin sim;
    Process p;
    HWND main = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartBoth(sim, p, f, main));
    EXPECT_EQ(server.Count(), 0u) << "started before the connection";
    ASSERT_NO_FATAL_FAILURE(AttemptFollowsTheDelay(f, main));
    EXPECT_TRUE(WaitFor([&] { return server.Count() == 1; }, 2000 + Patience)) << f.Log();
    EXPECT_TRUE(server.Alive(0));
    std::string log = f.Log();
    size_t run = log.find("Run: \"" + WebSocketServerPath(f) + "\"");
    EXPECT_NE(run, std::string::npos) << log;
    EXPECT_LT(log.find("SimConnect_Open succeeded"), run) << log;
    EXPECT_EQ(StopTavrix(p), 0);
    EXPECT_TRUE(server.Ended(0, Patience));
    EXPECT_EQ(server.Count(), 1u);
}

}  // namespace
