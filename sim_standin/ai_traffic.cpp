// AI aircraft of the stand-in: the variables a traffic client reads, their
// movement by heading, ground speed and vertical speed, and the commands that
// place aircraft around the user and list them.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sim_standin/standin.h"

void SetAiDefaults(SimObject& o) {
    std::string n = std::to_string(o.id);
    SetNumber(o, "SIM ON GROUND", 0, "Bool");
    SetNumber(o, "IS SLEW ACTIVE", 0, "Bool");
    SetNumber(o, "GROUND ALTITUDE", 0, "feet");
    SetNumber(o, "PLANE PITCH DEGREES", 0, "degrees");
    SetNumber(o, "PLANE BANK DEGREES", 0, "degrees");
    SetNumber(o, "PLANE HEADING DEGREES TRUE", 0, "degrees");
    SetNumber(o, "GROUND VELOCITY", 0, "knots");
    SetNumber(o, "VERTICAL SPEED", 0, "ft/min");
    SetNumber(o, "AIRSPEED TRUE", 0, "knots");
    SetNumber(o, "COM ACTIVE FREQUENCY:1", 0x2250, "Frequency BCD16");
    SetNumber(o, "TRANSPONDER CODE:1", 0x1200, "BCO16");
    SetString(o, "ATC FLIGHT NUMBER", n);
    SetString(o, "ATC AIRLINE", "Airline");
    SetString(o, "ATC TYPE", "Type" + n);
    SetString(o, "ATC MODEL", "Model" + n);
    SetString(o, "TITLE", "AI Title " + n);
    SetString(o, "AI Traffic State", "STATE_ENROUTE_AS_FILED");
    SetString(o, "AI Traffic Assigned Runway", "");
    SetString(o, "AI Traffic FromAirport", "KSEA");
    SetString(o, "AI Traffic ToAirport", "KPDX");
    SetString(o, "AI TRAFFIC ASSIGNED PARKING", "");
}

void MoveAiObjects(double seconds) {
    for (auto& [id, o] : Objects) {
        if (id == UserObjectId) continue;
        double gs = GetNumber(o, "GROUND VELOCITY", "knots"), vs = GetNumber(o, "VERTICAL SPEED", "ft/min");
        if (gs == 0 && vs == 0) continue;
        double lat = GetNumber(o, "PLANE LATITUDE", "degrees"), lon = GetNumber(o, "PLANE LONGITUDE", "degrees");
        double h = GetNumber(o, "PLANE HEADING DEGREES TRUE", "degrees") * M_PI / 180;
        double nm = gs * seconds / 3600;
        lat += nm * cos(h) / 60;
        lon += nm * sin(h) / (60 * cos(lat * M_PI / 180));
        SetNumber(o, "PLANE LATITUDE", lat, "degrees");
        SetNumber(o, "PLANE LONGITUDE", lon, "degrees");
        SetNumber(o, "PLANE ALTITUDE", GetNumber(o, "PLANE ALTITUDE", "feet") + vs * seconds / 60, "feet");
    }
}

// ai place ID DISTNM BEARING ALTFEET [TYPE]: an aircraft at that distance and
// true bearing from the user aircraft (on a flat earth, as short ranges allow).
// ai list: "ID LAT LON ALT" per AI object.
bool AiTrafficCommand(const std::vector<std::string>& w, std::string& reply) {
    if (w.size() >= 2 && w[1] == "list") {
        for (auto& [id, o] : Objects) {
            if (id == UserObjectId) continue;
            char line[128];
            snprintf(line, sizeof line, "%lu %.7f %.7f %.2f\n", (unsigned long)id, GetNumber(o, "PLANE LATITUDE", "degrees"),
                     GetNumber(o, "PLANE LONGITUDE", "degrees"), GetNumber(o, "PLANE ALTITUDE", "feet"));
            reply += line;
        }
        reply += "OK\n";
        return true;
    }
    if (w.size() < 6 || w[1] != "place") return false;
    DWORD id = strtoul(w[2].c_str(), nullptr, 0);
    SimObject* user = FindObject(UserObjectId);
    if (!id || id == UserObjectId || !user) {
        reply = "ERR id taken\n";
        return true;
    }
    double nm = atof(w[3].c_str()), b = atof(w[4].c_str()) * M_PI / 180;
    double ulat = GetNumber(*user, "PLANE LATITUDE", "degrees"), ulon = GetNumber(*user, "PLANE LONGITUDE", "degrees");
    double lat = ulat + nm * cos(b) / 60;
    double lon = ulon + nm * sin(b) / (60 * cos(ulat * M_PI / 180));
    DWORD type = w.size() > 6 ? strtoul(w[6].c_str(), nullptr, 0) : SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT;
    AddAiObject(id, type, lat, lon, atof(w[5].c_str()));
    reply = "OK\n";
    return true;
}
