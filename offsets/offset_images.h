// The two 64 KB offset images: clients read the read image; their writes land in
// the write image first. Helpers here touch the read image directly and carry no
// write source: they are for the program's own bookkeeping values.
#pragma once
#include <cstdint>
#include <cstring>

constexpr uint32_t OffsetAreaSize = 65536;

extern uint8_t OffsetReadImage[OffsetAreaSize];
extern uint8_t OffsetWriteImage[OffsetAreaSize];

template <typename T>
inline T PeekOffset(uint16_t offset) {
    T v{};
    if (offset + sizeof(T) <= OffsetAreaSize) memcpy(&v, OffsetReadImage + offset, sizeof(T));
    return v;
}

template <typename T>
inline void PokeOffset(uint16_t offset, T value) {
    if (offset + sizeof(T) <= OffsetAreaSize) memcpy(OffsetReadImage + offset, &value, sizeof(T));
}
