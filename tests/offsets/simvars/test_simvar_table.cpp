// Invariants of the built-in SimVar table as the program builds it from its row file.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "offsets/simvars/simvar_table.h"

namespace {

std::string Name(const SimVarEntry& r) { return r.name ? r.name : "-"; }

class SimVarTableInvariants : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EnsureSimVarTable()); }
    const SimVarEntry& Row(int i) { return BuiltInSimVarTable[i]; }
    bool IsBitCode(uint32_t c) { return c == 14 || c == 15 || (c >= 29 && c <= 36) || c == 43 || c == 44; }
};

TEST_F(SimVarTableInvariants, EndRowsAndCount) {
    EXPECT_EQ(SimVarTable, BuiltInSimVarTable);
    EXPECT_EQ(SimVarRowCount, BuiltInSimVarRows + 2);
    EXPECT_EQ(Row(0).offset, 0u);
    EXPECT_EQ(Row(0).length, 0u);
    EXPECT_STREQ(Row(0).name, "LIGHTS via 0D0C");
    EXPECT_EQ(Row(1).offset, 0x0020u);
    EXPECT_EQ(Row(BuiltInSimVarRows).offset, 0xF070u);
    EXPECT_EQ(Row(BuiltInSimVarRows + 1).offset, 0x10000u);
    SimVarEntry zero{};
    EXPECT_EQ(memcmp(&Row(BuiltInSimVarRows + 2), &zero, sizeof zero), 0);
    int noVariable = 0;
    for (int i = 1; i <= BuiltInSimVarRows; i++) noVariable += Row(i).name == nullptr;
    EXPECT_EQ(noVariable, 77);
    // Every row says whether its encoding was given or chosen; the given ones are
    // the telling rows; one row and the exits group of 0x3424 (read-only, so
    // that writes reach the special offsets) were mended.
    int given = 0, mended = 0;
    for (int i = 1; i <= BuiltInSimVarRows; i++) {
        given += strcmp(SimVarRowBasis(i), "given") == 0;
        mended += strcmp(SimVarRowBasis(i), "mended") == 0;
    }
    EXPECT_EQ(given, 27);
    EXPECT_EQ(mended, 9);
}

// Writes to these offsets must reach the special-offset handler: no row that
// covers one may be sent as a SimVar write (rows that turn writable only with
// WriteAxesDirect aside).
TEST_F(SimVarTableInvariants, TriggerOffsetsAreNotWritable) {
    static const uint32_t triggers[] = {
        0x0024, 0x0238, 0x0239, 0x023A, 0x023B, 0x023C, 0x023E, 0x0240, 0x0250, 0x0262, 0x0278, 0x0284, 0x0290, 0x029C,
        0x02B2, 0x02C0, 0x02D4, 0x02FB, 0x0328, 0x0330, 0x034C, 0x034E, 0x0350, 0x0352, 0x0354, 0x0356, 0x0378, 0x0497,
        0x04A0, 0x05C4, 0x05D8, 0x05DC, 0x05E4, 0x05EB, 0x07BC, 0x07C0, 0x07C4, 0x07C8, 0x07CC, 0x07D0, 0x07D4, 0x07D8,
        0x07E2, 0x07E8, 0x07EC, 0x07F2, 0x07FC, 0x0800, 0x0804, 0x0808, 0x0810, 0x0818, 0x0822, 0x088C, 0x088E, 0x0890,
        0x0892, 0x089A, 0x08B2, 0x0924, 0x092A, 0x0AF8, 0x0B03, 0x0B20, 0x0B4A, 0x0B4B, 0x0B50, 0x0B58, 0x0B62, 0x0B63,
        0x0B6B, 0x0BB2, 0x0BB6, 0x0BBA, 0x0BBE, 0x0BC0, 0x0BC4, 0x0BC8, 0x0BCC, 0x0BD0, 0x0BDC, 0x0BE8, 0x0BFD, 0x0C00,
        0x0C06, 0x0C1A, 0x0C3E, 0x0C4E, 0x0C6C, 0x0D70, 0x132C, 0x2054, 0x208C, 0x2434, 0x2438, 0x243C, 0x2440, 0x2538,
        0x29F0, 0x2A90, 0x2E04, 0x2E80, 0x2EB7, 0x2EC7, 0x2EC8, 0x2EE0, 0x2F58, 0x2F80, 0x2FE0, 0x3100, 0x3109, 0x310A,
        0x3110, 0x3118, 0x3122, 0x3123, 0x3125, 0x3126, 0x31F4, 0x3200, 0x320F, 0x3210, 0x32F8, 0x3308, 0x337C, 0x337D,
        0x3400, 0x341A, 0x341C, 0x341E, 0x3424, 0x3540, 0x3541, 0x3542, 0x3590, 0x3880, 0x3B78, 0x3B98, 0x3F00, 0x7360,
        0x8670, 0x86A0,
    };
    for (uint32_t t : triggers) {
        for (int i = 1; i <= BuiltInSimVarRows; i++) {
            const SimVarEntry& r = Row(i);
            if (t < r.offset || t >= r.offset + (r.length ? r.length : 1)) continue;
            bool writable = (r.flags & SvWrOk) && !(r.flags & SvReadOnly) && (r.flags & SvSimWrite) && !(r.flags & SvWriteBlocked);
            EXPECT_TRUE(!writable || (r.flags & SvWrtOk)) << std::hex << t << " " << Name(r);
        }
    }
}

TEST_F(SimVarTableInvariants, SortedAndInsideTheOffsetArea) {
    for (int i = 2; i <= BuiltInSimVarRows; i++) EXPECT_LE(Row(i - 1).offset, Row(i).offset) << "row " << i;
    for (int i = 1; i <= BuiltInSimVarRows; i++) {
        const SimVarEntry& r = Row(i);
        EXPECT_LE(r.offset + r.length, 0x10000u) << Name(r);
        EXPECT_LT(r.secondOffset, 0x10000u) << Name(r);
        EXPECT_LT(r.thirdOffset, 0x10000u) << Name(r);
        // Only the program's own ranges and the paired frequency words lack a definition.
        if (!r.definitionId) {
            EXPECT_TRUE(r.code == 1 || r.code == 14 || r.code == 23) << std::hex << r.offset;
        } else {
            EXPECT_NE(r.name, nullptr) << std::hex << r.offset;
        }
        EXPECT_STRNE(SimVarRowBasis(i), "") << std::hex << r.offset;
    }
}

TEST_F(SimVarTableInvariants, BitGroupsAreWellFormed) {
    int groups = 0;
    for (int i = 1; i <= BuiltInSimVarRows; i++) {
        const SimVarEntry& r = Row(i);
        if (r.length != 0) {
            if (r.flags & SvNextBit) {
                groups++;
                EXPECT_TRUE(IsBitCode(r.code)) << std::hex << r.offset;
                EXPECT_EQ(Row(i + 1).length, 0u) << "a group has at least two rows: " << std::hex << r.offset;
            }
            continue;
        }
        const SimVarEntry& prev = Row(i - 1);
        EXPECT_TRUE(r.flags & SvNextBit) << Name(r);
        EXPECT_EQ(r.offset, prev.offset) << Name(r);
        EXPECT_EQ(r.code, prev.code) << Name(r);
        EXPECT_GT(r.index, prev.index) << Name(r);
    }
    for (int i = 1; i <= BuiltInSimVarRows; i++) {
        const SimVarEntry& r = Row(i);
        if (!IsBitCode(r.code) || !r.definitionId) continue;
        // The bit must lie in the group's word.
        uint32_t bytes = r.code == 15 ? 4 : r.code == 14 ? 2 : 1;
        EXPECT_GE(r.index, 0) << Name(r);
        EXPECT_LT(r.index, int(bytes * 8)) << Name(r);
    }
    EXPECT_EQ(groups, 12);
}

// Which definition data types each conversion code reads on receive.
TEST_F(SimVarTableInvariants, EachCodeMatchesItsDefinitionsDataType) {
    auto allowed = [](uint32_t code, uint32_t type) {
        switch (code) {
        case 1: return type == 0;
        case 14: case 23: return type == 0 || type == SvInt32;
        case 13: case 15: case 16: case 29: case 30: case 31: case 32: case 36: case 38: case 43: case 44:
            return type == SvInt32;
        case 4: case 5: case 6: case 24: case 27: case 33: case 34: case 35:
            return type == SvFloat32 || type == SvFloat64;
        case 39: return type == SvLatLonAlt;
        case 40: return type == SvXyz;
        case 2: return type != 0;
        default: return type == SvFloat64;   // every other code computes from a double
        }
    };
    for (int i = 1; i <= BuiltInSimVarRows; i++) {
        const SimVarEntry& r = Row(i);
        ASSERT_LE(r.definitionId, SimVarDefinitionCount);
        uint32_t type = r.definitionId ? SimVarDefinitions[r.definitionId].dataType : 0;
        EXPECT_TRUE(allowed(r.code, type)) << std::hex << r.offset << " " << Name(r) << " code " << std::dec << r.code
                                          << " def " << r.definitionId;
        // A row that copies the datum's bytes never takes more than the datum has.
        if (r.code == 2 && r.definitionId) {
            EXPECT_LE(r.length, SimVarValueSize(r.definitionId)) << Name(r);
        }
    }
}

TEST_F(SimVarTableInvariants, OverlapsOnlyFromTheAllowList) {
    // Several variables read one offset (different engine kinds, or one flag byte),
    // and the derived NAV flag words share a byte with the TO/FROM flags.
    const std::set<std::pair<uint32_t, uint32_t>> allowed = {
        {0x0C4A, 0x0C4B}, {0x0C5A, 0x0C5B},
        {0x32FC, 0x3308},   // two of the program's own ranges
        {0x08A0, 0x08A0}, {0x0938, 0x0938}, {0x09D0, 0x09D0}, {0x0A68, 0x0A68},
        {0x08F0, 0x08F0}, {0x0988, 0x0988}, {0x0A20, 0x0A20}, {0x0AB8, 0x0AB8},
        {0x0C4D, 0x0C4D}, {0x0C70, 0x0C70},
        {0x2400, 0x2400}, {0x2408, 0x2408}, {0x2500, 0x2500}, {0x2508, 0x2508},
        {0x2600, 0x2600}, {0x2608, 0x2608}, {0x2700, 0x2700}, {0x2708, 0x2708},
    };
    std::set<std::pair<uint32_t, uint32_t>> found;
    for (int i = 1; i <= BuiltInSimVarRows; i++) {
        const SimVarEntry& a = Row(i);
        if (!a.length) continue;
        for (int j = i + 1; j <= BuiltInSimVarRows && Row(j).offset < a.offset + a.length; j++) {
            if (!Row(j).length) continue;   // later bits of a group
            found.insert({a.offset, Row(j).offset});
        }
    }
    for (const auto& p : found)
        EXPECT_TRUE(allowed.count(p)) << std::hex << "0x" << p.first << " overlaps 0x" << p.second;
    // The speed slot index is 3 bytes so that the static-source byte keeps its own row.
    int32_t speedSlot = FindSimVarRow(0x0298);
    ASSERT_GT(speedSlot, 0);
    EXPECT_EQ(SimVarTable[speedSlot].length, 3u);
    EXPECT_STREQ(SimVarRowBasis(speedSlot), "mended");
    EXPECT_STREQ(SimVarTable[FindSimVarRow(0x029B)].name, "ALTERNATE STATIC SOURCE OPEN");
}

struct Telling {
    uint32_t offset, length;
    int32_t index;
    uint32_t def, code;
    uint64_t flags;
    const char* units;
    const char* name;
    float epsilon;
    uint32_t second;
    float scale;
    uint32_t third;
};

const Telling TellingRows[] = {
    {0x0020, 4, 0, 10, 8, 0x40, "m", "GROUND ALTITUDE", 0.002f, 0, 256, 0},
    {0x0024, 256, 0, 0, 1, 0x40000, nullptr, nullptr, 0, 0, 0, 0},
    {0x0238, 3, 0, 3, 13, 0x40000, "seconds", "LOCAL TIME", 0, 0, 0, 0},
    {0x0280, 1, 0, 0, 14, 0x40000, nullptr, nullptr, 0, 0, 0, 0},
    {0x0284, 2, 0, 7, 23, 0x4000000000000, "Frequency ADF BCD32", "ADF STANDBY FREQUENCY:1", 0, 0x0286, 0, 0},
    {0x0286, 2, 0, 0, 23, 0, nullptr, nullptr, 0, 0x0284, 0, 0},
    {0x02BC, 4, 0, 14, 8, 0x40200, "knots", "AIRSPEED INDICATED", 0.01f, 0, 128, 0},
    {0x0560, 8, 0, 14, 11, 0x800000040220, "degrees", "PLANE LATITUDE", 0.000003f, 0, 0, 0},
    {0x0570, 8, 0, 14, 9, 0x800000040220, "meters", "PLANE ALTITUDE", 0.02f, 0, 4294967296.0f, 0},
    {0x0880, 8, 0, 21, 39, 0x10008, "degrees", "NAV DME LATLONALT:1", 0, 0x0884, 0, 0x088A},
    {0x0898, 2, 0, 10, 25, 0x8040200, "percent", "TURB ENG N1:1", 0.09f, 0, 0, 0x2000},
    {0x08B8, 2, 0, 10, 28, 0x40200, "celsius", "GENERAL ENG OIL TEMPERATURE:1", 0.9f, 0, 140, 0},
    {0x0BB2, 2, 0, 10, 8, 0x1000002440020, "position", "ELEVATOR POSITION", 0.005f, 0, 16384, 0},
    {0x0BC0, 2, 0, 10, 8, 0x840020, "percent", "ELEVATOR TRIM PCT", 0.005f, 0, 163.84f, 0},
    {0x0BC4, 2, 0, 10, 8, 0x448000, "position", "BRAKE LEFT POSITION", 0.005f, 0, 32767, 0},
    {0x0BD0, 4, 0, 10, 8, 0x404040000, "position", "SPOILERS HANDLE POSITION", 0.005f, 0, 16384, 0},
    {0x0C4D, 1, -3, 3, 16, 0x8, "Bool", "NAV HAS NAV:1", 0, 0x0C4A, 0, 0},
    {0x0D0C, 2, 0, 3, 14, 0x40800, "Bool", "LIGHT NAV", 0, 0, 0, 0},
    {0x0D0C, 0, 9, 3, 14, 0x40800, "Bool", "LIGHT CABIN", 0, 0, 0, 0},
    {0x126C, 4, 0, 3, 2, 0x300000008, "pounds", "FUEL TOTAL QUANTITY WEIGHT", 0.09f, 0, 0, 0},
    {0x2400, 8, 0, 10, 2, 0x40600, "rpm", "PROP RPM:1", 0.9f, 0x0898, 0, 0x08C8},
    {0x2480, 128, 0, 18, 2, 0x8000000000008, "number", "LIVERY NAME", 0, 0, 0, 0},
    {0x3078, 24, 0, 24, 40, 0x40000, "feet per second squared", "STRUCT BODY ROTATION ACCELERATION", 0.0009f, 0, 0, 0},
    {0x3366, 1, 0, 7, 32, 0x10000040A00, "Bool", "ENG ON FIRE:1", 0, 0, 0, 0},
    {0x3367, 1, 0, 9, 33, 0x40A00, "percent", "EXIT OPEN:0", 0, 0, 0, 0},
    {0x3BF8, 2, 0, 3, 38, 0x8, "number", "FLAPS NUM HANDLE POSITIONS", 0, 0x3BFA, 0, 0},
    {0x6004, 4, 1, 3, 15, 0x808, "Bool", "GPS IS ACTIVE FLIGHT PLAN", 0, 0, 0, 0},
};

TEST_F(SimVarTableInvariants, TellingRowsMatchFieldByField) {
    for (const Telling& t : TellingRows) {
        const SimVarEntry* found = nullptr;
        int position = 0;
        for (int i = 1; i <= BuiltInSimVarRows && !found; i++) {
            const SimVarEntry& r = Row(i);
            bool sameName = t.name ? (r.name && strcmp(r.name, t.name) == 0) : r.name == nullptr;
            if (r.offset == t.offset && sameName) found = &r, position = i;
        }
        ASSERT_NE(found, nullptr) << std::hex << t.offset;
        const SimVarEntry& r = *found;
        SCOPED_TRACE(::testing::Message() << std::hex << "0x" << t.offset << " " << Name(r));
        EXPECT_EQ(r.length, t.length);
        EXPECT_EQ(r.index, t.index);
        EXPECT_EQ(r.definitionId, t.def);
        EXPECT_EQ(r.code, t.code);
        EXPECT_EQ(r.flags, t.flags);
        EXPECT_STREQ(r.units, t.units);
        EXPECT_FLOAT_EQ(r.epsilon, t.epsilon);
        EXPECT_EQ(r.secondOffset, t.second);
        EXPECT_FLOAT_EQ(r.scale, t.scale);
        EXPECT_EQ(r.thirdOffset, t.third);
        EXPECT_STREQ(SimVarRowBasis(position), "given");
    }
}

TEST_F(SimVarTableInvariants, DefinitionsAndMirrors) {
    EXPECT_EQ(SimVarDefinitions[14].dataType, uint32_t(SvFloat64));
    EXPECT_EQ(SimVarDefinitions[14].itemSize, 12u);
    EXPECT_EQ(SimVarDefinitions[20].itemSize, 264u);
    EXPECT_EQ(SimVarDefinitions[21].dataType, uint32_t(SvLatLonAlt));
    EXPECT_EQ(SimVarDefinitions[24].period, uint32_t(PeriodSimFrame));
    EXPECT_EQ(SimVarTable[FindSimVarRow(0x02BC)].mirror, &MirrorAirspeedIndicated);
    EXPECT_EQ(SimVarTable[FindSimVarRow(0x0C50)].mirror, &MirrorNavRadial1);
    EXPECT_EQ(SimVarTable[FindSimVarRow(0x6040)].mirror, &MirrorGpsGroundMagneticTrack);
}

}  // namespace
