#include "offsets/simvars/simvar_send.h"

#include <cmath>
#include <cstring>

#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simvars/simvar_hooks.h"
#include "offsets/simvars/simvar_table.h"
#include "simconnect/simconnect.h"

static constexpr double SimPi = 3.14159265358979323846;

// Under the send lock, so the send id read afterwards is this send's.
bool SendSimVarData(uint32_t definitionId, uint32_t flags, const void* data, uint32_t size, uint32_t* sendId) {
    SimSendLock lock;
    HRESULT hr = SimConnect_SetDataOnSimObject(SimConnectHandle, definitionId, SIMCONNECT_OBJECT_ID_USER, flags, 1,
                                               size, const_cast<void*>(data));
    DWORD id = 0;
    if (SimConnectHandle) SimConnect_GetLastSentPacketID(SimConnectHandle, &id);
    if (sendId) *sendId = id;
    return SUCCEEDED(hr);
}

bool (*SimVarSender)(uint32_t, uint32_t, const void*, uint32_t, uint32_t*) = SendSimVarData;

int64_t ReadWrittenInteger(const SimVarEntry& row, uint32_t size) {
    if (size < 1 || size > 8 || row.offset + size > OffsetAreaSize) return 0;
    uint64_t u = 0;
    memcpy(&u, OffsetWriteImage + row.offset, size);
    if ((row.flags & SvSigned) && size < 8) {
        uint64_t sign = uint64_t(1) << (size * 8 - 1);
        if (u & sign) u |= ~((sign << 1) - 1);
    }
    return int64_t(u);
}

// Codes that have no send conversion: their written integer goes out as a
// number in the definition's type.
bool SimVarCodeSends(uint32_t code) {
    switch (code) {
    case 1: case 5: case 7: case 16: case 18: case 20: case 37: case 38: case 39: case 41: case 42:
        return false;
    default:
        return code >= 2 && code <= 44;
    }
}

static float AsFloat(int64_t w) {
    uint32_t bits = uint32_t(w);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

static double AsDouble(int64_t w) {
    double d;
    memcpy(&d, &w, 8);
    return d;
}

// The frequency pair: a is the word of the pair's row without a definition,
// b the other; both from the read image, which has just taken the written word.
static uint32_t FrequencyValue(const SimVarEntry& row) {
    uint32_t aOffset = row.definitionId ? row.secondOffset : row.offset;
    uint32_t bOffset = row.definitionId ? row.offset : row.secondOffset;
    uint32_t a = PeekOffset<uint16_t>(uint16_t(aOffset));
    uint32_t b = PeekOffset<uint16_t>(uint16_t(bOffset));
    return (((((a >> 8) << 12) | (b & 0xFFF)) << 4) | (a & 0xF)) << 12;
}

// The value in the simulator's units for the codes that compute a number.
static double SendNumber(const SimVarEntry& row, int64_t w) {
    const double scale = row.scale;
    const double two32 = 65536.0 * 65536.0;
    switch (row.code) {
    case 3: return double(w);
    case 4: return AsFloat(w);
    case 6: return scale ? float(double(w) / scale) : 0.0;
    case 8: return scale ? double(w) / scale : 0.0;
    case 9: return scale ? (double(w) + 0.5) / scale : 0.0;
    case 10: return scale ? AsDouble(w) / scale : 0.0;
    case 11: {
        double v = double(w) * 90.0 / (10001750.0 * two32);
        return v >= 90.0 ? v - 180.0 : v;
    }
    case 12: {
        double v = double(w) * 360.0 / (two32 * two32);
        return v >= 180.0 ? v - 360.0 : v;
    }
    case 13: {
        uint32_t o = row.offset;
        return (double(OffsetWriteImage[o]) * 60 + OffsetWriteImage[o + 1]) * 60 + OffsetWriteImage[o + 2];
    }
    case 17: return double(w) * 360.0 / 65536.0;
    case 19: {
        double v = double(w) * 360.0 / 65536.0 + 180.0;
        return v >= 360.0 ? v - 360.0 : v;
    }
    case 21: return double(w) * 360.0 / two32;
    case 22: return double(w) * 120.0 / (1024.0 * SimPi);
    case 23: return FrequencyValue(row);
    case 24: return float(double(w) * 100.0 / 16384.0);
    case 25: return float(float(w) * 100.0f / 16384.0f);
    case 26: return 100.0 - double(w) * 100.0 / 16384.0;
    case 27: return float(double(w) * scale / 16384.0);
    case 28: return scale * double(w) / 16384.0;
    case 37:
        // Feet in the offset, or metres while the units byte says metres.
        return OffsetReadImage[0x0C18] == 2 ? double(w) * 3.2808399 : double(w);
    default: return double(w);
    }
}

// Puts a number into the value area in the definition's data type.
static void PackNumber(uint32_t dataType, double v, uint8_t* value) {
    switch (dataType) {
    case SvInt32: {
        int32_t i = std::isfinite(v) && v > -2147483648.0 && v < 2147483648.0 ? int32_t(v) : 0;
        memcpy(value, &i, 4);
        break;
    }
    case SvInt64: {
        int64_t i = std::isfinite(v) && std::fabs(v) < 9.2e18 ? int64_t(v) : 0;
        memcpy(value, &i, 8);
        break;
    }
    case SvFloat32: {
        float f = float(v);
        memcpy(value, &f, 4);
        break;
    }
    case SvFloat64: memcpy(value, &v, 8); break;
    default: break;   // strings and structures take bytes, not numbers
    }
}

uint32_t BuildSimVarDatum(int32_t rowIndex, int64_t w, uint8_t* datum) {
    const SimVarEntry& row = SimVarTable[rowIndex];
    uint32_t definition = row.definitionId;
    int32_t datumId = rowIndex;
    if (row.code == 23 && !definition) {
        // The pair's word without a definition goes out through its partner.
        int32_t partner = FindSimVarRow(row.secondOffset);
        if (partner < 0) return 0;
        definition = SimVarTable[partner].definitionId;
        datumId = partner;
    }
    if (definition < 1 || definition > SimVarDefinitionCount) return 0;
    const SimVarDefinition& def = SimVarDefinitions[definition];
    uint32_t valueSize = def.itemSize - 4;
    // Strings and structures carry bytes: only their own codes can fill them.
    bool bytes = def.dataType >= SvString8 && def.dataType <= SvXyz;
    if (bytes && row.code != 2 && row.code != 40) return 0;
    memset(datum, 0, def.itemSize);
    memcpy(datum, &datumId, 4);
    uint8_t* value = datum + 4;
    if (row.code == 2) {
        if (row.length <= 8) {
            memcpy(value, &w, valueSize < 8 ? valueSize : 8);
        } else {
            uint32_t n = row.length < valueSize ? row.length : valueSize;
            if (row.offset + n <= OffsetAreaSize) memcpy(value, OffsetWriteImage + row.offset, n);
        }
    } else if (row.code == 40) {
        // The three doubles stand at the slot as first, third, second (the order
        // the receive side stores them); they go back out as first, second, third.
        uint32_t slot = row.offset & ~7u;
        if (slot + 24 <= OffsetAreaSize && valueSize >= 24) {
            memcpy(value, OffsetWriteImage + slot, 8);
            memcpy(value + 8, OffsetWriteImage + slot + 16, 8);
            memcpy(value + 16, OffsetWriteImage + slot + 8, 8);
        }
    } else {
        PackNumber(def.dataType, SendNumber(row, w), value);
    }
    return def.itemSize;
}
