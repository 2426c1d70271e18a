// A client of the LAN server, written from the block format alone: blocks of
// an 11-byte header (record bytes, counter, byte sum, used flag) and records.
// It asks for areas, writes offsets, names itself, and mirrors what arrives.
#pragma once
#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One record received from the server, its data unpacked.
struct LcRecord {
    uint32_t type = 0;        // 1 plain, 3 packed, 0xED extra data
    bool compact = false;     // came with the 6-byte header
    uint32_t offset = 0;      // or the channel of extra data
    uint32_t wireSize = 0;    // size field as sent
    std::vector<uint8_t> data;
};

struct LcBlock {
    uint32_t time = 0;
    uint8_t used = 0;
    uint32_t length = 0;      // header included
    std::vector<LcRecord> records;
};

// Pure codec ------------------------------------------------------------------
uint16_t LcSum(const uint8_t* data, size_t size);
// Unpacks run-length data; false when it is malformed or does not fit.
bool LcUnpack(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
// Parses the records of one whole block (header included); false when the sum
// or a record's length is wrong.
bool LcParseBlock(const uint8_t* block, size_t size, LcBlock& out);
// Wraps records into a block with its header.
std::vector<uint8_t> LcWrapBlock(const std::vector<uint8_t>& records, uint32_t time);

// Record builders, appended to a record buffer.
void LcPutRead(std::vector<uint8_t>& r, uint32_t type, uint32_t offset, uint32_t size);
void LcPutWrite(std::vector<uint8_t>& r, uint32_t offset, const void* data, uint32_t size);
void LcPutIdentity(std::vector<uint8_t>& r, const char* name, uint8_t caps, uint16_t version);
void LcPutExtra(std::vector<uint8_t>& r, uint32_t channel, const void* data, uint32_t size);
void LcPutSpecial(std::vector<uint8_t>& r, uint32_t word, const void* data, uint32_t size);

// Connection ------------------------------------------------------------------
struct LanClientConn {
    SOCKET socket = INVALID_SOCKET;
    bool udp = false;
    sockaddr_in server{};
    uint32_t time = 0;
    std::vector<uint8_t> records;        // being built
    std::vector<uint8_t> stream;         // TCP bytes not yet a whole block
    std::vector<uint8_t> mirror = std::vector<uint8_t>(0x10000);
    std::map<uint32_t, std::vector<uint8_t>> beyond;   // records at 0x10000 and above
    std::vector<LcBlock> blocks;         // every block received, in order
    uint32_t badBlocks = 0;
    uint64_t bytesReceived = 0;
    bool closed = false;                 // the server closed the connection
};

bool LcStartup();
bool LcConnect(LanClientConn& c, uint16_t port, bool udp, const char* host = "127.0.0.1");
void LcClose(LanClientConn& c);
// Sends the records built so far as one block; true when all went out.
bool LcSend(LanClientConn& c);
bool LcSendRaw(LanClientConn& c, const void* bytes, size_t size);
// Takes what has arrived, waiting at most waitMs for the first bytes.
// Returns the number of whole blocks taken.
int LcPoll(LanClientConn& c, int waitMs);
uint32_t LcMirror32(const LanClientConn& c, uint32_t offset);
uint16_t LcMirror16(const LanClientConn& c, uint32_t offset);
