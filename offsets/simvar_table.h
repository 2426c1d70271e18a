// The SimVar table: offsets tied to simulation variables.
#pragma once
#include <cstdint>

// Handles one piece of a written range (the gap before a row, or the part of one
// row): lowers *remaining by its length and returns the next offset to handle, or
// 0 when done. Before simulator data flows it clears *remaining and returns 0.
uint32_t WriteOffsetToSim(uint32_t offset, uint32_t* remaining, bool internal, bool force);
