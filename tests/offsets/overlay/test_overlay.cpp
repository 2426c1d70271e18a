// Holds of the write overlay on the read image: set, renewed, replaced,
// released and counted down, with the simulator's values collected under them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "offsets/ipc/offset_images.h"
#include "offsets/overlay/overlay.h"
#include "offsets/simvars/simvar_table.h"

namespace {

std::vector<uint8_t> Request(uint16_t offset, uint8_t size, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> r = {uint8_t(offset), uint8_t(offset >> 8), size, 0};
    r.insert(r.end(), bytes.begin(), bytes.end());
    return r;
}

void Add(const std::vector<uint8_t>& r) { AddOffsetOverlay(r.data(), uint32_t(r.size())); }

class Overlay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EnsureSimVarTable());
        RemoveAllOverlays();
        memset(OffsetReadImage, 0, OffsetAreaSize);
    }
    void TearDown() override { RemoveAllOverlays(); }
};

TEST_F(Overlay, HoldCollectsTheSimulatorsValueAndRestoresItAfterTwelveSeconds) {
    PokeOffset<int16_t>(0x0BC0, 111);
    PokeOffset<uint16_t>(0x3364, 0x0100);
    Add(Request(0x0BC0, 2, {0x00, 0x10}));
    EXPECT_EQ(PeekOffset<uint16_t>(0x0BC0), 0x1000);
    EXPECT_EQ(PeekOffset<uint16_t>(0x3364), 0x0100);   // never changed by a hold
    // The elevator trim row now writes under the hold.
    int32_t row = FindSimVarRow(0x0BC0);
    ASSERT_GE(row, 0);
    ASSERT_NE(SimVarTable[row].destination[0], nullptr);
    int16_t reported = 222;
    memcpy(SimVarTable[row].destination[0], &reported, 2);
    uint8_t seen[2];
    EXPECT_EQ(ReadOffsetsOverlaid(0x0BC0, 2, seen), 1);
    EXPECT_EQ(seen[0] | (seen[1] << 8), 222);
    for (int s = 0; s < 11; s++) CountOverlaysDown();
    EXPECT_EQ(PeekOffset<uint16_t>(0x0BC0), 0x1000);
    Add(Request(0x0BC0, 2, {0x00, 0x10}));   // renewed: twelve more
    for (int s = 0; s < 11; s++) CountOverlaysDown();
    EXPECT_EQ(PeekOffset<uint16_t>(0x0BC0), 0x1000);
    CountOverlaysDown();
    EXPECT_EQ(PeekOffset<int16_t>(0x0BC0), 222);   // the latest reported value
    EXPECT_EQ(SimVarTable[row].destination[0], nullptr);
    EXPECT_EQ(OverlayCount(), 0);
}

TEST_F(Overlay, RequestsOverHoldsReplaceAndRelease) {
    struct Step {
        uint16_t offset;
        uint8_t size;
        int holds;      // afterwards
        uint16_t first; // offset of the first hold, 0 none
    };
    // Fifty renewals keep one entry; a request over two holds leaves one; a
    // release matching nothing adds nothing; a release inside a hold ends it.
    const Step steps[] = {
        {0x66C0, 4, 1, 0x66C0}, {0x66C8, 4, 2, 0x66C0}, {0x66C2, 8, 1, 0x66C2},
        {0x6700, 0, 1, 0x66C2}, {0x66C4, 0, 0, 0},
    };
    for (int i = 0; i < 50; i++) Add(Request(0x66C0, 4, {1, 2, 3, 4}));
    EXPECT_EQ(OverlayCount(), 1);
    RemoveAllOverlays();
    for (const Step& s : steps) {
        Add(Request(s.offset, s.size, std::vector<uint8_t>(s.size, 0xAB)));
        EXPECT_EQ(OverlayCount(), s.holds) << std::hex << s.offset;
    }
}

TEST_F(Overlay, SizeIsCutToWhatWasWrittenAnd252) {
    OffsetReadImage[0x6600 + 252] = 0x55;
    Add(Request(0x6600, 255, std::vector<uint8_t>(296, 0xEE)));
    EXPECT_EQ(OffsetReadImage[0x6600 + 251], 0xEE);
    EXPECT_EQ(OffsetReadImage[0x6600 + 252], 0x55);   // 252 held
    // A request that claims more bytes than it carries holds only those.
    RemoveAllOverlays();
    Add(Request(0x6700, 200, {1, 2}));
    EXPECT_EQ(OffsetReadImage[0x6702], 0);
    EXPECT_EQ(OffsetReadImage[0x6701], 2);
    // Nothing past the end of the area.
    RemoveAllOverlays();
    Add(Request(0xFFF0, 32, std::vector<uint8_t>(32, 1)));
    EXPECT_EQ(OverlayCount(), 0);
}

}  // namespace
