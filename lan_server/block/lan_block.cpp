#include "lan_server/block/lan_block.h"

#include <cstring>

uint32_t LanGet32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t LanGet16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void LanPut32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
void LanPut16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

uint16_t LanByteSum(const uint8_t* data, size_t size) {
    uint32_t sum = 0;
    for (size_t i = 0; i < size; i++) sum += data[i];
    return static_cast<uint16_t>(sum);
}

void LanFinishHeader(uint8_t* block, uint32_t recordBytes, uint32_t time, uint8_t used) {
    LanPut32(block, recordBytes);
    LanPut32(block + 4, time);
    LanPut16(block + 8, LanByteSum(block + LanHeaderSize, recordBytes));
    block[10] = used;
}

uint32_t LanRecordType(uint32_t typeWord) {
    uint32_t masked = typeWord & 0x3FFFFFFF;
    switch (masked) {
    case LanRecRead: case LanRecWrite: case LanRecReadNoSpace: case LanRecReadPacking: case LanRecReadCompact:
        return masked;
    default:
        return typeWord;
    }
}

uint32_t LanPack(const uint8_t* data, uint32_t size, uint8_t* out) {
    if (size < 4) return 0;
    uint32_t used = 0, i = 0;
    while (i < size) {
        uint8_t b = data[i];
        uint32_t c = 0;
        while (c < 255 && i + 1 + c < size && data[i + 1 + c] == b) c++;
        if (b == 0xAA || c >= 3) {
            if (used + 3 >= size) return 0;
            out[used++] = 0xAA;
            out[used++] = b;
            out[used++] = static_cast<uint8_t>(c);
            i += 1 + c;
        } else {
            if (used + 1 >= size) return 0;
            out[used++] = b;
            i++;
        }
    }
    return used;
}

uint32_t LanCompactRecord(uint8_t* rec) {
    uint32_t type = LanGet32(rec), offset = LanGet32(rec + 4), size = LanGet32(rec + 8);
    LanPut32(rec, (offset & 0xFFFFFF) | (uint32_t(uint8_t(~type)) << 24));
    LanPut16(rec + 4, static_cast<uint16_t>(size));
    memmove(rec + LanCompactHeaderSize, rec + LanRecordHeaderSize, size);
    return LanCompactHeaderSize + size;
}

LanIdentity LanParseIdentity(const uint8_t* body, uint32_t length) {
    LanIdentity id{};
    uint32_t nameRoom = length >= 5 ? length - 1 : 0;
    // Four bytes carry the version alone; the capability byte and the name
    // come in front of them in a longer body.
    if (length >= 4 && body[length - 4] == 0) {
        id.version = LanGet16(body + length - 3);
        id.caps = length >= 5 ? body[length - 5] : 0;
        id.versionGiven = true;
        nameRoom = length >= 5 ? length - 5 : 0;
    }
    uint32_t n = 0;
    while (n < 31 && n < nameRoom && body[n]) n++;
    memcpy(id.name, body, n);
    id.name[n] = 0;
    return id;
}

bool LanSpecialNumber(uint32_t word, uint16_t* number) {
    uint16_t low = static_cast<uint16_t>(word), high = static_cast<uint16_t>(word >> 16);
    if (high != static_cast<uint16_t>(~low)) return false;
    *number = low;
    return true;
}

bool LanWeatherWord(uint32_t offset) {
    uint32_t bits = offset & 0xFF0000;
    return bits >= 0x010000 && bits <= 0x800000;
}
