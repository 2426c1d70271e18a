// Add-on and driver DLLs loaded from the program folder, the heartbeat seen
// from outside, and menu commands clicked as a user would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/addon_dlls.h"
#include "core/timers/heartbeat.h"
#include "ipc_client.h"
#include "test_support.h"

namespace {

std::string Probe(const char* name) { return BuildDir() + "\\tests\\probes\\" + name; }

void Install(const TavrixFolder& f, const char* probe, const char* as) {
    ASSERT_TRUE(CopyFileA(Probe(probe).c_str(), (f.folder + as).c_str(), FALSE)) << probe;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The parts appear in the text in this order.
bool InOrder(const std::string& text, std::initializer_list<const char*> parts) {
    size_t at = 0;
    for (const char* part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) return false;
    }
    return true;
}

uint32_t ReadOffset32(HWND main, uint32_t offset) {
    IpcClient c;
    if (!IpcOpen(c, main)) return 0;
    uint8_t* area = IpcAddRead(c, offset, 4);
    uint32_t value = 0;
    if (IpcSend(c) == 1 && area) memcpy(&value, area, 4);
    IpcClose(c);
    return value;
}

// Start-up has finished once the heartbeat runs: the message loop is turning.
bool HeartbeatRunning(HWND main) {
    uint32_t first = ReadOffset32(main, 0xC824);
    return WaitFor([&] { return ReadOffset32(main, 0xC824) != first; });
}

TEST(AddonExports, RegisterDllNeedsTheMainWindowAndAddMenuAddsNothing) {
    EXPECT_EQ(RegisterDLL("test_addon"), 0);
    EXPECT_EQ(ExGenAddMenu(1, "A very long menu text that is longer than sixty-three characters in all", 77), 0);
}

// Frames far faster than a slot: the count rises by one per slot of 45 ms
// and only the call that began a slot says so; it never drops back.
TEST(SlotCounter, RisesOncePerSlotAtAnyFrameRate) {
    RegularActions();
    Sleep(60);
    RegularActions();
    ASSERT_TRUE(SlotStarted);
    uint32_t start = SlotCounter;
    int began = 0;
    DWORD t = GetTickCount();
    for (int i = 0; i < 200; i++) {
        RegularActions();
        began += SlotStarted;
        ASSERT_GE(SlotCounter, start);
    }
    EXPECT_LE(SlotCounter - start, (GetTickCount() - t) / 45 + 2u);
    EXPECT_EQ(static_cast<int>(SlotCounter - start), began);
    Sleep(60);
    RegularActions();
    EXPECT_TRUE(SlotStarted);
    EXPECT_EQ(SlotCounter, start + began + 1u);
}

// One run: the add-on, a DLL that is not one, a full PFC double and a GA28R
// double without GA28RStop. The heartbeat offsets are read meanwhile.
TEST(AddonDlls, StartedChainedAndEndedWithHeartbeatSeenFromOutside) {
    TavrixFolder f("addons_run");
    Install(f, "test_addon.dll", "test_addon.dll");
    Install(f, "not_addon.dll", "not_addon.dll");
    Install(f, "pfc_double.dll", "Dralvix64.DLL");
    Install(f, "ga28r_double_incomplete.dll", "Tolmera64.DLL");
    Process p;
    ASSERT_TRUE(StartTavrix(p, f));
    HWND main = FindProcessWindow("FS98MAIN", p.Id(), Patience);
    ASSERT_NE(main, nullptr);

    // The first request is answered once start-up has reached the message loop.
    EXPECT_TRUE(WaitFor([&] { return ReadOffset32(main, 0x0D70) == 0x5A17C0DEu; }))
        << "the add-on's write through ExWriteStateData";
    // Every request sets the clock offsets as it is served, so each value read
    // was taken between the times on either side of its request, however late
    // a loaded machine serves it.
    DWORD before1 = GetTickCount();
    uint32_t elapsed1 = ReadOffset32(main, 0x3374);
    DWORD after1 = GetTickCount();
    uint32_t stamp1 = ReadOffset32(main, 0xC824);
    Sleep(2000);   // also the heartbeat's span beside the add-on's own timer
    DWORD before2 = GetTickCount();
    uint32_t elapsed2 = ReadOffset32(main, 0x3374);
    DWORD after2 = GetTickCount();
    uint32_t stamp2 = ReadOffset32(main, 0xC824);
    EXPECT_GT(stamp2, stamp1);
    EXPECT_GE(elapsed2 - elapsed1, before2 - after1) << "0x3374 follows the milliseconds since start";
    EXPECT_LE(elapsed2 - elapsed1, after2 - before1);

    SendMessageA(main, WM_COMMAND, 1, 0);   // Add-ons > PFC...

    EXPECT_EQ(StopTavrix(p), 0);
    std::string calls = ReadTextFile(f.folder + "test_addon.dll.txt");
    EXPECT_TRUE(Has(calls, "MyStarter FS98MAIN")) << calls;
    EXPECT_TRUE(Has(calls, "offset 0D70 5A17C0DE")) << calls;
    EXPECT_TRUE(Has(calls, "alloc ok")) << calls;
    long ticks = 0, frames = 0, beside = 0, own = 0;
    unsigned long first = 0, last = 0, ms = 0;
    const char* ender = strstr(calls.c_str(), "MyEnder ");
    ASSERT_NE(ender, nullptr) << calls;
    ASSERT_EQ(sscanf(ender, "MyEnder ticks=%ld frames=%ld first=%lu last=%lu ms=%lu beside=%ld own=%ld", &ticks, &frames,
                     &first, &last, &ms, &beside, &own),
              7);
    ASSERT_GT(last - first, 500u) << calls;
    // By the add-on's clock: a busy machine only delays and drops heartbeat
    // ticks, so the 55 ms heartbeat never comes more than 18.2 times a second
    // (the first tick may come late, its next one on time). Wrong: a tick
    // every 45 ms slot (22 a second) or anything faster.
    double perSecond = (ticks - 2) * 1000.0 / (last - first);
    EXPECT_LE(perSecond, 20.0) << calls;
    // Dropped ticks are told from a slower heartbeat by the add-on's own 55 ms
    // timer beside it, which a busy machine delays and drops alike. Right: as
    // many heartbeat ticks as own ones, give or take a few. Wrong: a 110 ms
    // heartbeat (half as many), one a second (a twentieth).
    ASSERT_GE(own, 6) << calls;
    double ratio = static_cast<double>(beside) / own;
    EXPECT_GE(ratio, 0.75) << calls;
    EXPECT_LE(ratio, 1.33) << calls;
    printf("%.1f heartbeat ticks a second; %ld beside %ld of the add-on's own\n", perSecond, beside, own);
    EXPECT_GT(frames, 0) << "with no frames the heartbeat runs the frame work every fourth tick";

    EXPECT_FALSE(FileExists(f.folder + "not_addon.dll.txt")) << "a DLL without the three exports ran code";
    std::string pfc = ReadTextFile(f.folder + "Dralvix64.DLL.txt");
    EXPECT_TRUE(InOrder(pfc, {"start record=ok", "dispatch 2", "dispatch 1", "stop chains="})) << pfc;
    EXPECT_FALSE(FileExists(f.folder + "Tolmera64.DLL.txt")) << "an unlinked driver was started";
    std::string log = f.Log();
    EXPECT_TRUE(Has(log, "Loaded Dralvix64.DLL okay!")) << log;
    EXPECT_TRUE(Has(log, "Tolmera64.DLL failed to link correctly!")) << log;
    EXPECT_TRUE(Has(log, "Loaded test_addon.dll okay!")) << log;
    EXPECT_FALSE(Has(log, "not_addon")) << log;
}

TEST(AddonDlls, PfcDriverWithoutDispatchIsRefusedAndGa28rStarts) {
    TavrixFolder f("addons_drivers");
    Install(f, "pfc_double_incomplete.dll", "Dralvix64.DLL");
    Install(f, "ga28r_double.dll", "Tolmera64.DLL");
    std::string log = RunTavrixOnce(f);
    EXPECT_TRUE(Has(log, "Dralvix64.DLL failed to link correctly!")) << log;
    EXPECT_TRUE(Has(log, "Loaded Tolmera64.DLL okay!")) << log;
    EXPECT_FALSE(FileExists(f.folder + "Dralvix64.DLL.txt")) << "the PFC driver without PFCdispatchProc was started";
    std::string ga = ReadTextFile(f.folder + "Tolmera64.DLL.txt");
    EXPECT_TRUE(Has(ga, "start record=ok")) << ga;
    EXPECT_TRUE(Has(ga, "stop chains=")) << ga;
}

// Menu commands sent as a click sends them. The add-on reads the Log menu's
// check marks from inside the process; the INI keeps the toggles after Exit.
TEST(MenuCommands, LogTogglesNewLogAndTray) {
    TavrixFolder f("menu_commands");
    Install(f, "test_addon.dll", "test_addon.dll");
    Process p;
    ASSERT_TRUE(StartTavrix(p, f));
    HWND main = FindProcessWindow("FS98MAIN", p.Id(), Patience);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(HeartbeatRunning(main));
    auto click = [&](UINT id) { return SendMessageA(main, WM_COMMAND, id, 0); };

    click(40018);   // Log > IPC Reads
    click(40020);   // Log > Events
    click(40019);   // Log > IPC Writes, on and off again
    click(40019);

    click(40029);   // New Log: the current log moves to a numbered file
    EXPECT_TRUE(WaitFor([&] { return FileExists(f.folder + "TAVRIX7.1.log"); }));
    EXPECT_TRUE(Has(ReadTextFile(f.folder + "TAVRIX7.1.log"), "Log closed by user request")) << f.Log();

    click(40074);   // Open on Start
    click(40080);   // List Input Events: none without an aircraft
    HWND text = FindWindowExA(main, nullptr, nullptr, nullptr);
    char shown[8192] = "";
    SendMessageA(text, WM_GETTEXT, sizeof shown, reinterpret_cast<LPARAM>(shown));
    EXPECT_TRUE(Has(shown, "No Input Events currently loaded")) << shown;

    // Connect fails without a simulator: Retry tries again, Cancel ends it.
    PostMessageA(main, WM_COMMAND, 40062, 0);
    for (int answer : {IDRETRY, IDRETRY, IDCANCEL}) {
        HWND box = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (box = FindWindowA("#32770", "Connection Failed")) != nullptr; }));
        SendMessageA(box, WM_COMMAND, answer, 0);
        WaitFor([&] { return !IsWindow(box); });
    }

    EXPECT_FALSE(IsWindowVisible(main)) << "starts in the tray";
    click(40038);   // tray: Show
    EXPECT_TRUE(IsWindowVisible(main));
    click(40039);   // File > Close: back to the tray
    EXPECT_FALSE(IsWindowVisible(main));

    EXPECT_EQ(StopTavrix(p), 0);
    std::string calls = ReadTextFile(f.folder + "test_addon.dll.txt");
    // Marks in the order 40017, 40018, 40019, 40024, 40020, ...
    EXPECT_TRUE(Has(calls, "menu end 010010000")) << calls;
    std::string ini = ReadTextFile(f.folder + "TAVRIX7.ini");
    EXPECT_TRUE(Has(ini, "LogReads=Yes")) << ini;
    EXPECT_TRUE(Has(ini, "LogEvents=Yes")) << ini;
    EXPECT_FALSE(Has(ini, "LogWrites=Yes")) << ini;
    EXPECT_TRUE(Has(ini, "OpenOnStart=Yes")) << ini;
    std::string log = f.Log();
    size_t attempts = 0;
    for (size_t at = 0; (at = log.find("Trying to connect...", at)) != std::string::npos; at++) attempts++;
    EXPECT_EQ(attempts, 3u) << log;
}

}  // namespace
