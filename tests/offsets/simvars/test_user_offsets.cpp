// "myOffsets.txt": rows added to the live SimVar table, and the lines refused.
#include <gtest/gtest.h>

#include <string>

#include "core/log.h"
#include "offsets/simvars/simvar_table.h"
#include "offsets/simvars/user_offsets.h"
#include "test_support.h"

namespace {

class UserOffsets : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        ASSERT_TRUE(EnsureSimVarTable());
        ResetMyOffsets();
        CloseLogFile();
        dir = FreshFolder(std::string("myoffsets_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        SetupFilePaths((dir + "TAVRIX7.exe").c_str());
        LogPathFolder[0] = 0;
        LogFolderState = 0;
        LogOptions = 1;
        StartNewLogFile(2);
    }
    void TearDown() override {
        CloseLogFile();
        ResetMyOffsets();
    }
    // Loads the text as the file and gives back the log.
    std::string Load(const std::string& text) {
        WriteTextFile(dir + "myOffsets.txt", text);
        LoadMyOffsetsFile((dir + "myOffsets.txt").c_str());
        CloseLogFile();
        return ReadTextFile(dir + "TAVRIX7.log");
    }
    const SimVarEntry* RowAt(uint32_t offset, const char* name) {
        for (int i = 1; i < SimVarRowCount; i++)
            if (SimVarTable[i].offset == offset && SimVarTable[i].name && strcmp(SimVarTable[i].name, name) == 0)
                return &SimVarTable[i];
        return nullptr;
    }
};

bool Has(const std::string& log, const char* text) { return log.find(text) != std::string::npos; }

TEST_F(UserOffsets, GoodRowsAreAddedInOrder) {
    std::string log = Load(
        "// my additions\n"
        "\n"
        "  0x66C0, 4, MY VAR, I32, number, w  \n"
        "x66C4,8,MY DOUBLE,F64,feet\n"
        "26312, 2, MY SHORT, F64, knots, r\n");
    EXPECT_TRUE(Has(log, "    Adding simvar 'MY VAR' to offset 66C0 (size 4, type 'I32') for read/write access")) << log;
    EXPECT_TRUE(Has(log, "    Adding simvar 'MY DOUBLE' to offset 66C4 (size 8, type 'F64') for read-only access"));
    EXPECT_TRUE(Has(log, "    Adding simvar 'MY SHORT' to offset 66C8 (size 2, type 'F64') for read-only access"));
    EXPECT_NE(SimVarTable, BuiltInSimVarTable);
    EXPECT_EQ(SimVarRowCount, BuiltInSimVarRows + 2 + 3);
    const SimVarEntry* var = RowAt(0x66C0, "MY VAR");
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->length, 4u);
    EXPECT_EQ(var->definitionId, 7u);
    EXPECT_EQ(var->code, 2u);
    EXPECT_EQ(var->flags, 0x40200u);
    EXPECT_STREQ(var->units, "number");
    EXPECT_EQ(RowAt(0x66C4, "MY DOUBLE")->code, 2u);
    EXPECT_EQ(RowAt(0x66C4, "MY DOUBLE")->flags, 0x8u);
    EXPECT_EQ(RowAt(0x66C8, "MY SHORT")->code, 3u);
    for (int i = 2; i < SimVarRowCount; i++) ASSERT_LE(SimVarTable[i - 1].offset, SimVarTable[i].offset);
    EXPECT_EQ(SimVarTable[SimVarRowCount - 1].offset, 0x10000u);
    EXPECT_EQ(SimVarTable[SimVarRowCount].offset, 0u);
}

TEST_F(UserOffsets, RefusedLinesAreLoggedAndTheRestLoads) {
    std::string log = Load(
        "0x0560, 8, MY LAT, F64, degrees\n"                 // overlaps PLANE LATITUDE
        "0x66C0, 100, BIG INT, I32, number\n"               // does not fit an INT32
        "0x66C0, 12, LONG TEXT, S8, -\n"                    // does not fit a STRING8
        "0x66D4, 24, MY XYZ, XYZ, feet\n"                   // not 8-aligned
        "0x66C0, 4, MY TYPE, Q32, number\n"
        "0x66C0, 0, NO SIZE, I32, number\n"
        "0xFFF0, 32, AT END, S32, -\n"
        "0x66C0, 4, MISSING FIELDS\n"
        "0x66C0, 4, " + std::string(64, 'N') + ", I32, number\n"
        "0x66C0, 4, MY VAR, I32XY, number\n"
        "0x66C0, 4, MY VAR, I32, abcdefghijklmnopq\n"
        "0x66E0, 24, GOOD XYZ, XYZ, feet\n");
    EXPECT_TRUE(Has(log, "*** myOffsets.txt: Offset entry 0x 560 (size 8) overlaps with existing offset 0x 560 (size 8) "
                         "and will not be added ***")) << log;
    EXPECT_TRUE(Has(log, "*** myOffsets.txt: Size 100 does not fit type 'I32' for offset entry 0x66C0 and will not be added ***"));
    EXPECT_TRUE(Has(log, "*** myOffsets.txt: Size 12 does not fit type 'S8' for offset entry 0x66C0 and will not be added ***"));
    EXPECT_TRUE(Has(log, "*** myOffsets.txt: XYZ offset entry 0x66D4 must be 8-byte aligned and will not be added ***"));
    EXPECT_TRUE(Has(log, "*** myOffsets.txt: Invalid type 'Q32' specified for offset entry 0x66C0 and will not be added ***"));
    EXPECT_TRUE(Has(log, "*** myOffsets.txt: Invalid size '0' specified for offset entry 0x66C0 and will not be added ***"));
    EXPECT_TRUE(Has(log, "*** myOffsets.txt: Invalid offset entry 0xFFF0 - must be > 0 and < 0x10000  ***"));
    EXPECT_TRUE(Has(log, "*** myOffsets.txt: invalid entry - ignored: '0x66C0, 4, MISSING FIELDS'"));
    EXPECT_TRUE(Has(log, "*** myOffsets.txt: simvar name too long - ignored: 'NNNN"));
    EXPECT_TRUE(Has(log, "*** myOffsets.txt: simvar type not valid - ignored: 'I32XY'"));
    EXPECT_TRUE(Has(log, "*** myOffsets.txt: simvar units too long - ignored: 'abcdefghijklmnopq'"));
    EXPECT_TRUE(Has(log, "    Adding simvar 'GOOD XYZ' to offset 66E0 (size 24, type 'XYZ') for read-only access"));
    EXPECT_EQ(SimVarRowCount, BuiltInSimVarRows + 2 + 1);
}

TEST_F(UserOffsets, SecondRowForOneOffsetIsNotTestedAgainstTheFirst) {
    std::string log = Load("0x66C0, 4, FIRST, I32, number, w\n0x66C0, 4, SECOND, I32, number, w\n");
    EXPECT_NE(RowAt(0x66C0, "FIRST"), nullptr);
    EXPECT_NE(RowAt(0x66C0, "SECOND"), nullptr);
}

TEST_F(UserOffsets, PositionRowsAreReadOnlyAndLaidOutInTheirOwnBytes) {
    std::string log = Load("0x66C0, 12, MY POS, LLA, degrees, w\n");
    EXPECT_TRUE(Has(log, "    Adding simvar 'MY POS' to offset 66C0 (size 12, type 'LLA') for read-only access")) << log;
    const SimVarEntry* pos = RowAt(0x66C0, "MY POS");
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->code, 39u);
    EXPECT_EQ(pos->secondOffset, 0x66C4u);
    EXPECT_EQ(pos->thirdOffset, 0x66C8u);
}

TEST_F(UserOffsets, NoFileIsInformationOnly) {
    LoadMyOffsetsFile((dir + "myOffsets.txt").c_str());
    CloseLogFile();
    std::string log = ReadTextFile(dir + "TAVRIX7.log");
    EXPECT_TRUE(Has(log, ("Offset file '" + dir + "myOffsets.txt' not found (info only)").c_str())) << log;
    EXPECT_EQ(SimVarTable, BuiltInSimVarTable);
    EXPECT_EQ(SimVarRowCount, BuiltInSimVarRows + 2);
}

}  // namespace
