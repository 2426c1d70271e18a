// What the special-offset rows share: the covering test, the comparisons of
// the write image (just written) against the read image (previous values),
// and sending a simulator control by name.
#pragma once
#include <cstdint>

#include "offsets/ipc/offset_images.h"

// The write offset..offset+size-1 covers byte x.
inline bool Covers(uint32_t offset, uint32_t size, uint32_t x) { return offset <= x && x < offset + size; }

// Little-endian value of n bytes (1, 2 or 4) in an image.
uint32_t ImageValue(const uint8_t* image, uint32_t offset, uint32_t n);
inline uint32_t Written(uint32_t offset, uint32_t n) { return ImageValue(OffsetWriteImage, offset, n); }
inline uint32_t Previous(uint32_t offset, uint32_t n) { return ImageValue(OffsetReadImage, offset, n); }
// The read image takes the n written bytes.
void TakeWritten(uint32_t offset, uint32_t n);
// The write image takes back the n previous bytes (the write is undone).
void UndoWritten(uint32_t offset, uint32_t n);
inline bool Differs(uint32_t offset, uint32_t n) { return Written(offset, n) != Previous(offset, n); }
inline bool OnOffDiffers(uint32_t offset, uint32_t n) { return (Written(offset, n) != 0) != (Previous(offset, n) != 0); }

// The simulator control of that name (0 when the table has none).
uint32_t ControlNumber(const char* name);
// Sends the named control; axis true sends it as an axis value.
void SendNamed(const char* name, int32_t parameter, bool axis = false);
