// The driver's input callback: each module type's data bytes become bits of
// its joystick numbers' button words, and the plug-ins' GFD Input events.
#include <cstring>

#include "controls/buttons/device_buttons.h"
#include "core/timers/ticks.h"
#include "devices/modules/goflight_driver.h"
#include "lua_host/events/event_nodes.h"
#include "lua_host/plugins/plugin_records.h"
#include "offsets/ipc/ipc_windows.h"
#include "options_ui/framework/options_dialogs.h"

GoFlightTq6Copy GoFlightTq6[4];

namespace {

// Shared by every unit and module, without a lock, as the driver has one
// input thread.
uint32_t LastEncoderTick;
bool EncoderFast;

uint16_t U16(const uint8_t* d, int i) { return static_cast<uint16_t>(d[i] | d[i + 1] << 8); }
uint32_t U32(const uint8_t* d, int i) { return static_cast<uint32_t>(U16(d, i)) | static_cast<uint32_t>(U16(d, i + 2)) << 16; }

// The data of one callback with the codes of its encoders, taken in encoder
// order (they share the timing state, so order decides which counts double).
struct Input {
    const uint8_t* d;
    uint32_t codes[6];
    uint32_t Enc(int k) const { return codes[k]; }
};

// Encoder k's delta is the signed word at data byte 2k; one that did not move
// gives 0 and leaves the timing alone.
Input ReadEncoders(const uint8_t* d, int encoders, int mode, uint32_t now) {
    Input in{d, {}};
    for (int k = 0; k < encoders; k++) {
        int16_t delta = static_cast<int16_t>(U16(d, 2 * k));
        if (delta) in.codes[k] = static_cast<uint32_t>(EncoderAccelerationAt(delta, mode, now));
    }
    return in;
}

uint32_t SetByte(uint32_t w, int byte, uint32_t value) {
    int s = 8 * byte;
    return (w & ~(0xFFu << s)) | (value & 0xFF) << s;
}
uint32_t SetHalf(uint32_t w, int half, uint32_t value) {
    int s = 16 * half;
    return (w & ~(0xFFFFu << s)) | (value & 0xFFFF) << s;
}
uint32_t ByteOf(uint32_t w, int byte) { return w >> (8 * byte) & 0xFF; }
uint32_t HalfOf(uint32_t w, int half) { return w >> (16 * half) & 0xFFFF; }

// One row per module type: its highest unit and first joystick number, the
// units per joystick word, and how the new word is built.
struct TypeRow {
    int lastUnit;
    int firstJoystick;
    int unitsPerWord;   // 0: two words per unit
    int encoders;
    int encoderMode;    // 1: direction codes only
    void (*build)(const Input& in, int unit, uint32_t& w, uint32_t& second, bool& hasSecond);
};

void Gf45(const Input& in, int u, uint32_t& w, uint32_t&, bool&) {
    int b = u % 4;
    w = SetByte(w, b, ByteOf(w, b) ^ (in.Enc(0) << 4) ^ in.Enc(1));
}
void SwitchByte(const Input& in, int u, uint32_t& w, uint32_t&, bool&) { w = SetByte(w, u % 4, in.d[0]); }
void LightsOrAtc(const Input& in, int u, uint32_t& w, uint32_t&, bool&) {
    int b = u % 4;
    w = SetByte(w, b, ((ByteOf(w, b) ^ (in.Enc(0) << 4)) & 0xF0) | (in.d[2] & 0x0F));
}
void Gf166(const Input& in, int u, uint32_t& w, uint32_t&, bool&) {
    int h = u % 2;
    w = SetHalf(w, h, ((HalfOf(w, h) ^ (in.Enc(0) << 12) ^ (in.Enc(1) << 8)) & 0xFF00) | in.d[4]);
}
void Mcp(const Input& in, int, uint32_t& w, uint32_t&, bool&) {
    uint32_t b1 = ((ByteOf(w, 1) ^ (in.Enc(0) << 4)) & 0xF0) | (in.d[11] & 0x0F);
    uint32_t b2 = ByteOf(w, 2) ^ in.Enc(1) ^ (in.Enc(2) << 4);
    uint32_t b3 = ByteOf(w, 3) ^ in.Enc(3) ^ (in.Enc(4) << 4);
    w = in.d[10] | b1 << 8 | b2 << 16 | b3 << 24;
}
void Rp48(const Input& in, int, uint32_t& w, uint32_t&, bool&) {
    uint32_t b1 = ByteOf(w, 1) ^ in.Enc(0) ^ (in.Enc(1) << 4);
    uint32_t b2 = ByteOf(w, 2) ^ in.Enc(2) ^ (in.Enc(3) << 4);
    w = (w & 0xFF000000u) | in.d[8] | b1 << 8 | b2 << 16;
}
void Gf46(const Input& in, int u, uint32_t& w, uint32_t&, bool&) {
    int h = u % 2;
    w = SetHalf(w, h, ((HalfOf(w, h) ^ (in.Enc(0) << 12) ^ (in.Enc(1) << 8)) & 0xFF00) | in.d[4]);
}
void Tq6(const Input& in, int u, uint32_t& w, uint32_t&, bool&) { w = SetByte(w, u % 4, in.d[6]); }
void Lgt2(const Input& in, int u, uint32_t& w, uint32_t& second, bool& hasSecond) {
    int h = u % 2;
    uint32_t half = ((HalfOf(w, h) ^ (in.Enc(0) << 12) ^ (in.Enc(1) << 8) ^ (in.Enc(2) << 4)) & 0xFFF0) |
                    (in.d[6] & 0x0F);
    w = SetHalf(w, h, half);
    // Bits 4-5 land in word 168; unit 2's own word is 168.
    int s = 16 + 2 * u;
    uint32_t bits = static_cast<uint32_t>(in.d[6] >> 4 & 3) << s;
    if (u == 2) {
        w = (w & ~(3u << s)) | bits;
    } else {
        second = (DeviceButtonWords[168] & ~(3u << s)) | bits;
        hasSecond = true;
    }
}
void McpPro(const Input& in, int, uint32_t& w, uint32_t& second, bool& hasSecond) {
    w ^= (in.Enc(0) << 4 | in.Enc(1)) | (in.Enc(2) << 4 | in.Enc(3)) << 8 | (in.Enc(4) << 4 | in.Enc(5)) << 16;
    second = U16(in.d, 12) | static_cast<uint32_t>(U16(in.d, 14)) << 16;
    hasSecond = true;
}
void Efis(const Input& in, int, uint32_t& w, uint32_t&, bool&) {
    uint32_t inner = in.d[6] >> 4;
    uint32_t nw = U16(in.d, 4) | 1u << (16 + (in.d[6] & 3));
    if (inner < 8) nw |= 1u << (20 + inner);
    uint32_t top = (w & 0xF0000000u) ^ (in.Enc(1) << 28) ^ (in.Enc(0) << 30);
    w = nw | top;
}
void Secm(const Input& in, int, uint32_t& w, uint32_t&, bool&) {
    w = U16(in.d, 4) | (in.d[1] & 1u) << 16 | (in.d[3] & 1u) << 17 | (in.d[2] & 3u) << 18;
    // Selector positions beyond 11 have no bit.
    if (in.d[0] <= 11) w |= 1u << (20 + in.d[0]);
}
void Mesm(const Input& in, int u, uint32_t& w, uint32_t&, bool&) {
    uint32_t b = 0;
    if (in.d[0] >= 2 && in.d[0] <= 4) b |= 1u << (in.d[0] - 2);
    if (in.d[1] >= 2 && in.d[1] <= 3) b |= 1u << (in.d[1] + 1);
    if (in.d[2] >= 2 && in.d[2] <= 4) b |= 1u << (in.d[2] + 3);
    w = SetByte(w, u % 4, b);
}
void Dio(const Input& in, int, uint32_t& w, uint32_t& second, bool& hasSecond) {
    w = U32(in.d, 0);
    second = U32(in.d, 4);
    hasSecond = true;
}

// Indexed by module type; lastUnit -1: no input for that type.
const TypeRow Rows[GoFlightTypeCount] = {
    {-1, 0, 1, 0, 0, nullptr},        {31, 117, 4, 2, 0, Gf45},         {31, 101, 4, 0, 0, SwitchByte},
    {31, 109, 4, 0, 0, SwitchByte},   {3, 165, 4, 1, 0, LightsOrAtc},   {15, 141, 2, 2, 0, Gf166},
    {2, 149, 1, 5, 0, Mcp},           {27, 174, 1, 4, 0, Rp48},         {31, 125, 2, 2, 0, Gf46},
    {3, 169, 4, 0, 0, Tq6},           {3, 173, 4, 1, 0, LightsOrAtc},   {2, 167, 2, 3, 0, Lgt2},
    {3, 157, 0, 6, 0, McpPro},        {2, 170, 1, 2, 1, Efis},          {1, 202, 1, 0, 0, Secm},
    {-1, 0, 1, 0, 0, nullptr},        {-1, 0, 1, 0, 0, nullptr},        {3, 166, 4, 0, 0, Mesm},
    {15, 152, 4, 0, 0, SwitchByte},   {15, 204, 0, 0, 0, Dio},
};

bool EventsWanted() { return !fInOptions && LuaEventTypeUsed[EvGfdInput] && PluginLocksReady(); }

// True when the unit's levers and switches are as last delivered.
bool Tq6Unchanged(int unit, const uint8_t* d) {
    if (unit > 3) return false;
    GoFlightTq6Copy& c = GoFlightTq6[unit];
    bool same = memcmp(c.bytes, d, 7) == 0;
    memcpy(c.bytes, d, 7);
    return same;
}

void RaiseGfdEvents(uint32_t type, int unit) {
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode* n = LuaEventLists[EvGfdInput]; n; n = n->nextOfKind) {
        if (n->u.gfd.modelFilter != 0 && n->u.gfd.modelFilter != type) continue;
        if (n->u.gfd.unitFilter >= 0 && n->u.gfd.unitFilter != unit) continue;
        n->u.gfd.model = static_cast<int32_t>(type);
        n->u.gfd.unit = unit;
        n->pending = 1;
    }
    LeaveCriticalSection(&LuaEventLock);
}

void StoreWord(int joystick, uint32_t word) {
    if (DeviceButtonWords[joystick] == word) return;
    DeviceButtonWords[joystick] = word;
    if (InternalWindowHandle) PostMessageA(InternalWindowHandle, WM_JOYVALUES, word, joystick);
}

}  // namespace

int EncoderAccelerationAt(int16_t delta, int mode, uint32_t now) {
    uint32_t threshold = EncoderFast ? 132 : 33;
    int d = delta;
    if (now - LastEncoderTick < threshold) {
        d *= 2;
        EncoderFast = true;
    } else {
        EncoderFast = false;
    }
    LastEncoderTick = now;
    if (mode == 1) return d > 0 ? 1 : d < 0 ? 2 : 0;
    if (d >= 2) return 8;
    if (d == 1) return 4;
    if (d == -1) return 2;
    if (d <= -2) return 1;
    return 0;
}

int EncoderAcceleration(int16_t delta, int mode) { return EncoderAccelerationAt(delta, mode, GetTickCount()); }

int GoFlightInputCallback(uint32_t type, uint16_t unit, const uint8_t* data) {
    uint32_t now = UpdateTickOffsets();
    if (type >= GoFlightTypeCount || !data) return 0;
    const TypeRow& row = Rows[type];
    if (row.lastUnit < 0 || unit > row.lastUnit) return 0;
    int joystick = row.unitsPerWord ? row.firstJoystick + unit / row.unitsPerWord : row.firstJoystick + 2 * unit;
    uint32_t w = DeviceButtonWords[joystick], second = 0;
    bool hasSecond = false;
    row.build(ReadEncoders(data, row.encoders, row.encoderMode, now), unit, w, second, hasSecond);

    bool raise = EventsWanted();
    if (type == GFTQ6) {
        // The copy follows every callback, so values read later match the tick.
        GoFlightTq6[unit].tick = now;
        if (Tq6Unchanged(unit, data)) raise = false;
    }
    if (raise) RaiseGfdEvents(type, unit);

    StoreWord(joystick, w);
    if (hasSecond) StoreWord(type == GFLGT2 ? 168 : joystick + 1, second);
    return 1;
}
