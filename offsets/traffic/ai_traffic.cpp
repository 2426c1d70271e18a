// AI traffic object table and the TCAS tables. Records follow the AI aircraft
// the simulator reports; each update places the aircraft in table A (airborne)
// or G (on the ground) when it is among the nearest within the table's range.
#include "offsets/traffic/ai_traffic.h"
#include "offsets/traffic/ai_deletion.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/log.h"
#include "core/offset_features.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/flights/flight_files.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_frames.h"
#include "offsets/simlink/sim_link.h"
#include "offsets/simlink/user_aircraft.h"
#include "simconnect/simconnect.h"

namespace {

struct AiRecord {
    uint32_t sendId, objectId, flags;
    int32_t onGround, prevOnGround, slew, user, state, receivedState;
    float lat, lon, alt, groundAlt, pitch, bank, heading, groundSpeed, airspeed, vs;
    uint32_t vsTime, gsTime;
    float estLat, estLon, estAlt, estGs, estVs;
    uint16_t com1, transponder;
    uint8_t runwayNumber, runwayDesignator;
    char flight[8], tail[32], airline[64], type[32], model[32], title[64], stateText[32], runway[8], from[8], to[8];
    uint16_t parkingNumber;
    uint8_t parkingType, parkingCode;
    char parking[64];
    uint32_t secondPart;
    int32_t kind;
    uint32_t lastAdded;
    double range;
};

constexpr uint32_t BaseItems = 0x3FF;          // items 1..10
constexpr uint32_t CountedFlag = 1u << 26;
constexpr uint32_t UpdatedFlag = 1u << 28;
constexpr uint32_t GroundFlag = 1u << 29;
constexpr uint32_t LoggedFlag = 1u << 30;
constexpr uint32_t AddedFlag = 0x80000000u;
constexpr uint32_t UserSimItem = 1u << 19;      // item 20

enum FieldKind { FInt, FFloat, FWord, FText };
enum Conversion { CNone, COnGround, CState, CRunway, CParking };

struct AiRow {
    const char* name;
    const char* units;
    DWORD type;
    float epsilon;
    FieldKind kind;
    size_t field;
    Conversion conversion;
};

#define AIF(f) offsetof(AiRecord, f)
const AiRow AiSimVarTable[26] = {
    {"SIM ON GROUND", "Bool", SIMCONNECT_DATATYPE_INT32, 0, FInt, AIF(onGround), COnGround},
    {"IS SLEW ACTIVE", "Bool", SIMCONNECT_DATATYPE_INT32, 0, FInt, AIF(slew), CNone},
    {"PLANE LATITUDE", "degrees", SIMCONNECT_DATATYPE_FLOAT64, 0.00001f, FFloat, AIF(lat), CNone},
    {"PLANE LONGITUDE", "degrees", SIMCONNECT_DATATYPE_FLOAT64, 0.00001f, FFloat, AIF(lon), CNone},
    {"PLANE ALTITUDE", "feet", SIMCONNECT_DATATYPE_FLOAT64, 0.00001f, FFloat, AIF(alt), CNone},
    {"GROUND ALTITUDE", "feet", SIMCONNECT_DATATYPE_FLOAT64, 0.00001f, FFloat, AIF(groundAlt), CNone},
    {"PLANE PITCH DEGREES", "degrees", SIMCONNECT_DATATYPE_FLOAT64, 0.1f, FFloat, AIF(pitch), CNone},
    {"PLANE BANK DEGREES", "degrees", SIMCONNECT_DATATYPE_FLOAT64, 0.1f, FFloat, AIF(bank), CNone},
    {"PLANE HEADING DEGREES TRUE", "degrees", SIMCONNECT_DATATYPE_FLOAT64, 0.1f, FFloat, AIF(heading), CNone},
    {"GROUND VELOCITY", "knots", SIMCONNECT_DATATYPE_FLOAT64, 0.99f, FFloat, AIF(groundSpeed), CNone},
    {"VERTICAL SPEED", "ft/min", SIMCONNECT_DATATYPE_FLOAT64, 10, FFloat, AIF(vs), CNone},
    {"AIRSPEED TRUE", "knots", SIMCONNECT_DATATYPE_FLOAT64, 0.99f, FFloat, AIF(airspeed), CNone},
    {"COM ACTIVE FREQUENCY:1", "Frequency BCD16", SIMCONNECT_DATATYPE_INT32, 0, FWord, AIF(com1), CNone},
    {"ATC FLIGHT NUMBER", nullptr, SIMCONNECT_DATATYPE_STRING8, 0, FText, AIF(flight), CNone},
    {"ATC ID", nullptr, SIMCONNECT_DATATYPE_STRING32, 0, FText, AIF(tail), CNone},
    {"ATC AIRLINE", nullptr, SIMCONNECT_DATATYPE_STRING64, 0, FText, AIF(airline), CNone},
    {"ATC TYPE", nullptr, SIMCONNECT_DATATYPE_STRING32, 0, FText, AIF(type), CNone},
    {"ATC MODEL", nullptr, SIMCONNECT_DATATYPE_STRING32, 0, FText, AIF(model), CNone},
    {"TITLE", nullptr, SIMCONNECT_DATATYPE_STRING64, 0, FText, AIF(title), CNone},
    {"IS USER SIM", "Bool", SIMCONNECT_DATATYPE_INT32, 0, FInt, AIF(user), CNone},
    {"TRANSPONDER CODE:1", "BCO16", SIMCONNECT_DATATYPE_INT32, 0, FWord, AIF(transponder), CNone},
    {"AI Traffic State", nullptr, SIMCONNECT_DATATYPE_STRING32, 0, FText, AIF(stateText), CState},
    {"AI Traffic Assigned Runway", nullptr, SIMCONNECT_DATATYPE_STRING8, 0, FText, AIF(runway), CRunway},
    {"AI Traffic FromAirport", nullptr, SIMCONNECT_DATATYPE_STRING8, 0, FText, AIF(from), CNone},
    {"AI Traffic ToAirport", nullptr, SIMCONNECT_DATATYPE_STRING8, 0, FText, AIF(to), CNone},
    {"AI TRAFFIC ASSIGNED PARKING", nullptr, SIMCONNECT_DATATYPE_STRING64, 0, FText, AIF(parking), CParking},
};
#undef AIF

// The first 19 texts give their own number; the rest map onto those.
struct StateName {
    const char* text;
    int32_t state;
};
const StateName AiStates[28] = {
    {"STATE_WAIT_FOR_ENGINE_START", 0}, {"STATE_SLEEP", 1}, {"STATE_FILE_FLIGHT_PLAN", 2},
    {"STATE_IFR_CLEARANCE", 3}, {"STATE_PUSH_BACK_BEGIN", 4}, {"STATE_PUSH_BACK_CONTINUE", 5},
    {"STATE_ENGINE_START", 6}, {"STATE_PRE_TAXI_FOR_TAKEOFF", 7}, {"STATE_TAXI_HOLDSHORT", 8},
    {"STATE_TAXI_ONTO_RUNWAY", 9}, {"STATE_TAKEOFF", 10}, {"T&G depart", 11}, {"STATE_ENROUTE_AS_FILED", 12},
    {"STATE_TRAFFIC_PATTERN", 13}, {"STATE_LANDING", 14}, {"STATE_LANDING_ROLLOUT", 15}, {"STATE_GO_AROUND", 16},
    {"STATE_TAXI_TO_PARKING", 17}, {"STATE_ENGINE_SHUTDOWN", 18}, {"STATE_SUPPORT_PREFLIGHT", 0},
    {"STATE_SUPPORT_POSTFLIGHT", 18}, {"STATE_FLY_UNTIL_NEXT_EVENT", 12}, {"STATE_TAXI_FOR_TAKEOFF", 8},
    {"STATE_TAXI_TO_REFUEL", 7}, {"STATE_WAIT_FOR_ENGINE_SHUTDOWN", 18}, {"STATE_WAIT_INIT_CONFIRM", 0},
    {"STATE_SIMPLE_TAKEOFF", 10}, {"STATE_SIMPLE_FLIGHT", 12},
};

const char* const CompassNames[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};

// Per TCAS entry, kept outside the offsets.
struct TcasSide {
    double range;
    bool injected;
    uint8_t expiry;
    char text[240];   // tail; airline; type, zero, model; title; flight number (48 each)
};

constexpr int TableA = 0, TableG = 1;
constexpr uint16_t TableBase[2] = {0xF000, 0xE000};
constexpr uint16_t ExtendedBase[2] = {0xD840, 0xD040};
constexpr int EntrySize = 40, ExtendedSize = 20;

AiRecord* Records;
int RecordCount;
TcasSide Sides[2][TcasEntries];
uint32_t MaxCountRun, MaxCountSession, DeletionsSession;
bool RandomSeeded;
int RenewPosition, TickCalls, ListStepCalls;
uint32_t LastExpireTick;
uint32_t CsvTimer, CsvNumber;
// Information requests at 0xD000.
uint32_t RequestId, PendingKind, AnswerTick;
bool RunwayPending;
uint32_t RunwayStart;
uint8_t RunwayPairs[2][4];   // departure, arrival
int RequestCountdown;
uint32_t TcasOptionsWrittenTick;
float ReservedLat, ReservedLon;   // reserved parking point, 0 0 = none

// ---- small helpers ----------------------------------------------------------

template <typename T>
T ClampTo(double v, double lo, double hi) {
    if (!(v >= lo)) return T(lo);   // NaN too
    return v > hi ? T(hi) : T(v);
}

// Degrees as the 16-bit angle of the TCAS entries; wraps like the angle itself.
uint16_t Angle16(double degrees) {
    double d = fmod(degrees, 360.0);
    if (!std::isfinite(d)) return 0;
    if (d < 0) d += 360.0;
    return uint16_t(uint32_t(d * 65536.0 / 360.0 + 0.5) & 0xFFFF);
}

double FlatDegrees(double lat1, double lon1, double lat2, double lon2) {
    double dlat = lat1 - lat2, dlon = fmod(lon1 - lon2, 360.0);
    if (dlon > 180) dlon -= 360;
    if (dlon < -180) dlon += 360;
    dlon *= cos((lat1 + lat2) / 2 * M_PI / 180.0);
    return sqrt(dlat * dlat + dlon * dlon);
}

// Nautical miles along the surface; the argument is clamped so that points
// near the antipode give about 10800 rather than NaN.
double RangeFromDegrees(double d) {
    double x = std::clamp(d * 60.0 / 6875.5, -1.0, 1.0);
    return 2 * 3437.75 * asin(x);
}

double RangeFromUser(double lat, double lon) {
    double ulat, ulon;
    UserAircraftLatLon(&ulat, &ulon);
    return SurfaceRangeNm(lat, lon, ulat, ulon);
}

// Data flowing for the user aircraft and the simulator ready to fly.
bool SimRunning() { return fStartedSim != 0 && PeekOffset<uint16_t>(0x3364) == 0; }
bool UserOnGround() { return PeekOffset<uint16_t>(0x0366) != 0; }

void CopyText(char* dest, size_t cap, const char* src, size_t max) {
    size_t n = strnlen(src, std::min(max, cap - 1));
    memcpy(dest, src, n);
    dest[n] = 0;
}

const char* LastChars(const char* s, size_t n) {
    size_t len = strlen(s);
    return len > n ? s + len - n : s;
}

// `first`, a blank and `second` in at most `cap` characters; when they do not
// fit, the blank and `second` are placed at the end over `first`'s last characters.
void JoinAtEnd(char* dest, size_t cap, const char* first, const char* second) {
    CopyText(dest, cap + 1, first, cap);
    if (!*second) return;
    size_t a = strlen(dest), b = std::min(strlen(second), cap - 1);
    size_t at = a + 1 + b <= cap ? a : cap - 1 - b;
    dest[at] = ' ';
    memcpy(dest + at + 1, second, b);
    dest[at + 1 + b] = 0;
}

uint8_t* Entry(int table, int index) { return OffsetReadImage + TableBase[table] + 0x80 + index * EntrySize; }
uint8_t* Extended(int table, int index) { return OffsetReadImage + ExtendedBase[table] + index * ExtendedSize; }
int32_t EntryId(int table, int index) {
    int32_t id;
    memcpy(&id, Entry(table, index), 4);
    return id;
}
uint16_t InUse(int table) { return std::min<uint16_t>(PeekOffset<uint16_t>(TableBase[table] + 4), TcasEntries); }

void CountChange(int table, int index) {
    uint16_t base = TableBase[table];
    PokeOffset<uint16_t>(base + 6, PeekOffset<uint16_t>(base + 6) + 1);
    OffsetReadImage[base + 8 + index]++;
}

void ClearTcasEntry(int table, int index) {
    memset(Entry(table, index), 0, EntrySize);
    memset(Extended(table, index), 0, ExtendedSize);
    CountChange(table, index);
    TcasSide& s = Sides[table][index];
    s.injected = false;
    s.expiry = 0;
    memset(s.text, 0, sizeof s.text);
    uint16_t used = InUse(table);
    while (used > 0 && EntryId(table, used - 1) == 0) used--;
    PokeOffset<uint16_t>(TableBase[table] + 4, used);
}

}  // namespace

int FindTcasEntry(int32_t tcasId, bool injected, int table) {
    if (tcasId == 0) {
        for (int i = 0; i < TcasEntries; i++)
            if (EntryId(table, i) == 0 && Sides[table][i].expiry == 0) return i;
        return -1;
    }
    for (int i = 0; i < InUse(table); i++)
        if (EntryId(table, i) == tcasId && (Sides[table][i].injected == injected || Sides[table][i].expiry == 0))
            return i;
    return -1;
}

namespace {

int FindFarthestTcasEntry(int table, double* range) {
    int best = -1;
    double farRange = -1;
    bool penalise = OffsetReadImage[TableBase[table] + 0x68 + 3] != 0;
    for (int i = 0; i < InUse(table); i++) {
        if (EntryId(table, i) == 0) continue;
        double r = Sides[table][i].range;
        uint8_t state = Entry(table, i)[37];
        if (penalise && (state == 0x80 || state == 0x81)) r += 100;
        if (r > farRange) farRange = r, best = i;
    }
    *range = farRange;
    return best;
}

void MarkNearestTcasEntry(int table) {
    int best = -1;
    double nearest = 999999;
    for (int i = 0; i < InUse(table); i++)
        if (EntryId(table, i) != 0 && Sides[table][i].range < nearest) nearest = Sides[table][i].range, best = i;
    PokeOffset<uint16_t>(TableBase[table] + 0x7E, best < 0 ? 0 : uint16_t(TableBase[table] + 0x80 + best * EntrySize));
}

void StoreTcasEntry(const uint8_t* entry, const uint8_t* extended, int index, bool injected, int table, double range,
                    const char* text) {
    if (memcmp(Entry(table, index), entry, EntrySize) != 0 || memcmp(Extended(table, index), extended, ExtendedSize) != 0) {
        memcpy(Entry(table, index), entry, EntrySize);
        memcpy(Extended(table, index), extended, ExtendedSize);
        Sides[table][index].injected = injected;
        CountChange(table, index);
        if (InUse(table) < index + 1) PokeOffset<uint16_t>(TableBase[table] + 4, uint16_t(index + 1));
    }
    TcasSide& s = Sides[table][index];
    s.range = range;
    s.expiry = 6;
    if (text) memcpy(s.text, text, sizeof s.text);
    else memset(s.text, 0, sizeof s.text);
}

void LogTcasChange(const AiRecord& r, const char* change, int table, const char* suffix) {
    LogF("---AIRCRAFT %s: Ref=%d [x%04X], fGround=%d, Range=%.1f%s", change, int(r.objectId), unsigned(r.objectId),
         table, r.range, suffix);
}

// ---- conversions ------------------------------------------------------------

void ConvertState(AiRecord& r) {
    r.state = 1;
    bool matched = false;
    for (const StateName& s : AiStates)
        if (strcmp(r.stateText, s.text) == 0) {
            r.state = s.state;
            matched = true;
            break;
        }
    if (!matched && r.stateText[0]) LogF("**** unknown AI state received: '%s' ****", r.stateText);
    r.receivedState = r.state;
}

int CompassIndex(const char* s, size_t n) {
    for (int i = 0; i < 8; i++)
        if (strlen(CompassNames[i]) == n && strncmp(s, CompassNames[i], n) == 0) return i;
    return -1;
}

void ConvertRunway(AiRecord& r) {
    r.runwayNumber = r.runwayDesignator = 0;
    const char* t = r.runway;
    if (isdigit(uint8_t(t[0]))) {
        char* end;
        long n = strtol(t, &end, 10);
        r.runwayNumber = uint8_t(std::clamp<long>(n, 0, 255));
        if (*end) {
            const char* p = strchr("LRCW", *end);
            if (p) r.runwayDesignator = uint8_t(p - "LRCW" + 1);
        }
    } else if (isalpha(uint8_t(t[0]))) {
        int i = CompassIndex(t, strlen(t));
        if (i >= 0) r.runwayNumber = uint8_t(37 + i);
    }
}

bool Contains(const char* s, const char* what) { return strstr(s, what) != nullptr; }

void ConvertParking(AiRecord& r) {
    char text[64];
    CopyText(text, sizeof text, r.parking, sizeof r.parking);
    char* comma = strchr(text, ',');
    char typePart[64] = "";
    if (comma) {
        *comma = 0;
        snprintf(typePart, sizeof typePart, "%s", comma + (comma[1] ? 2 : 1));
    }
    uint8_t code = 0;
    const char* p = text;
    int compass = -1;
    if (p[0] && p[1] == ' ') compass = CompassIndex(p, 1);
    else if (p[0] && p[1] && p[2] == ' ') compass = CompassIndex(p, 2);
    if (compass >= 0) {
        code = uint8_t(2 + compass);
        p += strlen(CompassNames[compass]) + 1;
    }
    const char* const Kinds[3] = {"RAMP", "GATE", "DOCK"};
    const uint8_t KindCodes[3] = {1, 10, 11};
    for (int i = 0; i < 3; i++)
        if (strncmp(p, Kinds[i], 4) == 0) {
            if (!code) code = KindCodes[i];
            p += strlen(p) >= 5 ? 5 : strlen(p);
            break;
        }
    if (isalpha(uint8_t(p[0])) && (p[1] == ' ' || p[1] == 0) && (code == 0 || code == 10)) {
        code = uint8_t(toupper(uint8_t(p[0])) - 0x35);
        p += p[1] ? 2 : 1;
    }
    r.parkingCode = code;
    r.parkingNumber = uint16_t(std::clamp<long>(strtol(p, nullptr, 10), 0, 65535));
    for (char* c = typePart; *c; c++) *c = char(toupper(uint8_t(*c)));
    uint8_t type = 0;
    if (strncmp(typePart, "RAMP", 4) == 0) type = 1;
    else if (strncmp(typePart, "GATE", 4) == 0) type = 8;
    else if (strncmp(typePart, "DOCK", 4) == 0) type = 11;
    if (Contains(typePart, "CAR")) type = 5;
    if (Contains(typePart, "MIL")) type = type == 5 ? 6 : 7;
    if (Contains(typePart, "SML")) {
        if (type == 1) type = 2;
    } else if (Contains(typePart, "MED")) {
        if (type == 1) type = 3;
        else if (type == 8) type = 9;
    } else if (Contains(typePart, "LRG") || Contains(typePart, "HVY")) {
        if (type == 1) type = 4;
        else if (type == 8) type = 10;
    }
    r.parkingType = type;
}

// ---- the object table -----------------------------------------------------------

bool GrowTable() {
    int newCount = RecordCount ? RecordCount * 2 : 512;
    if (newCount > AiTableLimit) return false;
    AiRecord* grown = static_cast<AiRecord*>(calloc(size_t(newCount), sizeof(AiRecord)));
    if (!grown) return false;
    if (Records) memcpy(grown, Records, size_t(RecordCount) * sizeof(AiRecord));
    free(Records);
    Records = grown;
    RecordCount = newCount;
    return true;
}

int SlotOf(uint32_t objectId) {
    for (int i = 0; i < RecordCount; i++)
        if (Records[i].objectId == objectId) return i;
    return -1;
}

HANDLE AiConnection() { return UseAIClient && AiSimConnectHandle ? AiSimConnectHandle : SimConnectHandle; }

void RequestData(int slot, DWORD definition, uint32_t base, DWORD period) {
    SimSendLock lock;
    HANDLE h = AiConnection();
    if (!h) return;
    SimConnect_RequestDataOnSimObject(h, base + uint32_t(slot), definition, Records[slot].objectId, period,
                                      SIMCONNECT_DATA_REQUEST_FLAG_CHANGED | SIMCONNECT_DATA_REQUEST_FLAG_TAGGED, 0, 0,
                                      0);
    DWORD sendId = 0;
    SimConnect_GetLastSentPacketID(h, &sendId);
    Records[slot].sendId = sendId;
}

void StopRequests(int slot) {
    RequestData(slot, AiTrafficDefinition, AiDataRequestBase, SIMCONNECT_PERIOD_NEVER);
    if (Records[slot].secondPart) RequestData(slot, AiTrafficDefinition2, AiDataRequestBase2, SIMCONNECT_PERIOD_NEVER);
}

void LogAiAircraft(int slot, int result, int added);
int UpdateAiTraffic(AiRecord& r, int added);

// ---- the update -------------------------------------------------------------------

void EstimateSpeeds(AiRecord& r) {
    uint32_t now = TickNow;
    if (!r.vsTime) {
        r.vsTime = now ? now : 1;
        r.estAlt = r.alt;
    } else if (now - r.vsTime > 4500) {
        float change = r.alt - r.estAlt;
        if (fabsf(change) > 3 || r.estVs != 0) {
            int16_t v = ClampTo<int16_t>(double(change) * 60000.0 / double(now - r.vsTime), -32768, 32767);
            r.estVs = v > -100 && v < 100 ? 0 : v;
        } else {
            r.estVs = 0;
        }
        r.estAlt = r.alt;
        r.vsTime = now;
    }
    if (!r.gsTime) {
        r.gsTime = now ? now : 1;
        r.estLat = r.lat, r.estLon = r.lon;
    } else if (now - r.gsTime > 4500 && (fabsf(r.lat - r.estLat) > 0.0006f || fabsf(r.lon - r.estLon) > 0.0006f)) {
        double nm = RangeFromDegrees(FlatDegrees(r.lat, r.lon, r.estLat, r.estLon));
        r.estGs = float(nm * 3600000.0 / double(now - r.gsTime));
        r.estLat = r.lat, r.estLon = r.lon;
        r.gsTime = now;
    }
}

void ApplyAboveGroundRule(AiRecord& r) {
    if (r.receivedState > 1) return;
    if (AIAboveGroundLimit != 0 && r.alt - r.groundAlt >= AIAboveGroundLimit) {
        r.state = 12;
        CopyText(r.stateText, sizeof r.stateText, "STATE_ENROUTE_AS_FILED", 31);
        EstimateSpeeds(r);
        r.groundSpeed = r.estGs;
        r.vs = r.estVs;
    } else {
        r.onGround = 1;
    }
    if (LogOn(22))
        LogF("   after state change (aircraft above ground limit violation): State=\"%s\" [%d],OnGnd=%d,GS=%d,VS=%d",
             r.stateText, int(r.state), int(r.onGround), int(r.groundSpeed), int(r.vs));
}

bool Airborne(const AiRecord& r) {
    switch (r.state) {
        case 11: case 12: case 13: case 16: return true;
        case 10: case 14: case 255: return r.groundSpeed >= 50 && r.onGround == 0;
        default: return false;
    }
}

void NoteRunway(const AiRecord& r) {
    if (!RunwayPending || !r.runwayNumber) return;
    uint32_t from, to;
    memcpy(&from, r.from, 4);
    memcpy(&to, r.to, 4);
    uint8_t* list = nullptr;
    if ((r.state < 12 || r.state == 19) && from == PendingKind) list = RunwayPairs[0];
    else if (to == PendingKind) list = RunwayPairs[1];
    if (!list) return;
    bool shown = LetRCseeAIrunways || UserOnGround();
    uint8_t pair[2] = {shown ? r.runwayNumber : uint8_t(0), shown ? r.runwayDesignator : uint8_t(0)};
    bool firstFree = !list[0] && !list[1];
    if (firstFree) memcpy(list, pair, 2);
    else if (memcmp(list, pair, 2) != 0 && !list[2] && !list[3]) memcpy(list + 2, pair, 2);
}

void FinishRunwayRequest() {
    if (!RunwayPending) return;
    bool anyPair = false, full = true;
    for (auto& list : RunwayPairs) {
        anyPair |= list[0] || list[1];
        full &= (list[0] || list[1]) && (list[2] || list[3]);
    }
    if (!full && !(anyPair && TickNow - RunwayStart >= 1000)) return;
    PokeOffset<uint32_t>(0xD004, PendingKind);
    memcpy(OffsetReadImage + 0xD00C, RunwayPairs[0], 4);
    memcpy(OffsetReadImage + 0xD010, RunwayPairs[1], 4);
    RunwayPending = false;
    AnswerTick = TickNow ? TickNow : 1;
}

void CountAircraft(AiRecord& r) {
    bool ground = r.onGround != 0;
    if (!(r.flags & CountedFlag)) {
        if ((r.flags & 0x803FF) != 0x803FF || r.user) return;
        r.flags |= CountedFlag;
        PokeOffset<uint32_t>(0x025C, PeekOffset<uint32_t>(0x025C) + 1);
        if (ground) {
            r.flags |= GroundFlag;
            PokeOffset<uint16_t>(0x02A2, PeekOffset<uint16_t>(0x02A2) + 1);
        } else {
            PokeOffset<uint16_t>(0x02A4, PeekOffset<uint16_t>(0x02A4) + 1);
        }
        MaxCountRun = std::max(MaxCountRun, PeekOffset<uint32_t>(0x025C));
        MaxAiTraffic = int32_t(MaxCountRun);
        MaxCountSession = std::max(MaxCountSession, PeekOffset<uint32_t>(0x025C));
        if (LogOn(20))
            LogF("### AI added: ID %d, Ground? %s, groundCount=%u, airCount=%u", int(r.objectId), ground ? "Yes" : "No",
                 unsigned(PeekOffset<uint16_t>(0x02A2)), unsigned(PeekOffset<uint16_t>(0x02A4)));
        return;
    }
    if (ground == ((r.flags & GroundFlag) != 0)) return;
    uint16_t g = PeekOffset<uint16_t>(0x02A2), a = PeekOffset<uint16_t>(0x02A4);
    if (ground) {
        r.flags |= GroundFlag;
        g++;
        if (a) a--;
    } else {
        r.flags &= ~GroundFlag;
        a++;
        if (g) g--;
    }
    PokeOffset<uint16_t>(0x02A2, g);
    PokeOffset<uint16_t>(0x02A4, a);
    if (LogOn(20))
        LogF(ground ? "### AI from Air to Ground: ID %d, Ground? %s, groundCount=%u, airCount=%u"
                    : "### AI from Ground to Air: ID %d, Ground? %s, groundCount=%u, airCount=%u",
             int(r.objectId), ground ? "Yes" : "No", unsigned(g), unsigned(a));
}

void Uncount(const AiRecord& r) {
    if (!(r.flags & CountedFlag)) return;
    uint32_t total = PeekOffset<uint32_t>(0x025C);
    PokeOffset<uint32_t>(0x025C, total ? total - 1 : 0);
    uint16_t at = (r.flags & GroundFlag) ? 0x02A2 : 0x02A4;
    uint16_t n = PeekOffset<uint16_t>(at);
    PokeOffset<uint16_t>(at, n ? n - 1 : 0);
}

void BuildIdentifier(const AiRecord& r, int kind, char* out /* 15 */) {
    char flight[15];
    CopyText(flight, sizeof flight, r.flight, sizeof r.flight);
    switch (kind) {
        case 1: JoinAtEnd(out, 14, r.airline, flight); break;
        case 2: CopyText(out, 15, r.type, 14); break;
        case 3: CopyText(out, 15, r.title, 14); break;
        case 4: {
            char type[11];
            CopyText(type, sizeof type, r.type, 10);
            JoinAtEnd(out, 14, type, LastChars(r.tail, 3));
            break;
        }
        case 5: CopyText(out, 15, r.model[0] ? r.model : r.type, 14); break;
        default: out[0] = 0; break;
    }
    if (!out[0]) CopyText(out, 15, LastChars(r.tail, 14), 14);
}

void BuildTextRecord(const AiRecord& r, char* text /* 240 */) {
    memset(text, 0, 240);
    CopyText(text, 48, r.tail, sizeof r.tail);
    CopyText(text + 48, 48, r.airline, sizeof r.airline);
    CopyText(text + 96, 24, r.type, 23);
    size_t at = strlen(text + 96) + 1;
    CopyText(text + 96 + at, 48 - at, r.model, sizeof r.model);
    CopyText(text + 144, 48, r.title, sizeof r.title);
    if (!(r.receivedState <= 1 || r.state == 1)) CopyText(text + 192, 48, r.flight, sizeof r.flight);
}

void BuildEntries(const AiRecord& r, int table, uint8_t* entry, uint8_t* extended) {
    memset(entry, 0, EntrySize);
    memset(extended, 0, ExtendedSize);
    int32_t id = -int32_t(r.objectId);
    memcpy(entry, &id, 4);
    memcpy(entry + 4, &r.lat, 4);
    memcpy(entry + 8, &r.lon, 4);
    memcpy(entry + 12, &r.alt, 4);
    uint16_t heading = Angle16(r.heading);
    uint16_t gs = ClampTo<uint16_t>(double(r.groundSpeed) + 0.5, 0, 65535);
    int16_t vs = ClampTo<int16_t>(double(r.vs) + 0.5, -32768, 32767);
    memcpy(entry + 16, &heading, 2);
    memcpy(entry + 18, &gs, 2);
    memcpy(entry + 20, &vs, 2);
    BuildIdentifier(r, OffsetReadImage[TableBase[table] + 0x68 + 2], reinterpret_cast<char*>(entry + 22));
    entry[37] = r.state == 255 ? 0x81 : uint8_t((r.state & 0x7F) + 0x80);
    uint16_t com = r.slew ? 0x9999 : r.com1;
    memcpy(entry + 38, &com, 2);
    extended[0] = r.parkingCode;
    extended[1] = r.parkingType;
    memcpy(extended + 2, &r.parkingNumber, 2);
    uint16_t pitch = Angle16(r.pitch), bank = Angle16(r.bank);
    memcpy(extended + 6, &pitch, 2);
    for (int i = 0; i < 2; i++) {
        const char* code = i ? r.to : r.from;
        char four[4] = {' ', ' ', ' ', ' '};
        if (ProvideAIairports) memcpy(four, code, strnlen(code, 4));
        memcpy(extended + 8 + 4 * i, four, 4);
    }
    extended[16] = r.runwayNumber;
    extended[17] = r.runwayDesignator;
    memcpy(extended + 18, &bank, 2);
}

int UpdateTcas(AiRecord& r, int table, int added) {
    int other = 1 - table;
    int32_t id = -int32_t(r.objectId);
    int index = FindTcasEntry(id, false, table);
    if (index < 0) {
        int elsewhere = FindTcasEntry(id, false, other);
        if (elsewhere >= 0) ClearTcasEntry(other, elsewhere);
    }
    bool bothGround = table == TableG && UserOnGround();
    if (!LogOn(22)) {
        uint8_t limit = bothGround ? OffsetReadImage[TableBase[TableG] + 0x68 + 1] : OffsetReadImage[TableBase[table] + 0x68];
        if (limit && r.range > limit) {
            if (index >= 0) ClearTcasEntry(table, index);
            return limit < 110 ? (bothGround ? 1 : 2) : 0;
        }
    }
    if (index < 0) index = FindTcasEntry(0, false, table);
    if (index < 0) {
        double farRange;
        int farthest = FindFarthestTcasEntry(table, &farRange);
        if (farthest >= 0 && r.range < farRange) index = farthest;
    }
    if (index < 0) {
        if (LogOn(22) && added) LogTcasChange(r, "addition", table, " (No room in tables)");
        return -2;
    }
    bool isNew = EntryId(table, index) != id;
    uint8_t entry[EntrySize], extended[ExtendedSize];
    char text[240];
    BuildEntries(r, table, entry, extended);
    BuildTextRecord(r, text);
    StoreTcasEntry(entry, extended, index, false, table, r.range, text);
    if (LogOn(22) && added) LogTcasChange(r, isNew ? "addition" : "updated ", table, "");
    return 0;
}


// ---- the traffic limiter ------------------------------------------------------------

int CutCounter, Divisor = 8, SuccessiveReductions;
uint32_t LastCount = 16000;

bool Valid(const AiRecord& r) {
    return r.objectId && r.kind != -4 && r.objectId != UserObjectId && !r.user && r.range != 0 &&
           (r.flags & BaseItems) == BaseItems;
}

bool AtPlannedAirport(const AiRecord& r) {
    if (PlannedDeparture[0])
        return strncmp(r.from, PlannedDeparture, 4) == 0 || (PlannedDestination[0] && strncmp(r.from, PlannedDestination, 4) == 0);
    char nearest[5] = {};
    memcpy(nearest, OffsetReadImage + 0x0658, 4);
    return nearest[0] && strncmp(r.from, nearest, 4) == 0;
}

AiRecord* SelectAircraftToDelete(int* validOut) {
    *validOut = 0;
    if (!RecordCount) return nullptr;
    int r100 = rand() % 100, start = rand() % RecordCount, passes = 0;
    bool groundPreferred = false, groundNear = false, airportPreferred = false, airportNear = false;
    if (GroundPreference && rand() % 100 < GroundPreference) {
        groundPreferred = true;
        groundNear = rand() % 100 < 40;
        passes++;
    }
    if (PlannedAirportsPreference && rand() % 100 < PlannedAirportsPreference) {
        airportPreferred = true;
        airportNear = rand() % 100 < 40;
        if (!GroundPreference) passes++;
    }
    int valid = 0;
    for (;;) {
        AiRecord* chosen = nullptr;
        double farthest = -1;
        for (int n = 0; n < RecordCount; n++) {
            AiRecord& r = Records[(start + n) % RecordCount];
            if (!Valid(r)) continue;
            valid++;
            bool airport = AtPlannedAirport(r);
            bool preferred = airport ? airportPreferred : groundPreferred;
            bool nearAllowed = airport ? airportNear : groundNear;
            if (preferred && r100 >= 25) {
                *validOut = valid;
                return &r;
            }
            if (preferred && !(r.onGround && (r.range > 2.4 || nearAllowed) && r.range < 20 &&
                               (r.state < 4 || r.state == 18)))
                continue;
            if (passes == 0 && r.range > farthest) farthest = r.range, chosen = &r;
        }
        if (chosen || passes == 0) {
            if (valid < int(PeekOffset<uint32_t>(0x025C)) / 2) return nullptr;
            *validOut = valid;
            return chosen;
        }
        passes--;
        groundPreferred = false;
    }
}

// True when it removed the record being updated.
bool LimitTraffic(AiRecord& current) {
    uint32_t count = PeekOffset<uint32_t>(0x025C);
    int limit;
    if (TargetFrameRate && int(count) > TrafficLoLimit && FrameRateAverage75 != 0 && FrameRateAverage75 < TargetFrameRate) {
        limit = TrafficLoLimit;
    } else {
        limit = TrafficHiLimit;
        if (!limit || int(count) <= limit) return false;
    }
    if (TargetFrameRate) {
        if (CutCounter) {
            if (--CutCounter == 0) {
                FrameRateAverage75 = 0;
                if (LogOn(12)) WriteLogLine("### TRAFLIM: FRctr set to zero");
            }
        } else {
            if (count <= LastCount) {
                if (Divisor < 8 && ++SuccessiveReductions > 10) Divisor *= 2;
            } else {
                Divisor = std::max(1, Divisor / 2);
                SuccessiveReductions = 0;
                CutCounter = int(count - LastCount);
            }
            LastCount = count;
            // Never below 0, also when a client set the upper limit below the lower.
            CutCounter = std::max(0, CutCounter + (int(count) - TrafficLoLimit) / Divisor);
            if (LogOn(12)) {
                LogF("### TRAFLIM: SuccessiveReductions = %d", SuccessiveReductions);
                LogF("### TRAFLIM: AIcount=%d, Target=%d", int(count), TrafficLoLimit);
                LogF("### TRAFLIM: Stagger cut by %d aircraft (divisor=%d)", CutCounter, Divisor);
            }
        }
    }
    int valid = 0;
    AiRecord* victim = SelectAircraftToDelete(&valid);
    if (valid && LogOn(12)) {
        if (victim) LogF("### TRAFLIM: Ctr %d > %d, Del \"%s\" Id %d", int(count), limit, victim->flight, int(victim->objectId));
        else LogF("### TRAFLIM: Ctr %d > %d, No suitable flight found to delete!", int(count), limit);
    }
    if (!victim) return false;
    if (LogOn(12))
        LogF("###AIDEL ID %d, Range %02f, Ground? %s, Dest %s", int(victim->objectId), victim->range,
             victim->onGround ? "Yes" : "No", victim->to);
    bool self = victim == &current;
    RemoveAiObject(victim->objectId, true, victim->onGround != 0);
    CountAiDeletion();
    return self;
}

int UpdateAiTraffic(AiRecord& r, int added) {
    if (!RandomSeeded) {
        SYSTEMTIME st;
        GetSystemTime(&st);
        srand(unsigned(TickNow + st.wMinute + st.wMilliseconds));
        RandomSeeded = true;
    }
    if (LogOn(22))
        LogF("UPDATEAI: Ref=%d [x%04X],State=\"%s\" [%d],OnGnd=%d,Alt=%d,Gnd=%d,GS=%d,AS=%d,VS=%d,Flags=%04X,From='%s',"
             "To='%s', Park=%d/%d/%d",
             int(r.objectId), unsigned(r.objectId), r.stateText, int(r.state), int(r.onGround), int(r.alt),
             int(r.groundAlt), int(r.groundSpeed), int(r.airspeed), int(r.vs), unsigned(r.flags), r.from, r.to,
             int(r.parkingNumber), int(r.parkingCode), int(r.parkingType));
    ApplyAboveGroundRule(r);
    int result = r.onGround == 0 && r.alt < r.groundAlt - 3 ? -1 : 0;
    r.flags |= UpdatedFlag;
    if (r.kind == -4) return 1;
    int table = Airborne(r) ? TableA : TableG;
    NoteRunway(r);
    FinishRunwayRequest();
    r.range = RangeFromUser(r.lat, r.lon);
    CountAircraft(r);
    if ((ReservedLat != 0 || ReservedLon != 0) && table == TableG && r.range < 2 &&
        FlatDegrees(r.lat, r.lon, ReservedLat, ReservedLon) * 60 < 0.01349895) {
        if (LogExtrasFlag) LogTcasChange(r, "removal", table, " (Reserved parking)");
        ClearTcasEntryOf(-int32_t(r.objectId));
        return 1;
    }
    if (AddTrafficOptions && LimitTraffic(r)) return 1;
    int tcas = UpdateTcas(r, table, added);
    return tcas ? tcas : result;
}

const char* ResultSuffix(int result) {
    switch (result) {
        case -2: return " skipped: table full";
        case -1: return " skipped: below ground!";
        case 1: return " out of ground range";
        case 2: return " out of air range";
        default: return "";
    }
}

void LogAiAircraft(int slot, int result, int added) {
    if ((PositionSeen & 3) != 3) return;
    AiRecord& r = Records[slot];
    LogF("AIRCRAFT %s: Ref=%d [x%04X],OnGnd=%d,Tail=\"%s\",Airline=\"%s\",Flight=\"%s\",Type=\"%s\"",
         added ? "ADDED" : "UPDATED", int(r.objectId), unsigned(r.objectId), int(r.onGround), r.tail, r.airline,
         r.flight, r.type);
    LogF("   Lat=%.4f,Lon=%.4f,Alt=%d,Gnd=%d, GS=%d,AS=%d,VS=%d,Pch=%.1f,Bnk=%.1f,COM1=%04X", r.lat, r.lon, int(r.alt),
         int(r.groundAlt), int(r.groundSpeed), int(r.airspeed), int(r.vs), r.pitch, r.bank, unsigned(r.com1));
    LogF("   State=\"%s\" [%d],Rwy=\"%s\",From=\"%s\",To=\"%s\"%s", r.stateText, int(r.state), r.runway, r.from, r.to,
         ResultSuffix(result));
    LogF("   Airborne count = %d", int(PeekOffset<uint16_t>(0x02A4)));
    r.flags |= LoggedFlag;
}

bool ReadyForUpdate(const AiRecord& r) {
    return (r.flags & BaseItems) == BaseItems && (r.flags & UserSimItem) && !r.user && r.objectId != UserObjectId;
}

// Copies one tagged item into its field; false when the message ends inside it.
bool StoreItem(AiRecord& r, int item, const uint8_t* p, uint32_t available, uint32_t* used) {
    const AiRow& row = AiSimVarTable[item - 1];
    uint32_t size = SimConnectDataTypeSize(row.type);
    if (available < size) return false;
    uint8_t* field = reinterpret_cast<uint8_t*>(&r) + row.field;
    switch (row.kind) {
        case FInt: {
            int32_t v;
            memcpy(&v, p, 4);
            if (row.conversion == COnGround) r.prevOnGround = r.onGround;
            memcpy(field, &v, 4);
            break;
        }
        case FWord: {
            uint32_t v;
            memcpy(&v, p, 4);
            uint16_t w = uint16_t(v);
            memcpy(field, &w, 2);
            break;
        }
        case FFloat: {
            double v;
            memcpy(&v, p, 8);
            float f = std::isfinite(v) ? ClampTo<float>(v, -1e9, 1e9) : 0.0f;
            memcpy(field, &f, 4);
            break;
        }
        case FText: {
            // The field is as long as the text type; the last byte stays a terminator.
            memcpy(field, p, size - 1);
            field[size - 1] = 0;
            break;
        }
    }
    switch (row.conversion) {
        case CState: ConvertState(r); break;
        case CRunway: ConvertRunway(r); break;
        case CParking: ConvertParking(r); break;
        default: break;
    }
    r.flags |= 1u << (item - 1);
    *used = size;
    return true;
}

}  // namespace

// The send id of each row's AddToDataDefinition, for the exception lookup.
uint32_t AiRowSendIds[26];

void AddAiTrafficDefinitions(HANDLE h) {
    for (int i = 0; i < 26; i++) {
        const AiRow& row = AiSimVarTable[i];
        AiRowSendIds[i] = 0;
        if ((i == 23 || i == 24) && !ProvideAIairports) continue;
        DWORD definition = TrafficDataInTwoParts && i >= 21 ? AiTrafficDefinition2 : AiTrafficDefinition;
        if (SUCCEEDED(SimConnect_AddToDataDefinition(h, definition, row.name, row.units, row.type, row.epsilon,
                                                     DWORD(i + 1)))) {
            DWORD sendId = 0;
            SimConnect_GetLastSentPacketID(h, &sendId);
            AiRowSendIds[i] = sendId;
        }
    }
}

uint32_t AiObjectOfSendId(uint32_t sendId) {
    if (!sendId) return 0;
    for (int i = 0; i < RecordCount; i++)
        if (Records[i].objectId && Records[i].sendId == sendId) return Records[i].objectId;
    return 0;
}

const char* AiVariableOfSendId(uint32_t sendId) {
    if (!sendId) return nullptr;
    for (int i = 0; i < 26; i++)
        if (AiRowSendIds[i] == sendId) return AiSimVarTable[i].name;
    return nullptr;
}

int FindOrAddAiSlot(uint32_t objectId, int32_t requestKind) {
    if (!Records && !GrowTable()) return -1;
    for (int attempt = 0; attempt < 2; attempt++) {
        int found = -1, freeSlot = -1;
        for (int i = 0; i < RecordCount; i++) {
            AiRecord& r = Records[i];
            if (r.flags == AddedFlag && TickNow - r.lastAdded > 60000) memset(&r, 0, sizeof r);
            if (r.objectId == objectId) {
                found = i;
                break;
            }
            if (!r.objectId && freeSlot < 0) freeSlot = i;
        }
        int slot = found >= 0 ? found : freeSlot;
        if (slot >= 0) {
            AiRecord& r = Records[slot];
            if (found < 0) {
                memset(&r, 0, sizeof r);
                r.objectId = objectId;
                r.onGround = r.prevOnGround = 1;
                r.flags = requestKind == -4 ? 0 : AddedFlag;
                r.secondPart = 0;
            }
            r.kind = requestKind;
            r.lastAdded = TickNow;
            return slot;
        }
        if (!GrowTable()) break;
    }
    return -1;
}

void RequestAiObjectData(uint32_t objectId, int32_t requestKind) {
    if (!objectId || objectId == UserObjectId) {
        LogF("**** AI object %u not followed: not an AI object", unsigned(objectId));
        return;
    }
    int slot = FindOrAddAiSlot(objectId, requestKind);
    if (slot < 0) {
        LogF("**** AI object %u not followed: the AI table is full", unsigned(objectId));
        return;
    }
    RequestData(slot, AiTrafficDefinition, AiDataRequestBase,
                requestKind == -4 ? SIMCONNECT_PERIOD_ONCE : SIMCONNECT_PERIOD_SECOND);
}

int RemoveAiObject(uint32_t objectId, bool zap, bool onGround) {
    int slot = objectId ? SlotOf(objectId) : -1;
    if (slot < 0) return 4;
    StopRequests(slot);
    Uncount(Records[slot]);
    memset(&Records[slot], 0, sizeof(AiRecord));
    int32_t id = -int32_t(objectId);
    for (int table : {TableA, TableG}) {
        int index = FindTcasEntry(id, false, table);
        if (index >= 0) {
            ClearTcasEntry(table, index);
            break;
        }
    }
    return zap ? SetAntipodalPosition(objectId, onGround) : 0;
}

void RestartAiTraffic(HANDLE connection) {
    for (int i = 0; i < RecordCount; i++)
        if (Records[i].objectId) RemoveAiObject(Records[i].objectId, false, false);
    if (Records) memset(Records, 0, size_t(RecordCount) * sizeof(AiRecord));
    if (!connection) return;
    SimSendLock lock;
    SimConnect_SubscribeToSystemEvent(connection, 12, "ObjectAdded");
    SimConnect_SubscribeToSystemEvent(connection, 13, "ObjectRemoved");
}

void FreeAiTraffic() {
    free(Records);
    Records = nullptr;
    RecordCount = 0;
}

void ReceiveAiObjectData(const uint8_t* m, uint32_t size) {
    uint32_t request = 0, object = 0, count = 0;
    memcpy(&request, m + 12, 4);
    memcpy(&object, m + 16, 4);
    memcpy(&count, m + 36, 4);
    // The request id names the slot; it must still hold the object the data is for.
    uint32_t slotNumber = request & 0x0FFFFFFF;
    uint32_t base = request & 0xF0000000;
    if ((base != AiDataRequestBase && base != AiDataRequestBase2) || slotNumber >= uint32_t(RecordCount) ||
        Records[slotNumber].objectId != object || !object) {
        if (LogOn(20)) LogF("**** AI data for request x%08X, object %u: no such AI slot", unsigned(request), unsigned(object));
        return;
    }
    int slot = int(slotNumber);
    AiRecord& r = Records[slot];
    uint32_t pos = 40;
    for (uint32_t n = 0; n < count; n++) {
        if (pos + 4 > size) {
            LogF("**** Short AI data record for object %u", unsigned(object));
            break;
        }
        uint32_t tag;
        memcpy(&tag, m + pos, 4);
        if (tag < 1 || tag > 26) {
            LogF("*** ERROR **** Bad tag %d [x%04x] in AI data returned ...", int(tag), unsigned(tag));
            return;
        }
        uint32_t used = 0;
        if (!StoreItem(r, int(tag), m + pos + 4, size - pos - 4, &used)) {
            LogF("**** Short AI data record for object %u", unsigned(object));
            break;
        }
        pos += 4 + used;
    }
    if ((r.flags & UserSimItem) && r.user) {
        RequestData(slot, AiTrafficDefinition, AiDataRequestBase, SIMCONNECT_PERIOD_NEVER);
        return;
    }
    if ((r.flags & BaseItems) != BaseItems || !SimRunning()) return;
    r.range = 0;
    int result = UpdateAiTraffic(r, 1);
    if (!r.objectId) return;   // the limiter removed it
    if (TrafficDataInTwoParts && !r.secondPart) {
        RequestData(slot, AiTrafficDefinition2, AiDataRequestBase2, SIMCONNECT_PERIOD_SECOND);
        r.secondPart = 1;
    }
    if (LogOn(20) && !(r.flags & LoggedFlag)) LogAiAircraft(slot, result, 0);
}

namespace {

void ExpireInjected() {
    for (int i = 0; i < TcasEntries; i++) {
        TcasSide& s = Sides[TableA][i];
        if (!s.injected || !s.expiry) continue;
        if (--s.expiry == 0) ClearTcasEntry(TableA, i);
    }
}

void WriteAiList() {
    if (!LogOn(12)) {
        CsvTimer = 0;
        return;
    }
    if (!CsvTimer) {
        CsvTimer = TickNow - 150000;   // the first list 30 s after the bit is seen
        if (!CsvTimer) CsvTimer = 1;
        return;
    }
    if (TickNow - CsvTimer < 180000) return;
    CsvTimer = TickNow ? TickNow : 1;
    char name[32], path[MAX_PATH];
    snprintf(name, sizeof name, "AIlist_%u.csv", unsigned(++CsvNumber));
    ProgramFolderFile(path, sizeof path, name);
    FILE* f = fopen(path, "wb");
    if (!f) return;
    fputs("N,Slot,Flags,Id,Range,Type,User,Dest,Flight,Number,Model,Title\r\n", f);
    int n = 0;
    for (int i = 0; i < RecordCount; i++) {
        const AiRecord& r = Records[i];
        if (!r.flags) continue;
        fprintf(f, "%d,%d,%08X,%d,%.2f,%d,%d,%s,%s %s,%s,%s,%s\r\n", ++n, i, unsigned(r.flags), int(r.objectId),
                r.range, int(r.kind), int(r.user), r.to, r.airline, r.flight, r.tail, r.model, r.title);
    }
    fclose(f);
}

}  // namespace

void AiTrafficTick(bool expireInjected) {
    WriteAiList();
    if (expireInjected) ExpireInjected();
    if (SimRunning())
        for (int i = 0; i < RecordCount; i++) {
            AiRecord& r = Records[i];
            if (!r.objectId || !ReadyForUpdate(r)) continue;
            int result = UpdateAiTraffic(r, 0);
            if (r.objectId && LogOn(20) && !(r.flags & LoggedFlag)) LogAiAircraft(i, result, 1);
        }
    if (RecordCount) {
        int renewed = 0;
        for (int n = 0; n < 10 && n < RecordCount; n++) {
            int i = (RenewPosition + n) % RecordCount;
            AiRecord& r = Records[i];
            if (r.objectId && (r.flags & 1) && !(r.flags & UpdatedFlag) && !r.user && renewed < 10) {
                RequestData(i, AiTrafficDefinition, AiDataRequestBase, SIMCONNECT_PERIOD_SECOND);
                renewed++;
            }
        }
        RenewPosition = (RenewPosition + 10) % RecordCount;
    }
    if (++TickCalls >= 10) {
        TickCalls = 0;
        for (int i = 0; i < RecordCount; i++) Records[i].flags &= ~UpdatedFlag;
    }
    MarkNearestTcasEntry(TableA);
    MarkNearestTcasEntry(TableG);
}

void AiListStep() {
    if (++ListStepCalls < 4) return;
    ListStepCalls = 0;
    if (!SimRunning()) return;
    bool expire = TickNow - LastExpireTick >= 1900;
    if (expire) LastExpireTick = TickNow;
    AiTrafficTick(expire);
}

void RestartTrafficScanning() { RestartAiTraffic(AiConnection()); }

int AiFreezeTargets(bool freeze, uint32_t* ids, int room) {
    int n = 0;
    for (int i = 0; i < RecordCount && n < room; i++) {
        const AiRecord& r = Records[i];
        if (!r.objectId) continue;
        if (freeze ? r.state == 8 && !r.slew : r.onGround && r.slew) ids[n++] = r.objectId;
    }
    return n;
}

bool FindAiObject(uint32_t objectId, AiPosition* out) {
    int slot = objectId ? SlotOf(objectId) : -1;
    if (slot < 0) return false;
    const AiRecord& r = Records[slot];
    *out = {r.lat, r.lon, r.alt, r.pitch, r.bank, r.heading, r.airspeed, r.onGround, r.kind, {}, {}, {}, {}};
    memcpy(out->tail, r.tail, sizeof r.tail);
    memcpy(out->airline, r.airline, sizeof r.airline);
    memcpy(out->flight, r.flight, sizeof r.flight);
    memcpy(out->type, r.type, sizeof r.type);
    return true;
}

void ClearTcasEntryOf(int32_t tcasId) {
    if (!tcasId) return;
    for (int table : {TableA, TableG}) {
        int index = FindTcasEntry(tcasId, false, table);
        if (index < 0) index = FindTcasEntry(tcasId, true, table);
        if (index >= 0) ClearTcasEntry(table, index);
    }
}

void SetReservedParking(float lat, float lon) {
    ReservedLat = lat;
    ReservedLon = lon;
}

void CountAiDeletion() {
    TrafficDeletions++;
    DeletionsSession++;
}

void EndAiTrafficPeriod(bool log) {
    if (log && DeletionsSession)
        LogF("   Max AI traffic was %d aircraft (Deleted %d)", int(MaxCountSession), int(DeletionsSession));
    else if (log)
        LogF("   Max AI traffic was %d aircraft", int(MaxCountSession));
    // The aircraft still counted belong to the next period's maximum.
    MaxCountSession = PeekOffset<uint32_t>(0x025C);
    DeletionsSession = 0;
}

void UserAircraftLatLon(double* lat, double* lon) {
    *lat = double(PeekOffset<int64_t>(0x0560)) * 90.0 / (10001750.0 * 65536.0 * 65536.0);
    *lon = double(PeekOffset<int64_t>(0x0568)) * 360.0 / (65536.0 * 65536.0 * 65536.0 * 65536.0);
}

double SurfaceRangeNm(double lat1, double lon1, double lat2, double lon2) {
    return RangeFromDegrees(FlatDegrees(lat1, lon1, lat2, lon2));
}

void ClearAiSlotStates() {
    memset(Sides, 0, sizeof Sides);
    RequestId = PendingKind = AnswerTick = 0;
    RunwayPending = false;
    RequestCountdown = 0;
}

uint32_t AiTrafficCount() { return PeekOffset<uint32_t>(0x025C); }

void FillCompactTcasEntry(uint8_t* dest, int slot) {
    memset(dest, 0, 24);
    if (slot < 0 || slot >= RecordCount) return;
    const AiRecord& r = Records[slot];
    int32_t id = -int32_t(r.objectId);
    memcpy(dest, &id, 4);
    memcpy(dest + 4, &r.lat, 4);
    memcpy(dest + 8, &r.lon, 4);
    memcpy(dest + 12, &r.alt, 4);
    uint16_t heading = Angle16(r.heading), gs = ClampTo<uint16_t>(double(r.groundSpeed) + 0.5, 0, 65535);
    int16_t vs = ClampTo<int16_t>(double(r.vs) + 0.5, -32768, 32767);
    uint16_t com = r.slew ? 0x9999 : r.com1;
    memcpy(dest + 16, &heading, 2);
    memcpy(dest + 18, &gs, 2);
    memcpy(dest + 20, &vs, 2);
    memcpy(dest + 22, &com, 2);
}

void NearestAiSlots(int* air, double* airRange, int* ground, double* groundRange) {
    *air = *ground = -1;
    *airRange = *groundRange = 1e9;
    for (int i = 0; i < RecordCount; i++) {
        const AiRecord& r = Records[i];
        if (!r.objectId || r.range == 0) continue;
        bool high = r.alt - r.groundAlt >= 50 && r.onGround == 0;
        bool airborne = r.state == 11 || r.state == 12 || r.state == 13 || r.state == 16 ||
                        ((r.state == 10 || r.state == 14 || r.state == 255) && high);
        int* best = airborne ? air : ground;
        double* bestRange = airborne ? airRange : groundRange;
        if (r.range < *bestRange) *best = i, *bestRange = r.range;
    }
}

// ---- client writes -----------------------------------------------------------------

void InjectTcasEntry(uint32_t, uint32_t) {
    memcpy(OffsetReadImage + 0x1F80, OffsetWriteImage + 0x1F80, EntrySize);
    ExpireInjected();
    int32_t id = PeekOffset<int32_t>(0x1F80);
    if (!id) return;
    uint8_t entry[EntrySize], extended[ExtendedSize] = {};
    memcpy(entry, OffsetReadImage + 0x1F80, EntrySize);
    entry[36] = 0;   // the identifier stays terminated
    float lat, lon;
    memcpy(&lat, entry + 4, 4);
    memcpy(&lon, entry + 8, 4);
    double range = RangeFromUser(lat, lon);
    uint8_t limit = OffsetReadImage[TableBase[TableA] + 0x68];
    int index = -1;
    for (int i = 0; i < InUse(TableA); i++)
        if (EntryId(TableA, i) == id && Sides[TableA][i].injected) index = i;
    bool hasName = entry[22] != 0;
    if (limit && range > limit) {
        if (index >= 0) ClearTcasEntry(TableA, index);
        return;
    }
    if (index >= 0) {
        if (hasName) StoreTcasEntry(entry, extended, index, true, TableA, range, nullptr);
        else ClearTcasEntry(TableA, index);
        return;
    }
    if (!hasName) return;
    index = FindTcasEntry(0, true, TableA);
    if (index < 0) {
        double farRange;
        int farthest = FindFarthestTcasEntry(TableA, &farRange);
        if (farthest >= 0 && farRange > range) index = farthest;
    }
    if (index >= 0) StoreTcasEntry(entry, extended, index, true, TableA, range, nullptr);
}

namespace {

void BuildAiInfoText(uint8_t* dest, int32_t tcasId, uint32_t kind) {
    memset(dest, 0, 48);
    const char* text = nullptr;
    for (int table : {TableA, TableG}) {
        int index = tcasId ? FindTcasEntry(tcasId, false, table) : -1;
        if (index < 0) index = tcasId ? FindTcasEntry(tcasId, true, table) : -1;
        if (index >= 0) {
            text = Sides[table][index].text;
            break;
        }
    }
    if (!text) return;
    char* out = reinterpret_cast<char*>(dest);
    const char *tail = text, *airline = text + 48, *type = text + 96, *title = text + 144, *flight = text + 192;
    switch (kind) {
        case 2: JoinAtEnd(out, 47, airline, flight); break;
        case 3: memcpy(out, type, 47); break;
        case 4: CopyText(out, 48, title, 47); break;
        case 5: {
            char cut[44];
            CopyText(cut, sizeof cut, type, 43);
            JoinAtEnd(out, 47, cut, LastChars(tail, 3));
            break;
        }
        default: break;
    }
    if (!out[0]) CopyText(out, 48, tail, 47);
}

}  // namespace

void AiInfoRequestWrite(uint32_t, uint32_t) {
    uint32_t id = PeekWriteImage<uint32_t>(0xD000);
    if (RequestId && id != RequestId) {
        PokeOffset<uint32_t>(0xD004, PendingKind);
        PokeWriteImage<uint32_t>(0xD004, PendingKind);
        return;
    }
    RequestId = id;
    PokeOffset<uint32_t>(0xD000, 0xFFFF);
    PokeWriteImage<uint32_t>(0xD000, 0xFFFF);
    RequestCountdown = 255;
    RunwayPending = false;
    uint32_t kind = PeekWriteImage<uint32_t>(0xD004);
    PokeOffset<uint32_t>(0xD004, kind);
    if (kind >= 1 && kind <= 5) {
        PendingKind = kind;
        BuildAiInfoText(OffsetReadImage + 0xD010, PeekWriteImage<int32_t>(0xD00C), kind);
        AnswerTick = TickNow ? TickNow : 1;
        return;
    }
    PendingKind = kind;
    memset(RunwayPairs, 0, sizeof RunwayPairs);
    RunwayStart = TickNow;
    RunwayPending = true;
}

void TcasOptionsWrite(uint32_t, uint32_t) {
    if (!FixedTCASoptions) {
        TcasOptionsWrittenTick = TickNow ? TickNow : 1;
        return;
    }
    // Both images: the write path copies the written bytes into the read
    // image after this, and what it copies must be the fixed options.
    for (uint8_t* image : {OffsetReadImage, OffsetWriteImage}) {
        memcpy(image + 0xF068, TcasSettingsRecord, 8);
        memcpy(image + 0xE068, TcasSettingsRecord, 8);
        image[0xE068] = uint8_t(TCASrange2);
    }
}

bool TcasHeadersRecentlyWritten() { return TcasOptionsWrittenTick && TickNow - TcasOptionsWrittenTick < 20000; }

void AiRequestHeartbeat() {
    if (TcasOptionsWrittenTick && TickNow - TcasOptionsWrittenTick >= 20000) {
        TcasOptionsWrittenTick = 0;
        OffsetReadImage[0xF068] = uint8_t(TCASrange1);
        OffsetReadImage[0xE068] = uint8_t(TCASrange2);
    }
    if (AnswerTick && TickNow - AnswerTick >= 220) {
        uint32_t stamp = TickNow;
        if (PeekOffset<uint32_t>(0xD008) == stamp) stamp++;
        PokeOffset<uint32_t>(0xD008, stamp);
        AnswerTick = 0;
    }
    if (RequestCountdown > 0 && --RequestCountdown == 0) {
        RunwayPending = false;
        PokeOffset<uint32_t>(0xD000, 0);
        PokeWriteImage<uint32_t>(0xD000, 0);
        PokeOffset<uint32_t>(0xD008, TickNow + 1);
        PendingKind = RequestId = 0;
    }
}
