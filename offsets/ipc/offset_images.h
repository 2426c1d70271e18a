// The two 64 KB offset images and the one read and write path every client
// uses: IPC requests, the internal window, add-on DLLs, the LAN server, plug-ins
// and the program's own features. Clients read the read image; their writes land
// in the write image and reach the read image only through the SimVar step.
// PeekOffset/PokeOffset touch the read image directly and carry no write source:
// they are for the program's own bookkeeping values.
#pragma once
#include <cstdint>
#include <cstring>

constexpr uint32_t OffsetAreaSize = 65536;

extern uint8_t OffsetReadImage[OffsetAreaSize];
extern uint8_t OffsetWriteImage[OffsetAreaSize];

// Offsets 0x0D70-0x0D97 live in a buffer of their own for reads and writes
// that start there.
constexpr uint32_t SideBufferStart = 0x0D70;
constexpr uint32_t SideBufferSize = 40;
extern uint8_t OffsetSideBuffer[SideBufferSize];

// Who asked for a read or write: chooses logging and write intercepts.
using WriteSource = uint32_t;
constexpr WriteSource SourceInternal = 0xFADE;
constexpr WriteSource SourceAddOnDll = 128;
constexpr WriteSource SourceWindowClient = 0xFFFFFFFF;
constexpr WriteSource SourceInProcess = 0;
constexpr WriteSource SourceDelayedFlush = 57007;
constexpr WriteSource SourcePlugin = 0xF00D;

constexpr uint32_t MaxWriteSize = 8192;

// 1 accepted, 0 refused. fromClient: the request came through a file mapping.
int WriteOffsets(uint32_t offset, uint32_t size, const void* data, WriteSource source, bool fromClient, bool force);
// flags non-zero: silent internal write; bit 31 forces the SimVar row writable.
int WriteOffsetsInternal(uint32_t offset, uint32_t size, const void* data, uint32_t flags);
int ReadOffsets(uint32_t offset, uint32_t size, void* dest, WriteSource source, bool fromClient);
// The same for callers that have already bounded the buffer to memory they
// own (the request walk inside a mapped view): no second check of the buffer.
int WriteOffsetsFromKnownBuffer(uint32_t offset, uint32_t size, const void* data, WriteSource source, bool fromClient,
                                bool force);
int ReadOffsetsToKnownBuffer(uint32_t offset, uint32_t size, void* dest, WriteSource source, bool fromClient);

// Runs the SimVar table over a written range, piece by piece.
// SimVarStepSerial counts the runs: rows that must act once per write see it.
extern uint32_t SimVarStepSerial;
void RunSimVarStep(uint32_t offset, uint32_t size, bool internal, bool force);
// A write made on another thread hands its SimVar step to the GUI thread as
// WM_OFFSETSWRITTEN, its lParam the size with these marks above it.
constexpr uint32_t HandedOverWrite = 0x40000000, HandedOverInternal = 0x20000000, HandedOverForce = 0x10000000;
constexpr uint32_t HandedOverSizeMask = 0x0FFFFFFF;

// True when [offset, offset + size) is a range the path may serve and, for a
// range that starts in the side buffer, stays inside its 40 bytes.
bool OffsetRangeValid(uint32_t offset, uint32_t size);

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

// The same for the write image (what clients last wrote).
template <typename T>
inline T PeekWriteImage(uint16_t offset) {
    T v{};
    if (offset + sizeof(T) <= OffsetAreaSize) memcpy(&v, OffsetWriteImage + offset, sizeof(T));
    return v;
}

template <typename T>
inline void PokeWriteImage(uint16_t offset, T value) {
    if (offset + sizeof(T) <= OffsetAreaSize) memcpy(OffsetWriteImage + offset, &value, sizeof(T));
}
