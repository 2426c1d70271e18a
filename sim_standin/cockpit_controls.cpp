// The stand-in's answer to the common cockpit controls: each changes the
// simulation variables a simulator would, so that a client's write comes back
// through the variables the program reads.
#include <cstdint>
#include <functional>
#include <map>

#include "standin.h"

namespace {

SimObject& User() { return *FindObject(0); }

void Set(const std::string& name, double value, const std::string& unit) { SetNumber(User(), name, value, unit); }
double Get(const std::string& name, const std::string& unit) { return GetNumber(User(), name, unit); }
void Toggle(const std::string& name) { Set(name, Get(name, "Bool") ? 0 : 1, "Bool"); }
double Axis(DWORD data) { return int32_t(data) / 16383.0; }

using Action = std::function<void(DWORD)>;

const std::map<std::string, Action>& Actions() {
    static const std::map<std::string, Action> actions = [] {
        std::map<std::string, Action> a;
        a["PARKING_BRAKES"] = [](DWORD) {
            Set("BRAKE PARKING POSITION", Get("BRAKE PARKING POSITION", "position") ? 0 : 1, "position");
        };
        a["GEAR_UP"] = [](DWORD) { Set("GEAR HANDLE POSITION", 0, "percent over 100"); };
        a["GEAR_DOWN"] = [](DWORD) { Set("GEAR HANDLE POSITION", 1, "percent over 100"); };
        a["FLAPS_SET"] = [](DWORD d) { Set("FLAPS HANDLE PERCENT", Axis(d), "percent over 100"); };
        a["SPOILERS_SET"] = [](DWORD d) { Set("SPOILERS HANDLE POSITION", Axis(d), "position"); };
        a["SPOILERS_ARM_SET"] = [](DWORD d) { Set("SPOILERS ARMED", d ? 1 : 0, "Bool"); };
        for (int n = 1; n <= 4; n++) {
            std::string lever = "GENERAL ENG THROTTLE LEVER POSITION:" + std::to_string(n);
            a["THROTTLE" + std::to_string(n) + "_SET"] = [lever](DWORD d) { Set(lever, Axis(d), "percent over 100"); };
        }
        a["AP_MASTER"] = [](DWORD) { Toggle("AUTOPILOT MASTER"); };
        struct Pair {
            const char *on, *off, *var;
        };
        static const Pair pairs[] = {{"AP_PANEL_HEADING_ON", "AP_PANEL_HEADING_OFF", "AUTOPILOT HEADING LOCK"},
                                     {"AP_PANEL_ALTITUDE_ON", "AP_PANEL_ALTITUDE_OFF", "AUTOPILOT ALTITUDE LOCK"},
                                     {"AP_NAV1_HOLD_ON", "AP_NAV1_HOLD_OFF", "AUTOPILOT NAV1 LOCK"}};
        for (const Pair& p : pairs) {
            std::string var = p.var;
            a[p.on] = [var](DWORD) { Set(var, 1, "Bool"); };
            a[p.off] = [var](DWORD) { Set(var, 0, "Bool"); };
        }
        struct Radio {
            const char *control, *var, *unit;
        };
        static const Radio radios[] = {{"COM_RADIO_SET", "COM ACTIVE FREQUENCY:1", "Frequency BCD16"},
                                       {"NAV1_RADIO_SET", "NAV ACTIVE FREQUENCY:1", "Frequency BCD16"},
                                       {"NAV2_RADIO_SET", "NAV ACTIVE FREQUENCY:2", "Frequency BCD16"},
                                       {"XPNDR_SET", "TRANSPONDER CODE:1", "BCO16"}};
        for (const Radio& r : radios) {
            std::string var = r.var, unit = r.unit;
            a[r.control] = [var, unit](DWORD d) { Set(var, d & 0xFFFF, unit); };
        }
        a["KOHLSMAN_SET"] = [](DWORD d) { Set("KOHLSMAN SETTING MB", d / 16.0, "millibars"); };
        static const char* const lights[][2] = {{"TOGGLE_NAV_LIGHTS", "LIGHT NAV"},
                                                {"TOGGLE_BEACON_LIGHTS", "LIGHT BEACON"},
                                                {"LANDING_LIGHTS_TOGGLE", "LIGHT LANDING"},
                                                {"TOGGLE_TAXI_LIGHTS", "LIGHT TAXI"},
                                                {"STROBES_TOGGLE", "LIGHT STROBE"}};
        for (auto& l : lights) {
            std::string var = l[1];
            a[l[0]] = [var](DWORD) { Toggle(var); };
        }
        a["SIM_RATE_INCR"] = [](DWORD) { Set("SIMULATION RATE", Get("SIMULATION RATE", "number") * 2, "number"); };
        a["SIM_RATE_DECR"] = [](DWORD) { Set("SIMULATION RATE", Get("SIMULATION RATE", "number") / 2, "number"); };
        return a;
    }();
    return actions;
}

}  // namespace

void ApplyCockpitControl(const std::string& name, DWORD data) {
    auto it = Actions().find(name);
    if (it != Actions().end() && FindObject(0)) it->second(data);
}
