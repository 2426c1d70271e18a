// Milliseconds from the Windows tick counter, and the clock offsets fed from it.
#pragma once
#include <cstdint>

extern uint32_t StartTick;   // tick count at start-up
extern uint32_t TickNow;     // last refreshed tick count
extern uint32_t ElapsedMs;   // TickNow - StartTick

// Refreshes TickNow and ElapsedMs and the offsets 0x0310, 0x0368 and 0x3374.
// Returns the tick count.
uint32_t UpdateTickOffsets();
