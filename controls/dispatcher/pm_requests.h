// The PM offset interface: request bits toggled at once or queued, values
// queued for the key-code words, and the drain that hands the queues to the
// client one entry at a time. All on the GUI thread, straight into the read image.
#pragma once
#include <cstdint>

// Controls 2000-2191: one bit of the dwords 0x5410-0x5424.
void PmRequestBit(uint32_t control);
// Controls 2950-2993: toggle, clear or set one bit of the word 0x0510.
void PmWord0510Bit(uint32_t control);
// Controls 2994-2999: the parameter queued for one of the six value words.
void PmQueueValue(uint32_t control, int32_t parameter);
// One drain step of every queue (RegularActions).
void SendPmQueue();
// Empties every queue and mark (tests, and a new start).
void ResetPmQueues();
