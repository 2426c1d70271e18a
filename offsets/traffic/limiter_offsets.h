// The traffic limiter's values as clients change them through 0x86E0-0x86E7.
#pragma once
#include <cstdint>

// Special-offset action: each value whose bytes the write meets takes effect
// for this run (the settings file keeps its own values).
void TrafficLimiterWrite(uint32_t offset, uint32_t size);
