// The special offsets' regular upkeep: the simulator clock kept on the
// system's time, the timed writes undone, the pressure altitude, the radio
// status word and the time text.
#pragma once
#include <cstdint>

void SyncSimClock();   // every RegularActions and TimerTick

// The clock decision at one system time against the simulator's minute and
// second: what is sent when the system second is 0 (pending values kept between calls).
struct ClockSyncState {
    int direction;     // +1, -1 or 0
    bool minuteFix;
};
// Returns the controls to send, in order, as a bit list: 1 CLOCK_MINUTES_SET,
// 2 CLOCK_MINUTES_INC, 4 CLOCK_SECONDS_ZERO.
int ClockSyncStep(ClockSyncState& s, int sysMinute, int sysSecond, int simMinute, int simSecond, int syncMins);
// The radio status word 0x3300 from the offsets.
uint16_t RadioStatusWord();
