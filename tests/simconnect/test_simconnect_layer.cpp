// The SimConnect layer against a real SimStandin.exe: connections, data
// requests, exceptions, event routing, states, lists, texts, flight files,
// several connections, a vanished simulator and re-entered dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "simconnect/simconnect.h"
#include "standin_control.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// One connection that collects every received message.
struct Conn {
    HANDLE h = nullptr;
    std::vector<Bytes> got;

    static void CALLBACK Collect(SIMCONNECT_RECV* p, DWORD cb, void* ctx) {
        auto* self = static_cast<Conn*>(ctx);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
        self->got.emplace_back(b, b + cb);
    }
    HRESULT Open(const char* name) { return SimConnect_Open(&h, name, nullptr, 0, nullptr, (DWORD)-1); }
    HRESULT Dispatch() { return SimConnect_CallDispatch(h, Collect, this); }
    DWORD LastSendId() {
        DWORD id = 0;
        SimConnect_GetLastSentPacketID(h, &id);
        return id;
    }
    // Dispatches until a message of the kind (and matching pred) is held.
    template <typename Pred>
    const Bytes* WaitKind(DWORD kind, Pred pred, DWORD ms = Patience) {
        const Bytes* found = nullptr;
        WaitFor([&] {
            Dispatch();
            for (const Bytes& m : got)
                if (m.size() >= 12 && U32(m, 8) == kind && pred(m)) {
                    found = &m;
                    return true;
                }
            return false;
        }, ms);
        return found;
    }
    const Bytes* WaitKind(DWORD kind, DWORD ms = Patience) {
        return WaitKind(kind, [](const Bytes&) { return true; }, ms);
    }
    std::vector<Bytes> OfKind(DWORD kind) const {
        std::vector<Bytes> out;
        for (const Bytes& m : got)
            if (m.size() >= 12 && U32(m, 8) == kind) out.push_back(m);
        return out;
    }
    void Settle(DWORD ms = 300) {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            Dispatch();
            Sleep(20);
        }
    }
    ~Conn() {
        if (h) SimConnect_Close(h);
    }

    static DWORD U32(const Bytes& m, size_t at) {
        DWORD v = 0;
        if (at + 4 <= m.size()) memcpy(&v, &m[at], 4);
        return v;
    }
    static double F64(const Bytes& m, size_t at) {
        double v = 0;
        if (at + 8 <= m.size()) memcpy(&v, &m[at], 8);
        return v;
    }
    static std::string Str(const Bytes& m, size_t at) {
        if (at >= m.size()) return "";
        return std::string(reinterpret_cast<const char*>(&m[at]), strnlen(reinterpret_cast<const char*>(&m[at]), m.size() - at));
    }
};

// Calls on different connections travel on different pipes: wait until the
// stand-in has handled the last call of a connection before relying on it.
bool Arrived(Standin& sim, Conn& c, const std::string& name) {
    return sim.JournalHas(" " + name + " " + std::to_string(c.LastSendId()) + " ");
}

std::string PipeName(const char* test) { return std::string("sctest_") + test + "_" + std::to_string(GetCurrentProcessId()); }

class Layer : public ::testing::Test {
protected:
    Standin sim;
    void SetUp() override {
        ASSERT_TRUE(sim.Start(PipeName(::testing::UnitTest::GetInstance()->current_test_info()->name())));
    }
};

TEST_F(Layer, OpenRepliesWithVersionsAndCountsSendIds) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    ASSERT_NE(nullptr, c.h);
    const Bytes* open = c.WaitKind(SIMCONNECT_RECV_ID_OPEN);
    ASSERT_NE(nullptr, open);
    ASSERT_EQ(sizeof(SIMCONNECT_RECV_OPEN), open->size());
    auto* o = reinterpret_cast<const SIMCONNECT_RECV_OPEN*>(open->data());
    EXPECT_EQ(open->size(), o->dwSize);
    EXPECT_STREQ("SimStandin", o->szApplicationName);
    EXPECT_EQ(12u, o->dwApplicationVersionMajor);
    DWORD first = c.LastSendId();
    EXPECT_EQ(S_OK, SimConnect_SubscribeToSystemEvent(c.h, 5, "SimStart"));
    EXPECT_EQ(first + 1, c.LastSendId());
    EXPECT_TRUE(sim.JournalHas("TAVRIX7 " + std::to_string(first + 1) + " SubscribeToSystemEvent 5 \"SimStart\""));
}

TEST_F(Layer, HandleZeroAndRefusedOpenFailCleanly) {
    DWORD id = 7;
    EXPECT_LT(SimConnect_SubscribeToSystemEvent(nullptr, 1, "Sim"), 0);
    EXPECT_LT(SimConnect_CallDispatch(nullptr, Conn::Collect, nullptr), 0);
    EXPECT_LT(SimConnect_GetLastSentPacketID(nullptr, &id), 0);
    EXPECT_EQ(0u, id);
    EXPECT_LT(SimConnect_Close(nullptr), 0);

    ASSERT_TRUE(sim.Ok("refuse 1"));
    Conn refused;
    EXPECT_EQ(E_FAIL, refused.Open("TAVRIX7"));
    EXPECT_EQ(nullptr, refused.h);
    Conn later;   // the refusal was for one open only
    EXPECT_EQ(S_OK, later.Open("TAVRIX7"));

    ASSERT_TRUE(sim.Ok("withhold 1"));
    Conn withheld;
    ASSERT_EQ(S_OK, withheld.Open("TAVRIX7"));
    withheld.Settle(400);
    EXPECT_TRUE(withheld.OfKind(SIMCONNECT_RECV_ID_OPEN).empty());
}

TEST_F(Layer, ChangedTaggedDataSendsOnlyWhatChanged) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    ASSERT_EQ(S_OK, SimConnect_AddToDataDefinition(c.h, 10, "PLANE ALTITUDE", "feet", SIMCONNECT_DATATYPE_FLOAT64, 0, 7));
    ASSERT_EQ(S_OK, SimConnect_AddToDataDefinition(c.h, 10, "GROUND ALTITUDE", "meters", SIMCONNECT_DATATYPE_FLOAT64, 0, 8));
    ASSERT_EQ(S_OK, SimConnect_RequestDataOnSimObject(c.h, 10, 10, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_VISUAL_FRAME,
                                                      SIMCONNECT_DATA_REQUEST_FLAG_CHANGED | SIMCONNECT_DATA_REQUEST_FLAG_TAGGED));
    const Bytes* first = c.WaitKind(SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(10u, Conn::U32(*first, 12));
    EXPECT_EQ(10u, Conn::U32(*first, 20));
    ASSERT_EQ(2u, Conn::U32(*first, 36));   // everything the first time
    EXPECT_EQ(7u, Conn::U32(*first, 40));
    EXPECT_DOUBLE_EQ(433.0, Conn::F64(*first, 44));
    EXPECT_EQ(8u, Conn::U32(*first, 52));
    ASSERT_EQ(40u + 2 * 12, first->size());

    c.Settle(300);   // nothing changes: nothing more comes
    EXPECT_EQ(1u, c.OfKind(SIMCONNECT_RECV_ID_SIMOBJECT_DATA).size());

    ASSERT_TRUE(sim.Ok("set user \"PLANE ALTITUDE\" 5000 feet"));
    const Bytes* second = c.WaitKind(SIMCONNECT_RECV_ID_SIMOBJECT_DATA, [](const Bytes& m) { return Conn::U32(m, 36) == 1; });
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(7u, Conn::U32(*second, 40));
    EXPECT_DOUBLE_EQ(5000.0, Conn::F64(*second, 44));
    c.Settle(200);
    EXPECT_EQ(2u, c.OfKind(SIMCONNECT_RECV_ID_SIMOBJECT_DATA).size());

    ASSERT_TRUE(sim.Ok("animate user \"PLANE ALTITUDE\" 600"));   // a climb of 600 ft per second
    ASSERT_NE(nullptr, c.WaitKind(SIMCONNECT_RECV_ID_SIMOBJECT_DATA, [](const Bytes& m) {
        return Conn::U32(m, 36) == 1 && Conn::F64(m, 44) > 5100;
    }));
    ASSERT_TRUE(sim.Ok("animate user \"PLANE ALTITUDE\" 0"));

    // A write through the layer reaches the stand-in's variable store.
    uint8_t tagged[12];
    DWORD datum = 8;
    double value = 250.5;
    memcpy(tagged, &datum, 4);
    memcpy(tagged + 4, &value, 8);
    ASSERT_EQ(S_OK, SimConnect_SetDataOnSimObject(c.h, 10, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_DATA_SET_FLAG_TAGGED, 1,
                                                  12, tagged));
    EXPECT_TRUE(WaitFor([&] { return sim.Command("get user \"GROUND ALTITUDE\" meters") == "OK 250.5"; }));
}

TEST_F(Layer, UnknownVariableRaisesExceptionWithItsSendId) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    ASSERT_TRUE(sim.Ok("reject \"NO SUCH VARIABLE\""));
    ASSERT_EQ(S_OK, SimConnect_AddToDataDefinition(c.h, 3, "PLANE LATITUDE", "degrees", SIMCONNECT_DATATYPE_INT32));
    ASSERT_EQ(S_OK, SimConnect_AddToDataDefinition(c.h, 3, "NO SUCH VARIABLE", "number", SIMCONNECT_DATATYPE_INT32));
    DWORD badId = c.LastSendId();
    ASSERT_EQ(S_OK, SimConnect_AddToDataDefinition(c.h, 3, "PLANE LONGITUDE", "degrees", SIMCONNECT_DATATYPE_INT32));
    const Bytes* ex = c.WaitKind(SIMCONNECT_RECV_ID_EXCEPTION);
    ASSERT_NE(nullptr, ex);
    EXPECT_EQ((DWORD)SIMCONNECT_EXCEPTION_NAME_UNRECOGNIZED, Conn::U32(*ex, 12));
    EXPECT_EQ(badId, Conn::U32(*ex, 16));
    EXPECT_EQ(2u, Conn::U32(*ex, 20));
    c.Settle(200);
    EXPECT_EQ(1u, c.OfKind(SIMCONNECT_RECV_ID_EXCEPTION).size());
}

TEST_F(Layer, InjectedFailuresAndExceptions) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    ASSERT_TRUE(sim.Ok("failhr TAVRIX7 MapClientEventToSimEvent 2 0x80004005"));
    EXPECT_EQ(E_FAIL, SimConnect_MapClientEventToSimEvent(c.h, 69632, "#69632"));
    EXPECT_EQ(E_FAIL, SimConnect_MapClientEventToSimEvent(c.h, 69633, "#69633"));
    EXPECT_EQ(S_OK, SimConnect_MapClientEventToSimEvent(c.h, 69634, "#69634"));

    ASSERT_TRUE(sim.Ok("fail SubscribeToSystemEvent 1 9 1"));
    ASSERT_EQ(S_OK, SimConnect_SubscribeToSystemEvent(c.h, 2, "Frame"));
    DWORD sid = c.LastSendId();
    const Bytes* ex = c.WaitKind(SIMCONNECT_RECV_ID_EXCEPTION);
    ASSERT_NE(nullptr, ex);
    EXPECT_EQ(9u, Conn::U32(*ex, 12));
    EXPECT_EQ(sid, Conn::U32(*ex, 16));

    ASSERT_TRUE(sim.Ok("exception TAVRIX7 5 1234 3"));
    ASSERT_NE(nullptr, c.WaitKind(SIMCONNECT_RECV_ID_EXCEPTION, [](const Bytes& m) { return Conn::U32(m, 12) == 5; }));
}

TEST_F(Layer, TransmittedEventReachesOnlyGroupsTheMaskingRulesReach) {
    Conn a, b;
    ASSERT_EQ(S_OK, a.Open("A"));
    ASSERT_EQ(S_OK, b.Open("B"));
    const DWORD ev = 0x1009E;
    for (Conn* c : {&a, &b}) ASSERT_EQ(S_OK, SimConnect_MapClientEventToSimEvent(c->h, ev, "ELEVATOR_SET"));
    // A: group 1 prio 1000, group 2 prio 5000 (maskable member), group 3 prio 9000; B: group 1 prio 3000.
    struct { Conn* c; DWORD group, priority; BOOL maskable; } groups[] = {
        {&a, 1, 1000, FALSE}, {&a, 2, 5000, TRUE}, {&a, 3, 9000, FALSE}, {&b, 1, 3000, FALSE}};
    for (auto& g : groups) {
        ASSERT_EQ(S_OK, SimConnect_AddClientEventToNotificationGroup(g.c->h, g.group, ev, g.maskable));
        ASSERT_EQ(S_OK, SimConnect_SetNotificationGroupPriority(g.c->h, g.group, g.priority));
    }
    ASSERT_TRUE(Arrived(sim, a, "A") && Arrived(sim, b, "B"));
    struct Case {
        Conn* sender;
        DWORD group, flags;
        std::set<std::string> expected;   // "A1" = connection A, group 1
    } cases[] = {
        {&a, 1, 0, {"B1", "A2"}},                                    // the maskable group stops it before A3
        {&a, 6000, SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY, {"A3"}},  // only lower priorities
        {&b, 1, 0, {"A2"}},                                          // never back into B1
        {&a, 3, 0, {}},                                              // nothing below the lowest group
    };
    DWORD data = 100;
    for (const Case& cs : cases) {
        a.got.clear();
        b.got.clear();
        ASSERT_EQ(S_OK, SimConnect_TransmitClientEvent(cs.sender->h, 0, ev, ++data, cs.group, cs.flags));
        ASSERT_TRUE(sim.Ok("ping"));
        a.Settle(250);
        b.Settle(50);
        std::set<std::string> seen;
        for (Conn* c : {&a, &b})
            for (const Bytes& m : c->OfKind(SIMCONNECT_RECV_ID_EVENT))
                if (Conn::U32(m, 16) == ev && Conn::U32(m, 20) == data)
                    seen.insert(std::string(c == &a ? "A" : "B") + std::to_string(Conn::U32(m, 12)));
        EXPECT_EQ(cs.expected, seen) << "case with data " << data;
    }
}

TEST_F(Layer, SystemStatesFollowTheScenario) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    auto state = [&](DWORD req, const char* name) -> Bytes {
        c.got.clear();
        EXPECT_EQ(S_OK, SimConnect_RequestSystemState(c.h, req, name));
        const Bytes* m = c.WaitKind(SIMCONNECT_RECV_ID_SYSTEM_STATE, [&](const Bytes& b) { return Conn::U32(b, 12) == req; });
        return m ? *m : Bytes();
    };
    Bytes simState = state(4, "Sim");
    ASSERT_EQ(sizeof(SIMCONNECT_RECV_SYSTEM_STATE), simState.size());
    EXPECT_EQ(1u, Conn::U32(simState, 16));
    EXPECT_NE(std::string::npos, Conn::Str(state(3, "FlightLoaded"), 24).find("Standin Flight.FLT"));
    EXPECT_NE(std::string::npos, Conn::Str(state(6, "AircraftLoaded"), 24).find("aircraft.cfg"));

    ASSERT_EQ(S_OK, SimConnect_SubscribeToSystemEvent(c.h, 7, "Sim"));
    ASSERT_TRUE(Arrived(sim, c, "TAVRIX7"));
    ASSERT_TRUE(sim.Ok("scenario mainmenu"));
    ASSERT_NE(nullptr, c.WaitKind(SIMCONNECT_RECV_ID_EVENT, [](const Bytes& m) { return Conn::U32(m, 16) == 7 && Conn::U32(m, 20) == 0; }));
    EXPECT_EQ(0u, Conn::U32(state(4, "Sim"), 16));
    EXPECT_NE(std::string::npos, Conn::Str(state(3, "FlightLoaded"), 24).find("MainMenu"));

    ASSERT_EQ(S_OK, SimConnect_RequestSystemState(c.h, 9, "NoSuchState"));
    DWORD sid = c.LastSendId();
    ASSERT_NE(nullptr, c.WaitKind(SIMCONNECT_RECV_ID_EXCEPTION, [&](const Bytes& m) { return Conn::U32(m, 16) == sid; }));
}

TEST_F(Layer, ScenariosRaiseTheirSystemEvents) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    struct { DWORD id; const char* name; } subs[] = {{10, "Pause"}, {33, "Pause_Ex1"}, {11, "Crashed"},
                                                     {20, "CrashReset"}, {18, "AircraftLoaded"}, {5, "SimStart"}};
    for (auto& sub : subs) ASSERT_EQ(S_OK, SimConnect_SubscribeToSystemEvent(c.h, sub.id, sub.name));
    ASSERT_TRUE(Arrived(sim, c, "TAVRIX7"));
    struct {
        const char* command;
        DWORD kind, eventId, data;
    } cases[] = {
        {"scenario paused", SIMCONNECT_RECV_ID_EVENT, 10, 1},
        {"scenario unpaused", SIMCONNECT_RECV_ID_EVENT, 33, PAUSE_STATE_FLAG_OFF},
        {"scenario crashed", SIMCONNECT_RECV_ID_EVENT, 11, 0},
        {"scenario reset", SIMCONNECT_RECV_ID_EVENT, 20, 0},
        {"scenario flying", SIMCONNECT_RECV_ID_EVENT, 5, 0},
        {"scenario aircraft \"C:\\Other\\aircraft.cfg\" \"Other Title\"", SIMCONNECT_RECV_ID_EVENT_FILENAME, 18, 0},
    };
    for (auto& cs : cases) {
        c.got.clear();
        ASSERT_TRUE(sim.Ok(cs.command)) << cs.command;
        const Bytes* m = c.WaitKind(cs.kind, [&](const Bytes& b) {
            return Conn::U32(b, 16) == cs.eventId && Conn::U32(b, 20) == cs.data;
        });
        EXPECT_NE(nullptr, m) << cs.command;
    }
    const Bytes* loaded = c.WaitKind(SIMCONNECT_RECV_ID_EVENT_FILENAME);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ("C:\\Other\\aircraft.cfg", Conn::Str(*loaded, 24));
    EXPECT_EQ("OK \"Other Title\"", sim.Command("get user TITLE"));
}

TEST_F(Layer, AirportListArrivesInPagesThatReassemble) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    ASSERT_TRUE(sim.Ok("airportpage 4"));
    ASSERT_EQ(S_OK, SimConnect_RequestFacilitiesList_EX1(c.h, SIMCONNECT_FACILITY_LIST_TYPE_AIRPORT, 0xFAFAFAFA));
    ASSERT_TRUE(WaitFor([&] { c.Dispatch(); return c.OfKind(SIMCONNECT_RECV_ID_AIRPORT_LIST).size() == 3; }));
    std::set<std::string> idents;
    std::set<DWORD> pages;
    double seaLat = 0;
    for (const Bytes& m : c.OfKind(SIMCONNECT_RECV_ID_AIRPORT_LIST)) {
        EXPECT_EQ(0xFAFAFAFAu, Conn::U32(m, 12));
        EXPECT_EQ(3u, Conn::U32(m, 24));
        pages.insert(Conn::U32(m, 20));
        DWORD count = Conn::U32(m, 16);
        ASSERT_EQ(28 + 33 * count, m.size());
        for (DWORD i = 0; i < count; i++) {
            std::string ident = Conn::Str(m, 28 + 33 * i);
            idents.insert(ident);
            if (ident == "KSEA") seaLat = Conn::F64(m, 28 + 33 * i + 9);
        }
    }
    EXPECT_EQ((std::set<DWORD>{0, 1, 2}), pages);
    EXPECT_EQ(10u, idents.size());
    EXPECT_NEAR(47.449, seaLat, 1e-6);
}

TEST_F(Layer, TextsAndMenusAreShownAndRemoved) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    char hello[] = "Hello";
    ASSERT_EQ(S_OK, SimConnect_Text(c.h, SIMCONNECT_TEXT_TYPE_PRINT_WHITE, 0, 0xFADE7878, sizeof hello, hello));
    const Bytes* shown = c.WaitKind(SIMCONNECT_RECV_ID_TEXT_SHOWN);
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(0xFADE7878u, Conn::U32(*shown, 16));
    EXPECT_EQ(0x101u, Conn::U32(*shown, 20));
    EXPECT_EQ(2u, Conn::U32(*shown, 24));   // from a client, not the simulator
    EXPECT_EQ(6u, Conn::U32(*shown, 36));
    EXPECT_EQ("Hello", Conn::Str(*shown, 40));

    char empty[] = "";
    ASSERT_EQ(S_OK, SimConnect_Text(c.h, SIMCONNECT_TEXT_TYPE_PRINT_WHITE, 0, 0xFADE7878, 1, empty));
    const Bytes* removed = c.WaitKind(SIMCONNECT_RECV_ID_TEXT_REMOVED);
    ASSERT_NE(nullptr, removed);
    EXPECT_EQ(0x101u, Conn::U32(*removed, 24));
    EXPECT_EQ((DWORD)SIMCONNECT_TEXT_RESULT_REMOVED, Conn::U32(*removed, 28));

    // A timed text goes by itself.
    c.got.clear();
    ASSERT_EQ(S_OK, SimConnect_Text(c.h, SIMCONNECT_TEXT_TYPE_PRINT_RED, 0.3f, 0xFADE9898, sizeof hello, hello));
    const Bytes* timedOut = c.WaitKind(SIMCONNECT_RECV_ID_TEXT_REMOVED);
    ASSERT_NE(nullptr, timedOut);
    EXPECT_EQ((DWORD)SIMCONNECT_TEXT_RESULT_TIMEOUT, Conn::U32(*timedOut, 28));

    // A menu: shown, displayed event, then the user's choice.
    c.got.clear();
    const char menu[] = "Title\0Prompt\0First\0Second\0";
    ASSERT_EQ(S_OK, SimConnect_Text(c.h, SIMCONNECT_TEXT_TYPE_MENU, 0, 0xFADE1818, sizeof menu, (void*)menu));
    ASSERT_NE(nullptr, c.WaitKind(SIMCONNECT_RECV_ID_TEXT_SHOWN, [](const Bytes& m) { return Conn::U32(m, 20) == 0x200; }));
    ASSERT_TRUE(sim.Ok("menu 1"));
    ASSERT_NE(nullptr, c.WaitKind(SIMCONNECT_RECV_ID_EVENT, [](const Bytes& m) {
        return Conn::U32(m, 16) == 0xFADE1818 && Conn::U32(m, 20) == 1;
    }));
    const Bytes* answered = c.WaitKind(SIMCONNECT_RECV_ID_TEXT_REMOVED);
    ASSERT_NE(nullptr, answered);
    EXPECT_EQ(1u, Conn::U32(*answered, 28));
}

TEST_F(Layer, FlightSaveWritesAFileThatFlightLoadReports) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    ASSERT_EQ(S_OK, SimConnect_SubscribeToSystemEvent(c.h, 8, "FlightLoaded"));
    ASSERT_EQ(S_OK, SimConnect_SubscribeToSystemEvent(c.h, 9, "FlightSaved"));
    ASSERT_EQ(S_OK, SimConnect_FlightSave(c.h, "My Save", "A title", "A description", 0));
    const Bytes* saved = c.WaitKind(SIMCONNECT_RECV_ID_EVENT_FILENAME, [](const Bytes& m) { return Conn::U32(m, 16) == 9; });
    ASSERT_NE(nullptr, saved);
    std::string path = Conn::Str(*saved, 24);
    EXPECT_EQ(sim.userFolder + "My Save.FLT", path);
    EXPECT_NE(std::string::npos, ReadTextFile(path).find("Title=A title"));

    ASSERT_EQ(S_OK, SimConnect_FlightLoad(c.h, "My Save"));
    const Bytes* loaded = c.WaitKind(SIMCONNECT_RECV_ID_EVENT_FILENAME, [](const Bytes& m) { return Conn::U32(m, 16) == 8; });
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(path, Conn::Str(*loaded, 24));
    ASSERT_EQ(S_OK, SimConnect_RequestSystemState(c.h, 3, "FlightLoaded"));
    const Bytes* st = c.WaitKind(SIMCONNECT_RECV_ID_SYSTEM_STATE);
    ASSERT_NE(nullptr, st);
    EXPECT_EQ(path, Conn::Str(*st, 24));

    ASSERT_EQ(S_OK, SimConnect_SubscribeToSystemEvent(c.h, 23, "FlightPlanActivated"));
    ASSERT_EQ(S_OK, SimConnect_FlightPlanLoad(c.h, (sim.userFolder + "Standin Plan.PLN").c_str()));
    const Bytes* plan = c.WaitKind(SIMCONNECT_RECV_ID_EVENT_FILENAME, [](const Bytes& m) { return Conn::U32(m, 16) == 23; });
    ASSERT_NE(nullptr, plan);
    EXPECT_NE(std::string::npos, ReadTextFile(Conn::Str(*plan, 24)).find("<DepartureID>KSEA</DepartureID>"));
    c.got.clear();
    ASSERT_EQ(S_OK, SimConnect_RequestSystemState(c.h, 7, "FlightPlan"));
    const Bytes* planState = c.WaitKind(SIMCONNECT_RECV_ID_SYSTEM_STATE);
    ASSERT_NE(nullptr, planState);
    EXPECT_EQ(Conn::Str(*plan, 24), Conn::Str(*planState, 24));

    ASSERT_EQ(S_OK, SimConnect_FlightLoad(c.h, "Not There"));
    DWORD sid = c.LastSendId();
    ASSERT_NE(nullptr, c.WaitKind(SIMCONNECT_RECV_ID_EXCEPTION, [&](const Bytes& m) { return Conn::U32(m, 16) == sid; }));
}

TEST_F(Layer, SeveralConnectionsAtOnceKeepTheirOwnSendIds) {
    Conn conns[6];
    for (int i = 0; i < 6; i++) ASSERT_EQ(S_OK, conns[i].Open(("Client" + std::to_string(i)).c_str()));
    for (int i = 0; i < 6; i++) {
        for (int k = 0; k <= i; k++) ASSERT_EQ(S_OK, SimConnect_RequestSystemState(conns[i].h, 40 + k, "Sim"));
        EXPECT_EQ(1u + i + 1, conns[i].LastSendId());
    }
    for (int i = 0; i < 6; i++) {
        ASSERT_TRUE(WaitFor([&] {
            conns[i].Dispatch();
            return conns[i].OfKind(SIMCONNECT_RECV_ID_SYSTEM_STATE).size() == (size_t)i + 1;
        })) << i;
        EXPECT_EQ(1u, conns[i].OfKind(SIMCONNECT_RECV_ID_OPEN).size());
    }
    std::vector<std::string> lines;
    ASSERT_EQ("OK", sim.Command("conns", &lines));
    EXPECT_EQ(6u, lines.size());
}

TEST_F(Layer, KilledSimulatorGivesPipeGoneWithoutHanging) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    ASSERT_NE(nullptr, c.WaitKind(SIMCONNECT_RECV_ID_OPEN));
    sim.Kill();
    HRESULT hr = S_OK;
    ASSERT_TRUE(WaitFor([&] { hr = c.Dispatch(); return hr == SC_RESULT_PIPE_GONE; }));
    EXPECT_LT(SimConnect_TransmitClientEvent(c.h, 0, 0x10019, 0, 1, 0), 0);
    EXPECT_EQ(SC_RESULT_PIPE_GONE, c.Dispatch());
    EXPECT_EQ(S_OK, SimConnect_Close(c.h));
    c.h = nullptr;
    Conn again;
    EXPECT_LT(again.Open("TAVRIX7"), 0);
}

// Malformed bytes from either side: the layer delivers what it got with its
// real length, drops what cannot carry a kind, and the stand-in survives junk.
TEST_F(Layer, MalformedMessagesAndFramesAreSurvived) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    ASSERT_NE(nullptr, c.WaitKind(SIMCONNECT_RECV_ID_OPEN));
    ASSERT_TRUE(sim.Ok("raw TAVRIX7 0102"));                          // too short for a header: dropped
    ASSERT_TRUE(sim.Ok("raw TAVRIX7 FFFFFF0F0100000004000000"));      // kind 4 with a lying size, no fields
    const Bytes* m = c.WaitKind(4);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(12u, m->size());

    std::string path = "\\\\.\\pipe\\" + PipeName("MalformedMessagesAndFramesAreSurvived");
    HANDLE raw = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, raw);
    const uint8_t junk[][16] = {
        {12, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0},            // AddToDataDefinition before any open: ignored
        {8, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},             // Open without its arguments
        {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4},             // absurd frame length: connection dropped
    };
    DWORD done;
    for (const auto& j : junk) WriteFile(raw, j, sizeof j[0], &done, nullptr);
    CloseHandle(raw);
    EXPECT_EQ("OK pong", sim.Command("ping"));
    ASSERT_EQ(S_OK, SimConnect_RequestSystemState(c.h, 4, "Sim"));
    EXPECT_NE(nullptr, c.WaitKind(SIMCONNECT_RECV_ID_SYSTEM_STATE));
}

TEST_F(Layer, InputEventsPagedWithParametersAndSubscriptions) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    ASSERT_EQ(S_OK, SimConnect_EnumerateInputEvents(c.h, 0xDEADDEAD));
    ASSERT_TRUE(WaitFor([&] { c.Dispatch(); return c.OfKind(SIMCONNECT_RECV_ID_ENUMERATE_INPUT_EVENTS).size() == 3; }));
    UINT64 landingHash = 0;
    DWORD landingType = 0xFFFFFFFF;
    size_t total = 0;
    for (const Bytes& m : c.OfKind(SIMCONNECT_RECV_ID_ENUMERATE_INPUT_EVENTS)) {
        DWORD count = Conn::U32(m, 16);
        ASSERT_EQ(28 + 76 * count, m.size());
        total += count;
        for (DWORD i = 0; i < count; i++)
            if (Conn::Str(m, 28 + 76 * i) == "LIGHTING_LANDING_1") {
                memcpy(&landingHash, &m[28 + 76 * i + 64], 8);
                landingType = Conn::U32(m, 28 + 76 * i + 72);
            }
    }
    EXPECT_EQ(5u, total);
    ASSERT_NE(0u, landingHash);
    EXPECT_EQ(0u, landingType);   // a number, as the simulator types it (DOUBLE 0)
    ASSERT_EQ(S_OK, SimConnect_EnumerateInputEventParams(c.h, landingHash));
    const Bytes* params = c.WaitKind(SIMCONNECT_RECV_ID_ENUMERATE_INPUT_EVENT_PARAMS);
    ASSERT_NE(nullptr, params);
    EXPECT_EQ(";FLOAT64", Conn::Str(*params, 20));
    ASSERT_EQ(S_OK, SimConnect_SubscribeInputEvent(c.h, landingHash));
    ASSERT_TRUE(Arrived(sim, c, "TAVRIX7"));
    ASSERT_TRUE(sim.Ok("ie set LIGHTING_LANDING_1 1"));
    const Bytes* changed = c.WaitKind(SIMCONNECT_RECV_ID_SUBSCRIBE_INPUT_EVENT);
    ASSERT_NE(nullptr, changed);
    EXPECT_EQ(0u, Conn::U32(*changed, 20));
    EXPECT_DOUBLE_EQ(1.0, Conn::F64(*changed, 24));
    ASSERT_EQ(S_OK, SimConnect_GetInputEvent(c.h, 3, landingHash));
    const Bytes* value = c.WaitKind(SIMCONNECT_RECV_ID_GET_INPUT_EVENT);
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(3u, Conn::U32(*value, 12));
    EXPECT_EQ(0u, Conn::U32(*value, 16));
    EXPECT_DOUBLE_EQ(1.0, Conn::F64(*value, 20));

    ASSERT_EQ(S_OK, SimConnect_UnsubscribeInputEvent(c.h, SIMCONNECT_INPUT_EVENT_HASH_ALL));
    ASSERT_TRUE(Arrived(sim, c, "TAVRIX7"));
    c.got.clear();
    ASSERT_TRUE(sim.Ok("ie set LIGHTING_LANDING_1 0"));
    c.Settle(300);
    EXPECT_TRUE(c.OfKind(SIMCONNECT_RECV_ID_SUBSCRIBE_INPUT_EVENT).empty());
}

TEST_F(Layer, ClientDataOnSetWithChangedFlag) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    ASSERT_TRUE(sim.Ok("cd create \"SquawkBox Data\" 128"));
    ASSERT_EQ(S_OK, SimConnect_MapClientDataNameToID(c.h, "SquawkBox Data", 0));
    ASSERT_EQ(S_OK, SimConnect_AddToClientDataDefinition(c.h, 2, 17, 1));
    ASSERT_EQ(S_OK, SimConnect_AddToClientDataDefinition(c.h, 4, 19, 1));
    ASSERT_EQ(S_OK, SimConnect_RequestClientData(c.h, 0, 1, 2, SIMCONNECT_CLIENT_DATA_PERIOD_ON_SET,
                                                 SIMCONNECT_CLIENT_DATA_REQUEST_FLAG_CHANGED));
    ASSERT_TRUE(Arrived(sim, c, "TAVRIX7"));
    c.Settle(200);
    EXPECT_TRUE(c.OfKind(SIMCONNECT_RECV_ID_CLIENT_DATA).empty());   // nothing at subscription

    ASSERT_TRUE(sim.Ok("cd write \"SquawkBox Data\" 17 07"));
    const Bytes* first = c.WaitKind(SIMCONNECT_RECV_ID_CLIENT_DATA);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1u, Conn::U32(*first, 12));
    EXPECT_EQ(2u, Conn::U32(*first, 20));
    ASSERT_EQ(41u, first->size());
    EXPECT_EQ(7, (*first)[40]);

    ASSERT_TRUE(sim.Ok("cd write \"SquawkBox Data\" 17 07"));   // same bytes: not sent again
    uint8_t mode = 9;
    ASSERT_EQ(S_OK, SimConnect_SetClientData(c.h, 0, 2, 0, 0, 1, &mode));
    const Bytes* second = c.WaitKind(SIMCONNECT_RECV_ID_CLIENT_DATA, [](const Bytes& m) { return m.size() > 40 && m[40] == 9; });
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2u, c.OfKind(SIMCONNECT_RECV_ID_CLIENT_DATA).size());
}

TEST_F(Layer, KeyMappingsAndFiveWordEvents) {
    Conn a, b;
    ASSERT_EQ(S_OK, a.Open("TAVRIX7"));
    ASSERT_EQ(S_OK, b.Open("Other"));
    for (DWORD ev : {100003u, 100004u}) {
        ASSERT_EQ(S_OK, SimConnect_MapClientEventToSimEvent(a.h, ev, ""));
        ASSERT_EQ(S_OK, SimConnect_AddClientEventToNotificationGroup(a.h, 4, ev, FALSE));
    }
    ASSERT_EQ(S_OK, SimConnect_MapInputEventToClientEvent_EX1(a.h, 10, "A", 100003, 65, 100004, 65, FALSE));
    ASSERT_TRUE(Arrived(sim, a, "TAVRIX7"));
    ASSERT_TRUE(sim.Ok("key A down"));
    ASSERT_NE(nullptr, a.WaitKind(SIMCONNECT_RECV_ID_EVENT, [](const Bytes& m) {
        return Conn::U32(m, 12) == 4 && Conn::U32(m, 16) == 100003 && Conn::U32(m, 20) == 65;
    }));
    ASSERT_TRUE(sim.Ok("key A up"));
    ASSERT_NE(nullptr, a.WaitKind(SIMCONNECT_RECV_ID_EVENT, [](const Bytes& m) { return Conn::U32(m, 16) == 100004; }));

    ASSERT_EQ(S_OK, SimConnect_MapClientEventToSimEvent(a.h, 0x10200, "THROTTLE_SET"));
    ASSERT_EQ(S_OK, SimConnect_AddClientEventToNotificationGroup(a.h, 1, 0x10200, FALSE));
    ASSERT_EQ(S_OK, SimConnect_SetNotificationGroupPriority(a.h, 1, 1000));
    ASSERT_EQ(S_OK, SimConnect_MapClientEventToSimEvent(b.h, 77, "THROTTLE_SET"));
    ASSERT_EQ(S_OK, SimConnect_AddClientEventToNotificationGroup(b.h, 3, 77, FALSE));
    ASSERT_EQ(S_OK, SimConnect_SetNotificationGroupPriority(b.h, 3, 2000));
    ASSERT_TRUE(Arrived(sim, b, "Other"));
    ASSERT_EQ(S_OK, SimConnect_TransmitClientEvent_EX1(a.h, 0, 0x10200, 1, 0, 11, 22, 33, 44, 55));
    const Bytes* ex = b.WaitKind(SIMCONNECT_RECV_ID_EVENT_EX1);
    ASSERT_NE(nullptr, ex);
    ASSERT_EQ(40u, ex->size());
    EXPECT_EQ(3u, Conn::U32(*ex, 12));
    EXPECT_EQ(77u, Conn::U32(*ex, 16));
    for (int i = 0; i < 5; i++) EXPECT_EQ(11u * (i + 1), Conn::U32(*ex, 20 + 4 * i));
}

TEST_F(Layer, AiObjectsListedByTypeAndRemovedWhenMovedAway) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    ASSERT_EQ(S_OK, SimConnect_SubscribeToSystemEvent(c.h, 12, "ObjectAdded"));
    ASSERT_EQ(S_OK, SimConnect_SubscribeToSystemEvent(c.h, 13, "ObjectRemoved"));
    ASSERT_TRUE(Arrived(sim, c, "TAVRIX7"));
    ASSERT_TRUE(sim.Ok("ai add 500 2 47.46 -122.31 3000"));
    ASSERT_TRUE(sim.Ok("ai add 501 3 47.47 -122.32 1500"));
    const Bytes* added = c.WaitKind(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(12u, Conn::U32(*added, 16));
    EXPECT_EQ(500u, Conn::U32(*added, 20));
    EXPECT_EQ(2u, Conn::U32(*added, 24));

    ASSERT_EQ(S_OK, SimConnect_AddToDataDefinition(c.h, 0xDEAFDEAF, "IS USER SIM", "Bool", SIMCONNECT_DATATYPE_INT32, 0, 0));
    ASSERT_EQ(S_OK, SimConnect_RequestDataOnSimObjectType(c.h, 0xFFFFFFFE, 0xDEAFDEAF, 200000, SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT));
    ASSERT_EQ(S_OK, SimConnect_RequestDataOnSimObjectType(c.h, 0xFFFFFFFF, 0xDEAFDEAF, 0, SIMCONNECT_SIMOBJECT_TYPE_USER));
    ASSERT_TRUE(WaitFor([&] { c.Dispatch(); return c.OfKind(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE).size() >= 3; }));
    std::set<std::string> seen;   // "request/object/is-user"
    for (const Bytes& m : c.OfKind(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE))
        seen.insert(std::to_string((int)Conn::U32(m, 12)) + "/" + std::to_string(Conn::U32(m, 16)) + "/" +
                    std::to_string(Conn::U32(m, 40)));
    EXPECT_EQ((std::set<std::string>{"-2/1/1", "-2/500/0", "-1/1/1"}), seen);

    ASSERT_EQ(S_OK, SimConnect_AddToDataDefinition(c.h, 0xCAAA, "Initial Position", "degrees",
                                                   SIMCONNECT_DATATYPE_INITPOSITION, 0, 0xFFFFFFFF));
    SIMCONNECT_DATA_INITPOSITION away{-47.46, 57.69, 3000, 0, 0, 0, 0, INITPOSITION_AIRSPEED_KEEP};
    ASSERT_EQ(S_OK, SimConnect_SetDataOnSimObject(c.h, 0xCAAA, 500, 0, 1, sizeof away, &away));
    ASSERT_NE(nullptr, c.WaitKind(SIMCONNECT_RECV_ID_EVENT_OBJECT_ADDREMOVE, [](const Bytes& m) {
        return Conn::U32(m, 16) == 13 && Conn::U32(m, 20) == 500;
    }));
}

TEST_F(Layer, PeriodsOnceSecondAndFrameEvents) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    ASSERT_EQ(S_OK, SimConnect_AddToDataDefinition(c.h, 5, "G FORCE", "GForce", SIMCONNECT_DATATYPE_FLOAT64, 0, 1));
    ASSERT_EQ(S_OK, SimConnect_RequestDataOnSimObject(c.h, 50, 5, 0, SIMCONNECT_PERIOD_ONCE, 0));
    ASSERT_EQ(S_OK, SimConnect_RequestDataOnSimObject(c.h, 51, 5, 0, SIMCONNECT_PERIOD_SECOND, 0));
    ASSERT_EQ(S_OK, SimConnect_SubscribeToSystemEvent(c.h, 2, "Frame"));
    c.Settle(2600);
    int once = 0, second = 0;
    for (const Bytes& m : c.OfKind(SIMCONNECT_RECV_ID_SIMOBJECT_DATA)) {
        if (Conn::U32(m, 12) == 50) once++;
        if (Conn::U32(m, 12) == 51) second++;
    }
    EXPECT_EQ(1, once);
    EXPECT_GE(second, 2);   // at once, then every second
    EXPECT_LE(second, 4);
    std::vector<Bytes> frames = c.OfKind(SIMCONNECT_RECV_ID_EVENT_FRAME);
    ASSERT_GT(frames.size(), 10u);
    float rate;
    memcpy(&rate, &frames[0][24], 4);
    EXPECT_FLOAT_EQ(30.0f, rate);

    ASSERT_EQ(S_OK, SimConnect_RequestDataOnSimObject(c.h, 51, 5, 0, SIMCONNECT_PERIOD_NEVER, 0));
    c.got.clear();
    c.Settle(1300);
    EXPECT_TRUE(c.OfKind(SIMCONNECT_RECV_ID_SIMOBJECT_DATA).empty());
}

// "stall" holds back one connection's data messages while its pipe and its
// events go on, and the other connections' data too; "unstall" lets them out
// again.
TEST_F(Layer, StalledConnectionGetsEventsButNoDataUntilResumed) {
    Conn a, b;
    ASSERT_EQ(S_OK, a.Open("TAVRIX7"));
    ASSERT_EQ(S_OK, b.Open("Other"));
    for (Conn* c : {&a, &b}) {
        ASSERT_EQ(S_OK, SimConnect_AddToDataDefinition(c->h, 5, "G FORCE", "GForce", SIMCONNECT_DATATYPE_FLOAT64, 0, 1));
        ASSERT_EQ(S_OK, SimConnect_RequestDataOnSimObject(c->h, 51, 5, 0, SIMCONNECT_PERIOD_SIM_FRAME, 0));
        ASSERT_EQ(S_OK, SimConnect_SubscribeToSystemEvent(c->h, 2, "Frame"));
    }
    ASSERT_TRUE(Arrived(sim, a, "TAVRIX7"));
    ASSERT_TRUE(Arrived(sim, b, "Other"));
    ASSERT_NE(nullptr, a.WaitKind(SIMCONNECT_RECV_ID_SIMOBJECT_DATA));

    EXPECT_EQ("ERR no connection nobody", sim.Command("stall nobody"));
    ASSERT_TRUE(sim.Ok("stall TAVRIX7"));
    a.Settle(300);   // what was on its way before
    a.got.clear();
    b.got.clear();
    ASSERT_EQ(S_OK, SimConnect_RequestDataOnSimObjectType(a.h, 52, 5, 0, SIMCONNECT_SIMOBJECT_TYPE_USER));
    a.Settle(1500);
    EXPECT_TRUE(a.OfKind(SIMCONNECT_RECV_ID_SIMOBJECT_DATA).empty());
    EXPECT_TRUE(a.OfKind(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE).empty());
    EXPECT_GT(a.OfKind(SIMCONNECT_RECV_ID_EVENT_FRAME).size(), 5u);
    EXPECT_NE(nullptr, b.WaitKind(SIMCONNECT_RECV_ID_SIMOBJECT_DATA));

    ASSERT_TRUE(sim.Ok("unstall TAVRIX7"));
    EXPECT_NE(nullptr, a.WaitKind(SIMCONNECT_RECV_ID_SIMOBJECT_DATA));
    ASSERT_EQ(S_OK, SimConnect_RequestDataOnSimObjectType(a.h, 53, 5, 0, SIMCONNECT_SIMOBJECT_TYPE_USER));
    EXPECT_NE(nullptr, a.WaitKind(SIMCONNECT_RECV_ID_SIMOBJECT_DATA_BYTYPE,
                                  [](const Bytes& m) { return Conn::U32(m, 12) == 53; }));
}

// The names in the command list at the top of the control channel's source:
// the first word of each usage on a list line ("//" and three blanks, usages
// parted by " | ", the description after two blanks or more), where a word
// such as "msgwindow|luadisplay" names two commands.
std::set<std::string> ListedCommands(const std::string& source) {
    std::set<std::string> names;
    size_t at = 0;
    while (at < source.size()) {
        size_t end = source.find('\n', at);
        if (end == std::string::npos) end = source.size();
        std::string line = source.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("//", 0) != 0) break;   // the list is the file's first comment
        if (line.size() < 6 || line.compare(0, 5, "//   ") != 0 || line[5] == ' ') continue;
        std::string usages = line.substr(5, line.find("  ", 5) == std::string::npos ? std::string::npos
                                                                                     : line.find("  ", 5) - 5);
        for (size_t from = 0; from <= usages.size();) {
            size_t bar = usages.find(" | ", from);
            std::string usage = usages.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
            std::string word = usage.substr(0, usage.find(' '));
            for (size_t w = 0; w <= word.size();) {
                size_t pipe = word.find('|', w);
                names.insert(word.substr(w, pipe == std::string::npos ? std::string::npos : pipe - w));
                w = pipe == std::string::npos ? word.size() + 1 : pipe + 1;
            }
            from = bar == std::string::npos ? usages.size() + 1 : bar + 3;
        }
    }
    return names;
}

// The list at the top of the control channel's source is what people driving
// the stand-in read: it names every command the channel takes, and no other.
TEST_F(Layer, CommandListNamesEveryCommandTheChannelTakes) {
    std::string source = ReadTextFile(WinPath(std::string(TAVRIX_SOURCE_DIR) + "/sim_standin/control.cpp"));
    ASSERT_FALSE(source.empty());
    std::set<std::string> listed = ListedCommands(source);
    std::vector<std::string> lines;
    ASSERT_EQ("OK", sim.Command("commands", &lines));
    std::set<std::string> taken(lines.begin(), lines.end());
    EXPECT_GT(taken.size(), 40u);
    for (const std::string& name : taken) EXPECT_TRUE(listed.count(name)) << name << " is not in the list";
    for (const std::string& name : listed) EXPECT_TRUE(taken.count(name)) << name << " is listed but not taken";
    // Any other first word is refused as such, not mistaken for missing arguments.
    EXPECT_EQ("ERR unknown command nosuchcommand", sim.Command("nosuchcommand 1 2"));
    EXPECT_EQ(0u, sim.Command("refuse").rfind("ERR missing or wrong arguments", 0));
}

TEST_F(Layer, EventHandleIsSetWhenMessagesWait) {
    HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    Conn c;
    ASSERT_EQ(S_OK, SimConnect_Open(&c.h, "TAVRIX-WASM-IF", nullptr, 0, ev, (DWORD)-1));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev, Patience));
    c.Dispatch();
    EXPECT_EQ(1u, c.OfKind(SIMCONNECT_RECV_ID_OPEN).size());
    ASSERT_EQ(S_OK, SimConnect_RequestSystemState(c.h, 4, "Sim"));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev, Patience));
    c.Dispatch();
    EXPECT_EQ(1u, c.OfKind(SIMCONNECT_RECV_ID_SYSTEM_STATE).size());
    CloseHandle(ev);
    Conn bad;
    EXPECT_EQ(E_INVALIDARG, SimConnect_Open(&bad.h, "X", nullptr, 0, nullptr, (DWORD)-5));
}

// Controls go out from worker threads under the caller's send lock while the
// GUI thread dispatches: every call gets its own id and arrives once.
struct Sender {
    HANDLE h;
    CRITICAL_SECTION* lock;
    std::vector<DWORD> ids;
};

DWORD WINAPI SendMany(void* p) {
    auto* s = static_cast<Sender*>(p);
    for (int i = 0; i < 150; i++) {
        EnterCriticalSection(s->lock);
        if (SimConnect_TransmitClientEvent(s->h, 0, 0x10019, (DWORD)i, 1, 0) == S_OK) {
            DWORD id = 0;
            SimConnect_GetLastSentPacketID(s->h, &id);
            s->ids.push_back(id);
        }
        LeaveCriticalSection(s->lock);
    }
    return 0;
}

TEST_F(Layer, TransmissionsFromWorkerThreads) {
    Conn c;
    ASSERT_EQ(S_OK, c.Open("TAVRIX7"));
    ASSERT_EQ(S_OK, SimConnect_MapClientEventToSimEvent(c.h, 0x10019, "PAUSE_TOGGLE_X"));
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    Sender senders[4];
    HANDLE threads[4];
    for (int i = 0; i < 4; i++) {
        senders[i] = {c.h, &lock, {}};
        threads[i] = CreateThread(nullptr, 0, SendMany, &senders[i], 0, nullptr);
    }
    DWORD start = GetTickCount();
    while (WaitForMultipleObjects(4, threads, TRUE, 0) == WAIT_TIMEOUT && GetTickCount() - start < Patience) {
        c.Dispatch();
        Sleep(1);
    }
    std::set<DWORD> ids;
    for (int i = 0; i < 4; i++) {
        CloseHandle(threads[i]);
        ids.insert(senders[i].ids.begin(), senders[i].ids.end());
    }
    DeleteCriticalSection(&lock);
    EXPECT_EQ(600u, ids.size());
    bool all = sim.JournalHas(" " + std::to_string(*ids.rbegin()) + " TransmitClientEvent");
    if (!all) {
        std::vector<std::string> j = sim.Journal();
        for (size_t i = j.size() > 8 ? j.size() - 8 : 0; i < j.size(); i++) printf("%s\n", j[i].c_str());
    }
    ASSERT_TRUE(all);
    size_t journalled = 0;
    for (const std::string& l : sim.Journal())
        if (l.find(" TransmitClientEvent 0 65561 ") != std::string::npos) journalled++;
    EXPECT_EQ(600u, journalled);
}

// ---- dispatch re-entered from a nested message loop ------------------------

struct Nested {
    HANDLE h = nullptr;
    std::vector<DWORD> requestIds;
    int depth = 0, maxDepth = 0;
};
Nested N;
const UINT DataReady = WM_USER;

void CALLBACK NestedCallback(SIMCONNECT_RECV* p, DWORD cb, void*) {
    if (cb < 16 || p->dwID != SIMCONNECT_RECV_ID_SYSTEM_STATE) return;
    N.requestIds.push_back(reinterpret_cast<SIMCONNECT_RECV_SYSTEM_STATE*>(p)->dwRequestID);
    if (N.requestIds.size() != 1) return;
    // More answers arrive while the nested loop below runs.
    for (DWORD r = 120; r < 130; r++) SimConnect_RequestSystemState(N.h, r, "Sim");
    // Like a message box: a message loop of its own while the callback runs.
    N.depth++;
    N.maxDepth = std::max(N.maxDepth, N.depth);
    DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < 600) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(5);
    }
    N.depth--;
}

LRESULT CALLBACK NestedWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == DataReady) {
        if (N.depth > 0) N.maxDepth = std::max(N.maxDepth, N.depth + 1);
        SimConnect_CallDispatch(N.h, NestedCallback, nullptr);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(Layer, DispatchReenteredFromNestedLoopDeliversEachMessageOnce) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = NestedWndProc;
    wc.lpszClassName = "SimConnectNestedTest";
    RegisterClassA(&wc);
    HWND w = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(S_OK, SimConnect_Open(&N.h, "TAVRIX7", w, DataReady, nullptr, (DWORD)-1));
    for (DWORD r = 100; r < 120; r++) ASSERT_EQ(S_OK, SimConnect_RequestSystemState(N.h, r, "Sim"));
    MSG msg;
    WaitFor([&] {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        return N.requestIds.size() >= 30 && N.depth == 0;
    });
    // Late duplicates would show up here.
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 300) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(10);
    }
    std::vector<DWORD> expected;
    for (DWORD r = 100; r < 130; r++) expected.push_back(r);
    EXPECT_EQ(expected, N.requestIds);
    EXPECT_EQ(2, N.maxDepth);   // the nested loop did dispatch
    SimConnect_Close(N.h);
    DestroyWindow(w);
}

}  // namespace

// A connection broken by the simulator's side: the layer tells the client's
// window at once, without waiting for a send; the messages that arrived before
// the break are still delivered, in order, and only then does CallDispatch
// answer 0xC00000B0. Once it has, failing sends raise no further notices.
struct DropWatch {
    HWND window = nullptr;
    UINT message = WM_USER + 77;
    DWORD postedAt = 0;   // the last notice's time, stamped by the message queue when the layer posted it
    // Notices waiting in the window's queue, removed.
    int TakeNotices() {
        int n = 0;
        MSG m;
        while (PeekMessageA(&m, window, message, message, PM_REMOVE)) {
            postedAt = m.time;
            n++;
        }
        return n;
    }
    bool WaitNotice(DWORD ms = Patience) {
        return WaitFor([&] { return TakeNotices() > 0; }, ms);
    }
};

TEST_F(Layer, DroppedPipeNotifiesAtOnceAndReportsPipeGoneAfterTheQueuedMessages) {
    struct Case {
        const char* how;      // the stand-in's command
        DWORD queued;         // replies waiting, undispatched, when the pipe breaks
        bool quitLast;        // the simulator's goodbye comes last
    } cases[] = {{"drop", 0, false}, {"drop", 3, false}, {"quitconn", 3, true}};
    int n = 0;
    for (const Case& k : cases) {
        std::string name = "DropTest" + std::to_string(n++);
        SCOPED_TRACE(name + " " + k.how);
        DropWatch watch;
        watch.window = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, watch.window);
        Conn c;
        ASSERT_EQ(S_OK, SimConnect_Open(&c.h, name.c_str(), watch.window, watch.message, nullptr, (DWORD)-1));
        ASSERT_TRUE(watch.WaitNotice());
        ASSERT_EQ(S_OK, c.Dispatch());
        ASSERT_EQ(1u, c.OfKind(SIMCONNECT_RECV_ID_OPEN).size());
        c.got.clear();

        std::vector<DWORD> expected;
        for (DWORD r = 200; r < 200 + k.queued; r++) {
            ASSERT_EQ(S_OK, SimConnect_RequestSystemState(c.h, r, "Sim"));
            expected.push_back(r);
        }
        if (k.queued) {
            ASSERT_TRUE(Arrived(sim, c, name));
            ASSERT_TRUE(watch.WaitNotice());   // the replies wait
        }
        if (k.quitLast) expected.push_back(SIMCONNECT_RECV_ID_QUIT);
        // Nothing else waits: the next notice can only be the break.
        watch.TakeNotices();
        DWORD before = GetTickCount();
        ASSERT_TRUE(sim.Ok(std::string(k.how) + " " + name));
        // No call of ours until the notice: a layer that finds the break only
        // when the client calls never tells it here.
        ASSERT_TRUE(watch.WaitNotice());
        // Posted by the layer's reader as the pipe broke (right: the command's
        // way to the stand-in and one thread's wake-up, well under a second);
        // wrong: a break found only by the 5 s time-out of a stuck write. The
        // queue's own stamp, not the time this thread took to look.
        EXPECT_LT(LONG(watch.postedAt - before), 2500) << watch.postedAt << " " << before;

        EXPECT_EQ(SC_RESULT_PIPE_GONE, c.Dispatch());
        std::vector<DWORD> order;
        for (const Bytes& m : c.got)
            order.push_back(Conn::U32(m, 8) == SIMCONNECT_RECV_ID_SYSTEM_STATE ? Conn::U32(m, 12) : Conn::U32(m, 8));
        EXPECT_EQ(expected, order);

        EXPECT_LT(SimConnect_RequestSystemState(c.h, 300, "Sim"), 0);
        EXPECT_LT(SimConnect_TransmitClientEvent(c.h, 0, 0x10019, 0, 1, 0), 0);
        EXPECT_EQ(SC_RESULT_PIPE_GONE, c.Dispatch());
        EXPECT_EQ(order.size(), c.got.size());   // nothing more arrived
        Sleep(500);   // longer than the layer's repeat interval for ignored notices
        EXPECT_EQ(0, watch.TakeNotices());
        EXPECT_EQ(S_OK, SimConnect_Close(c.h));
        c.h = nullptr;
        DestroyWindow(watch.window);
    }
}
