// The conversion codes in both directions, each against hand-computed bytes, and
// the write handler's choices between a simulator write, the read image and nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_link.h"
#include "offsets/simvars/simvar_hooks.h"
#include "offsets/simvars/simvar_receive.h"
#include "offsets/simvars/simvar_send.h"
#include "offsets/simvars/simvar_table.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Two32 = 4294967296.0;

struct Sent {
    uint32_t definition, flags;
    std::vector<uint8_t> data;
};
std::vector<Sent> sent;

bool CaptureSend(uint32_t definition, uint32_t flags, const void* data, uint32_t size, uint32_t* id) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    sent.push_back({definition, flags, std::vector<uint8_t>(p, p + size)});
    *id = uint32_t(sent.size());
    return true;
}

template <typename T>
T ValueOf(const Sent& s) {
    T v{};
    memcpy(&v, s.data.data() + 4, sizeof v);
    return v;
}

int32_t DatumIdOf(const Sent& s) {
    int32_t id;
    memcpy(&id, s.data.data(), 4);
    return id;
}

class Conversions : public ::testing::Test {
protected:
    SimVarEntry rows[4] = {};
    SimVarEntry* savedTable = nullptr;
    int32_t savedCount = 0;

    void SetUp() override {
        ASSERT_TRUE(EnsureSimVarTable());
        memset(OffsetReadImage, 0, OffsetAreaSize);
        memset(OffsetWriteImage, 0, OffsetAreaSize);
        ResetSimVarReceiveState();
        sent.clear();
        SimVarSender = CaptureSend;
        fStartedSim = true;
    }
    void TearDown() override {
        if (savedTable) {
            SimVarTable = savedTable;
            SimVarRowCount = savedCount;
        }
        fStartedSim = false;
    }
    // A table of one row, so that each code can be tried on its own.
    SimVarEntry& UseRow(uint32_t code, uint32_t def, uint32_t length, float scale = 0, uint64_t flags = 0) {
        if (!savedTable) {
            savedTable = SimVarTable;
            savedCount = SimVarRowCount;
        }
        memset(rows, 0, sizeof rows);
        rows[1] = SimVarEntry{};
        rows[1].offset = 0x4000;
        rows[1].length = length;
        rows[1].code = code;
        rows[1].definitionId = def;
        rows[1].scale = scale;
        rows[1].flags = flags;
        rows[2].offset = 0x10000;
        SimVarTable = rows;
        SimVarRowCount = 3;
        return rows[1];
    }
    const SimVarEntry& Real(uint32_t offset) {
        int32_t i = FindSimVarRow(offset);
        EXPECT_GT(i, 0);
        return SimVarTable[i];
    }
    void Write(uint32_t offset, const void* bytes, uint32_t size, bool force = false) {
        memcpy(OffsetWriteImage + offset, bytes, size);
        uint32_t remaining = size;
        uint32_t next = offset;
        while (next && remaining) next = WriteOffsetToSim(next, &remaining, false, force);
    }
};

// ---- send: written value -> datum in the definition's type -----------------

struct SendCase {
    const char* what;
    uint32_t code, def, length;
    float scale;
    int64_t written;
    double expected;   // compared in the definition's type
};

const SendCase SendCases[] = {
    {"2 int, byte", 2, 7, 1, 0, 0xAB, 171},
    {"3 integer", 3, 10, 2, 0, 1234, 1234.0},
    {"6 scaled f32", 6, 9, 2, 256, 640, 2.5},
    {"8 airspeed 12800/128", 8, 14, 4, 128, 12800, 100.0},
    {"9 altitude", 9, 14, 8, 4294967296.0f, int64_t(1000) << 32, (1000 * Two32 + 0.5) / Two32},
    {"11 latitude 45", 11, 14, 8, 0, int64_t(5000875) << 32, 45.0},
    {"12 longitude -90", 12, 14, 8, 0, -(int64_t(1) << 62), -90.0},
    {"17 angle 16384", 17, 10, 2, 0, 16384, 90.0},
    {"19 angle 0 is 180", 19, 10, 2, 0, 0, 180.0},
    {"19 angle 49152 wraps", 19, 10, 2, 0, 49152, 90.0},
    {"21 angle 2^30", 21, 10, 4, 0, int64_t(1) << 30, 90.0},
    {"22 512/3 units", 22, 10, 2, 0, 1024, 120.0 / Pi},
    {"24 percent f32", 24, 9, 2, 0, 8192, 50.0},
    {"25 percent", 25, 10, 2, 0, 16384, 100.0},
    {"26 100 minus", 26, 10, 2, 0, 4096, 75.0},
    {"27 of scale f32", 27, 9, 2, 50, 16384, 50.0},
    {"28 of scale", 28, 10, 2, 140, 8192, 70.0},
    {"37 feet", 37, 10, 4, 0, 5000, 5000.0},
    {"41 no conversion: the number", 41, 10, 2, 0, 100, 100.0},
};

TEST_F(Conversions, SendTablePerCode) {
    for (const SendCase& c : SendCases) {
        SCOPED_TRACE(c.what);
        UseRow(c.code, c.def, c.length, c.scale);
        uint8_t datum[MaxSimVarDatum];
        uint32_t size = BuildSimVarDatum(1, c.written, datum);
        uint32_t type = SimVarDefinitions[c.def].dataType;
        ASSERT_EQ(size, SimVarDefinitions[c.def].itemSize);
        int32_t id;
        memcpy(&id, datum, 4);
        EXPECT_EQ(id, 1);
        if (type == SvFloat64) {
            double v;
            memcpy(&v, datum + 4, 8);
            EXPECT_DOUBLE_EQ(v, c.expected);
        } else if (type == SvFloat32) {
            float v;
            memcpy(&v, datum + 4, 4);
            EXPECT_FLOAT_EQ(v, float(c.expected));
        } else {
            int32_t v;
            memcpy(&v, datum + 4, 4);
            EXPECT_EQ(v, int32_t(c.expected));
        }
    }
}

TEST_F(Conversions, SendBytesAndStructures) {
    // Code 4: the offset holds an f32, widened to a double.
    UseRow(4, 10, 4);
    float f = 2.5f;
    int32_t bits;
    memcpy(&bits, &f, 4);
    uint8_t datum[MaxSimVarDatum];
    ASSERT_EQ(BuildSimVarDatum(1, bits, datum), 12u);
    double d;
    memcpy(&d, datum + 4, 8);
    EXPECT_EQ(d, 2.5);

    // Code 2 on an 8-byte double: the bytes as they are.
    UseRow(2, 10, 8);
    double x = 12.25;
    int64_t raw;
    memcpy(&raw, &x, 8);
    ASSERT_EQ(BuildSimVarDatum(1, raw, datum), 12u);
    memcpy(&d, datum + 4, 8);
    EXPECT_EQ(d, 12.25);

    // Code 13: hours, minutes, seconds bytes to seconds of the day.
    SimVarEntry& t = UseRow(13, 3, 3);
    OffsetWriteImage[t.offset] = 10;
    OffsetWriteImage[t.offset + 1] = 20;
    OffsetWriteImage[t.offset + 2] = 30;
    ASSERT_EQ(BuildSimVarDatum(1, 0, datum), 8u);
    int32_t seconds;
    memcpy(&seconds, datum + 4, 4);
    EXPECT_EQ(seconds, (10 * 60 + 20) * 60 + 30);

    // Code 40: the slot holds first, third, second; it goes out as first, second, third.
    SimVarEntry& xyz = UseRow(40, 24, 24);
    double slot[3] = {1.0, 3.0, 2.0};
    memcpy(OffsetWriteImage + xyz.offset, slot, 24);
    ASSERT_EQ(BuildSimVarDatum(1, 0, datum), 28u);
    double out[3];
    memcpy(out, datum + 4, 24);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 2.0);
    EXPECT_EQ(out[2], 3.0);

    // A position structure has no send conversion: nothing is built.
    UseRow(39, 21, 12);
    EXPECT_EQ(BuildSimVarDatum(1, 0, datum), 0u);

    // Code 37 in metres while the units byte says so.
    UseRow(37, 10, 4);
    OffsetReadImage[0x0C18] = 2;
    ASSERT_EQ(BuildSimVarDatum(1, 1000, datum), 12u);
    memcpy(&d, datum + 4, 8);
    EXPECT_DOUBLE_EQ(d, 1000 * 3.2808399);
}

// ---- receive: datum -> offset bytes ----------------------------------------

struct ReceiveCase {
    const char* what;
    uint32_t code, def, length;
    float scale;
    double value;
    int64_t expected;   // the row's bytes as a little-endian integer
};

const ReceiveCase ReceiveCases[] = {
    {"3 rounds up", 3, 10, 4, 0, 99.5, 100},
    {"3 negative moves up half", 3, 10, 4, 0, -2.7, 0xFFFFFFFE},
    {"4 as f32", 4, 10, 4, 0, 2.5, 0x40200000},
    {"5 359.6 is 0", 5, 9, 2, 0, 359.6, 0},
    {"5 -0.2 is 0", 5, 9, 2, 0, -0.2, 0},
    {"5 -1.6 is 359", 5, 9, 2, 0, -1.6, 359},
    {"6 scaled f32", 6, 9, 2, 256, 2.5, 640},
    {"7 scaled f32", 7, 10, 2, 100, 1.234, 123},
    {"8 airspeed 100 kt", 8, 14, 4, 128, 100.0, 12800},
    {"9 altitude", 9, 14, 8, 4294967296.0f, 1000.0, int64_t(1000) << 32},
    {"11 latitude 45", 11, 14, 8, 0, 45.0, int64_t(5000875) << 32},
    {"12 longitude 90", 12, 14, 8, 0, 90.0, int64_t(1) << 62},
    {"17 angle", 17, 10, 2, 0, 90.0, 16384},
    {"18 negated angle", 18, 10, 2, 0, 90.0, 0xC001},
    {"19 from -180..180", 19, 10, 2, 0, 0.0, 0x8000},
    {"21 32-bit angle", 21, 10, 4, 0, 90.0, int64_t(1) << 30},
    {"22 512/3 units", 22, 10, 2, 0, 3.0, 512},
    {"24 percent", 24, 9, 2, 0, 50.0, 8192},
    {"25 percent", 25, 10, 2, 0, 50.0, 8192},
    {"26 100 minus", 26, 10, 2, 0, 25.0, 12288},
    {"27 of scale", 27, 9, 2, 50, 25.0, 8192},
    {"27 70000 is 0xFFFF in 2 bytes", 27, 9, 2, 50, 70000.0 * 50 / 16384, 0xFFFF},
    {"28 of scale", 28, 10, 2, 140, 140.0, 16384},
    {"37 feet", 37, 10, 4, 0, 1000.4, 1000},
    {"41 radians", 41, 10, 2, 0, Pi / 2, 16384},
    {"41 at most 32767", 41, 10, 2, 0, 4.0, 32767},
    {"42 scaled", 42, 10, 2, 10, 12.34, 123},
};

void Feed(const SimVarEntry& row, double value) {
    uint32_t type = SimVarDefinitions[row.definitionId].dataType;
    uint8_t datum[8] = {};
    if (type == SvFloat32) {
        float f = float(value);
        memcpy(datum, &f, 4);
    } else if (type == SvInt32) {
        int32_t i = int32_t(int64_t(value));
        memcpy(datum, &i, 4);
    } else {
        memcpy(datum, &value, 8);
    }
    ConvertSimVarDatum(row, datum, type == SvFloat64 ? 8 : 4);
}

TEST_F(Conversions, ReceiveTablePerCode) {
    for (const ReceiveCase& c : ReceiveCases) {
        SCOPED_TRACE(c.what);
        SimVarEntry& row = UseRow(c.code, c.def, c.length, c.scale);
        memset(OffsetReadImage + row.offset, 0x55, 16);
        Feed(row, c.value);
        int64_t got = 0;
        memcpy(&got, OffsetReadImage + row.offset, c.length);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(OffsetReadImage[row.offset + c.length], 0x55) << "nothing beyond the row";
    }
}

TEST_F(Conversions, ReceiveCode10AndMetres) {
    SimVarEntry& row = UseRow(10, 10, 8, 2);
    Feed(row, 25.0);
    EXPECT_EQ(PeekOffset<double>(uint16_t(row.offset)), 50.0);
    SimVarEntry& alt = UseRow(37, 10, 4);
    OffsetReadImage[0x0C18] = 2;
    Feed(alt, 1000.0);   // 304.8 m
    EXPECT_EQ(PeekOffset<int32_t>(uint16_t(alt.offset)), 305);
}

TEST_F(Conversions, AirspeedRowAndTheReadImage) {
    // The real row: 100 knots arrive as 12800; a client's 12800 goes out as 100
    // knots and the read image waits for the simulator's report.
    const SimVarEntry& row = Real(0x02BC);
    Feed(row, 100.0);
    EXPECT_EQ(PeekOffset<uint32_t>(0x02BC), 12800u);
    uint32_t w = 25600;
    Write(0x02BC, &w, 4);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].definition, 14u);
    EXPECT_EQ(sent[0].flags, 1u);   // tagged
    EXPECT_EQ(DatumIdOf(sent[0]), FindSimVarRow(0x02BC));
    EXPECT_EQ(ValueOf<double>(sent[0]), 200.0);
    EXPECT_EQ(PeekOffset<uint32_t>(0x02BC), 12800u);
}

TEST_F(Conversions, AdfFrequencySplitAcrossTwoWords) {
    const SimVarEntry& row = Real(0x0284);
    uint8_t datum[4];
    uint32_t bcd = 0x03855000;   // 385.5 kHz
    memcpy(datum, &bcd, 4);
    ConvertSimVarDatum(row, datum, 4);
    EXPECT_EQ(PeekOffset<uint16_t>(0x0284), 0x0385);
    EXPECT_EQ(PeekOffset<uint16_t>(0x0286), 0x0005);
    // The send side rebuilds the value from both words (a forced write: the row
    // is otherwise the radio actions' business).
    uint16_t word = 0x0385;
    Write(0x0284, &word, 2, true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].definition, 7u);
    EXPECT_EQ(ValueOf<int32_t>(sent[0]), 0x03855000);
}

TEST_F(Conversions, FlapPositionsAndPercentBitsAndLights) {
    const SimVarEntry& flaps = Real(0x3BF8);
    Feed(flaps, 0);
    EXPECT_EQ(PeekOffset<uint16_t>(0x3BFA), 16383);
    Feed(flaps, 100);
    EXPECT_EQ(PeekOffset<uint16_t>(0x3BFA), 255);
    EXPECT_EQ(FlapPositions, 64);

    const SimVarEntry& exit0 = Real(0x3367);
    Feed(exit0, 100.0);   // first value on a clear bit
    EXPECT_EQ(OffsetReadImage[0x3367] & 1, 1);
    Feed(exit0, 50.0);
    Feed(exit0, 40.0);    // falling
    EXPECT_EQ(OffsetReadImage[0x3367] & 1, 0);

    int32_t landing = FindSimVarRow(0x0D0C) + 2;
    ASSERT_STREQ(SimVarTable[landing].name, "LIGHT LANDING");
    Feed(SimVarTable[landing], 1);
    EXPECT_EQ(PeekOffset<uint16_t>(0x0D0C), 4);
    EXPECT_EQ(OffsetReadImage[0x028C], 1);
    EXPECT_EQ(OffsetReadImage[0x0280], 0);
}

TEST_F(Conversions, TimeNavFlagsPositionsAndXyz) {
    Feed(Real(0x0238), 37230);
    EXPECT_EQ(OffsetReadImage[0x0238], 10);
    EXPECT_EQ(OffsetReadImage[0x0239], 20);
    EXPECT_EQ(OffsetReadImage[0x023A], 30);
    EXPECT_TRUE(fStartedSim & 4);

    // NAV HAS NAV:1 is bit 3 inverted: no station sets it, and the derived byte
    // at 0x0C4A loses its "has nav" bit.
    int32_t hasNav = -1;
    for (int i = FindSimVarRow(0x0C4D); SimVarTable[i].offset == 0x0C4D; i++)
        if (strcmp(SimVarTable[i].name, "NAV HAS NAV:1") == 0) hasNav = i;
    ASSERT_GT(hasNav, 0);
    Feed(SimVarTable[hasNav], 0);
    EXPECT_EQ(OffsetReadImage[0x0C4D], 0x08);
    EXPECT_EQ(OffsetReadImage[0x0C4A], 0x00);
    Feed(SimVarTable[hasNav], 1);
    EXPECT_EQ(OffsetReadImage[0x0C4D], 0x00);
    EXPECT_EQ(OffsetReadImage[0x0C4A], 0x80);

    const SimVarEntry& dme = Real(0x0880);
    double lla[3] = {45.0, 90.0, 123.4};
    ConvertSimVarDatum(dme, lla, 24);
    EXPECT_EQ(PeekOffset<int32_t>(0x0880), 5000875);
    EXPECT_EQ(PeekOffset<int32_t>(0x0884), 1 << 30);
    EXPECT_EQ(PeekOffset<int16_t>(0x088A), 123);
    EXPECT_EQ(OffsetReadImage[0x088C], 0) << "2-byte altitude";

    double xyz[3] = {1.0, 2.0, 3.0};
    ConvertSimVarDatum(Real(0x3078), xyz, 24);
    for (uint8_t* image : {OffsetReadImage, OffsetWriteImage}) {
        double slot[3];
        memcpy(slot, image + 0x3078, 24);
        EXPECT_EQ(slot[0], 1.0);
        EXPECT_EQ(slot[1], 3.0);
        EXPECT_EQ(slot[2], 2.0);
    }
}

TEST_F(Conversions, RpmScalerNeedsAScaler) {
    const SimVarEntry& rpm = Real(0x2400);
    Feed(rpm, 2000.0);
    EXPECT_EQ(PeekOffset<double>(0x2400), 2000.0);
    EXPECT_EQ(PeekOffset<uint16_t>(0x08C8), 0) << "no scaler yet: nothing divided by zero";
    PokeOffset<uint16_t>(0x0898, 16384);
    Feed(rpm, 2000.0);
    EXPECT_EQ(PeekOffset<uint16_t>(0x08C8), 8000);
    EXPECT_EQ(PeekOffset<uint16_t>(0x0898), 16384) << "the scaler is not overwritten";
}

TEST_F(Conversions, ShortAndHostileData) {
    // A datum shorter than the row leaves zeros, never bytes from beyond it.
    SimVarEntry& row = UseRow(2, 16, 32);
    memset(OffsetReadImage + row.offset, 0x55, 40);
    ConvertSimVarDatum(row, "ABC", 3);
    EXPECT_STREQ(reinterpret_cast<char*>(OffsetReadImage + row.offset), "ABC");
    EXPECT_EQ(OffsetReadImage[row.offset + 31], 0);
    EXPECT_EQ(OffsetReadImage[row.offset + 32], 0x55);
    // NaN and huge values store something bounded rather than crash or hang.
    SimVarEntry& heading = UseRow(5, 10, 2);
    Feed(heading, 1e300);
    Feed(heading, std::nan(""));
    SimVarEntry& scaled = UseRow(28, 10, 2, 0);
    Feed(scaled, 5.0);
    EXPECT_EQ(PeekOffset<uint16_t>(uint16_t(scaled.offset)), 0);
}

// ---- the write handler --------------------------------------------------------

TEST_F(Conversions, ReadOnlyRowsGapsAndTheStartFlag) {
    // ENGINE TYPE is read-only: copied into the read image, not sent.
    uint8_t type = 1;
    Write(0x0609, &type, 1);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(OffsetReadImage[0x0609], 1);
    // A gap (0x0272 has no row) is copied too.
    uint8_t gap = 7;
    Write(0x0272, &gap, 1);
    EXPECT_EQ(OffsetReadImage[0x0272], 7);
    // The program's own ranges (code 1) are left to the special-offset actions.
    uint8_t own = 9;
    Write(0x0024, &own, 1);
    EXPECT_EQ(OffsetReadImage[0x0024], 0);
    // Before simulator data flows a write stays in the write image.
    fStartedSim = false;
    uint32_t remaining = 1;
    OffsetWriteImage[0x0272] = 8;
    EXPECT_EQ(WriteOffsetToSim(0x0272, &remaining, false, false), 0u);
    EXPECT_EQ(remaining, 0u);
    EXPECT_EQ(OffsetReadImage[0x0272], 7);
}

TEST_F(Conversions, PiecesFollowTheRows) {
    // A write from inside a gap into a row: first the gap, then the row.
    uint32_t remaining = 6;
    EXPECT_EQ(WriteOffsetToSim(0x02B2, &remaining, false, false), 0x02B4u);
    EXPECT_EQ(remaining, 4u);
    EXPECT_EQ(WriteOffsetToSim(0x02B4, &remaining, false, false), 0u);
    EXPECT_EQ(remaining, 0u);
}

TEST_F(Conversions, FuelValveBytesAreClamped) {
    int8_t v = 20;
    Write(0x08A2, &v, 1);
    EXPECT_EQ(int8_t(OffsetWriteImage[0x08A2]), 15);
    v = -20;
    Write(0x08A3, &v, 1);
    EXPECT_EQ(int8_t(OffsetWriteImage[0x08A3]), -15);
}

TEST_F(Conversions, BitGroupSendsOneDatumPerChangedBit) {
    uint8_t fire = 0x02;   // ENG ON FIRE:2
    Write(0x3366, &fire, 1);
    ASSERT_EQ(sent.size(), 1u);
    int32_t first = FindSimVarRow(0x3366);
    EXPECT_EQ(DatumIdOf(sent[0]), first + 1);
    EXPECT_EQ(ValueOf<int32_t>(sent[0]), 1);
    EXPECT_EQ(OffsetReadImage[0x3366], 0) << "this group waits for the simulator's report";
    OffsetReadImage[0x3366] = 0x02;   // the report
    Write(0x3366, &fire, 1);
    EXPECT_EQ(sent.size(), 1u) << "no bit changed";
    fire = 0x09;   // bit 0 on, bit 1 off, bit 3 on
    Write(0x3366, &fire, 1);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(DatumIdOf(sent[1]), first);
    EXPECT_EQ(DatumIdOf(sent[2]), first + 1);
    EXPECT_EQ(ValueOf<int32_t>(sent[2]), 0);
    EXPECT_EQ(DatumIdOf(sent[3]), first + 3);
    // Percentage bits go out as 0.0 or 100.0, and this group copies the piece.
    uint8_t exits = 0x04;
    Write(0x3367, &exits, 1);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(DatumIdOf(sent[4]), FindSimVarRow(0x3367) + 2);
    EXPECT_EQ(ValueOf<float>(sent[4]), 100.0f);
    EXPECT_EQ(OffsetReadImage[0x3367], 0x04);
}

TEST_F(Conversions, OldLightSwitchBytesDriveTheLightsWord) {
    LightsRecord record;
    OffsetWriteImage[0x0280] = 1;   // navigation, strobe and others on
    EXPECT_EQ(ApplyLightSwitches(&record, 0x0280, 1, false), 1);
    EXPECT_EQ(PeekOffset<uint16_t>(0x0D0C), 0x00A9);
    EXPECT_EQ(record.mask, 0x00A9u);
    EXPECT_EQ(ApplyLightSwitches(&record, 0x0280, 1, false), 0) << "nothing changed";
    OffsetWriteImage[0x0280] = 0;
    EXPECT_EQ(ApplyLightSwitches(&record, 0x0280, 1, false), 1);
    EXPECT_EQ(PeekOffset<uint16_t>(0x0D0C), 0);
}

TEST_F(Conversions, PositionBlockAndLatitudeAlone) {
    // 4 bytes at the on-ground word set the whole position, airspeed 0 on the ground.
    int64_t lat = int64_t(5000875) << 32;   // 45 degrees
    memcpy(OffsetWriteImage + 0x0560, &lat, 8);
    uint32_t onGround = 1;
    Write(0x055C, &onGround, 4);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].definition, 0xCAAAu);
    ASSERT_EQ(sent[0].data.size(), 56u);
    double sentLat;
    memcpy(&sentLat, sent[0].data.data(), 8);
    EXPECT_DOUBLE_EQ(sentLat, 45.0);
    uint32_t ground, speed;
    memcpy(&ground, sent[0].data.data() + 48, 4);
    memcpy(&speed, sent[0].data.data() + 52, 4);
    EXPECT_EQ(ground, 1u);
    EXPECT_EQ(speed, 0u);
    EXPECT_EQ(PeekOffset<int64_t>(0x0560), lat);

    // 8 bytes at 0x0560 alone send PLANE LATITUDE and do not set the position.
    sent.clear();
    Write(0x0560, &lat, 8);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].definition, 14u);
    EXPECT_DOUBLE_EQ(ValueOf<double>(sent[0]), 45.0);
}

TEST_F(Conversions, IndicatedAltitudeGoesOutInFeet) {
    int32_t feet = 4500;
    Write(0x3324, &feet, 4);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].definition, 10u);
    EXPECT_EQ(ValueOf<double>(sent[0]), 4500.0);
}

}  // namespace
