// "myOffsets.txt": user rows added to the SimVar table, read once a run.
#pragma once
#include <cstdint>

// Reads "myOffsets.txt" beside the program once a run and leaves the live table
// set: the merged table when rows were added, else the built-in one.
void LoadMyOffsets();
// The same for a given file (the loaded flag is not consulted).
void LoadMyOffsetsFile(const char* path);
// 1 accepted, 0 refused with its log line.
int ValidateMyOffset(uint32_t offset, int32_t size, const char* type);
// Back to the built-in table, the merged one freed, the file not yet read.
void ResetMyOffsets();
