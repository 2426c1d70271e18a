// The lan_client's own codec against fixed bytes: blocks it builds, and
// blocks from the server (full and compact headers, packed data) it reads.
#include <gtest/gtest.h>

#include <vector>

#include "lan_client.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(LanClientCodec, BuildsRecordsAndBlocks) {
    Bytes r;
    LcPutRead(r, 0x1001, 0x3322, 2);
    LcPutWrite(r, 0x66C0, "\x01\x02", 2);
    LcPutIdentity(r, "PC2", 0x04, 0x6900);
    const Bytes expected = {0x01, 0x10, 0, 0, 0x22, 0x33, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,   // read
                            2, 0, 0, 0, 0xC0, 0x66, 0, 0, 2, 0, 0, 0, 1, 2,                // write
                            0x02, 0x10, 0, 0, 9, 0, 0, 0, 'P', 'C', '2', 0, 4, 0, 0x00, 0x69, 0};
    EXPECT_EQ(r, expected);
    Bytes withSpace;
    LcPutRead(withSpace, 1, 0x0560, 8);
    EXPECT_EQ(withSpace.size(), 24u);
    Bytes b = LcWrapBlock({1, 2, 3, 250}, 9);
    EXPECT_EQ(b, (Bytes{4, 0, 0, 0, 9, 0, 0, 0, 0x00, 0x01, 0, 1, 2, 3, 250}));
}

TEST(LanClientCodec, ReadsServerBlocks) {
    // A full type 1 record, a compact plain record and a compact packed one.
    Bytes records = {1, 0, 0, 0, 0x22, 0x33, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x76, 0x70,
                     0x00, 0x02, 0x00, 0xFE, 1, 0, 0x55,
                     0x00, 0x04, 0x00, 0xFC, 6, 0, 0xAA, 0x00, 0x03, 0xAA, 0xAA, 0x00};
    Bytes block = LcWrapBlock(records, 3);
    LcBlock out;
    ASSERT_TRUE(LcParseBlock(block.data(), block.size(), out));
    ASSERT_EQ(out.records.size(), 3u);
    EXPECT_EQ(out.time, 3u);
    EXPECT_EQ(out.records[0].offset, 0x3322u);
    EXPECT_EQ(out.records[0].data, (Bytes{0x76, 0x70}));
    EXPECT_TRUE(out.records[1].compact);
    EXPECT_EQ(out.records[1].offset, 0x0200u);
    EXPECT_EQ(out.records[1].data, (Bytes{0x55}));
    EXPECT_EQ(out.records[2].type, 3u);
    EXPECT_EQ(out.records[2].data, (Bytes{0, 0, 0, 0, 0xAA}));

    struct Bad {
        const char* name;
        size_t cut;
        int flip;
    } bad[] = {{"one byte short", 1, -1}, {"a byte changed", 0, 12}, {"sum changed", 0, 8}};
    for (const Bad& c : bad) {
        Bytes b = block;
        b.resize(b.size() - c.cut);
        if (c.flip >= 0) b[size_t(c.flip)] ^= 0x10;
        LcBlock o;
        EXPECT_FALSE(LcParseBlock(b.data(), b.size(), o)) << c.name;
    }
    // A record that claims more bytes than the block holds.
    Bytes over = {1, 0, 0, 0, 0, 1, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 1};
    Bytes ob = LcWrapBlock(over, 0);
    LcBlock o;
    EXPECT_FALSE(LcParseBlock(ob.data(), ob.size(), o));
}

TEST(LanClientCodec, Unpacking) {
    struct Case {
        Bytes in, out;
        bool ok;
    } cases[] = {{{0xAA, 0, 3}, {0, 0, 0, 0}, true},
                 {{0xAA, 7, 0xFF, 0xAA, 7, 0x2B}, Bytes(300, 7), true},
                 {{0xAA, 0xAA, 0, 5}, {0xAA, 5}, true},
                 {{1, 0xAA, 2}, {}, false}};
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(LcUnpack(c.in.data(), c.in.size(), out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.out);
        }
    }
}

}  // namespace
