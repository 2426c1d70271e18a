// Reading the weather at a station or position through the 0xCC00 slot: a
// client writes its signature at 0xCC04 with an ICAO at 0xCC08 (or four
// blanks and a position at 0xCC10/0xCC18); the observation fills the slot.
#pragma once
#include <cstdint>

extern bool ReadSlotLogAsked;   // the next read of the slot is logged (LogOptions bit 11)

// The special-offset action of 0xCC04.
void ReadRequestWritten(uint32_t offset, uint32_t size);
// The slot free again (a new connection); for tests too.
void ReleaseReadRequest();
