// The control offsets: a client writes a parameter at 0x3114 and a control
// number at 0x3110, and the control runs.
#pragma once
#include <cstdint>

// The special-offset action of a write that covers 0x3110.
void ControlOffsetWrite(uint32_t offset, uint32_t size);
