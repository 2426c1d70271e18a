#include "offsets/simvars/simvar_receive.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_link.h"
#include "offsets/simvars/simvar_hooks.h"
#include "offsets/simvars/simvar_table.h"
#include "offsets/simlink/user_aircraft.h"

int32_t FlapPositions = 1;
double ZuluHours, ZuluMinutes, ZuluSeconds;
int32_t LocaliserNoMagVar[2];
bool LocaliserKept[2];
static float LastPercent[3][8];   // codes 33, 34, 35 by bit

static constexpr double SimPi = 3.14159265358979323846;
static constexpr double Two32 = 65536.0 * 65536.0;

void ResetSimVarReceiveState() {
    FlapPositions = 1;
    ZuluHours = ZuluMinutes = ZuluSeconds = 0;
    PositionSeen = 0;
    LocaliserNoMagVar[0] = LocaliserNoMagVar[1] = 0;
    LocaliserKept[0] = LocaliserKept[1] = false;
    for (auto& table : LastPercent)
        for (float& f : table) f = -1.0f;
}

static struct InitLastPercent {
    InitLastPercent() { ResetSimVarReceiveState(); }
} initLastPercent;

// Cut toward zero; values the simulator may send out of range (or NaN) stay
// inside the 64-bit range instead of being undefined.
static int64_t Trunc(double x) {
    if (!(x == x)) return 0;
    if (x >= 9.2e18) return INT64_MAX;
    if (x <= -9.2e18) return INT64_MIN;
    return int64_t(x);
}

// The places a code stores into: the overlay destination when set, else the
// read image, bounded to the offset area.
static uint8_t* Place(const SimVarEntry& row, int which, uint32_t size) {
    if (row.destination[which]) return row.destination[which];
    uint32_t offset = which == 0 ? row.offset : which == 1 ? row.secondOffset : row.thirdOffset;
    if (which && !offset) return nullptr;
    if (offset + size > OffsetAreaSize) return nullptr;
    return OffsetReadImage + offset;
}

static void Put(uint8_t* place, const void* bytes, uint32_t size) {
    if (place) memcpy(place, bytes, size);
}

static void StoreW(const SimVarEntry& row, int which, int64_t w, uint32_t length) {
    if (length > 8) length = 8;
    Put(Place(row, which, length), &w, length);
}

static void ReadImageBit(uint32_t offset, uint32_t bytes, int bit, bool on) {
    if (offset + bytes > OffsetAreaSize || bit < 0 || bit >= int(bytes * 8)) return;
    uint32_t word = 0;
    memcpy(&word, OffsetReadImage + offset, bytes);
    word = on ? (word | (1u << bit)) : (word & ~(1u << bit));
    memcpy(OffsetReadImage + offset, &word, bytes);
}

double SimVarDatumNumber(const SimVarEntry& row, const void* value, uint32_t size) {
    uint32_t type = row.definitionId <= SimVarDefinitionCount ? SimVarDefinitions[row.definitionId].dataType : 0;
    switch (type) {
    case SvInt32: if (size >= 4) { int32_t i; memcpy(&i, value, 4); return i; } break;
    case SvInt64: if (size >= 8) { int64_t i; memcpy(&i, value, 8); return double(i); } break;
    case SvFloat32: if (size >= 4) { float f; memcpy(&f, value, 4); return f; } break;
    case SvFloat64: case SvLatLonAlt: case SvXyz:
        if (size >= 8) { double d; memcpy(&d, value, 8); return d; } break;
    default: break;
    }
    return 0;
}

static uint32_t DatumWord(const SimVarEntry& row, const void* value, uint32_t size) {
    uint32_t type = SimVarDefinitions[row.definitionId].dataType;
    if ((type == SvInt32 || type == SvInt64) && size >= 4) {
        uint32_t u;
        memcpy(&u, value, 4);
        return u;
    }
    return uint32_t(Trunc(SimVarDatumNumber(row, value, size)));
}

static bool ReversedTrim(const SimVarEntry& row) { return (row.flags & SvElevatorTrim) && ElevatorTrimReversed(); }

// Codes 2 and 38: the variable's own bytes, then the first special that applies.
static void ConvertBytes(const SimVarEntry& row, const uint8_t* value, uint32_t size, double v) {
    uint32_t n = row.length < size ? row.length : size;
    uint8_t* place = Place(row, 0, row.length);
    if (place) {
        memcpy(place, value, n);
        memset(place + n, 0, row.length - n);
    }
    uint8_t engineType = OffsetReadImage[0x0609];
    if (row.flags & SvRpmScaler) {
        uint8_t* second = Place(row, 1, 2);
        uint16_t scaler = 0;
        if (second) memcpy(&scaler, second, 2);
        // No scaler yet: nothing to scale by, so the word keeps its value.
        if (engineType != 1 && scaler) {
            uint16_t w = uint16_t(Trunc(v * 65536.0 / scaler + 0.5));
            Put(Place(row, 2, 2), &w, 2);
        }
    } else if (row.flags & SvTimes16384) {
        if (engineType != 1 && engineType != 3) {
            uint16_t w = uint16_t(Trunc(v * 16384.0 + 0.5));
            Put(Place(row, 1, 2), &w, 2);
            Put(Place(row, 2, 2), &w, 2);
        }
    } else if (row.code == 38) {
        int32_t count = int32_t(DatumWord(row, value, size));
        count = count < 1 ? 1 : count > 64 ? 64 : count;
        FlapPositions = count;
        uint16_t w = uint16_t(16383 / count);
        Put(Place(row, 1, 2), &w, 2);
    } else if (row.flags & SvVisibility) {
        int64_t w = Trunc(v * 3.28084 / 52.8);
        uint16_t word = uint16_t(w < 0 || w > 32767 ? 32767 : w);
        Put(Place(row, 1, 2), &word, 2);
    } else if (row.flags & (SvDensityRatio | SvPressureRatio | SvTemperatureRatio)) {
        double ratio = (row.flags & SvDensityRatio) ? v / 0.0023788329849332417
                       : (row.flags & SvPressureRatio) ? v / 2116.249632 : v / 518.67;
        Put(Place(row, 1, 8), &ratio, 8);
    } else if (row.secondOffset) {
        uint8_t* second = Place(row, 1, row.length);
        if (second && place) memcpy(second, place, row.length);
    } else if (row.offset == 0x3D00) {
        if (TitleChangedHook) TitleChangedHook();
    } else if (row.thirdOffset) {
        uint8_t eight[8] = {};
        memcpy(eight, value, size < 8 ? size : 8);
        Put(Place(row, 2, 8), eight, 8);
    }
}

// Codes 6, 8 and 42 end here: the row, and the second offset unless a receive
// special of the row uses it.
static void ScaledTail(const SimVarEntry& row, int64_t w) {
    StoreW(row, 0, w, row.length);
    if (row.secondOffset && !(row.flags & (SvVerticalSpeed | SvDmeDistance | SvDmeSpeed))) StoreW(row, 1, w, row.length);
}

static void ConvertRadials() {
    struct Radial {
        uint16_t word, flags;
        const double* value;
    } radials[] = {{0x0C50, 0x0C4D, &MirrorNavRadial1}, {0x0C60, 0x0C70, &MirrorNavRadial2}};
    for (const Radial& r : radials) {
        uint32_t w = uint32_t(Trunc(*r.value * 65536.0 / 360.0 + 0.5));
        if (OffsetReadImage[r.flags] & 0x80) w += PeekOffset<uint16_t>(0x02A0);
        PokeOffset<uint16_t>(r.word, uint16_t(w));
    }
}

static void ConvertPercentBit(const SimVarEntry& row, float v) {
    if (row.index < 0 || row.index > 7) return;
    float& last = LastPercent[row.code - 33][row.index];
    uint8_t byte = OffsetReadImage[row.offset];
    bool set = (byte >> row.index) & 1;
    if (last == -1.0f) {
        if (set && v < 99.9f) set = false;
        else if (!set && v > 0.1f) set = true;
    } else if (v < last) {
        set = false;
    } else if (v > last) {
        set = true;
    }
    ReadImageBit(row.offset, 1, row.index, set);
    last = v;
}

static void ConvertTime(const SimVarEntry& row, uint32_t seconds) {
    if (row.offset + 3 > OffsetAreaSize) return;
    OffsetReadImage[row.offset] = uint8_t(seconds / 3600);
    OffsetReadImage[row.offset + 1] = uint8_t((seconds / 60) % 60);
    if (!row.mirror) {
        OffsetReadImage[row.offset + 2] = uint8_t(seconds % 60);
        fStartedSim |= 4;
    } else {
        ZuluHours = seconds / 3600;
        ZuluMinutes = (seconds / 60) % 60;
        ZuluSeconds = seconds % 60;
        fStartedSim |= 2;
    }
    // Data flowing with both times known: the log shows the simulator's time
    // once; clearing bit 0 keeps it from repeating.
    if (fStartedSim == 7) {
        LogTimeLine(nullptr);
        fStartedSim &= ~1u;
    }
}

static void ConvertLocaliser(const SimVarEntry& row, double v) {
    double x = v + 180.0;
    if (x >= 360.0) x -= 360.0;
    x = x * 65536.0 / 360.0;
    if (AdjustNavForMagVar && (row.offset == 0x0870 || row.offset == 0x0844)) {
        int k = row.offset == 0x0870 ? 0 : 1;
        LocaliserNoMagVar[k] = int32_t(Trunc(x + 0.5));
        LocaliserKept[k] = true;
        x += PeekOffset<int16_t>(k == 0 ? 0x0C40 : 0x0C42);
    }
    StoreW(row, 0, Trunc(x + 0.5), row.length);
}

static void ConvertLatLonAlt(const SimVarEntry& row, const uint8_t* value, uint32_t size) {
    if (size < 24) return;
    double lla[3];
    memcpy(lla, value, 24);
    int32_t lat = int32_t(Trunc(lla[0] * 10001750.0 / 90.0 + 0.5));
    int32_t lon = int32_t(Trunc(lla[1] * Two32 / 360.0 + 0.5));
    int32_t alt = int32_t(Trunc(lla[2] + 0.5));
    if (row.offset + 4 <= OffsetAreaSize) memcpy(OffsetReadImage + row.offset, &lat, 4);
    // Rows without a second or third offset keep only what fits their own range.
    if (row.secondOffset && row.secondOffset + 4 <= OffsetAreaSize) memcpy(OffsetReadImage + row.secondOffset, &lon, 4);
    uint32_t altSize = (row.flags & SvShortAltitude) ? 2 : 4;
    if (row.thirdOffset && row.thirdOffset + altSize <= OffsetAreaSize)
        memcpy(OffsetReadImage + row.thirdOffset, &alt, altSize);
}

static void ConvertXyz(const SimVarEntry& row, const uint8_t* value, uint32_t size) {
    uint32_t slot = row.offset & ~7u;
    if (size < 24 || slot + 24 > OffsetAreaSize) return;
    for (uint8_t* image : {OffsetReadImage, OffsetWriteImage}) {
        memcpy(image + slot, value, 8);
        memcpy(image + slot + 8, value + 16, 8);
        memcpy(image + slot + 16, value + 8, 8);
    }
}

static int64_t Limit65535(const SimVarEntry& row, int64_t w) { return row.length == 2 && w > 65535 ? 65535 : w; }

void ConvertSimVarDatum(const SimVarEntry& row, const void* data, uint32_t size) {
    if (row.code < 2 || row.code > 44 || !row.definitionId || row.definitionId > SimVarDefinitionCount) return;
    const uint8_t* value = static_cast<const uint8_t*>(data);
    double v = SimVarDatumNumber(row, value, size);
    float f = float(v);
    float scaleF = row.scale;
    double scale = row.scale;
    switch (row.code) {
    case 2: case 38: ConvertBytes(row, value, size, v); break;
    case 3: StoreW(row, 0, int32_t(Trunc(v + 0.5)), row.length); break;
    case 4: Put(Place(row, 0, 4), &f, row.length < 4 ? row.length : 4); break;
    case 5: {
        int64_t w = Trunc(f + 0.5f) % 360;
        if (w < 0) w += 360;
        StoreW(row, 0, w, row.length);
        break;
    }
    case 6: {
        if (row.thirdOffset) Put(Place(row, 2, 8), &v, 8);
        float x = scaleF * f + 0.5f;
        ScaledTail(row, ReversedTrim(row) ? Trunc(-x) : Trunc(x));
        break;
    }
    case 8: case 42: {
        if (row.code == 8 && row.thirdOffset && !(row.flags & (SvVerticalSpeed | SvGForce))) Put(Place(row, 2, 8), &v, 8);
        double x = scale * v + 0.5;
        ScaledTail(row, ReversedTrim(row) ? Trunc(-x) : Trunc(x));
        break;
    }
    case 7:
        if (row.secondOffset) Put(Place(row, 1, 4), &f, 4);
        StoreW(row, 0, Trunc(f * scaleF + 0.5f), row.length);
        break;
    case 9:
        if (row.secondOffset) Put(Place(row, 1, 8), &v, 8);
        StoreW(row, 0, Trunc(scale * v + 0.5), row.length);
        break;
    case 10: {
        double x = scale * v;
        Put(Place(row, 0, 8), &x, row.length < 8 ? row.length : 8);
        break;
    }
    case 11:
        StoreW(row, 0, Trunc(v * 10001750.0 * Two32 / 90.0 + 0.5), row.length);
        PositionSeen |= 1;
        break;
    case 12:
        StoreW(row, 0, Trunc(v * Two32 * Two32 / 360.0 + 0.5), row.length);
        PositionSeen |= 2;
        break;
    case 13: ConvertTime(row, DatumWord(row, value, size)); break;
    case 14: {
        ReadImageBit(0x0D0C, 2, row.index, DatumWord(row, value, size) != 0);
        uint16_t word = PeekOffset<uint16_t>(0x0D0C);
        OffsetReadImage[0x0280] = word & 1;
        OffsetReadImage[0x0281] = (word >> 1) & 1;
        OffsetReadImage[0x028C] = (word >> 2) & 1;
        break;
    }
    case 15: ReadImageBit(0x6004, 4, row.index, DatumWord(row, value, size) != 0); break;
    case 16: {
        bool on = DatumWord(row, value, size) != 0;
        int bit = row.index < 0 ? -row.index : row.index;
        ReadImageBit(row.offset, 1, bit, row.index < 0 ? !on : on);
        if (row.secondOffset && row.secondOffset < OffsetAreaSize) {
            uint8_t d = OffsetReadImage[row.offset];
            uint8_t derived = uint8_t((!(d & 0x08) ? 0x80 : 0) | ((d & 0x80) ? 0x02 : 0) |
                                      ((d & 0x80) && !(d & 0x20) ? 0x01 : 0));
            OffsetReadImage[row.secondOffset] = derived;
        }
        ConvertRadials();
        break;
    }
    case 17: StoreW(row, 0, int32_t(Trunc(v * 65536.0 / 360.0 + 0.5)), row.length); break;
    case 18: StoreW(row, 0, Trunc(-v * 65536.0 / 360.0 + 0.5), row.length); break;
    case 19: ConvertLocaliser(row, v); break;
    case 20: ConvertRadials(); break;
    case 21: StoreW(row, 0, Trunc(v * Two32 / 360.0 + 0.5), row.length); break;
    case 22:
        Put(Place(row, 1, 4), &f, 4);
        StoreW(row, 0, Trunc(v * 512.0 / 3.0 + 0.5), row.length);
        break;
    case 23: {
        uint32_t bcd = DatumWord(row, value, size);
        PokeOffset<uint16_t>(uint16_t(row.offset), uint16_t((bcd >> 16) & 0xFFF));
        if (row.secondOffset)
            PokeOffset<uint16_t>(uint16_t(row.secondOffset), uint16_t(((bcd >> 28) & 0xF) << 8 | ((bcd >> 12) & 0xF)));
        break;
    }
    case 24: StoreW(row, 0, Trunc(f * 16384.0f / 100.0f + 0.5f), row.length); break;
    case 25: {
        if (row.thirdOffset) {
            double third = (row.flags & SvThirdUnscaled) ? v : v / 100.0;
            Put(Place(row, 2, 8), &third, 8);
        }
        StoreW(row, 0, Trunc(float(v * 16384.0 / 100.0) + 0.5f), row.length);
        break;
    }
    case 26: StoreW(row, 0, Trunc((100.0f - f) * 16384.0f / 100.0f + 0.5f), row.length); break;
    case 27:
        if (scaleF == 0) break;
        StoreW(row, 0, Limit65535(row, Trunc(f * 16384.0f / scaleF + 0.5f)), row.length);
        break;
    case 28: {
        if (row.thirdOffset) Put(Place(row, 2, 8), &v, 8);
        int64_t w;
        if ((row.flags & SvEngineTemperature) && OffsetReadImage[0x0609] == 0) {
            double t = v < 0 ? 0 : v;
            w = Trunc((t * 1.8 + 491.67) * 2.95 + 0.5);
        } else {
            if (scale == 0) break;
            double t = (row.flags & SvEngineTemperature) && v < 0 ? 0 : v;
            w = Trunc(t * 16384.0 / scale + 0.5);
        }
        StoreW(row, 0, Limit65535(row, w), row.length);
        break;
    }
    case 29: case 30: case 31: case 32: case 36: case 43: case 44:
        ReadImageBit(row.offset, 1, row.index, DatumWord(row, value, size) != 0);
        break;
    case 33: case 34: case 35: ConvertPercentBit(row, f); break;
    case 37: {
        float x = f;
        if (OffsetReadImage[0x0C18] == 2) x = x / 3.2808399f;
        StoreW(row, 0, Trunc(x + 0.5f), row.length);
        break;
    }
    case 39: ConvertLatLonAlt(row, value, size); break;
    case 40: ConvertXyz(row, value, size); break;
    case 41: {
        double x = v * 32768.0 / SimPi;
        x = x > 32767 ? 32767 : x < -32768 ? -32768 : x;
        StoreW(row, 0, int16_t(Trunc(x)), row.length < 2 ? row.length : 2);
        break;
    }
    default: break;
    }
}
