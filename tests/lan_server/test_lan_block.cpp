// The server's side of the block format against fixed bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lan_server/block/lan_block.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct PackCase {
    const char* name;
    Bytes data;
    Bytes packed;   // empty: not packed (stays type 1)
};

Bytes Same(uint8_t v, size_t n) { return Bytes(n, v); }
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(LanBlock, RunLengthPacking) {
    const PackCase cases[] = {
        {"four zeros", Same(0, 4), {0xAA, 0x00, 0x03}},
        {"four different bytes", {1, 2, 3, 4}, {}},
        {"three bytes are never packed", Same(0, 3), {}},
        {"300 equal bytes", Same(7, 300), {0xAA, 7, 0xFF, 0xAA, 7, 0x2B}},
        {"0xAA then another byte", Cat(Cat({0xAA, 5}, Same(9, 10)), {}), {0xAA, 0xAA, 0x00, 5, 0xAA, 9, 9}},
        {"runs of three stay literal", {1, 1, 1, 2, 2, 2, 3, 3, 3}, {}},
        {"a run of four inside literals", {1, 2, 5, 5, 5, 5, 3, 4}, {1, 2, 0xAA, 5, 3, 3, 4}},
    };
    for (const PackCase& c : cases) {
        Bytes out(c.data.size());
        uint32_t n = LanPack(c.data.data(), static_cast<uint32_t>(c.data.size()), out.data());
        if (c.packed.empty()) {
            EXPECT_EQ(n, 0u) << c.name;
        } else {
            ASSERT_EQ(n, c.packed.size()) << c.name;
            EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.packed) << c.name;
        }
    }
}

TEST(LanBlock, HeaderSumAndCompactRecord) {
    // A type 1 record for 0x3322, 2 bytes 0x76 0x70, in a block of counter 5.
    Bytes block(11 + 18);
    uint8_t* rec = block.data() + 11;
    LanPut32(rec, 1);
    LanPut32(rec + 4, 0x3322);
    LanPut32(rec + 8, 2);
    LanPut32(rec + 12, 0);
    rec[16] = 0x76;
    rec[17] = 0x70;
    LanFinishHeader(block.data(), 18, 5, 0);
    const Bytes header = {18, 0, 0, 0, 5, 0, 0, 0, 0x3E, 0x01, 0};   // 1+0x22+0x33+2+0x76+0x70 = 0x13E
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 11), header);
    EXPECT_EQ(LanCompactRecord(rec), 8u);
    const Bytes compact = {0x22, 0x33, 0x00, 0xFE, 2, 0, 0x76, 0x70};
    EXPECT_EQ(Bytes(rec, rec + 8), compact);
    // A packed record's marker is 0xFC.
    Bytes packed = {3, 0, 0, 0, 0x00, 0x10, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0, 9};
    EXPECT_EQ(LanCompactRecord(packed.data()), 9u);
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 9), (Bytes{0x00, 0x10, 0x00, 0xFC, 3, 0, 0xAA, 0, 9}));
    // The sum wraps at 65536.
    Bytes many(300, 0xFF);
    EXPECT_EQ(LanByteSum(many.data(), many.size()), uint16_t(300 * 255));
}

TEST(LanBlock, TypesIdentitiesAndSpecialWords) {
    struct TypeCase {
        uint32_t word, type;
    } types[] = {{1, 1}, {0x40000001, 1}, {0x80000002, 2}, {0xC0001001, 0x1001}, {0x40003001, 0x3001},
                 {0x40007001, 0x7001}, {0x40001002, 0x40001002}, {0xED, 0xED}, {0x400000ED, 0x400000ED}};
    for (const TypeCase& t : types) EXPECT_EQ(LanRecordType(t.word), t.type) << std::hex << t.word;

    struct IdCase {
        const char* name;
        Bytes body;
        const char* pc;
        uint16_t version;
        uint8_t caps;
    } ids[] = {
        {"name, caps 4, version 6.900", {'P', 'C', '2', 0, 0x04, 0, 0x00, 0x69, 0}, "PC2", 0x6900, 0x04},
        {"byte L-4 not zero", {'P', 'C', '2', 0, 0x04, 1, 0x00, 0x69, 0}, "PC2", 0, 0},
        {"4 bytes, byte L-4 not zero: nothing", {'A', 'B', 0, 0}, "", 0, 0},
        {"4 bytes: the version alone", {0, 0x00, 0x69, 0}, "", 0x6900, 0},
        {"3 bytes: too short for a version", {0x00, 0x69, 0}, "", 0, 0},
        {"no terminator inside the name", {'L', 'O', 'N', 'G', 'N', 'A', 'M', 'E', 0x08, 0, 0x76, 0x64, 0}, "LONGNAME",
         0x6476, 0x08},
    };
    for (const IdCase& c : ids) {
        LanIdentity id = LanParseIdentity(c.body.data(), static_cast<uint32_t>(c.body.size()));
        EXPECT_STREQ(id.name, c.pc) << c.name;
        EXPECT_EQ(id.versionGiven ? id.version : 0, c.version) << c.name;
        EXPECT_EQ(id.versionGiven ? id.caps : 0, c.caps) << c.name;
    }
    Bytes longName(60, 'x');
    longName.insert(longName.end(), {0, 0, 0, 0x69, 0});
    EXPECT_EQ(strlen(LanParseIdentity(longName.data(), static_cast<uint32_t>(longName.size())).name), 31u);

    uint16_t number = 0;
    EXPECT_TRUE(LanSpecialNumber(0xFFF8'0007, &number));
    EXPECT_EQ(number, 7);
    EXPECT_FALSE(LanSpecialNumber(7, &number));

    for (uint32_t w : {0x010000u, 0x210000u, 0x800000u, 0x1234FFFFu}) EXPECT_TRUE(LanWeatherWord(w)) << std::hex << w;
    for (uint32_t w : {0x0000FFFFu, 0x810000u, 0xFF0000u, 0x01000000u}) EXPECT_FALSE(LanWeatherWord(w)) << std::hex << w;
}

}  // namespace
