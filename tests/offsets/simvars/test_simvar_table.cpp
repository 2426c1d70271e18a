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
    // the telling rows, and one row was mended.
    int given = 0, mended = 0;
    for (int i = 1; i <= BuiltInSimVarRows; i++) {
        given += strcmp(SimVarRowBasis(i), "given") == 0;
        mended += strcmp(SimVarRowBasis(i), "mended") == 0;
    }
    EXPECT_EQ(given, 27);
    EXPECT_EQ(mended, 1);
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
