// Simulation variables per object, unit conversion between the few families
// that matter (angles, lengths, speeds), the datum encodings of every data type,
// and the flight model that makes the user aircraft fly circles.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "sim_standin/standin.h"

std::map<DWORD, SimObject> Objects;

namespace {

const double Pi = 3.14159265358979323846;

struct UnitRow {
    const char* name;
    int family;       // 0 none, 1 angle, 2 length, 3 speed
    double toBase;    // radians, metres, metres per second
};

const UnitRow Units[] = {
    {"degrees", 1, Pi / 180}, {"degree", 1, Pi / 180}, {"degrees latitude", 1, Pi / 180},
    {"degrees longitude", 1, Pi / 180}, {"radians", 1, 1}, {"radian", 1, 1},
    {"feet", 2, 0.3048}, {"foot", 2, 0.3048}, {"ft", 2, 0.3048}, {"meters", 2, 1}, {"meter", 2, 1},
    {"metres", 2, 1}, {"m", 2, 1}, {"nautical miles", 2, 1852}, {"nmiles", 2, 1852},
    {"knots", 3, 0.514444}, {"knot", 3, 0.514444}, {"kts", 3, 0.514444}, {"meters per second", 3, 1},
    {"m/s", 3, 1}, {"feet per second", 3, 0.3048}, {"feet/second", 3, 0.3048},
    {"feet per minute", 3, 0.3048 / 60}, {"feet/minute", 3, 0.3048 / 60}, {"ft/min", 3, 0.3048 / 60},
};

std::set<std::string> RejectedNames = {"NOT A SIMVAR"};

std::string Lower(std::string s) {
    for (char& ch : s) ch = (char)tolower((unsigned char)ch);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

const UnitRow* FindUnit(const std::string& unit) {
    std::string u = Lower(unit);
    for (const UnitRow& r : Units)
        if (u == r.name) return &r;
    return nullptr;
}

double Convert(double v, const std::string& from, const std::string& to) {
    const UnitRow* a = FindUnit(from);
    const UnitRow* b = FindUnit(to);
    if (!a || !b || a->family != b->family) return v;
    return v * a->toBase / b->toBase;
}

template <typename T>
T Saturate(double v) {
    if (std::isnan(v)) return 0;
    const double lo = (double)std::numeric_limits<T>::min(), hi = (double)std::numeric_limits<T>::max();
    if (v <= lo) return std::numeric_limits<T>::min();
    if (v >= hi) return std::numeric_limits<T>::max();
    return (T)v;
}

size_t StringSize(DWORD type) {
    switch (type) {
    case SIMCONNECT_DATATYPE_STRING8: return 8;
    case SIMCONNECT_DATATYPE_STRING32: return 32;
    case SIMCONNECT_DATATYPE_STRING64: return 64;
    case SIMCONNECT_DATATYPE_STRING128: return 128;
    case SIMCONNECT_DATATYPE_STRING256: return 256;
    case SIMCONNECT_DATATYPE_STRING260: return 260;
    default: return 0;
    }
}

std::string NumberText(double v) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

double FlightTime = 0;

}  // namespace

std::string VarKey(const std::string& name) {
    std::string s;
    for (char ch : name) s += (char)toupper((unsigned char)ch);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

bool VarNameRejected(const std::string& name) {
    std::string k = VarKey(name);
    return k.empty() || RejectedNames.count(k) > 0;
}

void RejectVarName(const std::string& name) { RejectedNames.insert(VarKey(name)); }

SimObject* FindObject(DWORD id) {
    auto it = Objects.find(id == SIMCONNECT_OBJECT_ID_USER ? UserObjectId : id);
    return it == Objects.end() ? nullptr : &it->second;
}

Var& GetVar(SimObject& o, const std::string& name) { return o.vars[VarKey(name)]; }

void SetNumber(SimObject& o, const std::string& name, double value, const std::string& unit) {
    Var& v = GetVar(o, name);
    if (!v.unit.empty() && !unit.empty()) value = Convert(value, unit, v.unit);
    else if (v.unit.empty()) v.unit = unit;
    v.num = value;
    v.isString = false;
}

void SetString(SimObject& o, const std::string& name, const std::string& value) {
    Var& v = GetVar(o, name);
    v.str = value;
    v.isString = true;
}

double GetNumber(SimObject& o, const std::string& name, const std::string& unit) {
    auto it = o.vars.find(VarKey(name));
    if (it == o.vars.end()) return 0;
    const Var& v = it->second;
    if (v.isString) return atof(v.str.c_str());
    return v.unit.empty() || unit.empty() ? v.num : Convert(v.num, v.unit, unit);
}

static SIMCONNECT_DATA_INITPOSITION PositionOf(SimObject& o) {
    SIMCONNECT_DATA_INITPOSITION p{};
    p.Latitude = GetNumber(o, "PLANE LATITUDE", "degrees");
    p.Longitude = GetNumber(o, "PLANE LONGITUDE", "degrees");
    p.Altitude = GetNumber(o, "PLANE ALTITUDE", "feet");
    p.Pitch = GetNumber(o, "PLANE PITCH DEGREES", "degrees");
    p.Bank = GetNumber(o, "PLANE BANK DEGREES", "degrees");
    p.Heading = GetNumber(o, "PLANE HEADING DEGREES TRUE", "degrees");
    p.OnGround = GetNumber(o, "SIM ON GROUND", "") != 0;
    p.Airspeed = Saturate<uint32_t>(GetNumber(o, "AIRSPEED INDICATED", "knots"));
    return p;
}

std::string EncodeDatum(SimObject& o, const DataItem& item) {
    std::string out;
    auto put = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    auto it = o.vars.find(VarKey(item.name));
    const Var* v = it == o.vars.end() ? nullptr : &it->second;
    double num = GetNumber(o, item.name, item.units);
    switch (item.type) {
    case SIMCONNECT_DATATYPE_INT32: { int32_t x = Saturate<int32_t>(num); put(&x, 4); break; }
    case SIMCONNECT_DATATYPE_INT64: { int64_t x = Saturate<int64_t>(num); put(&x, 8); break; }
    case SIMCONNECT_DATATYPE_FLOAT32: { float x = (float)num; put(&x, 4); break; }
    case SIMCONNECT_DATATYPE_FLOAT64: put(&num, 8); break;
    case SIMCONNECT_DATATYPE_LATLONALT:
    case SIMCONNECT_DATATYPE_XYZ: {
        double t[3] = {0, 0, 0};
        if (v && v->isTriple) memcpy(t, v->v3, sizeof t);
        put(t, sizeof t);
        break;
    }
    case SIMCONNECT_DATATYPE_INITPOSITION: {
        SIMCONNECT_DATA_INITPOSITION p = PositionOf(o);
        put(&p, sizeof p);
        break;
    }
    default: {
        size_t n = StringSize(item.type);
        if (!n) break;
        std::string s = v ? (v->isString ? v->str : NumberText(num)) : std::string();
        s = s.substr(0, n - 1);
        s.resize(n, '\0');
        out += s;
    }
    }
    return out;
}

void DecodeDatum(SimObject& o, const DataItem& item, const uint8_t* p, size_t n) {
    DWORD want = SimConnectDataTypeSize(item.type);
    if (!want || n < want) return;
    switch (item.type) {
    case SIMCONNECT_DATATYPE_INT32: { int32_t x; memcpy(&x, p, 4); SetNumber(o, item.name, x, item.units); break; }
    case SIMCONNECT_DATATYPE_INT64: { int64_t x; memcpy(&x, p, 8); SetNumber(o, item.name, (double)x, item.units); break; }
    case SIMCONNECT_DATATYPE_FLOAT32: { float x; memcpy(&x, p, 4); SetNumber(o, item.name, x, item.units); break; }
    case SIMCONNECT_DATATYPE_FLOAT64: { double x; memcpy(&x, p, 8); SetNumber(o, item.name, x, item.units); break; }
    case SIMCONNECT_DATATYPE_LATLONALT:
    case SIMCONNECT_DATATYPE_XYZ: {
        Var& v = GetVar(o, item.name);
        memcpy(v.v3, p, 24);
        v.isTriple = true;
        break;
    }
    case SIMCONNECT_DATATYPE_INITPOSITION: {
        SIMCONNECT_DATA_INITPOSITION ip;
        memcpy(&ip, p, sizeof ip);
        SetNumber(o, "PLANE LATITUDE", ip.Latitude, "degrees");
        SetNumber(o, "PLANE LONGITUDE", ip.Longitude, "degrees");
        SetNumber(o, "PLANE ALTITUDE", ip.Altitude, "feet");
        SetNumber(o, "PLANE PITCH DEGREES", ip.Pitch, "degrees");
        SetNumber(o, "PLANE BANK DEGREES", ip.Bank, "degrees");
        SetNumber(o, "PLANE HEADING DEGREES TRUE", ip.Heading, "degrees");
        SetNumber(o, "SIM ON GROUND", ip.OnGround ? 1 : 0, "");
        if (ip.Airspeed != INITPOSITION_AIRSPEED_KEEP && ip.Airspeed != INITPOSITION_AIRSPEED_CRUISE)
            SetNumber(o, "AIRSPEED INDICATED", ip.Airspeed, "knots");
        break;
    }
    default: {
        size_t len = strnlen(reinterpret_cast<const char*>(p), want);
        SetString(o, item.name, std::string(reinterpret_cast<const char*>(p), len));
    }
    }
}

double DistanceMetres(double lat1, double lon1, double lat2, double lon2) {
    double r = Pi / 180;
    double dlat = (lat2 - lat1) * r, dlon = (lon2 - lon1) * r;
    double a = sin(dlat / 2) * sin(dlat / 2) + cos(lat1 * r) * cos(lat2 * r) * sin(dlon / 2) * sin(dlon / 2);
    return 6371000.0 * 2 * atan2(sqrt(a), sqrt(1 - a));
}

void InitialiseUserAircraft() {
    SimObject& u = Objects[UserObjectId];
    u.id = UserObjectId;
    u.type = SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT;
    struct { const char* name; double value; const char* unit; } numbers[] = {
        {"PLANE LATITUDE", 47.4490, "degrees"}, {"PLANE LONGITUDE", -122.3093, "degrees"},
        {"PLANE ALTITUDE", 433, "feet"}, {"INDICATED ALTITUDE", 433, "feet"},
        {"PLANE ALT ABOVE GROUND", 0, "feet"}, {"GROUND ALTITUDE", 132, "meters"},
        {"PLANE HEADING DEGREES TRUE", 160, "degrees"}, {"PLANE HEADING DEGREES MAGNETIC", 145, "degrees"},
        {"PLANE PITCH DEGREES", 0, "degrees"}, {"PLANE BANK DEGREES", 0, "degrees"},
        {"AIRSPEED INDICATED", 0, "knots"}, {"AIRSPEED TRUE", 0, "knots"}, {"GROUND VELOCITY", 0, "knots"},
        {"VERTICAL SPEED", 0, "feet per minute"}, {"SIM ON GROUND", 1, ""}, {"IS USER SIM", 1, ""},
        {"CAMERA STATE", 2, ""}, {"PLANE IN PARKING STATE", 0, ""}, {"G FORCE", 1, ""},
        {"ELECTRICAL MAIN BUS VOLTAGE", 28, "volts"}, {"SIMULATION RATE", 1, ""},
        {"IS GEAR RETRACTABLE", 1, ""}, {"SPOILER AVAILABLE", 0, ""},
    };
    for (auto& n : numbers) SetNumber(u, n.name, n.value, n.unit);
    SetString(u, "TITLE", "Standin Trainer 172");
    SetString(u, "ATC TYPE", "Cessna");
    SetString(u, "ATC MODEL", "C172");
    SetString(u, "ATC ID", "N172SX");
    // The simulator's clock starts at the PC's time and runs in real time.
    SYSTEMTIME local, zulu;
    GetLocalTime(&local);
    GetSystemTime(&zulu);
    struct { const char* name; double value; } clock[] = {
        {"LOCAL TIME", local.wHour * 3600.0 + local.wMinute * 60 + local.wSecond},
        {"ZULU TIME", zulu.wHour * 3600.0 + zulu.wMinute * 60 + zulu.wSecond},
        {"LOCAL YEAR", double(local.wYear)}, {"LOCAL MONTH OF YEAR", double(local.wMonth)},
        {"LOCAL DAY OF MONTH", double(local.wDay)}, {"ZULU YEAR", double(zulu.wYear)},
        {"ZULU MONTH OF YEAR", double(zulu.wMonth)}, {"ZULU DAY OF MONTH", double(zulu.wDay)},
    };
    for (auto& c : clock) SetNumber(u, c.name, c.value, "");
    GetVar(u, "LOCAL TIME").rate = 1;
    GetVar(u, "ZULU TIME").rate = 1;
    InitialiseGpsValues(u);
}

void AdvanceVariables(double seconds, bool flying) {
    for (auto& [id, o] : Objects)
        for (auto& [name, v] : o.vars)
            if (v.rate != 0 && !v.isString) v.num += v.rate * seconds;

    SimObject* u = FindObject(UserObjectId);
    if (!u || !flying) return;
    // A wide left-hand circle near the default airport with a slow climb and
    // descent, so every position and speed value keeps moving smoothly.
    FlightTime += seconds;
    const double cLat = 47.45, cLon = -122.30, radius = 9000;
    double speedKt = 120 + 5 * sin(FlightTime / 30);
    double v = speedKt * 0.514444;
    double theta = FlightTime * v / radius;
    double lat = cLat + radius * cos(theta) / 111320.0;
    double lon = cLon + radius * sin(theta) / (111320.0 * cos(cLat * Pi / 180));
    double heading = fmod(atan2(cos(theta), -sin(theta)) * 180 / Pi + 360, 360);
    double alt = 3000 + 500 * sin(FlightTime / 60);
    double vsFpm = 500 * cos(FlightTime / 60);
    double pitch = -atan2(vsFpm / 60, v / 0.3048) * 180 / Pi + 2;   // nose down is positive
    double bank = -15 + 2 * sin(FlightTime / 7);
    SetNumber(*u, "PLANE LATITUDE", lat, "degrees");
    SetNumber(*u, "PLANE LONGITUDE", lon, "degrees");
    SetNumber(*u, "PLANE ALTITUDE", alt, "feet");
    SetNumber(*u, "INDICATED ALTITUDE", alt, "feet");
    SetNumber(*u, "PLANE ALT ABOVE GROUND", alt - 433, "feet");
    SetNumber(*u, "PLANE HEADING DEGREES TRUE", heading, "degrees");
    SetNumber(*u, "PLANE HEADING DEGREES MAGNETIC", fmod(heading - 15 + 360, 360), "degrees");
    SetNumber(*u, "PLANE PITCH DEGREES", pitch, "degrees");
    SetNumber(*u, "PLANE BANK DEGREES", bank, "degrees");
    SetNumber(*u, "AIRSPEED INDICATED", speedKt, "knots");
    SetNumber(*u, "AIRSPEED TRUE", speedKt * (1 + alt / 1000 * 0.02), "knots");
    SetNumber(*u, "GROUND VELOCITY", speedKt * (1 + alt / 1000 * 0.02), "knots");
    SetNumber(*u, "VERTICAL SPEED", vsFpm, "feet per minute");
    SetNumber(*u, "SIM ON GROUND", 0, "");
    AdvanceGpsValues(*u);
}
