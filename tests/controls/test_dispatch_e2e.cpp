// Control numbers from every road reach their targets, and the simulator's own
// control events are answered: TAVRIX7.exe flying with the stand-in, our IPC
// client writing the control offsets, the internal window's WM_SENDCONTROL,
// the legacy WM_USER+206, an add-on DLL's own thread and the stand-in raising
// control events on the simulator's side. The stand-in's journal shows what
// reached the simulator; the offsets and the log show the rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "connected_program.h"
#include "ipc_client.h"

namespace {

constexpr UINT WmSendControl = 0x503, WmControl = 0x4CE, WmSendKey = 1154;
constexpr int ParkingBrakes = 65752, BeaconToggle = 66239, PauseOn = 65794, SpoilersArmOn = 66066,
              SpoilersSet = 65786, FlapsSet = 65698, GearDown = 66080, Marker = 69633;

class DispatchEndToEnd : public ::testing::Test {
protected:
    static ConnectedProgram* program;
    static Standin* sim;
    static TavrixFolder* folder;
    static HWND main, internal, ipcWindow;

    static void SetUpTestSuite() {
        program = new ConnectedProgram;
        sim = &program->sim;
        ASSERT_NO_FATAL_FAILURE(program->Start(
            "dispatch_e2e",
            "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\n"
            "StopThese=66239\r\nDontLogThese=66724\r\nLogEvents=Yes\r\nLogButtonsKeys=Yes\r\n"
            "AxisIntercepts=No\r\n[WAPI]\r\nEnableWAPI=No\r\n"
            "[Auto]\r\n3=;only a comment\r\n5=Lua Alpha,7\r\n99=Lua Omega\r\n100=Lua Beyond\r\n"));
        folder = program->folder.get();
        main = program->main;
        DWORD id = program->tavrix.Id();
        ASSERT_TRUE(WaitFor([id] { return (internal = IpcFindWindow("AVRXINTERNAL", id)) != nullptr; }));
        ASSERT_TRUE(WaitFor([id] { return (ipcWindow = IpcFindWindow("AVRXMAIN", id)) != nullptr; }));
        ASSERT_TRUE(WaitFor([] { return Has("Checking aircraft lua Autos (no WAPI)"); })) << folder->Log();
    }
    static void TearDownTestSuite() {
        if (program) program->Stop();
        delete program;
    }
    static bool Has(const std::string& text) { return folder->Log().find(text) != std::string::npos; }

    static void Write(uint16_t offset, const void* data, uint32_t size) {
        IpcClient c;
        ASSERT_TRUE(IpcOpen(c, main));
        IpcBegin(c);
        ASSERT_TRUE(IpcAddWrite(c, offset, size, data));
        ASSERT_EQ(IpcSend(c), 1);
        IpcClose(c);
    }
    template <typename T>
    static void WriteValue(uint16_t offset, T value) {
        Write(offset, &value, sizeof value);
    }
    template <typename T>
    static T Read(uint16_t offset) {
        T v{};
        IpcClient c;
        if (!IpcOpen(c, main)) return v;
        IpcBegin(c);
        uint8_t* data = IpcAddRead(c, offset, sizeof v);
        if (data && IpcSend(c) == 1) memcpy(&v, data, sizeof v);
        IpcClose(c);
        return v;
    }
    // The control offsets: parameter and control in one write.
    static void WriteControlOffsets(uint32_t control, int32_t parameter) {
        uint32_t pair[2] = {control, static_cast<uint32_t>(parameter)};
        Write(0x3110, pair, sizeof pair);
    }
    static void SendControl(uint32_t control, int32_t parameter) {
        SendMessageA(internal, WmSendControl, control, static_cast<LPARAM>(parameter));
    }
    static void LegacyControl(uint32_t control, int32_t parameter) {
        SendMessageA(ipcWindow, WmControl, control, static_cast<LPARAM>(parameter));
    }

    static int Count(const std::string& text) {
        int n = 0;
        for (const std::string& l : sim->Journal())
            if (l.find(text) != std::string::npos) n++;
        return n;
    }
    static std::string Sent(int control, const std::string& rest = "") {
        return "TransmitClientEvent 0 " + std::to_string(control) + " " + rest;
    }
    // Everything asked of the program before this has reached the stand-in and
    // been answered: a simulator-side event is seen, then a control sent back.
    static void Settle() {
        uint8_t before = Read<uint8_t>(0x305D);
        ASSERT_TRUE(sim->Ok("simevent TOGGLE_AIRPORT_NAME_DISPLAY"));
        ASSERT_TRUE(WaitFor([&] { return Read<uint8_t>(0x305D) != before; }));
        int markers = Count(Sent(Marker));
        SendControl(Marker, 0);
        ASSERT_TRUE(WaitFor([&] { return Count(Sent(Marker)) > markers; }));
    }
    static size_t LogPosition() { return folder->Log().size(); }
    static std::string LogSince(size_t at) {
        std::string log = folder->Log();
        return at < log.size() ? log.substr(at) : "";
    }
    // Waits until the log from `at` on holds the text: the program may write a
    // line after the effect it reports.
    static bool LogShows(const std::string& text, size_t at = 0) {
        return WaitFor([&] { return LogSince(at).find(text) != std::string::npos; });
    }
};
ConnectedProgram* DispatchEndToEnd::program;
Standin* DispatchEndToEnd::sim;
TavrixFolder* DispatchEndToEnd::folder;
HWND DispatchEndToEnd::main;
HWND DispatchEndToEnd::internal;
HWND DispatchEndToEnd::ipcWindow;

TEST_F(DispatchEndToEnd, SimulatorControlsFromEachRoad) {
    int sent = Count(Sent(ParkingBrakes, "0 "));
    WriteControlOffsets(ParkingBrakes, 0);
    ASSERT_TRUE(WaitFor([&] { return Count(Sent(ParkingBrakes, "0 ")) == sent + 1; })) << folder->Log();
    SendControl(ParkingBrakes, 0);
    ASSERT_TRUE(WaitFor([&] { return Count(Sent(ParkingBrakes, "0 ")) == sent + 2; }));
    EXPECT_TRUE(LogShows("FS Control Sent: Ctrl=65752, Param=0 PARKING_BRAKES")) << folder->Log();

    LegacyControl(ParkingBrakes, 0);   // 0x10000 and above is a WM_COMMAND there
    WriteControlOffsets(BeaconToggle, 0);   // StopThese
    WriteControlOffsets(69632, 3);          // a custom control number
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(Count(Sent(ParkingBrakes, "0 ")), sent + 2);
    EXPECT_TRUE(LogShows("*** EVENT STOPPED: Cntrl= 66239")) << folder->Log();
    EXPECT_EQ(Count(Sent(BeaconToggle)), 0);
    EXPECT_TRUE(WaitFor([] { return Count(Sent(69632, "3 ")) == 1; })) << Count(Sent(69632, "3 "));
}

TEST_F(DispatchEndToEnd, OffsetOperationsAndCockpitSteppers) {
    WriteValue<uint8_t>(0x66C0, 250);
    WriteControlOffsets(0x110066C0, 0x00FF000A);
    EXPECT_TRUE(WaitFor([] { return Read<uint8_t>(0x66C0) == 255; }));
    WriteValue<uint8_t>(0x66C0, 250);
    SendControl(0x110066C0, 0x00FF000A);
    EXPECT_TRUE(WaitFor([] { return Read<uint8_t>(0x66C0) == 255; })) << int(Read<uint8_t>(0x66C0));

    WriteValue<uint16_t>(0x034E, 0x3650);
    WriteControlOffsets(1030, 0);
    EXPECT_TRUE(WaitFor([] { return Read<uint16_t>(0x034E) == 0x1850; })) << std::hex << Read<uint16_t>(0x034E);

    WriteValue<uint32_t>(0x0BD0, 0);
    int arm = Count(Sent(SpoilersArmOn)), set = Count(Sent(SpoilersSet, "4800 "));
    LegacyControl(1010, 0);
    ASSERT_TRUE(WaitFor([&] { return Count(Sent(SpoilersSet, "4800 ")) > set; })) << folder->Log();
    EXPECT_EQ(Count(Sent(SpoilersArmOn)), arm + 1);
    std::vector<std::string> journal = sim->Journal();
    size_t armAt = 0, setAt = 0;
    for (size_t i = 0; i < journal.size(); i++) {
        if (journal[i].find(Sent(SpoilersArmOn)) != std::string::npos) armAt = i;
        if (journal[i].find(Sent(SpoilersSet, "4800 ")) != std::string::npos) setAt = i;
    }
    EXPECT_LT(armAt, setAt);   // armed first, then the handle
}

TEST_F(DispatchEndToEnd, ProgramControlsHoldsAndPmQueues) {
    size_t at = LogPosition();
    WriteControlOffsets(1131, 0x108);   // log set: buttons and keys, extras
    ASSERT_TRUE(WaitFor([&] { return LogSince(at).find("LogOptions changed, now ") != std::string::npos; }));
    std::string line = LogSince(at).substr(LogSince(at).find("LogOptions changed, now ") + 24, 17);
    unsigned high = 0, low = 0;
    ASSERT_EQ(sscanf(line.c_str(), "%x %x", &high, &low), 2) << line;
    EXPECT_TRUE(high & 0x40000000u);   // bit 62
    EXPECT_TRUE(low & 0x10u);          // bit 4

    // Traffic density from the legacy message runs on a later regular-actions step.
    at = LogPosition();
    int year = Count(Sent(66078));
    LegacyControl(1008, 50);
    ASSERT_TRUE(WaitFor([&] { return Count(Sent(66075)) > 0 && Count(Sent(66076)) > 0 && Count(Sent(66078)) > year; }))
        << LogSince(at);
    std::string log = LogSince(at);
    size_t delayed = log.find(".... Delayed to be executed synchronously");
    size_t density = log.find("Setting Airline traffic density = 50");
    ASSERT_NE(delayed, std::string::npos) << log;
    ASSERT_NE(density, std::string::npos) << log;
    EXPECT_LT(delayed, density);
    std::vector<std::string> journal = sim->Journal();
    int order[4] = {-1, -1, -1, -1};
    const int zulu[4] = {66078, 66077, 66075, 66076};
    for (int i = static_cast<int>(journal.size()) - 1; i >= 0; i--)
        for (int k = 0; k < 4; k++)
            if (order[k] < 0 && journal[size_t(i)].find(Sent(zulu[k])) != std::string::npos) order[k] = i;
    EXPECT_TRUE(order[0] >= 0 && order[0] < order[1] && order[1] < order[2] && order[2] < order[3]);

    SendControl(1932, 15);   // bank hold set
    EXPECT_TRUE(WaitFor([] { return Read<double>(0x0718) == 15.0; })) << Read<double>(0x0718);
    EXPECT_TRUE(WaitFor([] { return Read<uint8_t>(0x0720) == 0xFF; })) << int(Read<uint8_t>(0x0720));

    SendControl(2995, 0x41);
    SendControl(2995, 0x41);
    ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x542C) == 0x1041; }));
    WriteValue<uint16_t>(0x542C, 0);   // the client has taken the key
    EXPECT_TRUE(WaitFor([] { return Read<uint16_t>(0x542C) == 0x2041; })) << std::hex << Read<uint16_t>(0x542C);

    at = LogPosition();
    SendControl(2160, 0);
    SendControl(2160, 0);
    EXPECT_TRUE(WaitFor([&] { return LogSince(at).find("PM request: 5424 bit0 (0x00000001), [last 500 mSecs: 0x00000001] **Discarded**") != std::string::npos; }))
        << LogSince(at);
}

TEST_F(DispatchEndToEnd, InputEventsPresetsAndUnknownNumbers) {
    // The stand-in lists five input events; the fifth is FUEL_SELECTOR_1.
    ASSERT_TRUE(WaitFor([] {
        SendControl(0x200005, 1);
        return Count("SetInputEvent") > 0;
    })) << folder->Log();
    EXPECT_TRUE(LogShows("Executing InputEvent 'FUEL_SELECTOR_1' [5] with parameter 1.000000")) << folder->Log();
    // The sends repeated above may still be on their way: count once all have arrived.
    ASSERT_NO_FATAL_FAILURE(Settle());
    int sets = Count("SetInputEvent");
    SendControl(0x200000, 1);
    SendControl(0x200006, 1);
    WriteControlOffsets(0x200006, 1);
    for (uint32_t control : {0x400000u, 0x400007u, 1012u, 3000u}) {
        SendControl(control, 1);
        WriteControlOffsets(control, 1);
        LegacyControl(control & 0xFFFF, 1);
    }
    int transmitted = Count("TransmitClientEvent");
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(Count("SetInputEvent"), sets);
    EXPECT_EQ(Count("TransmitClientEvent"), transmitted + 1);   // the settling marker alone
    EXPECT_TRUE(LogShows("**** Cannot execute empty Input Event")) << folder->Log();
    EXPECT_TRUE(LogShows("**** Cannot execute Input Event 6: only 5 input events are known")) << folder->Log();
}

TEST_F(DispatchEndToEnd, PauseControlsWaitWhileThePauseEventIsPending) {
    ASSERT_TRUE(sim->Ok("simevent PAUSE_TOGGLE"));
    ASSERT_NO_FATAL_FAILURE(Settle());
    size_t at = LogPosition();
    SendControl(PauseOn, 0);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(Count(Sent(PauseOn)), 0);
    EXPECT_TRUE(LogShows("TAVRIX Control Action: Ctrl=65794, Param=0", at)) << LogSince(at);
    ASSERT_TRUE(sim->Ok("event Pause"));   // the pause state runs out
    ASSERT_TRUE(sim->Ok("event Pause"));
    ASSERT_NO_FATAL_FAILURE(Settle());
}

TEST_F(DispatchEndToEnd, HeldFlapsAndGearAreAnswered) {
    WriteValue<int32_t>(0x0BDC, 4096);
    WriteValue<uint8_t>(0x32F8, 1);   // flaps held at 4096
    // The write sends a FLAPS_SET 4096 of its own: it is counted before the
    // answers are, however late the simulator takes it.
    ASSERT_NO_FATAL_FAILURE(Settle());
    int answers = Count(Sent(FlapsSet, "4096 "));
    size_t at = LogPosition();
    ASSERT_TRUE(sim->Ok("simevent FLAPS_INCR"));
    ASSERT_TRUE(WaitFor([&] { return Count(Sent(FlapsSet, "4096 ")) > answers; })) << folder->Log();
    ASSERT_NO_FATAL_FAILURE(Settle());   // the echo of our FLAPS_SET has come back and been seen
    EXPECT_EQ(Count(Sent(FlapsSet, "4096 ")), answers + 1);
    EXPECT_TRUE(LogShows("*** EVENT (inhibited): Cntrl= 65758", at)) << LogSince(at);

    WriteValue<int32_t>(0x0BE8, 16383);
    WriteValue<uint8_t>(0x32F8, 4);   // gear held down
    ASSERT_NO_FATAL_FAILURE(Settle());   // a gear control the write sent is counted before the answer
    int downs = Count(Sent(GearDown));
    ASSERT_TRUE(sim->Ok("simevent GEAR_TOGGLE"));
    ASSERT_TRUE(WaitFor([&] { return Count(Sent(GearDown)) > downs; }));
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(Count(Sent(GearDown)), downs + 1);
    WriteValue<uint8_t>(0x32F8, 0);
}

TEST_F(DispatchEndToEnd, ReverseThrustBrakesAndFiveWordEvents) {
    ASSERT_TRUE(sim->Ok("set user \"THROTTLE LOWER LIMIT\" -0.25"));
    ASSERT_TRUE(sim->Ok("set user \"SIM ON GROUND\" 1"));
    ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x0366) != 0 && Read<int16_t>(0x0B00) < 0; }));
    WriteValue<uint8_t>(0x0B4B, 0x0F);
    ASSERT_TRUE(sim->Ok("simevent SET_THROTTLE2_REVERSE_THRUST_OFF"));
    EXPECT_TRUE(WaitFor([] { return Read<uint8_t>(0x0B4B) == 0; }));

    ASSERT_TRUE(sim->Ok("set user \"SIM ON GROUND\" 0"));
    ASSERT_TRUE(WaitFor([] { return Read<uint16_t>(0x0366) == 0; }));
    WriteValue<uint8_t>(0x0B4B, 0x0F);
    ASSERT_TRUE(sim->Ok("simevent SET_THROTTLE2_REVERSE_THRUST_OFF"));
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(Read<uint8_t>(0x0B4B), 0x0F);   // in the air nothing changes

    ASSERT_TRUE(sim->Ok("simevent BRAKES_LEFT"));
    EXPECT_TRUE(WaitFor([] { return Read<uint8_t>(0x32F9) == 0xFF; }));

    size_t at = LogPosition();
    uint16_t reloads = Read<uint16_t>(0x32FC);
    ASSERT_TRUE(sim->Ok("simevent RELOAD_USER_AIRCRAFT 1 2 3 4 5"));
    ASSERT_TRUE(WaitFor([&] { return Read<uint16_t>(0x32FC) != reloads; }));
    EXPECT_TRUE(LogShows("*** EVENT: Cntrl= 66512 (0x000103d0), Param1= 1 (0x00000001), Param2= 2 (0x00000002), "
                         "Param3= 3 (0x00000003), Param4= 4 (0x00000004), Param5= 5 (0x00000005) "
                         "RELOAD_USER_AIRCRAFT",
                         at))
        << LogSince(at);
    // TOGGLE_AIRPORT_NAME_DISPLAY is in DontLogThese: counted by every Settle, never logged.
    EXPECT_FALSE(Has("Cntrl= 66724"));
}

TEST_F(DispatchEndToEnd, ExitSavesThePreviousFlightOnce) {
    ASSERT_TRUE(sim->Ok("simevent EXIT"));
    ASSERT_TRUE(WaitFor([] { return (Read<uint16_t>(0x330C) & 8) != 0; }));
    ASSERT_TRUE(sim->Ok("simevent EXIT"));
    ASSERT_NO_FATAL_FAILURE(Settle());
    bool once = WaitFor([] { return Count(" FlightSave \"Previous Flight\"") == 1; });
    std::string lines;
    for (const std::string& l : sim->Journal())
        if (l.find("FlightSave") != std::string::npos) lines += l + "\n";
    EXPECT_TRUE(once) << lines;
    EXPECT_TRUE(WaitFor([] { return FileExists(sim->userFolder + "Previous Flight.FLT"); }));
}

TEST_F(DispatchEndToEnd, AddonThreadWritesRunOnTheGuiThread) {
    WriteControlOffsets(1131, 0x100);   // LogExtras: every line carries its thread id
    int32_t request[2] = {1006, 77};   // KEYSEND 77 through the control offsets
    uint8_t counter = Read<uint8_t>(0x330F);
    Write(0x66E8, request, sizeof request);
    ASSERT_TRUE(WaitFor([&] { return Read<uint8_t>(0x330F) != counter; })) << folder->Log();
    EXPECT_EQ(Read<uint8_t>(0x3310 + (counter & 15)), 77);
    // The add-on's thread notes itself once its write has returned.
    std::string probe;
    size_t at = std::string::npos;
    ASSERT_TRUE(WaitFor([&] {
        probe = ReadTextFile(folder->folder + "test_addon.dll.txt");
        return (at = probe.find("thread ")) != std::string::npos;
    })) << probe;
    unsigned long addonThread = 0;
    sscanf(probe.c_str() + at, "thread %lu", &addonThread);
    DWORD guiThread = GetWindowThreadProcessId(main, nullptr);
    ASSERT_TRUE(LogShows("TAVRIX Control Action: Ctrl=1006, Param=77")) << folder->Log();
    std::string log = folder->Log();
    size_t line = log.find("TAVRIX Control Action: Ctrl=1006, Param=77");
    size_t start = log.rfind('\n', line) + 1;
    unsigned long ms = 0, thread = 0;
    ASSERT_EQ(sscanf(log.c_str() + start, "%lu %lu", &ms, &thread), 2);
    EXPECT_EQ(thread, guiThread);
    EXPECT_NE(thread, addonThread);
}

// Windows of other programs: a voice program listening for the push-to-talk
// messages, and the LAN server's window, once answering and once hung.
struct Listener {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    UINT start5x5 = RegisterWindowMessageA("5x5 Keys Start Record");
    UINT startRw = RegisterWindowMessageA("RW Keys Start Record");
    volatile LONG got5x5 = -1, gotRw = -1, sendKey = -1;
    bool pump = true;
    std::thread worker;

    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<Listener*>(GetWindowLongPtrA(w, GWLP_USERDATA));
        if (self && m == self->start5x5) self->got5x5 = LONG(wp);
        if (self && m == self->startRw) self->gotRw = LONG(wp);
        if (self && m == WmSendKey) self->sendKey = LONG(wp);
        return DefWindowProcA(w, m, wp, lp);
    }
    void Run(const char* className) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = className;
        RegisterClassA(&wc);
        HWND w = CreateWindowExA(0, className, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetEvent(ready);
        if (pump) {
            MSG msg;
            while (WaitForSingleObject(release, 0) != WAIT_OBJECT_0) {
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
                MsgWaitForMultipleObjects(1, &release, FALSE, 50, QS_ALLINPUT);
            }
        } else {
            WaitForSingleObject(release, INFINITE);   // never looks at its messages
        }
        DestroyWindow(w);
        UnregisterClassA(className, wc.hInstance);
    }
    void Start(const char* className, bool pumps) {
        pump = pumps;
        worker = std::thread([this, className] { Run(className); });
        WaitForSingleObject(ready, Patience);
    }
    ~Listener() {
        SetEvent(release);
        if (worker.joinable()) worker.join();
        CloseHandle(ready);
        CloseHandle(release);
    }
};

TEST_F(DispatchEndToEnd, PushToTalkReachesVoiceProgramsAndTheLanWindow) {
    {
        Listener voice, lan;
        voice.Start("TavrixTestVoice", true);
        lan.Start("REVI98duz", true);
        SendControl(1001, 0);
        EXPECT_TRUE(WaitFor([&] { return voice.got5x5 == 0 && voice.gotRw == 0x58; }))
            << voice.got5x5 << " " << voice.gotRw;
        // Sent, and waited for while the window answers within the program's
        // short time-out; a busy machine may answer later.
        EXPECT_TRUE(WaitFor([&] { return lan.sendKey == 1; })) << lan.sendKey;
    }
    // A hung window is given up on, and the requests after it are served. The
    // three controls are posted together, so the GUI thread runs them back to
    // back and the stamps of their log lines (the program's own clock) show how
    // long each held it.
    Listener hung;
    hung.Start("REVI98duz", false);
    size_t at = LogPosition();
    PostMessageA(internal, WmSendControl, 1002, 0);
    PostMessageA(internal, WmSendControl, 1152, 60000);   // a pause far beyond the longest allowed
    PostMessageA(internal, WmSendControl, Marker, 0);
    // Waiting for the window without end, or the minute's pause uncut, keeps
    // the last line from coming within the test's patience.
    ASSERT_TRUE(LogShows("FS Control Sent: Ctrl=69633", at)) << "the GUI thread is held\n" << LogSince(at);
    std::string since = LogSince(at);
    long pushed = LogLineTime(since, "TAVRIX Control Action: Ctrl=1002,");
    long paused = LogLineTime(since, "TAVRIX Control Action: Ctrl=1152,");
    long after = LogLineTime(since, "FS Control Sent: Ctrl=69633");
    ASSERT_TRUE(pushed >= 0 && paused >= 0) << since;
    // Right: the 1 s time-out of the send to that window. Wrong: a 5 s one, the
    // time after which Windows itself calls a window hung.
    EXPECT_LT(paused - pushed, 3000) << since;
    // Right: the minute asked for cut to 5 s and then taken. Wrong: no pause.
    EXPECT_TRUE(LogShows("Control 1152: pause of 60000 ms cut to 5000 ms", at)) << since;
    EXPECT_GE(after - paused, 5000) << since;
}

TEST_F(DispatchEndToEnd, AutoSectionRunsKeysInOrder) {
    ASSERT_TRUE(LogShows("Omega.lua\": not found")) << folder->Log();
    std::string log = folder->Log();
    // No such scripts: the plug-in host names each one the [Auto] lines start.
    size_t alpha = log.find("Alpha.lua\": not found");
    size_t omega = log.find("Omega.lua\": not found");
    ASSERT_NE(alpha, std::string::npos) << log;
    ASSERT_NE(omega, std::string::npos);
    EXPECT_LT(alpha, omega);
    EXPECT_EQ(log.find("Beyond"), std::string::npos);
    EXPECT_EQ(log.find("only a comment"), std::string::npos);
    EXPECT_EQ(log.find(".lua\": not found", omega + strlen("Omega.lua\": not found")), std::string::npos);
}

// Control 1070 (key press and release of A) with [General]
// SetForegroundOnKeySend: the simulator's window takes the focus for the key,
// and the window that had it gets it back; without it the key goes where the
// focus is. [Buttons] KeyboardFocus is off, so the sender moves no focus itself.
TEST(KeyPressFocus, SetForegroundOnKeySendGivesTheSimulatorTheKeyAndTheFocusBack) {
    struct Case {
        const char* setting;
        bool atSimulator;
    } cases[] = {{"No", false}, {"Yes", true}};
    HWND own = CreateWindowExA(0, "STATIC", "focus holder", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    bool ownGotKey = false;
    auto pump = [&] {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_KEYDOWN && m.wParam == 'A') ownGotKey = true;
            DispatchMessageA(&m);
        }
    };
    for (const Case& c : cases) {
        ConnectedProgram p;
        ASSERT_NO_FATAL_FAILURE(p.Start(std::string("key_focus_") + c.setting,
            std::string("[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\n"
                        "LogButtonsKeys=Yes\r\nSetForegroundOnKeySend=") + c.setting + "\r\n[WAPI]\r\nEnableWAPI=No\r\n"
            "[Buttons]\r\nKeyboardFocus=No\r\n"));
        auto holdFocus = [&] {
            return WaitFor([&] {
                pump();
                SetForegroundWindow(own);
                SetFocus(own);
                return GetForegroundWindow() == own;
            });
        };
        ASSERT_TRUE(holdFocus()) << c.setting;
        pump();
        ownGotKey = false;
        size_t mark = p.sim.Journal().size();
        uint32_t pair[2] = {1070, 'A'};
        ASSERT_TRUE(p.WriteBytes(0x3110, pair, sizeof pair));
        auto atSimulator = [&] {
            std::vector<std::string> j = p.sim.Journal();
            for (size_t i = mark; i < j.size(); i++)
                if (j[i].find("window WM_KEYDOWN 65 ") != std::string::npos) return true;
            return false;
        };
        if (c.atSimulator) {
            EXPECT_TRUE(WaitFor([&] { pump(); return atSimulator(); })) << "the key at the simulator";
            EXPECT_FALSE(ownGotKey);
            // The window that had the focus gets it back, as the program sees
            // the foreground once it has held (an X server without a window
            // manager may move it on to the desktop afterwards).
            char back[96];
            snprintf(back, sizeof back, "Key press: focus given back to %p, foreground now %p", static_cast<void*>(own),
                     static_cast<void*>(own));
            EXPECT_TRUE(WaitFor([&] { pump(); return p.Has(back); })) << back << "\n" << p.folder->Log();
        } else {
            // A loaded machine can move the foreground away (a window shown
            // late, the desktop) before the key is sent: the key then goes
            // there, as it should, and is sent again once the focus is back.
            for (int attempt = 0; attempt < 5 && !ownGotKey; attempt++) {
                if (WaitFor([&] { pump(); return ownGotKey; }, Patience / 5)) break;
                if (GetForegroundWindow() == own) continue;
                ASSERT_TRUE(holdFocus()) << c.setting;
                ASSERT_TRUE(p.WriteBytes(0x3110, pair, sizeof pair));
            }
            EXPECT_TRUE(ownGotKey) << "the key where the focus is";
            EXPECT_FALSE(atSimulator());
            // The program moved no focus: the foreground is still ours, or
            // nobody's where the X server moved it on.
            HWND foreground = GetForegroundWindow();
            EXPECT_TRUE(foreground == own || !foreground) << foreground;
        }
        p.Stop();
    }
    DestroyWindow(own);
}

}  // namespace
