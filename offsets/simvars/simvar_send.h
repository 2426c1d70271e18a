// The send half of the conversion codes: a written offset value becomes the
// tagged datum {datum id, value} of the row's data definition.
#pragma once
#include <windows.h>
#include <cstdint>

struct SimVarEntry;

constexpr uint32_t MaxSimVarDatum = 264;   // largest item: STRING260 and its id

// Reads the row's value from the write image as an integer of `size` bytes
// (1-8), sign-extended when the row is signed.
int64_t ReadWrittenInteger(const SimVarEntry& row, uint32_t size);

// Whether the code converts a written value for the simulator.
bool SimVarCodeSends(uint32_t code);

// Builds the datum for row `row` of the live table from the written integer w
// (and, for codes that need them, the write and read images). Returns the item
// size of the row's definition, or 0 when the row has no definition.
uint32_t BuildSimVarDatum(int32_t row, int64_t w, uint8_t* datum);

// Sends a datum on the main connection (no connection: the send fails quietly);
// *sendId gets its packet id.
bool SendSimVarData(uint32_t definitionId, uint32_t flags, const void* data, uint32_t size, uint32_t* sendId);
