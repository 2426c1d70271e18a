#include "offsets/simvars/simvar_table.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/log.h"
#include "core/offset_features.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_link.h"
#include "offsets/simvars/simvar_hooks.h"
#include "offsets/simlink/simvar_log.h"
#include "offsets/simvars/simvar_send.h"
#include "simconnect/simconnect.h"

// The row file, embedded by the build (offsets/simvars/simvar_rows.tsv).
extern const char SimVarRowsText[];

const SimVarDefinition SimVarDefinitions[SimVarDefinitionCount + 1] = {
    {0, 0, 0},
    {SvFloat32, PeriodOnce, 8},           {SvFloat64, PeriodOnce, 12},
    {SvInt32, PeriodSecond, 8},           {SvInt64, PeriodSecond, 12},
    {SvFloat32, PeriodSecond, 8},         {SvFloat64, PeriodSecond, 12},
    {SvInt32, PeriodVisualFrame, 8},      {SvInt64, PeriodVisualFrame, 12},
    {SvFloat32, PeriodVisualFrame, 8},    {SvFloat64, PeriodVisualFrame, 12},
    {SvInt32, PeriodSimFrame, 8},         {SvInt64, PeriodSimFrame, 12},
    {SvFloat32, PeriodSimFrame, 8},       {SvFloat64, PeriodSimFrame, 12},
    {SvString8, PeriodSecond, 12},        {SvString32, PeriodSecond, 36},
    {SvString64, PeriodSecond, 68},       {SvString128, PeriodSecond, 132},
    {SvString256, PeriodSecond, 260},     {SvString260, PeriodSecond, 264},
    {SvLatLonAlt, PeriodSecond, 28},      {SvFloat64, PeriodVisualFrame, 12},
    {SvXyz, PeriodVisualFrame, 28},       {SvXyz, PeriodSimFrame, 28},
};

uint32_t SimVarValueSize(uint32_t definitionId) {
    if (definitionId < 1 || definitionId > SimVarDefinitionCount) return 0;
    return SimVarDefinitions[definitionId].itemSize - 4;
}

SimVarEntry* SimVarTable;
int32_t SimVarRowCount;
SimVarEntry* BuiltInSimVarTable;
static char* RowBasis;   // per built-in row: 'g' given, 'c' chosen, 'm' mended
static bool RowFileGood;
static int32_t BuiltInRowCount;   // up to and including the end row

uint32_t PositionSetTick;
bool PositionAirspeedPending;
double PositionAirspeed;
uint16_t RememberedRotorBrake;
uint32_t RememberedMaxBank;
uint32_t RememberedComFrequencies[4];

double MirrorZuluTime, MirrorZuluDayOfYear, MirrorZuluYear, MirrorMagVar;
double MirrorAirspeedIndicated, MirrorVerticalSpeed;
double MirrorPlaneLatitude, MirrorPlaneLongitude, MirrorPlaneAltitude;
double MirrorPlanePitch, MirrorPlaneBank, MirrorPlaneHeading;
double MirrorNavCdi1, MirrorNavGsi1, MirrorNavRadial1, MirrorNavRadial2;
double MirrorAmbientTemperature, MirrorAmbientWindVelocity, MirrorAmbientWindDirection;
double MirrorGForce, MirrorAirspeedMach, MirrorGpsGroundTrueHeading, MirrorGpsGroundMagneticTrack;

struct MirrorName {
    const char* name;
    double* value;
};
static const MirrorName MirrorNames[] = {
    {"ZuluTime", &MirrorZuluTime}, {"ZuluDayOfYear", &MirrorZuluDayOfYear}, {"ZuluYear", &MirrorZuluYear},
    {"MagVar", &MirrorMagVar}, {"AirspeedIndicated", &MirrorAirspeedIndicated},
    {"VerticalSpeed", &MirrorVerticalSpeed}, {"PlaneLatitude", &MirrorPlaneLatitude},
    {"PlaneLongitude", &MirrorPlaneLongitude}, {"PlaneAltitude", &MirrorPlaneAltitude},
    {"PlanePitch", &MirrorPlanePitch}, {"PlaneBank", &MirrorPlaneBank}, {"PlaneHeading", &MirrorPlaneHeading},
    {"NavCdi1", &MirrorNavCdi1}, {"NavGsi1", &MirrorNavGsi1}, {"NavRadial1", &MirrorNavRadial1},
    {"NavRadial2", &MirrorNavRadial2}, {"AmbientTemperature", &MirrorAmbientTemperature},
    {"AmbientWindVelocity", &MirrorAmbientWindVelocity}, {"AmbientWindDirection", &MirrorAmbientWindDirection},
    {"GForce", &MirrorGForce}, {"AirspeedMach", &MirrorAirspeedMach},
    {"GpsGroundTrueHeading", &MirrorGpsGroundTrueHeading}, {"GpsGroundMagneticTrack", &MirrorGpsGroundMagneticTrack},
};

static double* FindMirror(const char* name) {
    for (const MirrorName& m : MirrorNames)
        if (strcmp(m.name, name) == 0) return m.value;
    return nullptr;
}

// Splits the next tab-separated field off *cursor (in place).
static char* NextField(char** cursor) {
    char* start = *cursor;
    if (!start) return nullptr;
    char* tab = strchr(start, '\t');
    if (tab) {
        *tab = 0;
        *cursor = tab + 1;
    } else {
        *cursor = nullptr;
    }
    return start;
}

static bool ParseRow(char* line, SimVarEntry* row, char* basis) {
    char* cursor = line;
    char* f[14];
    for (char*& field : f) {
        field = NextField(&cursor);
        if (!field) return false;
    }
    if (cursor) return false;   // more columns than the file defines
    char* end;
    row->offset = strtoul(f[0], &end, 16);
    row->length = strtoul(f[1], nullptr, 10);
    row->index = strtol(f[2], nullptr, 10);
    row->definitionId = strtoul(f[3], nullptr, 10);
    row->code = strtoul(f[4], nullptr, 10);
    row->flags = strtoull(f[5], nullptr, 16);
    row->units = strcmp(f[6], "-") ? f[6] : nullptr;
    row->name = strcmp(f[7], "-") ? f[7] : nullptr;
    row->epsilon = strtof(f[8], nullptr);
    row->secondOffset = strtoul(f[9], nullptr, 16);
    row->scale = strtof(f[10], nullptr);
    row->thirdOffset = strtoul(f[11], nullptr, 16);
    *basis = f[12][0];
    row->mirror = strcmp(f[13], "-") ? FindMirror(f[13]) : nullptr;
    return row->offset < OffsetAreaSize && row->offset + row->length <= OffsetAreaSize &&
           row->definitionId <= SimVarDefinitionCount && row->code >= 1 && row->code <= 44 &&
           (*basis == 'g' || *basis == 'c' || *basis == 'm');
}

bool EnsureSimVarTable() {
    if (BuiltInSimVarTable) return RowFileGood;
    // Rows 0..1343: dummy, the rows, the end row, the zero row.
    BuiltInSimVarTable = static_cast<SimVarEntry*>(calloc(BuiltInSimVarRows + 3, sizeof(SimVarEntry)));
    RowBasis = static_cast<char*>(calloc(BuiltInSimVarRows + 3, 1));
    char* text = strdup(SimVarRowsText);   // names and units point into it for the run
    BuiltInSimVarTable[0].name = "LIGHTS via 0D0C";
    int32_t count = 0;
    int line = 0;
    bool good = true;
    for (char* cursor = text; cursor && *cursor;) {
        char* next = strchr(cursor, '\n');
        if (next) *next++ = 0;
        line++;
        size_t n = strlen(cursor);
        if (n && cursor[n - 1] == '\r') cursor[n - 1] = 0;
        if (*cursor && *cursor != '#') {
            if (count >= BuiltInSimVarRows ||
                !ParseRow(cursor, &BuiltInSimVarTable[count + 1], &RowBasis[count + 1])) {
                LogF("*** SimVar row file damaged at line %d", line);
                good = false;
                break;
            }
            count++;
        }
        cursor = next;
    }
    if (good && count != BuiltInSimVarRows) {
        LogF("*** SimVar row file has %d rows instead of %d", count, BuiltInSimVarRows);
        good = false;
    }
    if (!good) count = 0;   // no rows rather than wrong ones: every write is a gap
    BuiltInSimVarTable[count + 1].offset = OffsetAreaSize;
    BuiltInRowCount = count + 2;
    RowFileGood = good;
    UseBuiltInSimVarTable();
    return good;
}

void UseBuiltInSimVarTable() {
    SimVarTable = BuiltInSimVarTable;
    SimVarRowCount = BuiltInRowCount;
}

const char* SimVarRowBasis(int32_t row) {
    if (!RowBasis || row < 1 || row > BuiltInSimVarRows) return "";
    switch (RowBasis[row]) {
    case 'g': return "given";
    case 'm': return "mended";
    case 'c': return "chosen";
    default: return "";
    }
}

// First row at or after row 1 whose range ends beyond the offset, or the end row.
static int32_t RowAtOrAfter(uint32_t offset) {
    int32_t i = 1;
    while (SimVarTable[i].offset < OffsetAreaSize &&
           !(SimVarTable[i].length && SimVarTable[i].offset + SimVarTable[i].length > offset))
        i++;
    return i;
}

// [General] LogSimC: rows whose span, or whose second or third 2-byte offset,
// overlaps first..last are logged as if they carried the always-log flag.
void MarkSimVarRowsForLogging(uint32_t first, uint32_t last) {
    EnsureSimVarTable();
    auto overlaps = [&](uint32_t at, uint32_t size) { return at <= last && at + (size ? size : 1) > first; };
    for (int32_t i = 1; i < SimVarRowCount && SimVarTable[i].offset < OffsetAreaSize; i++) {
        SimVarEntry& row = SimVarTable[i];
        if (overlaps(row.offset, row.length) || (row.secondOffset && overlaps(row.secondOffset, 2)) ||
            (row.thirdOffset && overlaps(row.thirdOffset, 2)))
            row.flags |= SvAlwaysLog;
    }
}

int32_t FindSimVarRow(uint32_t offset) {
    EnsureSimVarTable();
    int32_t i = RowAtOrAfter(offset);
    const SimVarEntry& row = SimVarTable[i];
    return row.offset < OffsetAreaSize && row.offset <= offset ? i : -1;
}

void LogControlSurfaceWrite(uint32_t offset) {
    LogF("WriteDataOffset %04X <--- %d, was %d", offset, *reinterpret_cast<int16_t*>(OffsetWriteImage + offset),
         *reinterpret_cast<int16_t*>(OffsetReadImage + offset));
}

int ApplyLightSwitches(LightsRecord* record, uint32_t offset, uint32_t size, bool force) {
    record->oldWord = PeekOffset<uint16_t>(0x0D0C);
    record->old0280 = OffsetReadImage[0x0280];
    record->old0281 = OffsetReadImage[0x0281];
    record->old028C = OffsetReadImage[0x028C];
    if (offset + size <= OffsetAreaSize) memcpy(OffsetReadImage + offset, OffsetWriteImage + offset, size);
    uint16_t word = PeekOffset<uint16_t>(0x0D0C);
    // The old switch bytes each drive a set of lights.
    struct Switch {
        uint16_t offset;
        uint8_t old;
        uint16_t bits;
    } switches[] = {{0x0280, record->old0280, 0x00A9}, {0x0281, record->old0281, 0x0012},
                    {0x028C, record->old028C, 0x0004}};
    for (const Switch& s : switches) {
        uint8_t now = OffsetReadImage[s.offset];
        if (now == s.old) continue;
        word = now ? uint16_t(word | s.bits) : uint16_t(word & ~s.bits);
    }
    PokeOffset<uint16_t>(0x0D0C, word);
    record->mask = uint32_t(word ^ record->oldWord);
    record->bits = word;
    return record->mask || force ? 1 : 0;
}

void SetAircraftPosition(bool speedFromBlock) {
    const double two32 = 65536.0 * 65536.0;
    SIMCONNECT_DATA_INITPOSITION p{};
    p.Latitude = double(PeekOffset<int64_t>(0x0560)) * 90.0 / (10001750.0 * two32);
    p.Longitude = double(PeekOffset<int64_t>(0x0568)) * 360.0 / (two32 * two32);
    p.Altitude = double(PeekOffset<int64_t>(0x0570)) / 65536.0 / 65536.0 * 3.28084;
    p.Pitch = double(PeekOffset<int32_t>(0x0578)) * 360.0 / two32;
    p.Bank = double(PeekOffset<int32_t>(0x057C)) * 360.0 / two32;
    p.Heading = double(uint32_t(double(PeekOffset<uint32_t>(0x0580)) * 360.0 / two32));
    p.OnGround = PeekOffset<uint32_t>(0x055C);
    if (speedFromBlock) p.Airspeed = PeekOffset<uint32_t>(0x0558);
    else if (p.OnGround) p.Airspeed = 0;
    else p.Airspeed = (PeekOffset<uint32_t>(0x02BC) + 64) / 128;
    LogF("Setting Position: IAS=%dk, OnGround=%c, Lat=%.4f, Lon=%.4f, Alt=%dft, Pitch=%.2f, Bank=%.2f, Hdg=%.2fT",
         int(p.Airspeed), p.OnGround ? 'Y' : 'N', p.Latitude, p.Longitude, int(p.Altitude), p.Pitch, p.Bank,
         p.Heading);
    PositionSetTick = GetTickCount();
    PositionAirspeed = p.Airspeed;
    PositionAirspeedPending = p.Airspeed > 0;
    uint32_t id;
    SimVarSender(0xCAAA, 0, &p, sizeof p, &id);
}

// After a write that went to the special-offset actions: values the receive
// side keeps for the program's own use are put back.
static void RefreshRememberedValues() {
    OffsetReadImage[0x341A] = 0;
    PokeOffset<uint16_t>(0x0822, RememberedRotorBrake);
    PokeOffset<uint32_t>(0x2E04, RememberedMaxBank);
    for (int i = 0; i < 4; i++) PokeOffset<uint32_t>(uint16_t(0x05C4 + 4 * i), RememberedComFrequencies[i]);
}

static bool Touches(uint32_t offset, uint32_t n, uint32_t start, uint32_t size) {
    return offset < start + size && start < offset + n;
}

static void SendDatum(int32_t rowIndex, const uint8_t* datum, uint32_t size) {
    SimVarEntry& row = SimVarTable[rowIndex];
    if (LogOn(11)) LogF("### SimVar entry %04X, flags %I64X: SimVar write! \"%s\"", row.offset, row.flags, row.name ? row.name : "");
    uint32_t id = 0;
    SimVarSender(row.definitionId, SIMCONNECT_DATA_SET_FLAG_TAGGED, datum, size, &id);
    row.lastSendId = id;
    // Logged after the send so the line carries this write's send id.
    if ((row.flags & SvAlwaysLog) || LogOn(36))
        LogSimVarWrite(rowIndex, row.definitionId, size > 4 ? size - 4 : 0, datum + 4);
}

// Bit groups: one datum per changed bit, each on its own row of the group.
static void SendBitGroup(int32_t first, uint32_t offset, uint32_t n, bool force) {
    SimVarEntry& head = SimVarTable[first];
    uint32_t mask, bits;
    if (head.code == 15) {
        if (!force) {
            if (!(head.flags & SvNoReadCopy)) memcpy(OffsetReadImage + offset, OffsetWriteImage + offset, n);
            return;
        }
        bits = PeekOffset<uint16_t>(0x6004);
        mask = 0xFFFFFFFF;
    } else if (head.code == 14) {
        LightsRecord record;
        if (!ApplyLightSwitches(&record, offset, n, force)) return;
        first = FindSimVarRow(0x0D0C);
        if (first < 0) return;
        mask = force ? 0xFFFFFFFF : record.mask;
        bits = record.bits;
    } else {
        uint8_t now = OffsetWriteImage[head.offset];
        mask = force ? 0xFFFFFFFF : uint32_t(now ^ OffsetReadImage[head.offset]);
        bits = now;
    }
    int32_t i = first;
    for (int count = 0; count < 12 && i < SimVarRowCount; count++, i++) {
        SimVarEntry& row = SimVarTable[i];
        if (i != first && (row.length || !(row.flags & SvNextBit))) break;
        int bit = row.index < 0 ? -row.index : row.index;
        uint32_t value = 1u << (bit & 31);
        if ((mask & value) && row.definitionId) {
            uint8_t datum[8];
            memcpy(datum, &i, 4);
            bool on = (bits & value) != 0;
            if (row.code >= 33 && row.code <= 35) {
                float f = on ? 100.0f : 0.0f;
                memcpy(datum + 4, &f, 4);
            } else {
                int32_t v = on ? 1 : 0;
                memcpy(datum + 4, &v, 4);
            }
            SendDatum(i, datum, 8);
        }
    }
    if (head.code != 14 && !(SimVarTable[first].flags & SvNoReadCopy))
        memcpy(OffsetReadImage + offset, OffsetWriteImage + offset, n);
}

static bool IsBitGroupCode(uint32_t code) {
    return code == 14 || code == 15 || (code >= 29 && code <= 36) || code == 43 || code == 44;
}

static void SpecialWrite(uint32_t offset, uint32_t n) {
    if (SpecialOffsetWriteHook) SpecialOffsetWriteHook(offset, n);
}

// The position block 0x0558-0x0583: the write is taken to the end of the block.
static uint32_t PositionAction(uint32_t offset, uint32_t n, uint32_t* remaining) {
    uint32_t pieceEnd = offset + n;
    uint32_t writeEnd = pieceEnd + *remaining;
    uint32_t blockEnd = writeEnd < 0x0584 ? writeEnd : 0x0584;
    if (blockEnd > pieceEnd) {
        memcpy(OffsetReadImage + pieceEnd, OffsetWriteImage + pieceEnd, blockEnd - pieceEnd);
        *remaining -= blockEnd - pieceEnd;
    } else {
        blockEnd = pieceEnd;
    }
    memcpy(OffsetReadImage + 0x0558, OffsetWriteImage + 0x0558, 0x0584 - 0x0558);
    SetAircraftPosition(Touches(offset, n, 0x0558, 4));
    return blockEnd;
}

static uint32_t NoSimVarWrite(int32_t rowIndex, uint32_t offset, uint32_t n, uint32_t* remaining) {
    const SimVarEntry* row = rowIndex > 0 ? &SimVarTable[rowIndex] : nullptr;
    if (row && LogOn(11))
        LogF("### SimVar entry index %d,  %04X, act=%d, flags=%I64X (no SimVar write): \"%s\"", rowIndex, row->offset,
             -1, row->flags, row->name ? row->name : "");
    if (Touches(offset, n, 0x0558, 4) || Touches(offset, n, 0x055C, 4)) return PositionAction(offset, n, remaining);
    SpecialWrite(offset, n);
    bool copy = !(WasmOwnedOffsetHook && WasmOwnedOffsetHook(offset)) && !(row && row->code == 1) &&
                !(row && (row->flags & SvNoReadCopy)) && !(offset >= 0x0D70 && offset <= 0x0D97);
    if (copy) memcpy(OffsetReadImage + offset, OffsetWriteImage + offset, n);
    RefreshRememberedValues();
    return offset + n;
}

static uint32_t SimVarWrite(int32_t rowIndex, uint64_t flags, uint32_t offset, uint32_t n, bool force) {
    SimVarEntry& row = SimVarTable[rowIndex];
    if (IsBitGroupCode(row.code)) {
        SendBitGroup(rowIndex, offset, n, force);
        return offset + n;
    }
    uint32_t size = (flags & SvTwoByteWrite) ? 2 : row.length;
    int64_t w = size <= 8 ? ReadWrittenInteger(row, size) : 0;
    if (LogOn(11)) LogF("### SimVar entry %04X act=%d: \"%s\"", row.offset, int(row.code), row.name ? row.name : "");
    if ((row.code == 6 || row.code == 8) && (flags & SvToeBrake)) {
        if (PeekOffset<uint16_t>(0x0BC8) != 0) return offset + n;
        if (w > 16383) w = 16383;
        if (ToeBrakeHook) ToeBrakeHook(row.offset == 0x0BC4 ? 0 : 1, int32_t(w * 200 / 16383));
    }
    if ((flags & SvElevatorTrim) && ElevatorTrimReversed()) w = -w;
    if (row.code == 8 && (flags & SvSpoilers) && w < 16384 && PeekOffset<uint16_t>(0x0BD0) == 16384) {
        if (SendControlHook) {
            SendControlHook(66068, 0, 0);                                              // SPOILERS_ARM_SET
            SendControlHook(65786, *reinterpret_cast<uint16_t*>(OffsetWriteImage + 0x0BD0), -1);  // SPOILERS_SET
        }
        return offset + n;
    }
    if (row.code == 23) memcpy(OffsetReadImage + row.offset, OffsetWriteImage + row.offset, 2);
    if (!SimVarCodeSends(row.code)) {
        SpecialWrite(offset, n);
        if (LogOn(11)) LogF("### SimVar entry %04X No SimVar write: \"%s\"", row.offset, row.name ? row.name : "");
        if (!row.definitionId) return offset + n;
    }
    uint8_t datum[MaxSimVarDatum];
    uint32_t itemSize = BuildSimVarDatum(rowIndex, w, datum);
    if (itemSize) {
        int32_t sendRow;
        memcpy(&sendRow, datum, 4);
        SendDatum(sendRow, datum, itemSize);
    }
    return offset + n;
}

static uint32_t WritePiece(uint32_t offset, uint32_t* remaining, bool internal, bool force) {
    // The legacy weather range acts on its newer place.
    if (offset >= 0x0E9A && offset + *remaining <= 0x0F0A) {
        memcpy(OffsetWriteImage + offset + 0x82, OffsetWriteImage + offset, *remaining);
        offset += 0x82;
    }
    if (AxisOffsetWriteHook) AxisOffsetWriteHook(offset, *remaining);
    int32_t rowIndex = RowAtOrAfter(offset);
    const SimVarEntry& row = SimVarTable[rowIndex];
    bool covered = row.offset < OffsetAreaSize && row.offset <= offset;
    uint32_t n = covered ? row.offset + row.length - offset : row.offset - offset;
    if (n > *remaining) n = *remaining;
    *remaining -= n;
    uint64_t flags = covered ? row.flags : 0;
    if (covered && (flags & SvWrtOk) && WriteAxesDirect > 0) {
        if (LogOn(11)) LogF("### SimVar entry %04X set from WRTOK to WROK: \"%s\"", row.offset, row.name ? row.name : "");
        flags |= SvWrOk;
    }
    // Engine fuel-valve bytes take -15..15 only.
    for (uint32_t o = 0x08A2; o <= 0x08A5; o++) {
        if (o < offset || o >= offset + n) continue;
        int8_t v = int8_t(OffsetWriteImage[o]);
        OffsetWriteImage[o] = uint8_t(v < -15 ? -15 : v > 15 ? 15 : v);
    }
    if (LogOn(27)) {
        for (uint32_t o : {0x0BB2u, 0x0BB6u, 0x0BBEu})
            if (Touches(offset, n, o, 2)) LogControlSurfaceWrite(o);
    }
    if (!internal && (flags & SvCalibratedAxis) && DirectAxesToCalibs) return offset + n;
    bool writable = (flags & SvWrOk) && !(flags & SvReadOnly) && (flags & SvSimWrite) && !(flags & SvWriteBlocked);
    if (!covered || !(force || writable)) return NoSimVarWrite(covered ? rowIndex : 0, offset, n, remaining);
    return SimVarWrite(rowIndex, flags, offset, n, force);
}

uint32_t WriteOffsetToSim(uint32_t offset, uint32_t* remaining, bool internal, bool force) {
    if (offset >= OffsetAreaSize || !fStartedSim) {
        *remaining = 0;
        if (OffsetChangeEventsHook) OffsetChangeEventsHook();
        return 0;
    }
    EnsureSimVarTable();   // a damaged row file leaves no rows: every write is a gap
    if (*remaining > OffsetAreaSize - offset) *remaining = OffsetAreaSize - offset;
    uint32_t next = *remaining ? WritePiece(offset, remaining, internal, force) : 0;
    if (OffsetChangeEventsHook) OffsetChangeEventsHook();
    return *remaining ? next : 0;
}
