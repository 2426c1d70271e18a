// Client data records copied into their offsets: pieces and clears by area,
// short and foreign records bounded, other kinds ignored.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "offsets/client_data/client_data.h"
#include "offsets/ipc/offset_images.h"

namespace {

// A client data record as the simulator sends it: the header, then `size` data bytes.
std::vector<uint8_t> Record(DWORD requestId, DWORD size, uint8_t seed, DWORD kind = SIMCONNECT_RECV_ID_CLIENT_DATA) {
    const DWORD header = 40;   // the data starts at dwData
    std::vector<uint8_t> b(header + size);
    SIMCONNECT_RECV_CLIENT_DATA r{};
    r.dwSize = DWORD(b.size());
    r.dwVersion = 1;
    r.dwID = kind;
    r.dwRequestID = requestId;
    memcpy(b.data(), &r, header);
    for (DWORD i = 0; i < size; i++) b[header + i] = uint8_t(seed + i * 7);
    return b;
}

void Deliver(bool is737, std::vector<uint8_t>& rec) {
    auto* r = reinterpret_cast<SIMCONNECT_RECV*>(rec.data());
    (is737 ? PMDG737Dispatch : PMDG777Dispatch)(r, DWORD(rec.size()), nullptr);
}

// The image byte at `offset` as a record of `seed` leaves it at data index i.
uint8_t Expected(uint8_t seed, DWORD i) { return uint8_t(seed + i * 7); }

TEST(ClientDataCopy, AreasLandInTheirOffsets) {
    struct Piece {
        DWORD from, size;
        uint16_t offset;
    };
    struct Case {
        const char* what;
        bool is737;
        DWORD requestId, sent;
        std::vector<Piece> pieces;
        uint16_t clearFrom, clearTo;   // cleared bytes after a screen, inclusive (0: none)
    } cases[] = {
        {"737 cockpit data", true, 0x4E473331, 916, {{0, 512, 0x6420}, {512, 256, 0x6C00}}, 0, 0},
        {"737 CDU 0", true, 0x4E473335, 1009, {{0, 1009, 0x5400}}, 0x57F1, 0x57FF},
        {"737 CDU 1", true, 0x4E473336, 1009, {{0, 1009, 0x5800}}, 0x5BF1, 0x5BFF},
        {"777 cockpit data", false, 0x504D4447, 684, {{0, 512, 0x6420}, {512, 172, 0x6C00}}, 0, 0},
        {"777 CDU 0", false, 0x4E477835, 1009, {{0, 1009, 0x5400}}, 0x57F1, 0x57FF},
        {"777 CDU 1", false, 0x4E477836, 1009, {{0, 1009, 0x5800}}, 0x5BF1, 0x5BFF},
        {"777 CDU 2", false, 0x4E477837, 1009, {{0, 1009, 0x5C00}}, 0x5FF1, 0x5FFF},
        // Longer than the area: only the area's bytes are taken.
        {"737 CDU 0 overlong", true, 0x4E473335, 3000, {{0, 1009, 0x5400}}, 0x57F1, 0x57FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(OffsetReadImage + 0x5400, 0xEE, 0x1C00);
        memset(OffsetReadImage + 0x6400, 0xEE, 0x0A00);
        std::vector<uint8_t> rec = Record(c.requestId, c.sent, 11);
        Deliver(c.is737, rec);
        for (const Piece& p : c.pieces)
            for (DWORD i = 0; i < p.size; i++)
                ASSERT_EQ(Expected(11, p.from + i), OffsetReadImage[p.offset + i]) << std::hex << p.offset + i;
        const Piece& last = c.pieces.back();
        if (c.clearFrom) {
            for (uint32_t o = c.clearFrom; o <= c.clearTo; o++) ASSERT_EQ(0, OffsetReadImage[o]) << std::hex << o;
            EXPECT_EQ(0xEE, OffsetReadImage[c.clearTo + 1]) << "the next screen is untouched";
        } else {
            EXPECT_EQ(0xEE, OffsetReadImage[last.offset + last.size]) << "nothing past the area";
        }
    }
}

TEST(ClientDataCopy, ShortForeignAndOtherRecordsStayBounded) {
    struct Case {
        const char* what;
        bool is737;
        DWORD requestId, sent, kind;
        DWORD copied;   // bytes expected at 0x5400 (CDU 0) from the record
        bool cleared;   // the screen's tail 0x57F1-0x57FF cleared
    } cases[] = {
        {"short screen: only what came", true, 0x4E473335, 100, SIMCONNECT_RECV_ID_CLIENT_DATA, 100, true},
        {"empty record", false, 0x4E477835, 0, SIMCONNECT_RECV_ID_CLIENT_DATA, 0, true},
        {"777 id on the 737 connection", true, 0x4E477835, 1009, SIMCONNECT_RECV_ID_CLIENT_DATA, 0, false},
        {"unknown request id", false, 0x12345678, 1009, SIMCONNECT_RECV_ID_CLIENT_DATA, 0, false},
        {"object data, not client data", true, 0x4E473335, 1009, SIMCONNECT_RECV_ID_SIMOBJECT_DATA, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(OffsetReadImage + 0x5400, 0xEE, 0x400);
        std::vector<uint8_t> rec = Record(c.requestId, c.sent, 3, c.kind);
        Deliver(c.is737, rec);
        for (DWORD i = 0; i < c.copied; i++) ASSERT_EQ(Expected(3, i), OffsetReadImage[0x5400 + i]) << i;
        for (DWORD i = c.copied; i < 1009; i++)
            ASSERT_EQ(0xEE, OffsetReadImage[0x5400 + i]) << "byte " << i << " not sent";
        for (uint32_t o = 0x57F1; o <= 0x57FF; o++) ASSERT_EQ(c.cleared ? 0 : 0xEE, OffsetReadImage[o]) << std::hex << o;
    }
    // A record cut inside its header is ignored.
    memset(OffsetReadImage + 0x5400, 0xEE, 0x400);
    std::vector<uint8_t> rec = Record(0x4E473335, 8, 3);
    PMDG737Dispatch(reinterpret_cast<SIMCONNECT_RECV*>(rec.data()), 20, nullptr);
    EXPECT_EQ(0xEE, OffsetReadImage[0x5400]);
    EXPECT_EQ(0xEE, OffsetReadImage[0x57FF]);
}

}  // namespace
