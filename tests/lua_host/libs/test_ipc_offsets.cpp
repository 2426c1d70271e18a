// The ipc offset functions in plug-ins on real threads: the bytes each writer
// stores, what each reader returns, structures, bits, virtual buttons, the
// macro area, the write notices, and the errors of hostile arguments.
#include "plugin_fixture.h"

#include <cstdio>
#include <vector>

#include "core/log.h"
#include "offsets/ipc/offset_images.h"

namespace {

class IpcOffsets : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        memset(OffsetSideBuffer, 0, SideBufferSize);
    }
    static std::string Hex(const uint8_t* p, size_t n) {
        std::string s;
        char b[4];
        for (size_t i = 0; i < n; i++) {
            snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
            s += b;
        }
        return s;
    }
};

// Each call writes at its own 16-byte slot of a field filled with 0xEE.
TEST_F(IpcOffsets, WritersStoreTheValueInTheirForm) {
    struct Case {
        const char* call;   // %X is the slot's offset
        const char* bytes;
    } cases[] = {
        {"ipc.writeUB(0x%X, 300)", "2C EE"},
        {"ipc.writeSB(0x%X, -1)", "FF EE"},
        {"ipc.writeUW(0x%X, 0x1234)", "34 12 EE"},
        {"ipc.writeSW(0x%X, '12.9')", "0C 00 EE"},
        {"ipc.writeUD(0x%X, -1)", "FF FF FF FF EE"},
        {"ipc.writeSD(0x%X, -2)", "FE FF FF FF EE"},
        {"ipc.writeDD(0x%X, -2)", "FE FF FF FF FF FF FF FF EE"},
        {"ipc.writeDD(0x%X, 2^40 + 3)", "03 00 00 00 00 01 00 00 EE"},
        {"ipc.writeFLT(0x%X, 1.5)", "00 00 C0 3F EE"},
        {"ipc.writeDBL(0x%X, 1.5)", "00 00 00 00 00 00 F8 3F EE"},
        {"ipc.writeUB(0x%X, 0/0)", "00 EE"},
        {"ipc.writeUD(0x%X, 1e300)", "FF FF FF FF EE"},
        {"ipc.writeUD(0x%X, -1e300)", "00 00 00 00 EE"},
        {"ipc.writeUD(0x%X, 1/0)", "FF FF FF FF EE"},
        {"ipc.writeUW(0x%X, {})", "00 00 EE"},
        {"ipc.writeUW(0x%X)", "00 00 EE"},
        {"ipc.writeUW(0x%X, '0x10')", "10 00 EE"},
        {"ipc.writeSTR(0x%X, 'abc')", "61 62 63 00 EE"},
        {"ipc.writeSTR(0x%X, 'abcdef', 3)", "61 62 63 EE"},
        {"ipc.writeSTR(0x%X, 'ab', 4)", "61 62 00 00 EE"},
        {"ipc.writeSTR(0x%X, nil, 3)", "00 00 00 EE"},
        {"ipc.writeSTR(0x%X, 12, 3)", "31 32 00 EE"},
        {"ipc.writeSTR(0x%X, 'a\\0b')", "61 00 62 00 EE"},
        {"ipc.writeSTR(0x%X, 'abc', 0)", "EE"},
        {"ipc.writeSTR(0x%X, 'abc', -4)", "EE"},
    };
    const uint32_t base = 0x6600;
    memset(OffsetWriteImage + base, 0xEE, 16 * std::size(cases));
    std::string chunk;
    char call[128];
    for (size_t i = 0; i < std::size(cases); i++) {
        snprintf(call, sizeof call, cases[i].call, base + 16 * static_cast<unsigned>(i));
        chunk += std::string(call) + "\n";
    }
    EXPECT_EQ(RunChunk(*this, chunk), "");
    for (size_t i = 0; i < std::size(cases); i++) {
        size_t n = (strlen(cases[i].bytes) + 1) / 3;
        EXPECT_EQ(Hex(OffsetWriteImage + base + 16 * i, n), cases[i].bytes) << cases[i].call;
    }
}

TEST_F(IpcOffsets, ReadersReturnTheReadImage) {
    const uint8_t bytes[] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F, 'a',  0,    'b',  0};
    memcpy(OffsetReadImage + 0x66C0, bytes, sizeof bytes);
    OffsetReadImage[0x3340] = 0x11;
    OffsetReadImage[0x0D0C] = 0x22;
    std::string out = RunChunk(*this,
                               "for _, f in ipairs({'readUB','readSB','readUW','readSW','readUD','readSD','readDD'}) do\n"
                               "  ipc.log(f .. ' ' .. string.format('%.0f', ipc[f](0x66C0))) end\n"
                               "ipc.log('FLT ' .. ipc.readFLT(0x66C8) .. ' DBL ' .. ipc.readDBL(0x66CC))\n"
                               "local s = ipc.readSTR(0x66D4, 4) ipc.log('STR ' .. #s .. ' ' .. s:gsub('%z', '0'))\n"
                               "ipc.log('empty [' .. ipc.readSTR(0x66D4, -3) .. '][' .. ipc.readSTR(0x66D4, 0) .. ']')\n"
                               "ipc.log('hex ' .. ipc.readUB('3340') .. ' dec ' .. ipc.readUB(3340))\n"
                               "ipc.log('numeric text ' .. ipc.readUB('3340xyz'))\n");
    EXPECT_EQ(out,
              "readUB 254\nreadSB -2\nreadUW 65534\nreadSW -2\nreadUD 4294967294\nreadSD -2\nreadDD -2\n"
              "FLT 1.5 DBL 1.5\nSTR 4 a0b0\nempty [][]\nhex 17 dec 34\nnumeric text 17\n");
}

TEST_F(IpcOffsets, HostileArgumentsGiveTheirErrorsAndThePluginGoesOn) {
    const CallCase cases[] = {
        {"ipc.readUD(0xFFFC)", ""},
        {"ipc.readUD(0xFFFD)", "Bad IPC offset, parameter 1"},
        {"ipc.readUB(-1)", "Bad IPC offset, parameter 1"},
        {"ipc.readUB(0x10000)", "Bad IPC offset, parameter 1"},
        {"ipc.readUB({})", "Bad IPC offset, parameter 1"},
        {"ipc.readUB()", "Bad IPC offset, parameter 1"},
        {"ipc.readUB(1e300)", "Bad IPC offset, parameter 1"},
        {"ipc.readUB(-1/0)", "Bad IPC offset, parameter 1"},
        {"ipc.readUB(0/0)", ""},
        {"ipc.readUB('FFFFFFFFFFFFFFFFFFFFFFFF')", "Bad IPC offset, parameter 1"},
        {"ipc.readSTR(0xFFF0, 0x11)", "Bad IPC offset, parameter 1"},
        {"ipc.readSTR(0, 1e300)", "Bad IPC offset, parameter 1"},
        {"ipc.readSTR(0, -1e300)", ""},
        {"ipc.writeUD(0xFFFD, 1)", "Bad IPC offset, parameter 1"},
        {"ipc.writeSTR(0xFFF0, 'x', 1e300)", "Bad IPC offset, parameter 1"},
        {"ipc.writeSTR(0x6600, string.rep('s', 1000000))", "Bad IPC offset, parameter 1"},
        {"ipc.writeSTR(0x6600, string.rep('s', 1000000), 8)", ""},
        {"ipc.setbitsUD(0xFFFE, 1)", "Bad IPC offset, parameter 1"},
        {"ipc.readStruct(0x3000, '2XX')", "Bad readStruct parameter 2"},
        {"ipc.readStruct(0x3000, 'UB', 0x3001, '-1UB')", "Bad readStruct parameter 4"},
        {"ipc.readStruct(0x3000, 0x3001)", "Bad readStruct parameter 2"},
        {"ipc.readStruct(0x3000, 'UB', 0x10000, 'UB')", "Bad IPC offset, parameter 3"},
        {"ipc.writeStruct(0x3000, ' 1UB', 1)", "Bad writeStruct parameter 2"},
        {"ipc.writeStruct(0x3000, 'UB', 1, 0x3000, 'ZZ')", "Bad writeStruct parameter 5"},
        {"ipc.readStruct(0x3000, '99999999999999999999999UB')", "too many results"},
        {"ipc.readStruct(0xFF00, '99999999999999999999999UB')", ""},
        {"ipc.readStruct(0, '99999999999999999999999STR')", ""},
        {"ipc.readStruct(0, '65536STR')", ""},
        {"ipc.writeStruct(0x6600, '99999999999999999999999UB')", ""},
        {"ipc.writeStruct(0x6600, '99999999999999999999999STR', 'x')", ""},
        {"ipc.writeStruct()", "Bad IPC offset, parameter 1"},
        {"ipc.btnPress(1e300) ipc.btnPress(-1) ipc.btnToggle(0/0)", ""},
        {"ipc.macro(string.rep('m', 1000000), 1e300)", ""},
        {"ipc.macro({})", ""},
    };
    // The plug-in and its offsets still answer afterwards.
    ExpectCallResults(*this, "", cases, std::size(cases));
    EXPECT_EQ(RunChunk(*this, "ipc.log(type(ipc.readUB(0x3000)))"), "number\n");
}

TEST_F(IpcOffsets, StructuresReadAndWriteRunsWithOneNoticeEach) {
    const uint8_t words[] = {0x01, 0x00, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    memcpy(OffsetReadImage + 0x3000, words, sizeof words);
    OffsetReadImage[0x4000] = 7;
    OffsetReadImage[0x4001] = 8;
    OffsetReadImage[0x4002] = 9;
    OffsetReadImage[0x4003] = 0;
    OffsetReadImage[0xFFFE] = 5;
    OffsetReadImage[0xFFFF] = 6;
    LogOptions |= LogBit(2);
    std::string out = RunChunk(
        *this,
        "ipc.log(table.concat({ipc.readStruct(0x3000, '2UW', '1DBL')}, ','))\n"
        "ipc.log(table.concat({ipc.ReadStruct(0x3000, 'UW', 0x4000, '3UB')}, ','))\n"
        "ipc.log(table.concat({ipc.readStruct('FFFE', '3UB')}, ','))\n"
        "ipc.log(table.concat({ipc.readStruct(0x4000, '2ub', 'sb', '0UB')}, ','))\n"
        "ipc.log(select('#', ipc.readStruct(0xFFFE, '4STR', 'UB')))\n"
        "ipc.log(table.concat({ipc.readStruct(0x4000, '3STR', 0xFFFF, '2UB', 0x4000, 'UB')}, ','))\n"
        "ipc.writeStruct(0x3100, 2, 'UB')\n"   // a number after the offset is a bad spec
        "");
    // The last line errors: everything before it was read.
    EXPECT_NE(out.find("1,2,1\n1,7,8,9\n5,6\n7,8,9,0\n0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Bad writeStruct parameter 2"), std::string::npos) << out;
    EXPECT_NE(out.find("\x07\x08\x09,6"), std::string::npos) << out;

    size_t before = Log().size();
    memset(OffsetWriteImage + 0x6600, 0xEE, 32);
    out = RunChunk(*this,
                   "ipc.writeStruct(0x6600, '2UB', 1, 2, 0x6610, '1UD', 7)\n"
                   "ipc.writeStruct(0x6608, '4STR', 'abcdef', '4STR', 'ab', 'SW', -2)\n"
                   "ipc.writeStruct(0xFFFE, '3UB', 1, 2, 3, 0x6618, 'UB', 9)\n"
                   "ipc.writeStruct(0x6619, '3UB', 4)\n");
    EXPECT_EQ(out, "");
    std::string log = Log().substr(before);
    EXPECT_NE(log.find("WRITElua 6600,   2 bytes: 01 02"), std::string::npos) << log;
    EXPECT_NE(log.find("WRITElua 6610,   4 bytes: 07 00 00 00"), std::string::npos) << log;
    EXPECT_NE(log.find("WRITElua 6608,  10 bytes: 61 62 63 64 61 62 00 00 FE FF"), std::string::npos) << log;
    EXPECT_EQ(Hex(OffsetWriteImage + 0x6600, 3), "01 02 EE");
    // A group stopped at the area's end leaves its value unused: 0x6618 gets 9.
    EXPECT_EQ(Hex(OffsetWriteImage + 0xFFFE, 2), "01 02");
    EXPECT_EQ(Hex(OffsetWriteImage + 0x6618, 5), "09 04 00 00 EE");
    EXPECT_NE(log.find("WRITElua FFFE,   2 bytes"), std::string::npos) << log;
}

TEST_F(IpcOffsets, BitsButtonsMacroAndTheSideBuffer) {
    OffsetReadImage[0x66E0] = 0x10;
    OffsetReadImage[0x66E2] = 0x34;
    OffsetReadImage[0x66E3] = 0x12;
    memset(OffsetReadImage + 0x66E4, 0xF0, 4);
    OffsetReadImage[0x3340] = 0x04;
    OffsetReadImage[0x3341] = 0x80;
    OffsetReadImage[0x3363] = 0x81;
    memcpy(OffsetReadImage + 0x0D70, "RI", 2);
    memset(OffsetWriteImage + 0xFFEC, 0xEE, 20);
    memset(OffsetWriteImage + 0x3340, 0, 36);
    LogOptions |= LogBit(2);
    size_t before = Log().size();
    std::string out = RunChunk(*this,
                               "ipc.log(ipc.setbitsUB(0x66E0, 5) .. ' ' .. ipc.clearbitsUW(0x66E2, 0xFF00) .. ' ' ..\n"
                               "  ipc.togglebitsUD(0x66E4, 0xFF) .. ' ' .. ipc.setbitsUB(0x66E0, -1))\n"
                               "ipc.btnPress(9) ipc.btnRelease(287) ipc.btnToggle(0) ipc.btnPress(288)\n"
                               "ipc.writeSTR(0x0D70, 'x')\n"
                               "ipc.log(ipc.readSTR(0x0D70, 2))\n"
                               "ipc.writeUD(0x0D96, 0x04030201)\n"
                               "ipc.writeSTR(0xFFF0, 'abc') ipc.writeSTR(0xFFFC, 'abc')\n"
                               "ipc.macro('sevench', 3)\n");
    EXPECT_EQ(out, "21 52 4042321935 255\nRI\n");
    EXPECT_EQ(OffsetWriteImage[0x66E0], 0xFF);
    EXPECT_EQ(Hex(OffsetWriteImage + 0x66E2, 2), "34 00");
    EXPECT_EQ(OffsetWriteImage[0x3341], 0x82);   // bit 1 set on what the read image held
    EXPECT_EQ(OffsetWriteImage[0x3363], 0x01);
    EXPECT_EQ(OffsetWriteImage[0x3340], 0x05);
    EXPECT_EQ(Hex(OffsetWriteImage + 0xFFF0, 5), "61 62 63 00 EE");
    EXPECT_EQ(Hex(OffsetWriteImage + 0xFFFC, 4), "EE EE EE EE");
    // The macro name overwrote the written x; the 4-byte write at the buffer's
    // last two bytes kept only those two.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(OffsetSideBuffer)), "sevench");
    EXPECT_EQ(Hex(OffsetSideBuffer + 38, 2), "01 02");
    EXPECT_EQ(Hex(OffsetWriteImage + 0x0D6C, 4), "03 00 00 00");
    std::string log = Log().substr(before);
    EXPECT_NE(log.find("WRITElua 0D6C,  12 bytes"), std::string::npos) << log;
    EXPECT_EQ(log.find("WRITElua FFFC"), std::string::npos) << log;
}

TEST_F(IpcOffsets, OverlayReaderFlagIsSetByAWriteAt0024) {
    Script("overlay.lua", "ipc.writeStruct(0x0024, 'UD', 0)\nipc.log('flagged')\nipc.sleep(60000)\n");
    ASSERT_TRUE(Start("overlay.lua"));
    ASSERT_TRUE(LogHas("flagged"));
    LuaPluginRecord* r = Running("overlay.lua");
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->flags & PluginOverlayReads);
}

}  // namespace
