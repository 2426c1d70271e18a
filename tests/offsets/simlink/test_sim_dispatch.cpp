// The connection watchdog and the receive dispatcher, driven in-process with
// messages built here: the waits the watchdog takes, the state the dispatcher
// keeps, and messages too short for their kind placed against a guard page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/keys/key_table.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/timers/heartbeat.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_dispatch.h"
#include "offsets/simlink/sim_link.h"
#include "offsets/simvars/simvar_table.h"
#include "wasm/input_events.h"
#include "program_log.h"
#include "test_support.h"

namespace {

struct Message {
    std::vector<uint8_t> b;
    explicit Message(uint32_t kind) { U32(0), U32(1), U32(kind); }
    Message& U32(uint32_t v) { return Raw(&v, 4); }
    Message& U64(uint64_t v) { return Raw(&v, 8); }
    Message& F64(double v) { return Raw(&v, 8); }
    Message& Chars(const std::string& s, size_t n) {
        std::string t = s;
        t.resize(n, '\0');
        return Raw(t.data(), n);
    }
    Message& Raw(const void* p, size_t n) {
        const uint8_t* s = static_cast<const uint8_t*>(p);
        b.insert(b.end(), s, s + n);
        uint32_t size = uint32_t(b.size());
        memcpy(b.data(), &size, 4);
        return *this;
    }
    void Dispatch() { ProcessSimConnectMessage(reinterpret_cast<SIMCONNECT_RECV*>(b.data()), DWORD(b.size()), nullptr); }
};

class Dispatch : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        ASSERT_TRUE(EnsureSimVarTable());
        dir = StartTestLog("dispatch_");
        // No simulator here: an open fails at once.
        SetEnvironmentVariableA("TAVRIX_SIM_PIPE", "no_simulator_here");
        FreeInputEventTable();
    }
    void TearDown() override {
        FreeInputEventTable();
        CloseLogFile();
    }
    std::string Log() {
        CloseLogFile();
        std::string text = ReadTextFile(dir + "TAVRIX7.log");
        StartNewLogFile(0);
        return text;
    }
};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
    return n;
}

void FireWatchdog() { SimConnectWindowProc(SimConnectWindow, WM_TIMER, SimConnectWatchdogTimer, 0); }

// The watchdog's waits: with a negative stall time it waits and the wait
// grows in magnitude up to 30; with 0 it never reconnects; a positive time
// reconnects and grows the same way.
TEST_F(Dispatch, WatchdogWaitsGrowUpToThirty) {
    struct Case {
        int start;
        bool openDone;
        std::vector<int> after;   // the run value after each expiry
        size_t reconnects;
    } cases[] = {
        {-20, false, {-20, -20, -20}, 0},          // no OPEN reply: wait, value unchanged
        {-20, true, {-25, -30, -30}, 0},           // OPEN without data: the waits grow
        {0, true, {0, 0}, 0},
        {20, true, {25, 30, 30}, 3},
        {20, false, {20, 20}, 2},
    };
    SimConnectStart(1);   // makes the window (the open itself fails here)
    ASSERT_NE(nullptr, SimConnectWindow);
    for (const Case& c : cases) {
        LogOptions = 1;
        Log();
        RunInitialStallTime = c.start;
        for (int expected : c.after) {
            fOpenDone = c.openDone;
            fStartedSim = 0;
            FireWatchdog();
            EXPECT_EQ(RunInitialStallTime, expected) << "start " << c.start;
        }
        std::string log = Log();
        EXPECT_EQ(Count(log, "Re-connecting now..."), c.reconnects) << log;
        if (c.start < 0 && c.openDone) {
            EXPECT_NE(log.find("**** Data not received in required time limit (20): Waiting..."), std::string::npos)
                << log;
        }
    }
    // Data flowing: the watchdog only logs its state.
    RunInitialStallTime = 20;
    fOpenDone = true;
    fStartedSim = 1;
    FireWatchdog();
    EXPECT_EQ(RunInitialStallTime, 20);
    fStartedSim = 0;
    KillSimConnectWatchdog();
}

TEST_F(Dispatch, ViewAndSoundEventsSetTheirOffsets) {
    struct Case {
        uint32_t data;
        uint8_t view;
    } views[] = {{0, 4}, {1, 1}, {2, 2}, {3, 0}, {4, 5}, {9, 0}};
    for (const Case& c : views) {
        PokeOffset<uint8_t>(0x8320, 0xEE);
        Message(4).U32(0).U32(17).U32(c.data).Dispatch();
        EXPECT_EQ(PeekOffset<uint8_t>(0x8320), c.view) << c.data;
    }
    Message(4).U32(0).U32(19).U32(1).Dispatch();
    EXPECT_EQ(PeekOffset<uint16_t>(0x0B20), 1);
    EXPECT_EQ(PeekOffset<uint16_t>(0x0B24), 1);
    Message(4).U32(0).U32(11).U32(0).Dispatch();
    EXPECT_EQ(PeekOffset<uint16_t>(0x0840), 1);
    Message(4).U32(0).U32(20).U32(0).Dispatch();
    EXPECT_EQ(PeekOffset<uint16_t>(0x0840), 0);
}

// The "Sim" state against the parking state, in the orders a simulator sends
// them. Connected to one already flying, the first answer arrives while the
// aircraft still counts as parked; a later answer must make it ready to fly.
TEST_F(Dispatch, SimStateMakesReadyOnceTheParkingStateIsKnown) {
    auto simState = [](uint32_t value) {
        Message(15).U32(4).U32(value).U32(0).Chars("", MAX_PATH).Dispatch();
    };
    struct Step {
        const char* what;
        uint32_t flowing;  // fStartedSim: the aircraft's data flows
        uint8_t parked;    // 0x062B when the answer arrives
        uint8_t menuBits;  // 0x3365 before it
        uint32_t value;
        uint8_t ready;     // 0x3364 after it
        uint8_t menuAfter;
    };
    const Step steps[] = {
        {"menu: stopped while parked", 1, 1, 1, 0, 0xFF, 3},
        {"flying, first answer before any data", 0, 1, 0, 1, 0xFF, 0},
        {"same answer once the parking state is known", 1, 0, 0, 1, 0, 0},
    };
    PokeOffset<uint8_t>(0x3364, 0xFF);
    for (const Step& s : steps) {
        fStartedSim = s.flowing;
        PokeOffset<uint8_t>(0x062B, s.parked);
        PokeOffset<uint8_t>(0x3365, s.menuBits);
        CheckReadyFlags();   // the heartbeat between two answers
        simState(s.value);
        EXPECT_EQ(PeekOffset<uint8_t>(0x3364), s.ready) << s.what;
        EXPECT_EQ(PeekOffset<uint8_t>(0x3365), s.menuAfter) << s.what;
        EXPECT_EQ(PeekOffset<uint16_t>(0x11D4), s.ready == 0 && s.menuAfter == 0 ? 0xFADE : 0) << s.what;
    }
    // Ready and unchanged: a repeated answer leaves everything as it is.
    PokeOffset<uint16_t>(0x11D4, 0x1234);
    CheckReadyFlags();
    simState(1);
    EXPECT_EQ(PeekOffset<uint16_t>(0x11D4), 0x1234);
    fStartedSim = 0;
}

// Client-defined simulator menus: a selection lands in the hot-key slot.
TEST_F(Dispatch, HotKeyMenuSelectionMarksItsSlot) {
    PokeOffset<uint32_t>(0x3210 + 4 * 3, 0x000000FF);
    Message(4).U32(0).U32(0x0000F903).U32(0).Dispatch();
    EXPECT_EQ(PeekOffset<uint32_t>(0x3210 + 12), 0x010000FFu);
    PokeOffset<uint32_t>(0x3210 + 4 * 5, 0x000000FF);
    Message(4).U32(0).U32(0x0007F985).U32(0).Dispatch();   // sub-menu item 7
    EXPECT_EQ(PeekOffset<uint32_t>(0x3210 + 20), 0x070000FFu);
    // Slots beyond the 56 of the table are ignored.
    uint32_t after = PeekOffset<uint32_t>(0x32F0);
    Message(4).U32(0).U32(0x0000F97F).U32(0).Dispatch();
    EXPECT_EQ(PeekOffset<uint32_t>(0x32F0), after);
}

Message InputEventPage(const std::vector<std::pair<std::string, uint64_t>>& events) {
    Message m(34);
    m.U32(0xDEADDEAD).U32(uint32_t(events.size())).U32(0).U32(1);
    for (const auto& e : events) m.Chars(e.first, 64).U64(e.second).U32(0);
    return m;
}

TEST_F(Dispatch, InputEventPagesAppendAndValuesLandInOffsets) {
    LogOptions = 1 | LogBit(38);
    InputEventPage({{"LIGHT_TAXI", 11}, {"FUEL_PUMP", 12}}).Dispatch();
    ASSERT_EQ(InputEventTableCount, 2u);
    InputEventTable[1].offset = 0x66C1;   // taken down to 0x66C0 for a 4-byte integer
    InputEventTable[1].sizeCode = 4;
    InputEventPage({{"BEACON", 13}}).Dispatch();
    ASSERT_EQ(InputEventTableCount, 3u);
    EXPECT_EQ(InputEventTable[1].offset, 0x66C1);   // the earlier records kept
    EXPECT_EQ(InputEventTable[2].index, 3u);
    EXPECT_STREQ(InputEventTable[2].params, "Unknown");

    // Value replies by table position: position 1 is stored, position == count refused.
    Message(35).U32(1).U32(0).F64(7.9).Dispatch();
    EXPECT_EQ(PeekOffset<int32_t>(0x66C0), 7);
    Message(35).U32(3).U32(0).F64(1.0).Dispatch();
    // A change by hash; the parameters text without its ";", at most 7 characters.
    Message(36).U64(13).U32(0).F64(1.0).Dispatch();
    EXPECT_EQ(InputEventTable[2].value, 1.0);
    Message(37).U64(11).Chars(";SWITCH_POSITION", 20).Dispatch();
    EXPECT_STREQ(InputEventTable[0].params, "SWITCH_");
    Message(36).U64(99).U32(0).F64(1.0).Dispatch();
    std::string log = Log();
    EXPECT_NE(log.find("Additional 1 InputEvents received - now have 3"), std::string::npos) << log;
    EXPECT_NE(log.find("**** InputEvent value received but request not known: 3"), std::string::npos) << log;
    EXPECT_NE(log.find("**** InputEvent received but not known: 99"), std::string::npos) << log;
    PokeOffset<int32_t>(0x66C0, 0);
}

// A key assigned to an input event by name cannot be resolved before the
// simulator lists its input events: the list reloads the assignments, and the
// list command shows every event, with its parameters under LogInputEvents.
TEST_F(Dispatch, InputEventListReloadsAssignmentsAndIsListed) {
    WriteTextFile(IniFilePath, "[Keys]\n0=66,8,IBEACON,1\n");
    InvalidateIniCache();
    memset(OffsetReadImage + 0x3C00, 0, 0x200);   // no aircraft: the general sections only
    ReadKeysSection(nullptr, 0);
    ASSERT_EQ(KeyTable.count, 1);
    EXPECT_EQ(KeyTable.entries[0].pressControl, 0x200000u);   // name not known yet

    InputEventPage({{"LIGHT_TAXI", 11}, {"BEACON", 13}}).Dispatch();
    EXPECT_EQ(KeyTable.entries[0].pressControl, 0x200002u);   // BEACON is event 2
    Message(37).U64(13).Chars(";SWITCH", 20).Dispatch();
    Message(36).U64(13).U32(0).F64(1.0).Dispatch();

    ASSERT_EQ(InputEventCount(), 2);
    struct Case {
        int index;
        bool withParams;
        const char* line;
    } cases[] = {
        {0, false, "    LIGHT_TAXI=0.000000"},
        {1, false, "    BEACON=1.000000"},
        {0, true, "    LIGHT_TAXI<Unknown>=0.000000"},
        {1, true, "    BEACON<SWITCH>=1.000000"},
        {2, true, ""},    // beyond the list
        {-1, false, ""},
    };
    for (const Case& c : cases) {
        char line[128] = "stale";
        InputEventLine(c.index, c.withParams, line, sizeof line);
        EXPECT_STREQ(line, c.line) << c.index << " " << c.withParams;
    }
    char tiny[8];
    InputEventLine(1, true, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "    BEA");   // cut, never past the buffer
    FreeInputEventTable();
    EXPECT_EQ(InputEventCount(), 0);
}

// Every kind, cut one byte short of what its handler reads, placed so that the
// next byte is an inaccessible page: nothing may be read past the message.
TEST_F(Dispatch, ShortMessagesNeverReadPastTheirEnd) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    uint8_t* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, si.dwPageSize * 2, MEM_RESERVE | MEM_COMMIT,
                                                       PAGE_READWRITE));
    ASSERT_NE(nullptr, base);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(base + si.dwPageSize, si.dwPageSize, PAGE_NOACCESS, &old));
    const uint32_t kinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 17, 18, 27, 28, 29, 34, 35, 36, 37};
    for (uint32_t kind : kinds)
        for (uint32_t size = 12; size <= 320; size++) {
            uint8_t* m = base + si.dwPageSize - size;
            memset(m, 0x7F, size);   // large counts and ids everywhere
            memcpy(m, &size, 4);
            uint32_t version = 1;
            memcpy(m + 4, &version, 4);
            memcpy(m + 8, &kind, 4);
            if (kind == 2 || kind == 3) continue;   // the OPEN reply and quit act on the program itself
            ProcessSimConnectMessage(reinterpret_cast<SIMCONNECT_RECV*>(m), size, nullptr);
            ProcessAiConnectionMessage(reinterpret_cast<SIMCONNECT_RECV*>(m), size, nullptr);
        }
    VirtualFree(base, 0, MEM_RELEASE);
    std::string log = Log();
    EXPECT_NE(log.find("dropped"), std::string::npos);
}

}  // namespace
