// AI aircraft placed in the stand-in reach the TCAS tables, the totals and the
// nearest-aircraft pointer; moves and removals are followed; clients inject
// entries and ask for an aircraft's details.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "tests/offsets/sim_session.h"

namespace {

constexpr uint32_t TableA = 0xF000, TableG = 0xE000;

struct TcasEntry {
    int32_t id;
    float lat, lon, alt;
    uint16_t heading, gs;
    int16_t vs;
    char ident[15];
    uint8_t state;
    uint16_t com1;
};
static_assert(sizeof(TcasEntry) == 40, "entry layout");

struct Placed {
    double lat, lon, alt;
};

class AiTraffic : public SimSession {
protected:
    // The entries in use of a table's 0x1000 bytes.
    static std::vector<TcasEntry> TableEntries(const uint8_t* area) {
        std::vector<TcasEntry> out;
        uint16_t used;
        memcpy(&used, area + 4, 2);
        for (int i = 0; i < used && i < 96; i++) {
            TcasEntry e;
            memcpy(&e, area + 0x80 + 40 * i, 40);
            if (e.id) out.push_back(e);
        }
        return out;
    }
    std::vector<TcasEntry> Entries(uint32_t table) { return TableEntries(ReadBytes(table, 0x1000).data()); }
    std::set<int32_t> Ids(uint32_t table) {
        std::set<int32_t> ids;
        for (const TcasEntry& e : Entries(table)) ids.insert(e.id);
        return ids;
    }
    int IndexOf(uint32_t table, int32_t id) {
        std::vector<uint8_t> b = ReadBytes(table, 0x1000);
        for (int i = 0; i < 96; i++) {
            int32_t v;
            memcpy(&v, b.data() + 0x80 + 40 * i, 4);
            if (v == id) return i;
        }
        return -1;
    }
    bool Find(uint32_t table, int32_t id, TcasEntry* out) {
        for (const TcasEntry& e : Entries(table))
            if (e.id == id) {
                *out = e;
                return true;
            }
        return false;
    }
    void Set(uint32_t id, const std::string& name, double value, const std::string& unit) {
        ASSERT_TRUE(sim.Ok("set " + std::to_string(id) + " \"" + name + "\" " + std::to_string(value) + " \"" + unit + "\""));
    }
    void SetText(uint32_t id, const std::string& name, const std::string& text) {
        ASSERT_TRUE(sim.Ok("sets " + std::to_string(id) + " \"" + name + "\" \"" + text + "\""));
    }
    void Place(uint32_t id, double nm, double bearing, double alt) {
        ASSERT_TRUE(sim.Ok("ai place " + std::to_string(id) + " " + std::to_string(nm) + " " + std::to_string(bearing) +
                           " " + std::to_string(alt)));
    }
    bool Moved(uint32_t id, size_t from) {
        return !JournalWith("SetDataOnSimObject 51882 " + std::to_string(id) + " ", from).empty();
    }
    // One request that reads the program's clock (0x3374, set as the program
    // takes a request) and then does `write` or reads table A, so what it
    // finds is placed on the program's clock. False when the request failed.
    bool WithClock(uint32_t* clock, const std::vector<uint8_t>* write, std::vector<TcasEntry>* table = nullptr) {
        IpcClient c;
        if (!IpcOpen(c, main)) return false;
        IpcBegin(c);
        uint8_t* at = IpcAddRead(c, 0x3374, 4);
        uint8_t* area = nullptr;
        bool ok = at && (write ? IpcAddWrite(c, 0x1F80, uint32_t(write->size()), write->data())
                               : (area = IpcAddRead(c, TableA, 0x1000)) != nullptr);
        ok = ok && IpcSend(c) == 1;
        if (ok) memcpy(clock, at, 4);
        if (ok && table) *table = TableEntries(area);
        IpcClose(c);
        return ok;
    }
    std::map<uint32_t, Placed> List() {
        std::vector<std::string> lines;
        sim.Command("ai list", &lines);
        std::map<uint32_t, Placed> out;
        for (const std::string& l : lines) {
            unsigned long id;
            Placed p;
            if (sscanf(l.c_str(), "%lu %lf %lf %lf", &id, &p.lat, &p.lon, &p.alt) == 4) out[uint32_t(id)] = p;
        }
        return out;
    }
};

class AiTrafficClients : public AiTraffic, public ::testing::WithParamInterface<bool> {};

// 100 airborne aircraft inside the range at least 0.3 nm apart, two beyond it
// and five on the ground: table A holds exactly the 96 nearest airborne ones,
// each as the stand-in has it; moves and removals are followed.
TEST_P(AiTrafficClients, TableAHoldsTheNearestAirborneAsTheSimulatorHasThem) {
    bool aiClient = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(aiClient ? "ai_tables_client" : "ai_tables_main",
                                  Ini(std::string("UseAIClient=") + (aiClient ? "Yes" : "No") +
                                      "\r\nTCASrange=40\r\nTCASid=Tail\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    for (uint32_t i = 0; i < 100; i++) {
        uint32_t id = 1000 + i;
        ASSERT_NO_FATAL_FAILURE(Place(id, 1.0 + 0.35 * i, (i * 37) % 360, 5000 + 10 * i));
        ASSERT_NO_FATAL_FAILURE(Set(id, "PLANE HEADING DEGREES TRUE", (i * 7) % 360, "degrees"));
        ASSERT_NO_FATAL_FAILURE(Set(id, "VERTICAL SPEED", 0, "ft/min"));
    }
    ASSERT_NO_FATAL_FAILURE(Place(3000, 45, 10, 9000));
    ASSERT_NO_FATAL_FAILURE(Place(3001, 50, 200, 9000));
    for (uint32_t i = 0; i < 5; i++) {
        uint32_t id = 4000 + i;
        ASSERT_NO_FATAL_FAILURE(Place(id, 0.5 + 0.3 * i, 90, 400));
        ASSERT_NO_FATAL_FAILURE(Set(id, "SIM ON GROUND", 1, "Bool"));
        ASSERT_NO_FATAL_FAILURE(SetText(id, "AI Traffic State", "STATE_TAXI_TO_PARKING"));
    }
    std::set<int32_t> nearest;
    for (int32_t i = 0; i < 96; i++) nearest.insert(-(1000 + i));
    ASSERT_TRUE(WaitFor([&] { return Ids(TableA) == nearest; })) << Entries(TableA).size() << " entries";
    // The ground aircraft may first be counted in the air, before their
    // ground flag arrives: the counts settle.
    EXPECT_TRUE(WaitFor([&] { return Read<uint32_t>(0x025C) == 107; })) << Read<uint32_t>(0x025C);
    EXPECT_TRUE(WaitFor([&] { return Read<uint16_t>(0x02A2) == 5; })) << Read<uint16_t>(0x02A2);
    EXPECT_TRUE(WaitFor([&] { return Read<uint16_t>(0x02A4) == 102; })) << Read<uint16_t>(0x02A4);
    EXPECT_TRUE(WaitFor([&] { return Ids(TableG).size() == 5; })) << Ids(TableG).size();
    EXPECT_TRUE(WaitFor([&] { return Read<uint16_t>(TableA + 0x7E) != 0; }));
    // The pointer is renewed on the traffic tick, not with each entry.
    TcasEntry first{};
    EXPECT_TRUE(WaitFor([&] {
        std::vector<uint8_t> bytes = ReadBytes(Read<uint16_t>(TableA + 0x7E), 40);
        memcpy(&first, bytes.data(), 40);
        return first.id == -1000;
    })) << "0x7E points at the nearest, not at " << first.id;

    // An entry follows its aircraft's data a second behind: the table is read
    // until every entry is as the stand-in has its aircraft.
    std::map<uint32_t, Placed> placed = List();
    auto difference = [&](const TcasEntry& e) {
        uint32_t id = uint32_t(-e.id), i = id - 1000;
        const Placed& p = placed[id];
        const struct {
            const char* field;
            bool same;
        } fields[] = {
            {"lat", std::fabs(p.lat - e.lat) <= 1e-4},
            {"lon", std::fabs(p.lon - e.lon) <= 1e-4},
            {"alt", std::fabs(p.alt - e.alt) <= 0.01},
            {"heading", e.heading == uint16_t(((i * 7) % 360) * 65536.0 / 360 + 0.5)},
            {"gs", e.gs == 0},
            {"vs", e.vs == 0},
            {"state", e.state == 0x80 + 12},
            {"com1", e.com1 == 0x2250},
            {"ident", std::string(e.ident) == "AI" + std::to_string(id)},
        };
        std::string out;
        for (const auto& f : fields)
            if (!f.same) out += std::to_string(id) + " " + f.field + "; ";
        return out;
    };
    std::string differences;
    EXPECT_TRUE(WaitFor([&] {
        differences.clear();
        for (const TcasEntry& e : Entries(TableA)) differences += difference(e);
        return differences.empty();
    })) << differences;

    // The identifier kinds, written by a client into table A's options.
    SetText(1000, "ATC ID", "ABCDEFGHIJKLMNOPQ");
    SetText(1000, "ATC AIRLINE", "Transcontinental");
    SetText(1000, "ATC FLIGHT NUMBER", "1234");
    struct Kind {
        uint8_t kind;
        const char* ident;
    };
    const Kind kinds[] = {{0, "DEFGHIJKLMNOPQ"}, {1, "Transcont 1234"}, {2, "Type1000"},
                          {3, "AI Title 1000"},  {4, "Type1000 OPQ"},   {5, "Model1000"}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(int(k.kind));
        ASSERT_TRUE(WriteValue<uint8_t>(TableA + 0x68 + 2, k.kind));
        TcasEntry e{};
        EXPECT_TRUE(WaitFor([&] { return Find(TableA, -1000, &e) && std::string(e.ident) == k.ident; })) << e.ident;
    }

    // A move and a removal.
    Set(1005, "GROUND VELOCITY", 300, "knots");
    Set(1005, "PLANE HEADING DEGREES TRUE", 90, "degrees");
    TcasEntry before{}, now{};
    ASSERT_TRUE(Find(TableA, -1005, &before));
    EXPECT_TRUE(WaitFor([&] { return Find(TableA, -1005, &now) && now.gs == 300 && now.lon > before.lon + 0.001f; }));
    ASSERT_TRUE(sim.Ok("ai remove 1001"));
    EXPECT_TRUE(WaitFor([&] {
        std::set<int32_t> ids = Ids(TableA);
        return !ids.count(-1001) && ids.count(-1096);
    }));
    EXPECT_TRUE(WaitFor([&] { return Read<uint32_t>(0x025C) == 106; }));
}

INSTANTIATE_TEST_SUITE_P(UseAIClient, AiTrafficClients, ::testing::Bool());

// The table by state and speed, the above-ground rule, the information
// requests at 0xD000 and a client entry at 0x1F80.
TEST_F(AiTraffic, StatesRequestsAndInjectedEntries) {
    ASSERT_NO_FATAL_FAILURE(Start("ai_states", Ini("TCASrange=40\r\nTCASid=Tail\r\nAIAboveGroundLimit=1000\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    struct Case {
        const char* state;
        double gs, aboveGround;
        int onGround;
        uint32_t table;
        uint8_t stateByte;
    };
    const Case cases[] = {
        {"STATE_LANDING", 60, 300, 0, TableA, 0x80 + 14},
        {"STATE_LANDING", 20, 300, 0, TableG, 0x80 + 14},
        {"STATE_LANDING_ROLLOUT", 60, 0, 0, TableG, 0x80 + 15},
        {"STATE_ENROUTE_AS_FILED", 250, 8000, 0, TableA, 0x80 + 12},
        {"STATE_SLEEP", 0, 1500, 0, TableA, 0x80 + 12},     // above the limit: en route
        {"STATE_SLEEP", 0, 500, 0, TableG, 0x80 + 1},       // below it: on the ground
        {"NOT_A_STATE", 0, 0, 1, TableG, 0x80 + 1},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        uint32_t id = 2000 + uint32_t(i);
        ASSERT_NO_FATAL_FAILURE(Place(id, 2 + 0.5 * double(i), 45, 1000 + cases[i].aboveGround));
        Set(id, "GROUND ALTITUDE", 1000, "feet");
        Set(id, "GROUND VELOCITY", cases[i].gs, "knots");
        Set(id, "SIM ON GROUND", cases[i].onGround, "Bool");
        SetText(id, "AI Traffic State", cases[i].state);
    }
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        SCOPED_TRACE(i);
        TcasEntry e{};
        int32_t id = -int32_t(2000 + i);
        EXPECT_TRUE(WaitFor([&] { return Find(cases[i].table, id, &e) && e.state == cases[i].stateByte; }))
            << int(e.state);
        TcasEntry other;
        EXPECT_FALSE(Find(cases[i].table == TableA ? TableG : TableA, id, &other));
    }
    EXPECT_TRUE(LogHas("**** unknown AI state received: 'NOT_A_STATE' ****", Patience));

    // Parking and runway texts as the extended entries of table G carry them.
    struct Parking {
        const char* parking;
        const char* runway;
        uint8_t code, type;
        uint16_t number;
        uint8_t runwayNumber, designator;
    };
    const Parking parkings[] = {
        {"GATE A 12, GATE MED", "27L", 12, 9, 12, 27, 1},
        {"NE 7, RAMP GA SML", "09", 3, 2, 7, 9, 0},
        {"DOCK 3, DOCK", "NW", 11, 11, 3, 44, 0},
        {"RAMP 5, RAMP CARGO", "4W", 1, 5, 5, 4, 4},
    };
    for (size_t i = 0; i < sizeof parkings / sizeof parkings[0]; i++) {
        uint32_t id = 2100 + uint32_t(i);
        ASSERT_NO_FATAL_FAILURE(Place(id, 1 + 0.3 * double(i), 180, 400));
        Set(id, "SIM ON GROUND", 1, "Bool");
        SetText(id, "AI Traffic State", "STATE_TAXI_TO_PARKING");
        SetText(id, "AI TRAFFIC ASSIGNED PARKING", parkings[i].parking);
        SetText(id, "AI Traffic Assigned Runway", parkings[i].runway);
    }
    for (size_t i = 0; i < sizeof parkings / sizeof parkings[0]; i++) {
        SCOPED_TRACE(parkings[i].parking);
        const Parking& p = parkings[i];
        std::vector<uint8_t> x;
        EXPECT_TRUE(WaitFor([&] {
            int at = IndexOf(TableG, -int32_t(2100 + i));
            if (at < 0) return false;
            x = ReadBytes(0xD040 + 20 * at, 20);
            return x[0] == p.code && x[1] == p.type && x[2] + 256 * x[3] == p.number && x[16] == p.runwayNumber &&
                   x[17] == p.designator && memcmp(x.data() + 8, "KSEAKPDX", 8) == 0;
        })) << int(x.empty() ? -1 : x[0]) << " " << int(x.empty() ? -1 : x[1]);
    }

    // Odd simulator messages: a slot that holds another object, the user's
    // object, a bad tag and a record cut short; logged, the tables unharmed.
    // The two logged ones go last: once their lines show, all were handled.
    uint32_t before = Read<uint32_t>(0x025C);
    const uint32_t slotOfNone = 0xE0000000 + 4000;
    sim.Command("raw TAVRIX7 " + RawWords({1, 8, slotOfNone, 2000, 0xFADEFADE, 3, 1, 1, 1, 1, 0}));
    sim.Command("raw TAVRIX7 " + RawWords({1, 5, 0xFFFFFFFF, 12, 0, 2}));
    sim.Command("raw TAVRIX7 " + RawWords({1, 5, 0xFFFFFFFF, 12, 1, 2}));
    sim.Command("raw TAVRIX7 " + RawWords({1, 8, 0xE0000000, 2000, 0xFADEFADE, 3, 1, 1, 1, 99, 0}));
    sim.Command("raw TAVRIX7 " + RawWords({1, 8, 0xE0000000, 2000, 0xFADEFADE, 3, 1, 1, 5, 3}));
    EXPECT_TRUE(LogHas("*** ERROR **** Bad tag 99 [x0063] in AI data returned ...", Patience));
    EXPECT_TRUE(LogHas("**** Short AI data record for object 2000", Patience));
    EXPECT_EQ(before, Read<uint32_t>(0x025C));
    EXPECT_TRUE(tavrix.Running());

    // Information requests with one id: kinds 1 to 5, then another id refused.
    SetText(2003, "ATC AIRLINE", "Skyways");
    SetText(2003, "ATC FLIGHT NUMBER", "42");
    SetText(2003, "ATC MODEL", "B738");
    struct Request {
        uint32_t kind;
        const char* answer;
    };
    const Request requests[] = {{1, "AI2003"}, {2, "Skyways 42"}, {3, "Type2003"}, {4, "AI Title 2003"},
                                {5, "Type2003 003"}};
    ASSERT_TRUE(WaitFor([&] {
        TcasEntry e;
        return Find(TableA, -2003, &e);
    }));
    // The text record follows the next update.
    ASSERT_TRUE(WaitFor([&] {
        WriteValue<int32_t>(0xD00C, -2003);
        WriteValue<uint32_t>(0xD004, 2);
        WriteValue<uint32_t>(0xD000, 77);
        return ReadText(0xD010, 48) == "Skyways 42";
    })) << ReadText(0xD010, 48);
    for (const Request& r : requests) {
        SCOPED_TRACE(r.kind);
        uint32_t stamp = Read<uint32_t>(0xD008);
        ASSERT_TRUE(WriteValue<int32_t>(0xD00C, -2003));
        ASSERT_TRUE(WriteValue<uint32_t>(0xD004, r.kind));
        ASSERT_TRUE(WriteValue<uint32_t>(0xD000, 77));
        EXPECT_TRUE(WaitFor([&] { return Read<uint32_t>(0xD008) != stamp; })) << "answer stamped";
        EXPECT_EQ(r.answer, ReadText(0xD010, 48));
        EXPECT_EQ(0xFFFFu, Read<uint32_t>(0xD000));
    }
    ASSERT_TRUE(WriteValue<uint32_t>(0xD004, 3));
    ASSERT_TRUE(WriteValue<uint32_t>(0xD000, 78));
    EXPECT_EQ(5u, Read<uint32_t>(0xD004)) << "a second id is refused, the pending kind shows";

    // A client entry: in table A, gone after six countdowns without a rewrite.
    uint8_t entry[40] = {};
    int32_t injectedId = 555555;
    std::vector<uint8_t> user = ReadBytes(0x0560, 16);
    int64_t la, lo;
    memcpy(&la, user.data(), 8);
    memcpy(&lo, user.data() + 8, 8);
    float lat = float(double(la) * 90.0 / (10001750.0 * 65536.0 * 65536.0)) + 0.02f;
    float lon = float(double(lo) * 360.0 / (65536.0 * 65536.0 * 65536.0 * 65536.0));
    memcpy(entry, &injectedId, 4);
    memcpy(entry + 4, &lat, 4);
    memcpy(entry + 8, &lon, 4);
    memcpy(entry + 22, "INJECTED", 8);
    // An empty identifier for an id without an entry changes nothing.
    uint8_t nameless[40];
    memcpy(nameless, entry, 40);
    memset(nameless + 22, 0, 15);
    uint16_t changes = Read<uint16_t>(TableA + 6);
    ASSERT_TRUE(Write(0x1F80, nameless, 40));
    EXPECT_EQ(0u, Ids(TableA).count(injectedId));
    (void)changes;
    uint32_t written = 0;
    const std::vector<uint8_t> entryBytes(entry, entry + 40);
    ASSERT_TRUE(WithClock(&written, &entryBytes));
    TcasEntry e{};
    ASSERT_TRUE(WaitFor([&] { return Find(TableA, injectedId, &e); }));
    EXPECT_EQ(std::string("INJECTED"), e.ident);
    // The entry's last sight and first absence on the program's clock: the
    // removal lies between them, however late the test looks.
    uint32_t seen = written, missed = 0;
    const DWORD sixCountdowns = 6 * 2000;
    EXPECT_TRUE(WaitFor([&] {
        uint32_t clock;
        std::vector<TcasEntry> table;
        if (!WithClock(&clock, nullptr, &table)) return false;
        for (const TcasEntry& t : table)
            if (t.id == injectedId) {
                seen = clock;
                return false;
            }
        missed = clock;
        return true;
    }, sixCountdowns + Patience)) << "expired";
    // Right: six countdowns at least 1900 ms apart, the first within one
    // period of the write: gone 9.5 s to about 12.3 s after it; a busy
    // machine only makes the countdowns later. Wrong: a countdown on the
    // simulator's 1 s event, gone by 6 s; on the heartbeat, well under 1 s;
    // twice the period, not before 19 s.
    EXPECT_GE(seen - written, 8000u) << "gone too soon";
    EXPECT_LE(missed - written, 16000u) << "gone too late";
}

// Deletion and controls through 0x2900, the reserved parking point, and the
// zapper through controls 1079 and 1085.
class AiDeletion : public AiTraffic {
protected:
    double userAlt = 0;
    void OnGroundFacingNorth() {
        ASSERT_TRUE(sim.Ok("set user \"SIM ON GROUND\" 1 Bool"));
        ASSERT_TRUE(sim.Ok("set user \"PLANE HEADING DEGREES TRUE\" 0 degrees"));
        ASSERT_TRUE(WaitFor([&] { return Read<uint16_t>(0x0366) == 1 && Read<uint32_t>(0x0580) < 0x100000; }));
        userAlt = double(Read<int64_t>(0x0570)) / 4294967296.0 * 3.28084;
    }
    void PlaceOnGround(uint32_t id, double nm, double bearing) {
        ASSERT_NO_FATAL_FAILURE(Place(id, nm, bearing, userAlt));
        Set(id, "SIM ON GROUND", 1, "Bool");
        SetText(id, "AI Traffic State", "STATE_TAXI_TO_PARKING");
        TcasEntry e;
        ASSERT_TRUE(WaitFor([&] { return Find(TableG, -int32_t(id), &e); })) << id;
    }
    void Command(int32_t tcasId, uint32_t control, uint32_t parameter) {
        uint32_t words[3] = {uint32_t(tcasId), control, parameter};
        ASSERT_TRUE(Write(0x2900, words, sizeof words));
    }
    void Zap(uint32_t control, int32_t parameter) {
        uint32_t words[2] = {control, uint32_t(parameter)};
        ASSERT_TRUE(Write(0x3110, words, sizeof words));
    }
    // The program sends to the simulator while it handles a client's write,
    // but the stand-in reads its pipe on its own thread. A control sent now
    // through 0x2900 that shows in the journal shows that all sent before it
    // arrived too, so a check that something was not sent may follow.
    uint32_t marks = 0;
    void SentSoFarArrived(uint32_t toAircraft) {
        size_t from = JournalSize();
        uint32_t mark = ++marks;
        ASSERT_NO_FATAL_FAILURE(Command(-int32_t(toAircraft), 66079, mark));
        ASSERT_TRUE(JournalHasFrom(from, "TransmitClientEvent " + std::to_string(toAircraft) + " 66079 " +
                                             std::to_string(mark) + " ", Patience));
    }
};

TEST_F(AiDeletion, ClientsDeleteAndCommandSingleAircraftAndTheZapperPicksItsTargets) {
    ASSERT_NO_FATAL_FAILURE(Start("ai_deletion", Ini("TCASrange=40,5\r\nTCASid=Tail\r\nZapSound=No\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(OnGroundFacingNorth());

    // 0x2900: 0xFFFF deletes the aircraft, another control reaches only it.
    ASSERT_NO_FATAL_FAILURE(PlaceOnGround(5000, 1, 90));
    ASSERT_NO_FATAL_FAILURE(PlaceOnGround(5001, 1.2, 90));
    uint32_t count = Read<uint32_t>(0x025C);
    size_t mark = JournalSize();
    Command(-5000, 0xFFFF, 0);
    EXPECT_TRUE(JournalHasFrom(mark, "SetDataOnSimObject 51882 5000 ", Patience));
    TcasEntry e;
    EXPECT_FALSE(Find(TableG, -5000, &e));
    EXPECT_EQ(count - 1, Read<uint32_t>(0x025C));
    EXPECT_FALSE(sim.Ok("get 5000 \"PLANE LATITUDE\"")) << "moved out of the simulation";
    mark = JournalSize();
    Command(-5001, 66079, 7);
    EXPECT_TRUE(JournalHasFrom(mark, "TransmitClientEvent 5001 66079 7 1 0", Patience));
    EXPECT_TRUE(Find(TableG, -5001, &e));
    // The short form at 0x28F8: id and control, no parameter, and only a write of both acts.
    uint32_t pair[2] = {uint32_t(-5001), 66080};
    mark = JournalSize();
    ASSERT_TRUE(Write(0x28F8, pair, 4));
    ASSERT_TRUE(Write(0x28F8, pair, sizeof pair));
    EXPECT_TRUE(JournalHasFrom(mark, "TransmitClientEvent 5001 66080 0 1 0", Patience));
    EXPECT_EQ(JournalWith("TransmitClientEvent 5001 66080 ").size(), 1u);

    // Refused: the user's object, an injected entry's id, an id nobody has.
    const int32_t refused[] = {-1, 777, -99999};
    for (int32_t id : refused) {
        SCOPED_TRACE(id);
        Command(id, 0xFFFF, 0);
        EXPECT_TRUE(LogHas("**** AI deletion refused: object " + std::to_string(int32_t(-id)), Patience));
    }
    ASSERT_NO_FATAL_FAILURE(SentSoFarArrived(5001));
    EXPECT_TRUE(JournalWith("SetDataOnSimObject 51882 1 ").empty()) << "the user's aircraft stays";

    // TCAS id 0 with two floats reserves a parking point: the aircraft there leaves the tables.
    std::map<uint32_t, Placed> placed = List();
    float lat = float(placed[5001].lat), lon = float(placed[5001].lon);
    uint32_t bits[2];
    memcpy(&bits[0], &lat, 4);
    memcpy(&bits[1], &lon, 4);
    Command(0, bits[0], bits[1]);
    EXPECT_TRUE(WaitFor([&] { return !Find(TableG, -5001, &e); }));
    Command(0, 0, 0);   // values not above 0xFFFF change nothing: the point stays

    // The zapper, on the ground facing north (0.25 nm, 15 degrees).
    ASSERT_NO_FATAL_FAILURE(PlaceOnGround(6000, 0.2, 0));     // ahead
    ASSERT_NO_FATAL_FAILURE(PlaceOnGround(6001, 0.2, 180));   // behind
    ASSERT_NO_FATAL_FAILURE(PlaceOnGround(6002, 0.2, 40));    // beside: only in the tripled window
    mark = JournalSize();
    Zap(1079, 0);
    EXPECT_TRUE(JournalHasFrom(mark, "SetDataOnSimObject 51882 6000 ", Patience));
    mark = JournalSize();
    Zap(1079, 0);   // neither behind nor 40 degrees off is in the window
    Zap(1079, 2);   // parameter 2: 45 degrees
    EXPECT_TRUE(JournalHasFrom(mark, "SetDataOnSimObject 51882 6002 ", Patience));
    EXPECT_EQ(1u, JournalWith("SetDataOnSimObject 51882 6002 ", mark).size());
    EXPECT_FALSE(Moved(6001, mark));
    ASSERT_NO_FATAL_FAILURE(PlaceOnGround(6003, 0.15, 90));
    ASSERT_NO_FATAL_FAILURE(PlaceOnGround(6004, 0.15, 270));
    ASSERT_NO_FATAL_FAILURE(PlaceOnGround(6005, 2, 0));   // beyond the range
    mark = JournalSize();
    Zap(1085, 0);
    for (uint32_t id : {6001u, 6003u, 6004u})
        EXPECT_TRUE(JournalHasFrom(mark, "SetDataOnSimObject 51882 " + std::to_string(id) + " ", Patience)) << id;
    ASSERT_NO_FATAL_FAILURE(SentSoFarArrived(6005));
    EXPECT_FALSE(Moved(6005, mark));
    mark = JournalSize();
    Zap(1085, 0);   // no candidate left within range: nothing moves
    Zap(1079, 4);
    ASSERT_TRUE(sim.Ok("ping"));
    ASSERT_NO_FATAL_FAILURE(SentSoFarArrived(6005));
    EXPECT_TRUE(JournalWith("SetDataOnSimObject 51882", mark).empty());
    EXPECT_TRUE(Find(TableG, -6005, &e));
}

// The traffic freeze: on slews the aircraft waiting to take off (traffic
// state 8) that are not slewed yet, off releases the slewed ones on the
// ground; the toggle goes on from off and off from on.
TEST_F(AiDeletion, TrafficFreezeSlewsTheAircraftWaitingToTakeOffAndReleasesThem) {
    ASSERT_NO_FATAL_FAILURE(Start("ai_freeze", Ini("TCASrange=40,5\r\nTCASid=Tail\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(OnGroundFacingNorth());
    struct Aircraft {
        uint32_t id;
        int slew;
        const char* state;
        uint8_t shown;   // the state in its TCAS entry
    };
    const Aircraft fleet[] = {
        {7000, 0, "STATE_TAXI_HOLDSHORT", 0x88},      // waiting to take off: frozen
        {7001, 0, "STATE_TAXI_TO_PARKING", 0x80 + 17},   // taxiing in: left alone
        {7002, 1, "STATE_TAXI_FOR_TAKEOFF", 0x88},    // already slewed: released only
    };
    for (const Aircraft& a : fleet) {
        ASSERT_NO_FATAL_FAILURE(PlaceOnGround(a.id, 0.5, 90));
        Set(a.id, "IS SLEW ACTIVE", a.slew, "Bool");
        SetText(a.id, "AI Traffic State", a.state);
        TcasEntry e;
        ASSERT_TRUE(WaitFor([&] { return Find(TableG, -int32_t(a.id), &e) && e.state == a.shown; })) << a.id;
    }
    // The aircraft SLEW_TOGGLE went to since the mark, in the order sent.
    auto slewed = [&](size_t mark) {
        std::vector<uint32_t> ids;
        for (const std::string& line : JournalWith("TransmitClientEvent ", mark)) {
            unsigned id, control;
            const char* call = strstr(line.c_str(), "TransmitClientEvent ");
            if (sscanf(call, "TransmitClientEvent %u %u", &id, &control) == 2 && control == 65557) ids.push_back(id);
        }
        return ids;
    };
    // The stand-in does not slew on SLEW_TOGGLE: 7000 stays unslewed, 7002
    // slewed. Each step is waited for before the next is sent, so an aircraft
    // a step should have left alone shows up before the next step's own.
    const struct {
        uint32_t control;
        uint32_t toggled;
    } steps[] = {
        {1150, 7000},   // on
        {1148, 7002},   // the toggle while on: off
        {1148, 7000},   // the toggle while off: on
        {1149, 7002},   // off
        {1150, 7000},   // on again: nothing more went out after the last off
    };
    size_t mark = JournalSize();
    std::vector<uint32_t> expected;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.control);
        expected.push_back(step.toggled);
        Zap(step.control, 0);
        EXPECT_TRUE(WaitFor([&] { return slewed(mark).size() >= expected.size(); }));
    }
    ASSERT_NO_FATAL_FAILURE(SentSoFarArrived(7001));
    EXPECT_EQ(expected, slewed(mark));
}

// The limiter with an upper limit of 100 and no preferences: 120 aircraft end
// at 100, the farthest ones moved to the antipode.
TEST_F(AiTraffic, LimiterKeepsTheNearestUpToTheUpperLimit) {
    ASSERT_NO_FATAL_FAILURE(Start("ai_limiter", Ini("TCASrange=40\r\nAddTrafficOptions=Yes\r\n",
                                                    "[Traffic Limiter]\r\nHiLimit=100\r\nLoLimit=50\r\nGroundPreference=0\r\nPlannedAirportsPreference=0\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    DWORD flying = GetTickCount();
    size_t mark = JournalSize();
    for (uint32_t i = 0; i < 120; i++) ASSERT_NO_FATAL_FAILURE(Place(7000 + i, 1 + 0.3 * i, (i * 53) % 360, 6000));
    EXPECT_TRUE(WaitFor([&] { return JournalWith("SetDataOnSimObject 51882 ", mark).size() >= 20; }))
        << JournalWith("SetDataOnSimObject 51882 ", mark).size();
    EXPECT_TRUE(WaitFor([&] { return Read<uint32_t>(0x025C) == 100; })) << Read<uint32_t>(0x025C);
    std::vector<std::string> moves = JournalWith("SetDataOnSimObject 51882 ", mark);
    EXPECT_EQ(20u, moves.size());
    std::string all;
    for (const std::string& m : moves) all += m.substr(0, 60) + "\n";
    for (uint32_t i = 100; i < 120; i++) EXPECT_TRUE(Moved(7000 + i, mark)) << i << "\n" << all;
    std::map<uint32_t, Placed> left = List();
    EXPECT_EQ(100u, left.size());
    EXPECT_TRUE(left.count(7099) && !left.count(7100));

    // The simulator stops after more than 20 s of flying: the period's
    // maximum and its 20 deletions are logged.
    while (GetTickCount() - flying < 21000) ASSERT_TRUE(sim.Ok("ping"));
    ASSERT_TRUE(sim.Ok("scenario mainmenu"));
    ASSERT_TRUE(LogHas(" (Deleted 20)", Patience)) << folder->Log();
    std::string log = folder->Log();
    size_t at = log.find("   Max AI traffic was ");
    ASSERT_NE(at, std::string::npos);
    int most = atoi(log.c_str() + at + 22);
    EXPECT_TRUE(most > 100 && most <= 120) << log.substr(at, 60);
}

// Exceptions that name an AI data request or an AI variable's definition are
// told apart in the log; the failed aircraft leaves the table.
TEST_F(AiTraffic, ExceptionsNameTheAiRequestOrVariable) {
    ASSERT_NO_FATAL_FAILURE(Start("ai_exceptions", Ini("UseAIClient=No\r\nTCASrange=40\r\nTCASid=Tail\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Place(1500, 2, 90, 5000));
    ASSERT_TRUE(WaitFor([&] { return Ids(TableA).count(-1500) == 1; }));
    // The send ids as the stand-in's journal lists the calls: "#n NAME SENDID CALL ARGS".
    auto sendIdOf = [&](const std::string& call, const std::string& args) {
        for (const std::string& line : JournalWith(call)) {
            if (line.find("TAVRIX7 ") == std::string::npos || line.find(args) == std::string::npos) continue;
            std::istringstream words(line);
            std::string number, name, id;
            words >> number >> name >> id;
            return id;
        }
        return std::string();
    };
    std::string request = sendIdOf("RequestDataOnSimObject ", " 4208917214 1500 ");
    ASSERT_FALSE(request.empty());
    ASSERT_TRUE(sim.Ok("exception TAVRIX7 7 " + request + " 3"));
    EXPECT_TRUE(LogHas("RequestDataOnSimObject for AI Aircraft id=1500 [0x005DC]", Patience)) << folder->Log();
    EXPECT_TRUE(WaitFor([&] { return Ids(TableA).count(-1500) == 0; })) << "still in table A";

    std::string definition = sendIdOf("AddToDataDefinition 4208917214 ", "\"ATC ID\"");
    ASSERT_FALSE(definition.empty());
    ASSERT_TRUE(sim.Ok("exception TAVRIX7 7 " + definition + " 2"));
    EXPECT_TRUE(LogHas("AddData for AI, \"ATC ID\"", Patience)) << folder->Log();
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char b[4];
    for (uint8_t v : bytes) {
        snprintf(b, sizeof b, "%02X ", v);
        out += b;
    }
    return out;
}

// With the data in two parts the airport and runway variables come on the
// second definition, and a runway request for an airport is answered with
// the runways its departures (0xD00C) and arrivals (0xD010) use.
TEST_F(AiTraffic, RunwayRequestAnsweredFromTwoPartData) {
    ASSERT_NO_FATAL_FAILURE(Start("ai_runways", Ini("TCASrange=40\r\nTrafficDataInTwoParts=Yes\r\nLetRCseeAIrunways=Yes\r\n")));
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(WaitFor([&] {
        return !JournalWith("AddToDataDefinition 3735928559 \"AI Traffic FromAirport\"").empty();
    })) << "the airports come in the second part";
    struct Aircraft {
        uint32_t id;
        double nm, bearing, alt;
        bool onGround;
        const char *state, *from, *to, *runway;
    } aircraft[] = {
        {2101, 0.8, 90, 300, true, "STATE_TAXI_HOLDSHORT", "EGLL", "LFPG", "27R"},
        {2102, 6, 270, 3000, false, "STATE_LANDING", "EHAM", "EGLL", "09L"},
        {2103, 0.9, 180, 300, true, "STATE_TAXI_HOLDSHORT", "EGKK", "LFPG", "26L"},   // another airport
    };
    for (const Aircraft& a : aircraft) {
        ASSERT_NO_FATAL_FAILURE(Place(a.id, a.nm, a.bearing, a.alt));
        ASSERT_NO_FATAL_FAILURE(Set(a.id, "SIM ON GROUND", a.onGround ? 1 : 0, "Bool"));
        ASSERT_NO_FATAL_FAILURE(SetText(a.id, "AI Traffic State", a.state));
        ASSERT_NO_FATAL_FAILURE(SetText(a.id, "AI Traffic FromAirport", a.from));
        ASSERT_NO_FATAL_FAILURE(SetText(a.id, "AI Traffic ToAirport", a.to));
        ASSERT_NO_FATAL_FAILURE(SetText(a.id, "AI Traffic Assigned Runway", a.runway));
    }
    // Second-part requests carry ids from 0xF0000000 (4026531840) + slot.
    ASSERT_TRUE(WaitFor([&] { return !JournalWith("RequestDataOnSimObject 402653184").empty(); }))
        << "no second-part request";
    uint32_t egll;
    memcpy(&egll, "EGLL", 4);
    // Departures: 27 R (designator 2); arrivals: 09 L (designator 1).
    const std::vector<uint8_t> departures = {27, 2, 0, 0}, arrivals = {9, 1, 0, 0};
    EXPECT_TRUE(WaitFor([&] {
        WriteValue<uint32_t>(0xD004, egll);
        WriteValue<uint32_t>(0xD000, 91);
        return WaitFor([&] { return ReadBytes(0xD00C, 4) == departures && ReadBytes(0xD010, 4) == arrivals; }, 2500);
    })) << Hex(ReadBytes(0xD00C, 8));
    EXPECT_EQ(egll, Read<uint32_t>(0xD004));
}

}  // namespace
