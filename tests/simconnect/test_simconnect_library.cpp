// TAVRIX7 beside a SimConnect.dll, as a user installs it: the program loads
// the library, talks to the simulator through it only, and falls back to its
// own layer when the library is incomplete or not a library at all. The
// library here is a test double built from the published interface; it
// journals every call it gets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ipc_client.h"
#include "test_support.h"

namespace {

const char* const Ini =
    "[General]\r\nShowSplash=No\r\nOpenOnStart=Yes\r\nDetectToConnectDelay=1\r\nEnableWAPI=No\r\n";

std::string Title(HWND w) {
    char t[256] = {};
    GetWindowTextA(w, t, sizeof t);
    return t;
}

// The simulator's main window, which the program's simulator search looks
// for, on a thread of its own that keeps its messages flowing.
class SimulatorWindow {
public:
    SimulatorWindow() {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        WaitForSingleObject(ready_, 10000);
    }
    ~SimulatorWindow() {
        if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
        CloseHandle(ready_);
    }

private:
    static DWORD WINAPI Run(void* self) {
        SimulatorWindow& s = *static_cast<SimulatorWindow*>(self);
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "AceApp";
        RegisterClassA(&wc);
        s.window_ = CreateWindowA("AceApp", "Library double simulator", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, wc.hInstance, nullptr);
        SetEvent(s.ready_);
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
        return 0;
    }
    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_DESTROY) PostQuitMessage(0);
        return DefWindowProcA(w, msg, wp, lp);
    }
    HANDLE ready_ = nullptr, thread_ = nullptr;
    HWND window_ = nullptr;
};

class SimConnectLibrary : public ::testing::Test {
protected:
    std::unique_ptr<TavrixFolder> folder;
    Process tavrix;
    HWND main = nullptr;

    void SetUp() override {
        // The tests' pipe variable would select our own layer: a user has none.
        SetEnvironmentVariableA("TAVRIX_SIM_PIPE", nullptr);
    }
    void TearDown() override {
        if (tavrix.Running()) StopTavrix(tavrix);
    }
    // A program folder with TAVRIX7.exe and, beside it, the library variant
    // ("whole", "lacking") or the given bytes as SimConnect.dll.
    void Start(const std::string& name, const std::string& variant, const std::string& bytes = "",
               const std::string& feed = "", const std::string& ini = Ini) {
        folder = std::make_unique<TavrixFolder>(name, ini);
        if (!feed.empty()) {
            ASSERT_TRUE(WriteTextFile(folder->folder + "SimConnect.feed", feed));
        }
        std::string dll = folder->folder + "SimConnect.dll";
        if (variant.empty()) {
            ASSERT_TRUE(WriteTextFile(dll, bytes));
        } else {
            std::string from = BuildDir() + "\\tests\\bin\\simconnect_double\\" + variant + "\\SimConnect.dll";
            ASSERT_TRUE(CopyFileA(from.c_str(), dll.c_str(), FALSE)) << from;
        }
        ASSERT_TRUE(StartTavrix(tavrix, *folder));
        main = FindProcessWindow("FS98MAIN", tavrix.Id(), Patience);
        ASSERT_NE(nullptr, main);
    }
    bool LogHas(const std::string& text, DWORD ms = Patience) {
        return WaitFor([&] { return folder->Log().find(text) != std::string::npos; }, ms);
    }
    std::vector<std::string> Journal() {
        std::vector<std::string> out;
        std::string all = ReadTextFile(folder->folder + "SimConnect.journal");
        size_t at = 0;
        while (at < all.size()) {
            size_t end = all.find("\r\n", at);
            if (end == std::string::npos) break;
            out.push_back(all.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }
    bool JournalHas(const std::string& text, DWORD ms = Patience) {
        return WaitFor([&] {
            for (const std::string& l : Journal())
                if (l.find(text) != std::string::npos) return true;
            return false;
        }, ms);
    }
    // Started with the whole library, connected, registered and flying: the
    // aircraft's data flow and the feed's other lines follow.
    void StartFlying(const std::string& name, const std::string& extraIni, const std::string& feed) {
        ASSERT_NO_FATAL_FAILURE(Start(name, "whole", "", feed, std::string(Ini) + extraIni));
        ASSERT_TRUE(WaitFor([&] { return Title(main).find(": Connected") != std::string::npos; })) << Title(main);
        ASSERT_TRUE(LogHas("Number of FS control/events registered")) << folder->Log();
        ASSERT_TRUE(WriteTextFile(folder->folder + "SimConnect.feed", feed + "start=1\r\n"));
        ASSERT_TRUE(LogHas("Requesting user aircraft data...")) << folder->Log();
        ASSERT_TRUE(WaitFor([&] { return Read<uint32_t>(0x02BC) == 150u * 128; })) << folder->Log();
    }
    void Feed(const std::string& lines) { ASSERT_TRUE(WriteTextFile(folder->folder + "SimConnect.feed", lines)); }
    // The client event id the program mapped to a simulator event name.
    std::string MappedId(const std::string& eventName) {
        std::string tail = " \"" + eventName + "\"";
        for (const std::string& l : Journal())
            if (l.rfind("MapClientEventToSimEvent ", 0) == 0 && l.size() > tail.size() &&
                l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
                return l.substr(25, l.size() - 25 - tail.size());
        return "";
    }
    template <typename T>
    T Read(uint32_t offset) {
        T v{};
        IpcClient c;
        if (!IpcOpen(c, main)) return v;
        IpcBegin(c);
        uint8_t* area = IpcAddRead(c, offset, sizeof(T));
        if (area && IpcSend(c) == 1) memcpy(&v, area, sizeof v);
        IpcClose(c);
        return v;
    }
    bool Write(uint32_t offset, const void* data, uint32_t size) {
        IpcClient c;
        if (!IpcOpen(c, main)) return false;
        IpcBegin(c);
        bool ok = IpcAddWrite(c, offset, size, data) && IpcSend(c) == 1;
        IpcClose(c);
        return ok;
    }
};

// The whole road through the library: chosen and logged, connected, the
// simulator named by its OPEN reply, data in, a control out, Close at exit.
TEST_F(SimConnectLibrary, TheProgramTalksToTheSimulatorThroughTheLibraryBesideIt) {
    SimulatorWindow sim;
    ASSERT_NO_FATAL_FAILURE(Start("sclib_whole", "whole", "", "AIRSPEED INDICATED=150\r\n"));

    ASSERT_TRUE(LogHas("SimConnect library used: " + folder->folder + "SimConnect.dll")) << folder->Log();
    ASSERT_TRUE(WaitFor([&] { return Title(main).find(": Connected") != std::string::npos; })) << Title(main);
    ASSERT_TRUE(LogHas("Running in \"Library Double Sim\", Version: 12.3.456.7 (SimConnect: 12.0.8.9)"))
        << folder->Log();
    ASSERT_TRUE(JournalHas("Open \"TAVRIX7\""));
    // Registered, then the flight starts: the system events make the data flow.
    ASSERT_TRUE(LogHas("Number of FS control/events registered")) << folder->Log();
    ASSERT_TRUE(WriteTextFile(folder->folder + "SimConnect.feed", "AIRSPEED INDICATED=150\r\nstart=1\r\n"));
    ASSERT_TRUE(LogHas("Requesting user aircraft data...")) << folder->Log();

    // The user aircraft's data, delivered by the library, reads back through a client.
    EXPECT_TRUE(WaitFor([&] { return Read<uint32_t>(0x02BC) == 150u * 128; }))
        << Read<uint32_t>(0x02BC) << "\n" << folder->Log();

    // A client's control write reaches the library as TransmitClientEvent.
    std::string parkingBrakes = MappedId("PARKING_BRAKES");
    ASSERT_FALSE(parkingBrakes.empty());
    uint32_t control[2] = {65752 /* PARKING_BRAKES */, 1};
    ASSERT_TRUE(Write(0x3110, control, sizeof control));
    EXPECT_TRUE(JournalHas("TransmitClientEvent 0 " + parkingBrakes + " 1 "));

    ASSERT_EQ(StopTavrix(tavrix), 0);
    EXPECT_TRUE(JournalHas("Close "));
    EXPECT_EQ(folder->Log().find("TAVRIX7's own SimConnect layer"), std::string::npos);
}

// The library's exception for a call reaches the program's exception log with
// the call it answers.
TEST_F(SimConnectLibrary, TheLibrarysExceptionIsLoggedWithItsCall) {
    SimulatorWindow sim;
    ASSERT_NO_FATAL_FAILURE(Start("sclib_exception", "whole", "", "reject=PARKING_BRAKES\r\n"));
    ASSERT_TRUE(WaitFor([&] { return Title(main).find(": Connected") != std::string::npos; })) << Title(main);
    EXPECT_TRUE(LogHas("Exception 7 \"NAME_UNRECOGNIZED\"")) << folder->Log();
    EXPECT_TRUE(LogHas("on MapClientEventToSimEvent for \"PARKING_BRAKES\"")) << folder->Log();
    ASSERT_TRUE(tavrix.Running());
}

// A library of a generation without some of the calls the program makes is
// used all the same: the missing calls are named once and skipped.
TEST_F(SimConnectLibrary, CallsALibraryLacksAreSkipped) {
    SimulatorWindow sim;
    ASSERT_NO_FATAL_FAILURE(Start("sclib_older", "older"));
    ASSERT_TRUE(LogHas("SimConnect library used: " + folder->folder + "SimConnect.dll")) << folder->Log();
    EXPECT_TRUE(LogHas("SimConnect library lacks SimConnect_EnumerateInputEvents, SimConnect_Text: those calls are "
                       "skipped")) << folder->Log();
    ASSERT_TRUE(WaitFor([&] { return Title(main).find(": Connected") != std::string::npos; })) << Title(main);
    ASSERT_TRUE(LogHas("Number of FS control/events registered")) << folder->Log();
    EXPECT_TRUE(tavrix.Running());
    EXPECT_EQ(StopTavrix(tavrix), 0);
    EXPECT_TRUE(JournalHas("Close "));
}

// A library that cannot serve the program is left alone: the program keeps
// running on its own layer and says why.
TEST_F(SimConnectLibrary, AnUnusableLibraryFallsBackToTheOwnLayer) {
    struct Case {
        const char* what;
        const char* variant;
        const char* bytes;
        const char* logged;
    } cases[] = {
        {"a required call missing", "lacking", "", "SimConnect.dll lacks SimConnect_TransmitClientEvent: not used"},
        {"not a library", "", "MZ but nothing a loader takes\r\n", "SimConnect.dll could not be loaded"},
    };
    SimulatorWindow sim;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Start(std::string("sclib_fallback_") + (c.variant[0] ? c.variant : "junk"), c.variant,
                                      c.bytes));
        EXPECT_TRUE(LogHas(c.logged)) << folder->Log();
        EXPECT_TRUE(LogHas("using TAVRIX7's own SimConnect layer")) << folder->Log();
        EXPECT_TRUE(Journal().empty());
        EXPECT_TRUE(tavrix.Running());
        EXPECT_EQ(StopTavrix(tavrix), 0);
    }
}

// The simulator's key of an input event, as the test double makes it.
uint64_t HashName(const std::string& name) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : name) h = (h ^ ch) * 1099511628211ull;
    return h ? h : 1;
}

// The simulator sends five-word events as kind 27: they reach the event
// interception and the received-event reactions, which keep their offsets
// in step, and are logged with all five words.
TEST_F(SimConnectLibrary, FiveWordEventsReachTheReceivedEventReactions) {
    SimulatorWindow sim;
    const std::string feed = "AIRSPEED INDICATED=150\r\n";
    ASSERT_NO_FATAL_FAILURE(StartFlying("sclib_ex1", "LogEvents=Yes\r\n", feed));
    const struct {
        const char* control;
        uint32_t number;
        uint16_t counter;
        uint32_t size;
    } cases[] = {
        {"TOGGLE_AIRPORT_NAME_DISPLAY", 66724, 0x305D, 1},
        {"RELOAD_USER_AIRCRAFT", 66512, 0x32FC, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        auto counter = [&] { return c.size == 1 ? uint32_t(Read<uint8_t>(c.counter)) : uint32_t(Read<uint16_t>(c.counter)); };
        uint32_t before = counter();
        ASSERT_NO_FATAL_FAILURE(Feed(feed + "ex1=" + c.control + " 11 22 33 44 55\r\n"));
        EXPECT_TRUE(WaitFor([&] { return counter() == before + 1; })) << counter() << "\n" << folder->Log();
        char line[160];
        snprintf(line, sizeof line,
                 "Cntrl= %u (0x%08x), Param1= 11 (0x0000000b), Param2= 22 (0x00000016), Param3= 33 (0x00000021), "
                 "Param4= 44 (0x0000002c), Param5= 55 (0x00000037) %s", c.number, c.number, c.control);
        EXPECT_TRUE(LogHas(line)) << folder->Log();
    }
}

// The simulator's input events with their numbers: a list (kind 34) of
// type-0 descriptors fills the table and is asked for parameters and
// subscribed; the parameters (37) bring a value request whose reply (35)
// writes the bound offset, and a change (36) writes it again.
TEST_F(SimConnectLibrary, InputEventsAreListedAndTheirValuesReachTheBoundOffset) {
    SimulatorWindow sim;
    const std::string flying = "AIRSPEED INDICATED=150\r\nCAMERA STATE=2\r\n";
    ASSERT_NO_FATAL_FAILURE(StartFlying("sclib_inputs", "LogInputEvents=Yes\r\n[InputEventOffsets]\r\n0=I:TAXI_LIGHT=UW66D0\r\n",
                                        flying + "inputs=FUEL_PUMP:1,TAXI_LIGHT:3\r\n"));
    ASSERT_TRUE(JournalHas("EnumerateInputEvents ")) << folder->Log();
    for (const char* name : {"FUEL_PUMP", "TAXI_LIGHT"}) {
        SCOPED_TRACE(name);
        std::string hash = std::to_string(HashName(name));
        EXPECT_TRUE(LogHas(std::string("InputEvent found: '") + name + "' with hash=" + hash + " [type=0]"))
            << folder->Log();
        EXPECT_TRUE(JournalHas("EnumerateInputEventParams " + hash));
        EXPECT_TRUE(JournalHas("SubscribeInputEvent " + hash));
        EXPECT_TRUE(LogHas(std::string("InputEvent parameter received for '") + name + "': 'FLOAT64'"))
            << folder->Log();
    }
    EXPECT_TRUE(LogHas("Adding Input Event 'TAXI_LIGHT' to offset 0x66D0")) << folder->Log();
    EXPECT_TRUE(WaitFor([&] { return Read<uint16_t>(0x66D0) == 3; })) << Read<uint16_t>(0x66D0) << "\n"
                                                                      << folder->Log();
    EXPECT_TRUE(LogHas("InputEvent value received for 'TAXI_LIGHT' = 3.000000, offset 0x66D0 updated"));

    ASSERT_NO_FATAL_FAILURE(Feed(flying + "inputs=FUEL_PUMP:1,TAXI_LIGHT:7\r\n"));
    EXPECT_TRUE(WaitFor([&] { return Read<uint16_t>(0x66D0) == 7; })) << Read<uint16_t>(0x66D0) << "\n"
                                                                      << folder->Log();
    EXPECT_TRUE(LogHas("InputEvent received, offset 0x66D0 updated: TAXI_LIGHT=7.000000")) << folder->Log();
    EXPECT_EQ(folder->Log().find("not known"), std::string::npos) << folder->Log();
}

// The simulator's own kinds 28 and 29 (facility data) are not the program's
// texts: they never reach the text handlers, and the program goes on.
TEST_F(SimConnectLibrary, TheSimulatorsFacilityDataIsIgnored) {
    SimulatorWindow sim;
    const std::string feed = "AIRSPEED INDICATED=150\r\n";
    // Every received kind logged, and the removed-text handler's own line.
    ASSERT_NO_FATAL_FAILURE(StartFlying("sclib_facility", "LogCustom=x4000\r\nTestOptions=x8000\r\n", feed));
    uint32_t before = Read<uint8_t>(0x305D);
    // The event after them shows when they have been dispatched.
    ASSERT_NO_FATAL_FAILURE(Feed(feed + "raw=28,29\r\nex1=TOGGLE_AIRPORT_NAME_DISPLAY 1 0 0 0 0\r\n"));
    ASSERT_TRUE(WaitFor([&] { return Read<uint8_t>(0x305D) == uint8_t(before + 1); })) << folder->Log();
    ASSERT_TRUE(LogHas("RECV: ID=27, Size=40")) << folder->Log();
    std::string log = folder->Log();
    EXPECT_EQ(log.find("RECV: ID=28,"), std::string::npos) << log;
    EXPECT_EQ(log.find("RECV: ID=29,"), std::string::npos) << log;
    EXPECT_EQ(log.find("TEXT_DESTROY"), std::string::npos) << log;
    EXPECT_TRUE(tavrix.Running());
}

}  // namespace
