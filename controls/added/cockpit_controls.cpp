// The added controls that act on the aircraft: auto-brake, spoilers, the
// autopilot and course steppers, radios, EFIS selectors, transponder mode for
// the voice program, the COM transmit switch, position freeze and engine
// auto-start. Reads and writes go through the offset path as internal writes.
#include <cstring>

#include "controls/added/added_controls.h"
#include "controls/added/added_handlers.h"
#include "controls/control_send.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/offset_images.h"

int FreezePositionMode;

namespace {

constexpr uint32_t SpoilersSet = 65786, SpoilersOff = 66065, SpoilersArmOn = 66066, SpoilersArmOff = 66067;
constexpr uint32_t FreezeLatLonSet = 66832, Com1TransmitSelect = 66463, Com2TransmitSelect = 66464;

template <typename T>
T Read(uint32_t offset) {
    T v{};
    ReadOffsets(offset, sizeof v, &v, SourceInternal, false);
    return v;
}

template <typename T>
void Write(uint32_t offset, T value) {
    WriteOffsetsInternal(offset, sizeof value, &value, 1);
}

// ---- autopilot and course steppers ---------------------------------------------------

enum StepKind { Bounded, Wrap16, Degrees };

struct Stepper {
    uint32_t decNumber;   // the inc control is the next number
    uint16_t offset;
    uint8_t size;
    bool isSigned;
    StepKind kind;
    int64_t step;
    int64_t incBelow;     // inc only while the value is below this
    int64_t decAbove;     // dec only while the value is above this
    bool zeroWhenLow;     // a dec not allowed sets 0
};

const Stepper Steppers[] = {
    {1016, 0x07D4, 4, false, Bounded, 0x130CCCC, 0x77100000, 0x130CCCB, true},   // altitude, 1000 ft
    {1018, 0x07E8, 4, false, Bounded, 0x199A, 0x30000, 0x1999, false},           // Mach
    {1020, 0x07E2, 2, false, Bounded, 10, 990, 9, false},                        // speed, knots
    {1022, 0x07F2, 2, true, Bounded, 1000, 9000, -9000, false},                  // vertical speed
    {1024, 0x07CC, 2, false, Wrap16, 1820, 0, 0, false},                         // heading bug, 10 degrees
    {1026, 0x0C4E, 2, false, Degrees, 10, 0, 0, false},                          // VOR1 OBS
    {1028, 0x0C5E, 2, false, Degrees, 10, 0, 0, false},                          // VOR2 OBS
};

int64_t ReadSized(uint16_t offset, uint8_t size, bool isSigned) {
    if (size == 4) return isSigned ? int64_t(Read<int32_t>(offset)) : int64_t(Read<uint32_t>(offset));
    return isSigned ? int64_t(Read<int16_t>(offset)) : int64_t(Read<uint16_t>(offset));
}

void WriteSized(uint16_t offset, uint8_t size, int64_t v) {
    if (size == 4)
        Write<uint32_t>(offset, static_cast<uint32_t>(v));
    else
        Write<uint16_t>(offset, static_cast<uint16_t>(v));
}

// ---- EFIS selectors --------------------------------------------------------------------

enum EfisAction { EfisDec, EfisInc, EfisSetParam, EfisSetValue, EfisFlip, EfisBoolParam };

struct EfisWord {
    uint16_t offset;   // 0: none
    uint16_t limit;    // written only below this (or the value for EfisSetValue)
};

struct EfisRow {
    uint32_t number;
    EfisAction action;
    EfisWord words[2];
};

const EfisRow EfisRows[] = {
    {1093, EfisInc, {{0x0E00, 8}, {0, 0}}},          {1094, EfisDec, {{0x0E00, 8}, {0, 0}}},
    {1095, EfisInc, {{0x0E02, 3}, {0x0E0E, 4}}},     {1096, EfisDec, {{0x0E02, 3}, {0x0E0E, 4}}},
    {1097, EfisInc, {{0x0E04, 4}, {0, 0}}},          {1098, EfisDec, {{0x0E04, 4}, {0, 0}}},
    {1099, EfisInc, {{0x0E06, 3}, {0x0E10, 3}}},     {1100, EfisDec, {{0x0E06, 3}, {0x0E10, 3}}},
    {1101, EfisInc, {{0x0E08, 3}, {0x0E12, 3}}},     {1102, EfisDec, {{0x0E08, 3}, {0x0E12, 3}}},
    {1103, EfisSetValue, {{0x0E0A, 0}, {0, 0}}},     {1104, EfisSetValue, {{0x0E0A, 1}, {0, 0}}},
    {1105, EfisFlip, {{0x0E14, 0}, {0, 0}}},         {1106, EfisFlip, {{0x0E16, 0}, {0, 0}}},
    {1107, EfisFlip, {{0x0E1A, 0}, {0, 0}}},         {1108, EfisSetParam, {{0x0E00, 8}, {0, 0}}},
    {1109, EfisSetParam, {{0x0E02, 3}, {0x0E0E, 4}}}, {1110, EfisSetParam, {{0x0E04, 4}, {0, 0}}},
    {1111, EfisSetParam, {{0x0E06, 3}, {0x0E10, 3}}}, {1112, EfisSetParam, {{0x0E08, 3}, {0x0E12, 3}}},
    {1113, EfisBoolParam, {{0x0E14, 0}, {0, 0}}},
};

void EfisWordAction(EfisAction action, const EfisWord& w, int32_t parameter) {
    uint16_t present = Read<uint16_t>(w.offset);
    switch (action) {
        case EfisInc:
        case EfisDec: {
            uint16_t v = static_cast<uint16_t>(action == EfisInc ? present + 1 : present - 1);
            if (v < w.limit) Write<uint16_t>(w.offset, v);
            break;
        }
        case EfisSetParam:
            if (static_cast<uint32_t>(parameter) < w.limit) Write<uint16_t>(w.offset, static_cast<uint16_t>(parameter));
            break;
        case EfisSetValue: Write<uint16_t>(w.offset, w.limit); break;
        case EfisFlip: Write<uint16_t>(w.offset, static_cast<uint16_t>(1 - present)); break;
        case EfisBoolParam: Write<uint16_t>(w.offset, parameter != 0); break;
    }
}

// ---- engine auto-start ----------------------------------------------------------------

constexpr uint16_t EngineBlocks[4] = {0x088C, 0x0924, 0x09BC, 0x0A54};
constexpr uint16_t FuelTankSelectors[4] = {0x3880, 0x37C0, 0x3700, 0x3640};
constexpr uint16_t GeneratorSwitches[4] = {0x3B78, 0x3AB8, 0x39F8, 0x3938};

struct AutoStart {
    int step;
    uint32_t tick;
    uint8_t engineType;
};
AutoStart AutoStarts[4];

}  // namespace

// ---- spoilers (pure steps, then the control) -----------------------------------------------

bool SpoilerIncrementStep(int32_t p, bool armed, int32_t s, SpoilerStep* out) {
    int32_t base = p < 4800 ? 4800 - s : p < 5621 ? 5748 - s : p;
    if (base >= 16383) return false;
    int32_t n = base + s;
    if (n >= 16383) n = 16383;
    out->firstControl = 0;
    out->armControl = 0;
    if (n >= 1 && n <= 5620) {
        n = 4800;
        if (!armed) out->armControl = SpoilersArmOn;
    } else if (armed) {
        out->armControl = SpoilersArmOff;
    }
    out->handle = n;
    return true;
}

bool SpoilerDecrementStep(int32_t p, bool armed, bool onGround, int32_t s, SpoilerStep* out) {
    if (p == 0) return false;
    out->firstControl = 0;
    out->armControl = 0;
    int32_t n = 0;
    if (p == 16384 && onGround) {
        out->firstControl = SpoilersOff;
    } else if (p > s) {
        n = p - s;
        if (n >= 1 && n <= 5620) {
            if (armed && n < 4800) {
                out->armControl = SpoilersArmOff;
                n = 0;
            } else {
                n = 4800;
                if (!armed) out->armControl = SpoilersArmOn;
            }
        }
    }
    out->handle = n;
    return true;
}

void SpoilerControl(uint32_t number, int32_t, int) {
    int32_t position = Read<uint16_t>(0x0BD0);
    bool armed = Read<uint16_t>(0x0BCC) != 0;
    int32_t step = SpoilerIncrement > 0 ? SpoilerIncrement : 512;
    SpoilerStep s;
    bool act = number == 1010 ? SpoilerIncrementStep(position, armed, step, &s)
                              : SpoilerDecrementStep(position, armed, Read<uint16_t>(0x0366) != 0, step, &s);
    if (!act) return;
    if (s.firstControl) ExSendEvent(s.firstControl, 0, 0);
    if (s.armControl) ExSendEvent(s.armControl, 0, 0);
    ExSendEvent(SpoilersSet, static_cast<uint32_t>(s.handle), -1);
    PokeOffset<uint32_t>(0x0BD0, static_cast<uint32_t>(s.handle));
}

void AutoBrakeControl(uint32_t, int32_t parameter, int) { Write<int32_t>(0x2F80, parameter); }

void AutopilotStepControl(uint32_t number, int32_t, int) {
    for (const Stepper& st : Steppers) {
        if (number != st.decNumber && number != st.decNumber + 1) continue;
        bool up = number != st.decNumber;
        int64_t v = ReadSized(st.offset, st.size, st.isSigned);
        switch (st.kind) {
            case Bounded:
                if (up) {
                    if (v >= st.incBelow) return;
                    v += st.step;
                } else if (v > st.decAbove) {
                    v -= st.step;
                } else if (st.zeroWhenLow) {
                    v = 0;
                } else {
                    return;
                }
                break;
            case Wrap16: v = (v + (up ? st.step : -st.step)) & 0xFFFF; break;
            case Degrees:
                v += up ? st.step : -st.step;
                if (v >= 360) v -= 360;
                if (v < 0) v += 360;
                break;
        }
        return WriteSized(st.offset, st.size, v);
    }
}

void RadioStepControl(uint32_t number, int32_t, int) {
    bool up = (number & 1) == 0;
    if (number <= 1037) {   // COM1 1030-1033, COM2 1034-1037
        uint16_t offset = number < 1034 ? 0x034E : 0x3118;
        uint32_t which = (number - 1030) % 4;
        uint16_t word = Read<uint16_t>(offset);
        if (which < 2)
            Write<uint16_t>(offset, static_cast<uint16_t>(ComWholeStep(word >> 8, up) << 8 | (word & 0xFF)));
        else
            Write<uint8_t>(offset, ComFractionStep(word & 0xFF, up));
    } else if (number <= 1045) {   // NAV1 1038-1041, NAV2 1042-1045
        uint16_t offset = number < 1042 ? 0x0350 : 0x0352;
        uint32_t which = (number - 1038) % 4;
        uint16_t word = Read<uint16_t>(offset);
        if (which < 2)
            Write<uint16_t>(offset, static_cast<uint16_t>(NavWholeStep(word >> 8, up) << 8 | (word & 0xFF)));
        else
            Write<uint8_t>(offset, NavFractionStep(word & 0xFF, up));
    } else if (number <= 1053) {   // ADF1 1046-1049, ADF2 1050-1053
        uint16_t main = number < 1050 ? 0x034C : 0x02D4, extension = number < 1050 ? 0x0356 : 0x02D6;
        uint32_t which = (number - 1046) % 4;
        uint16_t m = Read<uint16_t>(main), e = Read<uint16_t>(extension);
        if (which < 2) {
            uint16_t khz = AdfWholeStep(static_cast<uint16_t>((e & 0x0F00) << 4 | (m & 0x0FFF)), up);
            Write<uint16_t>(extension, static_cast<uint16_t>((e & 0x00FF) | (khz >> 4 & 0x0F00)));
            Write<uint16_t>(main, static_cast<uint16_t>(khz & 0x0FFF));
        } else {
            uint8_t f = e & 0xFF;
            Write<uint8_t>(extension, static_cast<uint8_t>(up ? (f >= 9 ? 0 : f + 1) : (f == 0 ? 9 : f - 1)));
        }
    } else {   // transponder 1054-1057: low pair, then high pair
        uint16_t code = Read<uint16_t>(0x0354);
        if (number < 1056)
            code = static_cast<uint16_t>((code & 0xFF00) | TransponderPairStep(code & 0xFF, up));
        else
            code = static_cast<uint16_t>((code & 0x00FF) | TransponderPairStep(code >> 8, up) << 8);
        Write<uint16_t>(0x0354, code);
    }
}

void EfisControl(uint32_t number, int32_t parameter, int) {
    for (const EfisRow& row : EfisRows) {
        if (row.number != number) continue;
        for (const EfisWord& w : row.words)
            if (w.offset) EfisWordAction(row.action, w, parameter);
        return;
    }
}

// The voice program's transponder bytes: the client-data link sends them.
void TransponderModeControl(uint32_t number, int32_t, int) {
    switch (number) {
        case 1119: OffsetWriteImage[0x7B91] = 1; break;
        case 1120: OffsetWriteImage[0x7B91] = 0; break;
        case 1121: OffsetWriteImage[0x7B91] = OffsetWriteImage[0x7B91] == 0 ? 1 : 0; break;
        case 1122: OffsetWriteImage[0x7B93] = 1; break;
    }
}

void ComTransmitControl(uint32_t, int32_t, int) {
    uint8_t radios = OffsetReadImage[0x3122];
    if (radios & 0x80) {
        ExSendEvent(Com2TransmitSelect, 0, 0);
        OffsetReadImage[0x3122] = radios & 0x7F;
    } else if (radios & 0x40) {
        ExSendEvent(Com1TransmitSelect, 0, 0);
        OffsetReadImage[0x3122] = radios & 0xBF;
    }
}

// ---- position freeze ------------------------------------------------------------------

namespace {
uint8_t HeldPosition[16];   // latitude and longitude at 0x0560 when the freeze began
}

void FreezePositionControl(uint32_t number, int32_t, int) {
    bool on = number == 1058 || (number == 1060 && OffsetReadImage[0x3541] == 0);
    memcpy(HeldPosition, OffsetReadImage + 0x0560, sizeof HeldPosition);
    if (on) {
        OffsetReadImage[0x3541] = 0xFF;
        FreezePositionMode = 2;
    } else {
        OffsetReadImage[0x3541] = 0;
        FreezePositionMode = 0;
        ExSendEvent(FreezeLatLonSet, 0, 0);
    }
}

// ---- engine auto-start ------------------------------------------------------------------

int EngineAutoStartStep(int e, int step) {
    if (e < 0 || e > 3) return 0;
    AutoStart& a = AutoStarts[e];
    uint16_t block = EngineBlocks[e];
    switch (step) {
        case 0:
            a.engineType = Read<uint8_t>(0x0609);
            Write<uint8_t>(0x281C, 1);
            Write<uint8_t>(0x2E80, 1);
            Write<uint32_t>(FuelTankSelectors[e], 1);
            Write<uint8_t>(0x3125, static_cast<uint8_t>(Read<uint8_t>(0x3125) | (1u << e)));
            Write<uint16_t>(block + 6, a.engineType == 0 ? 4 : 1);
            a.tick = TickNow;
            return 1;
        case 1:
            if (TickNow - a.tick < (a.engineType == 1 ? 19950u : 2000u)) return 1;
            Write<uint16_t>(block + 2, 16384);
            Write<uint16_t>(block + 4, a.engineType == 5 ? 6553 : 16384);
            a.tick = TickNow;
            return 2;
        case 2:
            if (Read<uint8_t>(block + 8) == 0 && TickNow - a.tick < 10000) return 2;
            Write<uint16_t>(block + 6, a.engineType == 0 ? 3 : 2);
            Write<uint8_t>(GeneratorSwitches[e], 1);
            a.tick = TickNow;
            return 0;
        default: return 0;
    }
}

void EngineAutoStartControl(uint32_t number, int32_t, int) {
    int e = static_cast<int>(number - 1061);
    AutoStarts[e].step = EngineAutoStartStep(e, 0);
}

void RunEngineAutoStarts() {
    for (int e = 0; e < 4; e++)
        if (AutoStarts[e].step) AutoStarts[e].step = EngineAutoStartStep(e, AutoStarts[e].step);
}
