// Two guards on the way out: the log options word at offset 0x3400, which
// clients may change unless the user protected it, and the check that stops
// a control before it reaches the simulator.
#pragma once
#include <windows.h>
#include <cstdint>

// 1 when the control must not be sent: StopThese, the throttle lower limit,
// a disconnected collective axis. Logs the stop with LogOptions bit 61.
bool CheckControlBlocked(uint32_t control, LPARAM parameter);

// A client write covering 0x3400 (the word is in the write image): applies it
// to LogOptions, or refuses it while LogOptionProtect is set.
void SyncLogOptionsOffset(int mode);

// The word at 0x3400 that log options give.
uint16_t PackLogOptions(uint64_t options);

// The special-offset action of a written range: SyncLogOptionsOffset when the
// range covers 0x3400.
void LogOptionsOffsetWrite(uint32_t offset, uint32_t size);
