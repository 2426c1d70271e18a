#include "devices/modules/goflight_outputs.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>

#include "devices/modules/goflight_driver.h"

GoFlightIndicatorColour GoFlightWp6Colours[16][6];

namespace {

using BrightFn = void (*)(int unit, int level);
using GetByteFn = int (*)(int unit);
using SetByteFn = void (*)(int unit, int bits);
using GetWideFn = uint64_t (*)(int unit);
using SetWordFn = void (*)(int unit, uint32_t bits);
using SetDioFn = void (*)(int unit, int b0, int b1, int b2, int b3);
using TextFn = void (*)(int unit, const char* text);
using SetColourFn = void (*)(int unit, int light, int c1, int c2, int c3);
using GetColourFn = void (*)(int unit, int light, uint8_t* c1, uint8_t* c2, uint8_t* c3);
using SetColourValueFn = void (*)(int unit, int light, int value);
using GetColourValueFn = void (*)(int unit, int light, uint8_t* value);

template <typename T>
T Bound(int f) {
    return BoundGoFlight<T>(f);
}

// Lights the driver may read back as 0 are remembered here (units 0-15).
constexpr int RememberedUnits = 16;
uint8_t RememberedBytes[GoFlightTypeCount][RememberedUnits];
uint32_t RememberedMcpPro[RememberedUnits];
uint32_t RememberedDio[64];

const int BrightnessFunctions[GoFlightTypeCount] = {
    -1, Gf45Bright, Gfp8Bright, Gft8Bright, GflgtBright, Gf166Bright, GfmcpBright, Gfrp48Bright, Gf46Bright, -1,
    GfatcBright, Gflgt2Bright, GfproBright, -1, -1, GffmcBright, -1, -1, GfwcpBright, GfdioBright,
};

// The byte-wide light modules: their read and write functions and the bits
// that exist on the module.
struct LightRow {
    uint32_t type;
    int get, set;
    uint8_t mask;
};
const LightRow ByteLights[] = {
    {GFP8, Gfp8GetInd, Gfp8SetInd, 0xFF},       {GFT8, Gft8GetInd, Gft8SetInd, 0xFF},
    {GFLGT, GflgtGetInd, GflgtSetInd, 0xFC},    {GF166, Gf166GetInd, Gf166SetInd, 0x07},
    {GFMCP, GfmcpGetInd, GfmcpSetInd, 0xF7},    {GFRP48, Gfrp48GetInd, Gfrp48SetInd, 0xFF},
    {GFLGT2, Gflgt2GetInd, Gflgt2SetInd, 0xFC}, {GFFMC, GffmcGetInd, GffmcSetInd, 0x1F},
};
constexpr uint32_t McpProLightMask = 0xBFC69F;

const LightRow* ByteLightRow(uint32_t type) {
    for (const LightRow& r : ByteLights)
        if (r.type == type) return &r;
    return nullptr;
}

void SetByteLights(const LightRow& row, int unit, uint32_t bits, uint32_t mask) {
    if (!GoFlightLibrary.functions[row.get] || !GoFlightLibrary.functions[row.set]) return;
    bool kept = unit < RememberedUnits;
    uint32_t current = static_cast<uint32_t>(Bound<GetByteFn>(row.get)(unit)) & 0xFF;
    if (!current && kept) current = RememberedBytes[row.type][unit];
    uint8_t now = static_cast<uint8_t>((current & ~mask) | bits);
    if (kept) RememberedBytes[row.type][unit] = now;
    Bound<SetByteFn>(row.set)(unit, now & row.mask);
}

void SetMcpProLights(int unit, uint32_t bits, uint32_t mask) {
    if (!GoFlightLibrary.functions[GfproGetInd] || !GoFlightLibrary.functions[GfproSetInd]) return;
    bool kept = unit < RememberedUnits;
    uint32_t current = static_cast<uint32_t>(Bound<GetWideFn>(GfproGetInd)(unit));
    if (!current && kept) current = RememberedMcpPro[unit];
    uint32_t now = ((current & ~mask) | bits) & McpProLightMask;
    if (kept) RememberedMcpPro[unit] = now;
    Bound<SetWordFn>(GfproSetInd)(unit, now);
}

void SetWp6Lights(int unit, uint32_t bits, uint32_t mask) {
    if (unit >= 16) return;
    for (int f : {GfwcpGetColour, GfwcpSetColour, GfwcpSetColourValue, GfwcpGetColourValue})
        if (!GoFlightLibrary.functions[f]) return;
    for (int n = 1; n <= 6; n++) {
        uint32_t bit = 1u << (n - 1);
        if (!((bits | mask) & bit)) continue;
        GoFlightIndicatorColour& c = GoFlightWp6Colours[unit][n - 1];
        if (c.mode == 0) {
            Bound<GetColourFn>(GfwcpGetColour)(unit, n, &c.components[0], &c.components[1], &c.components[2]);
            c.mode = 2;
            if (c.components[0] + c.components[1] + c.components[2] == 0) {
                Bound<GetColourValueFn>(GfwcpGetColourValue)(unit, n, &c.components[0]);
                if (!c.components[0]) c.components[0] = 1;
                c.mode = 1;
            }
        }
        bool on = bits & bit;
        if (c.mode == 2) {
            Bound<SetColourFn>(GfwcpSetColour)(unit, n, on ? c.components[0] : 0, on ? c.components[1] : 0,
                                               on ? c.components[2] : 0);
        } else {
            Bound<SetColourValueFn>(GfwcpSetColourValue)(unit, n, on ? c.components[0] : 0);
        }
    }
}

void SetDioLights(int unit, uint32_t bits, uint32_t mask) {
    if (unit >= 64 || !GoFlightLibrary.functions[GfdioSetInd]) return;
    uint32_t now = (RememberedDio[unit] & ~mask) | bits;
    RememberedDio[unit] = now;
    Bound<SetDioFn>(GfdioSetInd)(unit, now & 0xFF, now >> 8 & 0xFF, now >> 16 & 0xFF, now >> 24);
}

// WP6 lights with three-component colours follow the brightness.
void ScaleWp6Colours(int unit, int level) {
    if (unit >= 16 || !GoFlightLibrary.functions[GfwcpSetColour]) return;
    for (int n = 1; n <= 6; n++) {
        const GoFlightIndicatorColour& c = GoFlightWp6Colours[unit][n - 1];
        if (c.mode != 2) continue;
        int m = c.components[0];
        if (c.components[1] > m) m = c.components[1];
        if (c.components[2] > m) m = c.components[2];
        if (!m) m = 100;
        int s[3];
        for (int i = 0; i < 3; i++) s[i] = c.components[i] * level * 100 / (m * 15);
        Bound<SetColourFn>(GfwcpSetColour)(unit, n, s[0], s[1], s[2]);
    }
}

struct DisplayRow {
    uint32_t type;
    int firstIndex, lastIndex;   // -1, -1: any index not taken by an earlier row
    int width;
    int function;                // of the first index; the next indexes follow in order
};
const DisplayRow Displays[] = {
    {GF45, 0, 0, 4, Gf45Alpha},        {GF45, -1, -1, 5, Gf45Numeric},    {GF46, 0, 0, 4, Gf46Alpha},
    {GF46, -1, -1, 6, Gf46Numeric},    {GF166, 0, 1, 6, Gf166TextL},      {GFMCP, 0, 2, 3, GfmcpTextA},
    {GFMCP, 3, 4, 6, GfmcpTextD},      {GFATC, -1, -1, 1, GfatcDigit},
};
// The MCP Pro's six displays: A, C, F hold 3 digits, B, D, E hold 5.
const int McpProWidths[6] = {3, 5, 3, 5, 5, 3};

bool DisplayFor(uint32_t type, int index, int& width, int& function) {
    if (type == GFMCPPRO) {
        if (index < 0 || index > 5) return false;
        width = McpProWidths[index];
        function = GfproTextA + index;
        return true;
    }
    for (const DisplayRow& r : Displays) {
        if (r.type != type) continue;
        if (r.firstIndex < 0 || (index >= r.firstIndex && index <= r.lastIndex)) {
            width = r.width;
            function = r.function + (r.firstIndex < 0 ? 0 : index - r.firstIndex);
            return true;
        }
    }
    return false;
}

// Where each argument of a reading function points in the values record.
enum Field : uint8_t { Dial, Switches, SwitchByte, Lever, Selector, EfisSelectors };
struct Slot {
    Field field;
    uint8_t index;
};
struct ReadRow {
    int function;
    uint8_t count;
    Slot slots[7];
};
const ReadRow Reads[GoFlightTypeCount] = {
    {-1, 0, {}},
    {Gf45Dials, 2, {{Dial, 0}, {Dial, 1}}},
    {Gfp8Vals, 1, {{Switches, 0}}},
    {Gft8Vals, 1, {{Switches, 0}}},
    {GflgtVals, 2, {{Dial, 0}, {Switches, 0}}},
    {Gf166Vals, 3, {{Dial, 0}, {Dial, 1}, {Switches, 0}}},
    {GfmcpVals, 7, {{Dial, 0}, {Dial, 1}, {Dial, 2}, {Dial, 3}, {Dial, 4}, {SwitchByte, 0}, {SwitchByte, 1}}},
    {Gfrp48Vals, 5, {{Dial, 0}, {Dial, 1}, {Dial, 2}, {Dial, 3}, {Switches, 0}}},
    {Gf46Vals, 3, {{Dial, 0}, {Dial, 1}, {Switches, 0}}},
    {Gftq6Vals, 7, {{Lever, 0}, {Lever, 1}, {Lever, 2}, {Lever, 3}, {Lever, 4}, {Lever, 5}, {Switches, 0}}},
    {GfatcVals, 2, {{Dial, 0}, {Switches, 0}}},
    {Gflgt2Vals, 4, {{Dial, 0}, {Dial, 1}, {Dial, 2}, {Switches, 0}}},
    {GfproVals, 7, {{Dial, 0}, {Dial, 1}, {Dial, 2}, {Dial, 3}, {Dial, 4}, {Dial, 5}, {Switches, 0}}},
    {GfefisVals, 4, {{Dial, 0}, {Dial, 1}, {Switches, 0}, {EfisSelectors, 0}}},
    {GfsecmVals, 5, {{Selector, 0}, {Selector, 1}, {Selector, 2}, {Selector, 3}, {Switches, 0}}},
    {-1, 0, {}},
    {-1, 0, {}},
    {GfmesmVals, 3, {{Selector, 0}, {Selector, 1}, {Selector, 2}}},
    {GfwcpVals, 1, {{Switches, 0}}},
    {GfdioVals, 7,
     {{SwitchByte, 0}, {SwitchByte, 1}, {SwitchByte, 2}, {SwitchByte, 3}, {SwitchByte, 4}, {SwitchByte, 5},
      {SwitchByte, 6}}},
};

void* SlotPointer(const Slot& s, GoFlightValues* v, uint8_t* efis) {
    switch (s.field) {
    case Dial: return &v->dials[s.index];
    case Switches: return v->switches;
    case SwitchByte: return reinterpret_cast<uint8_t*>(v->switches) + s.index;
    case Lever: return &v->levers[s.index];
    case Selector: return &v->selectors[s.index];
    case EfisSelectors: return efis;
    }
    return nullptr;
}

// Calls a reading function with exactly as many pointers as it takes.
void CallReader(void* f, int unit, int count, void* const* p) {
    using P = void*;
    switch (count) {
    case 1: reinterpret_cast<void (*)(int, P)>(f)(unit, p[0]); break;
    case 2: reinterpret_cast<void (*)(int, P, P)>(f)(unit, p[0], p[1]); break;
    case 3: reinterpret_cast<void (*)(int, P, P, P)>(f)(unit, p[0], p[1], p[2]); break;
    case 4: reinterpret_cast<void (*)(int, P, P, P, P)>(f)(unit, p[0], p[1], p[2], p[3]); break;
    case 5: reinterpret_cast<void (*)(int, P, P, P, P, P)>(f)(unit, p[0], p[1], p[2], p[3], p[4]); break;
    case 7:
        reinterpret_cast<void (*)(int, P, P, P, P, P, P, P)>(f)(unit, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
        break;
    default: break;
    }
}

// A TQ6 unit that reported within 100 ms is answered from its last input.
bool Tq6FromCopy(int unit, GoFlightValues* v) {
    if (unit > 2) return false;
    const GoFlightTq6Copy& c = GoFlightTq6[unit];
    if (!c.tick || GetTickCount() - c.tick >= 100) return false;
    memcpy(v->levers, c.bytes, 6);
    v->switches[0] = c.bytes[6];
    return true;
}

}  // namespace

int CheckGoFlightUnit(int64_t type, int64_t unit) {
    if (type < 0 || type >= GoFlightTypeCount) return 1;
    if (unit < 0 || unit >= GoFlightDeviceCounts[type]) return 2;
    return 0;
}

int SetGoFlightBrightness(int32_t type, int32_t unit, int32_t level) {
    if (int r = CheckGoFlightUnit(type, unit)) return r;
    int f = BrightnessFunctions[type];
    if (f >= 0 && GoFlightLibrary.functions[f]) Bound<BrightFn>(f)(unit, level);
    if (type == GFWP6) ScaleWp6Colours(unit, level);
    Sleep(1);
    return 0;
}

int SetGoFlightIndicators(int32_t type, int32_t unit, uint32_t bits, uint32_t mask) {
    if (int r = CheckGoFlightUnit(type, unit)) return r;
    if (const LightRow* row = ByteLightRow(static_cast<uint32_t>(type))) {
        SetByteLights(*row, unit, bits, mask);
    } else if (type == GFMCPPRO) {
        SetMcpProLights(unit, bits, mask);
    } else if (type == GFWP6) {
        SetWp6Lights(unit, bits, mask);
    } else if (type == GFDIO) {
        SetDioLights(unit, bits, mask);
    }
    Sleep(1);
    return 0;
}

int SetGoFlightDisplay(int32_t type, int32_t unit, int32_t display, const char* text) {
    char copy[17] = {};
    if (text) strncpy(copy, text, 16);
    if (int r = CheckGoFlightUnit(type, unit)) return r;
    int width = 0, function = 0;
    if (!DisplayFor(static_cast<uint32_t>(type), display, width, function)) return 0;
    // The decimal point shares a digit's place.
    const char* p = copy;
    int n = static_cast<int>(strlen(copy)) - (strchr(copy, '.') ? 1 : 0);
    while (*p == ' ') {
        p++;
        n--;
    }
    char out[40] = {};
    if (n > width) {
        memcpy(out, p, static_cast<size_t>(width));
    } else {
        int pad = width - (n < 0 ? 0 : n);
        memset(out, ' ', static_cast<size_t>(pad));
        strcpy(out + pad, p);
    }
    if (GoFlightLibrary.functions[function]) Bound<TextFn>(function)(unit, out);
    Sleep(1);
    return 0;
}

void BlankGoFlightDevices() {
    for (int t = 0; t < GoFlightTypeCount; t++) {
        for (uint32_t u = 0; u < GoFlightDeviceCounts[t]; u++) {
            int unit = static_cast<int>(u);
            SetGoFlightIndicators(t, unit, 0, 0xFFFFFFFFu);
            Sleep(0);
            for (int d = 0; d <= 5; d++) {
                SetGoFlightDisplay(t, unit, d, "      ");
                Sleep(0);
            }
            SetGoFlightBrightness(t, unit, 8);
            Sleep(0);
        }
    }
}

int GetGoFlightValues(uint32_t type, int32_t unit, GoFlightValues* values) {
    memset(values, 0, sizeof *values);
    if (int r = CheckGoFlightUnit(type, unit)) return r;
    const ReadRow& row = Reads[type];
    if (row.function < 0 || !GoFlightLibrary.functions[row.function]) return 0;
    if (type == GFTQ6 && Tq6FromCopy(unit, values)) return 0;
    uint8_t efis = 0;
    void* p[7];
    for (int i = 0; i < row.count; i++) p[i] = SlotPointer(row.slots[i], values, &efis);
    CallReader(reinterpret_cast<void*>(GoFlightLibrary.functions[row.function]), unit, row.count, p);
    if (type == GFEFIS) {
        values->selectors[0] = efis & 15;
        values->selectors[1] = efis >> 4;
    }
    Sleep(0);
    return 0;
}

int64_t ReadGoFlightLights(int64_t type, int64_t unit) {
    int r = CheckGoFlightUnit(type, unit);
    if (r) return -r;
    int u = static_cast<int>(unit);
    if (type == GFMCPPRO) {
        if (!GoFlightLibrary.functions[GfproGetInd]) return -3;
        return static_cast<int64_t>(Bound<GetWideFn>(GfproGetInd)(u));
    }
    const LightRow* row = ByteLightRow(static_cast<uint32_t>(type));
    if (!row || !GoFlightLibrary.functions[row->get]) return -3;
    return Bound<GetByteFn>(row->get)(u) & 0xFF;
}
