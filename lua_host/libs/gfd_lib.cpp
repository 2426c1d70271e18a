#include "lua_host/libs/gfd_lib.h"

#include <windows.h>

#include <cstring>
#include <iterator>

#include "devices/modules/goflight_driver.h"
#include "devices/modules/goflight_outputs.h"
#include "lua_host/libs/plugin_libs.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/plugins/plugin_records.h"
#include "lua_host/runtime/host_data.h"

namespace {

int64_t Arg(lua_State* L, int i) { return LuaIntegerArg(L, i); }
int Args(lua_State* L) { return lua_gettop(L); }

int Push(lua_State* L, int64_t v) {
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return 1;
}

// The record of the calling plug-in; a state without one reads and fills a
// shared record.
struct ValuesView {
    uint32_t* buttons;
    int16_t* dials;
    uint8_t* levers;
    uint8_t* selectors;
};
ValuesView ValuesOf(lua_State* L) {
    static LuaPluginRecord orphan;
    LuaHostData* h = LuaHostOf(L);
    LuaPluginRecord* r = h && h->hostrecord ? h->hostrecord : &orphan;
    return {r->gfdButtons, r->gfdDials, r->gfdLevers, r->gfdSelectors};
}

// The model and unit arguments, checked before they are narrowed.
int Checked(lua_State* L, int32_t& model, int32_t& unit) {
    int64_t m = Arg(L, 1), u = Arg(L, 2);
    int r = CheckGoFlightUnit(m, u);
    model = static_cast<int32_t>(m);
    unit = static_cast<int32_t>(u);
    return r;
}

// The bits of a light's field (width 1 or 2) holding value; nothing for light
// numbers that name no field.
uint32_t LightBits(int64_t value, int64_t light, int width) {
    if (light < 0 || light >= 32 / width) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(value) << (light * width));
}

int SetIndicators(lua_State* L, uint32_t bits, uint32_t mask) {
    int32_t model, unit;
    if (int r = Checked(L, model, unit)) return Push(L, r);
    return Push(L, SetGoFlightIndicators(model, unit, bits, mask));
}

int GetNumDevices(lua_State* L) {
    int64_t m = Arg(L, 1);
    return Push(L, m >= 0 && m < GoFlightTypeCount ? GoFlightDeviceCounts[m] : 0);
}

int GetName(lua_State* L) {
    lua_pushstring(L, GoFlightModuleName(Arg(L, 1)));
    return 1;
}

int SetBright(lua_State* L) {
    int32_t model, unit;
    if (int r = Checked(L, model, unit)) return Push(L, r);
    int64_t level = Arg(L, 3);
    level = level < 0 ? 0 : level > 15 ? 15 : level;
    return Push(L, SetGoFlightBrightness(model, unit, static_cast<int32_t>(level)));
}

int SetLights(lua_State* L) {
    return SetIndicators(L, static_cast<uint32_t>(Arg(L, 3)), static_cast<uint32_t>(Arg(L, 4)));
}

int SetLight(lua_State* L) {
    int64_t light = Arg(L, 3);
    int64_t colour = Args(L) >= 4 ? Arg(L, 4) : -1;
    if (colour < 0) return SetIndicators(L, LightBits(1, light, 1), 0);
    if (colour == 0) colour = 1;
    return SetIndicators(L, LightBits(colour, light, 2), LightBits(3, light, 2));
}

int ClearLight(lua_State* L) {
    int64_t light = Arg(L, 3);
    int64_t colour = Args(L) >= 4 ? Arg(L, 4) : -1;
    return SetIndicators(L, 0, colour < 0 ? LightBits(1, light, 1) : LightBits(3, light, 2));
}

uint8_t Percent(int64_t v) {
    uint8_t b = static_cast<uint8_t>(v);
    return b > 100 ? 100 : b;
}

int SetColour(lua_State* L) {
    int32_t model, unit;
    int r = Checked(L, model, unit);
    if (!r) {
        int64_t light = Arg(L, 3);
        GoFlightIndicatorColour c = {};
        if (Args(L) >= 6) {
            c = {2, {Percent(Arg(L, 4)), Percent(Arg(L, 5)), Percent(Arg(L, 6))}};
        } else {
            uint8_t index = static_cast<uint8_t>(Arg(L, 4));
            c = {1, {index > 7 ? uint8_t{7} : index, 0, 0}};
        }
        if (model == GFWP6 && unit < 16 && light >= 0 && light <= 5) GoFlightWp6Colours[unit][light] = c;
    }
    Sleep(1);
    return Push(L, r);
}

int SetDisplay(lua_State* L) {
    int32_t model, unit;
    if (int r = Checked(L, model, unit)) return Push(L, r);
    int64_t display = Arg(L, 3);
    if (display < INT32_MIN || display > INT32_MAX) display = -1;
    const char* text = lua_isstring(L, 4) ? lua_tostring(L, 4) : nullptr;
    return Push(L, SetGoFlightDisplay(model, unit, static_cast<int32_t>(display), text));
}

int BlankAll(lua_State* L) {
    BlankGoFlightDevices();
    return Push(L, 0);
}

int ReadLights(lua_State* L) {
    int64_t lights = ReadGoFlightLights(Arg(L, 1), Arg(L, 2));
    Sleep(1);
    return Push(L, lights);
}

int GetValues(lua_State* L) {
    ValuesView v = ValuesOf(L);
    GoFlightValues values;
    int64_t m = Arg(L, 1), u = Arg(L, 2);
    int r = CheckGoFlightUnit(m, u);
    if (r)
        memset(&values, 0, sizeof values);
    else
        r = GetGoFlightValues(static_cast<uint32_t>(m), static_cast<int32_t>(u), &values);
    memcpy(v.buttons, values.switches, sizeof values.switches);
    memcpy(v.dials, values.dials, sizeof values.dials);
    memcpy(v.levers, values.levers, sizeof values.levers);
    memcpy(v.selectors, values.selectors, sizeof values.selectors);
    return Push(L, r);
}

// The index argument when it names one of the eight slots, else -1.
int Slot(lua_State* L) {
    int64_t n = Arg(L, 1);
    return n >= 0 && n < 8 ? static_cast<int>(n) : -1;
}

int Dial(lua_State* L) {
    int n = Slot(L);
    return Push(L, n < 0 ? 0 : ValuesOf(L).dials[n]);
}
int Lever(lua_State* L) {
    int n = Slot(L);
    return Push(L, n < 0 ? 0 : ValuesOf(L).levers[n]);
}
int Selector(lua_State* L) {
    int n = Slot(L);
    return Push(L, n < 0 ? 0 : ValuesOf(L).selectors[n]);
}

int Buttons(lua_State* L) {
    ValuesView v = ValuesOf(L);
    Push(L, v.buttons[0]);
    Push(L, v.buttons[1]);
    return 2;
}

int TestButton(lua_State* L) {
    int64_t n = Arg(L, 1);
    bool set = n >= 0 && n < 64 && (ValuesOf(L).buttons[n / 32] >> (n % 32) & 1);
    lua_pushboolean(L, set);
    return 1;
}

const LuaNamedFunction GfdFunctions[] = {
    {{"GetNumDevices", "getNumDevices"}, GetNumDevices},
    {{"GetName", "getName"}, GetName},
    {{"SetBright", "setBright"}, SetBright},
    {{"SetLights", "setLights"}, SetLights},
    {{"SetLight", "setLight"}, SetLight},
    {{"ClearLight", "clearLight"}, ClearLight},
    {{"SetColour", "SetColor", "setColour", "setColor"}, SetColour},
    {{"SetDisplay", "setDisplay"}, SetDisplay},
    {{"BlankAll", "blankAll"}, BlankAll},
    {{"ReadLights", "readLights"}, ReadLights},
    {{"GetValues", "getValues"}, GetValues},
    {{"Dial", "dial"}, Dial},
    {{"Lever", "lever"}, Lever},
    {{"Selector", "selector"}, Selector},
    {{"Buttons", "buttons"}, Buttons},
    {{"TestButton", "testButton"}, TestButton},
};

}  // namespace

void OpenGfdLibrary(lua_State* L) { OpenNamedLibrary(L, "gfd", GfdFunctions, std::size(GfdFunctions)); }
