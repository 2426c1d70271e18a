// The event interception: every control event the simulator reports, every
// control written to 0x3110 and every control sent while an options dialog is
// open passes here first. Mode 0 (the log-events groups) has nothing to do.
#pragma once
#include <cstdint>

// Returns 1 when the event is handled (mode 0: always), 0 when it is left to the caller.
int EventIntercept(uint32_t control, uint32_t parameter, int mode, int source);
