// Offsets whose writes ask the program to act (send a control, show a text,
// load a flight, ...), rather than mirror a simulation variable.
#pragma once
#include <cstdint>

// Runs, in their fixed order, the rows whose trigger bytes the written range
// offset..offset+size-1 meets. GUI thread, after the bytes are in the write image.
void ProcessSpecialOffsetWrite(uint32_t offset, uint32_t size);
