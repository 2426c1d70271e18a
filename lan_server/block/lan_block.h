// The LAN block format shared with the Mirelan clients: an 11-byte header
// (record byte count, block counter, byte sum, used flag) and typed records.
// Pure functions over caller buffers; nothing here touches sockets or state.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t LanHeaderSize = 11;
constexpr uint32_t LanRecordHeaderSize = 16;
constexpr uint32_t LanCompactHeaderSize = 6;
constexpr uint32_t LanBufferData = 32512;   // data bytes of a pool buffer

// Client-to-server record types (the top two bits of read and write types are ignored).
constexpr uint32_t LanRecRead = 1;
constexpr uint32_t LanRecWrite = 2;
constexpr uint32_t LanRecPacked = 3;        // server to client
constexpr uint32_t LanRecReadNoSpace = 0x1001;
constexpr uint32_t LanRecReadPacking = 0x3001;
constexpr uint32_t LanRecReadCompact = 0x7001;
constexpr uint32_t LanRecIdentity = 0x1002;
constexpr uint32_t LanRecExtra = 0xED;
constexpr uint32_t LanRecSpecial = 0xABAC;

uint32_t LanGet32(const uint8_t* p);
uint16_t LanGet16(const uint8_t* p);
void LanPut32(uint8_t* p, uint32_t v);
void LanPut16(uint8_t* p, uint16_t v);

// Sum of the bytes, each unsigned, modulo 65536.
uint16_t LanByteSum(const uint8_t* data, size_t size);
// Header of a block whose records are already in place behind it.
void LanFinishHeader(uint8_t* block, uint32_t recordBytes, uint32_t time, uint8_t used);

// Read, write and the masked forms: the type a record counts as.
uint32_t LanRecordType(uint32_t typeWord);

// Run-length packing of size bytes into out (room for size bytes). Returns the
// packed length, or 0 when packing does not make the data smaller (or size < 4).
uint32_t LanPack(const uint8_t* data, uint32_t size, uint8_t* out);

// Turns the full record at rec (type 1 or 3, 16-byte header, data behind) into
// its compact form in place; returns the record's new length.
uint32_t LanCompactRecord(uint8_t* rec);

// Identity body of L bytes: name (31 characters), version (0 when not given)
// and capability byte. The body's last byte is its terminator.
struct LanIdentity {
    char name[32];
    uint16_t version;
    uint8_t caps;
    bool versionGiven;
};
LanIdentity LanParseIdentity(const uint8_t* body, uint32_t length);

// Special request word: true and the number when the halves complement each other.
bool LanSpecialNumber(uint32_t word, uint16_t* number);

// Weather request word of a read or write offset (the 0xFADE enable not included).
bool LanWeatherWord(uint32_t offset);
