#include "core/timers/ticks.h"

#include <windows.h>

#include "offsets/ipc/offset_images.h"

uint32_t StartTick;
uint32_t TickNow;
uint32_t ElapsedMs;

uint32_t UpdateTickOffsets() {
    uint32_t tick = GetTickCount();
    TickNow = tick;
    ElapsedMs = tick - StartTick;
    PokeOffset<double>(0x0310, tick / 1000.0);
    PokeOffset<uint32_t>(0x0368, tick / 1000);
    PokeOffset<uint32_t>(0x3374, ElapsedMs);
    return tick;
}
