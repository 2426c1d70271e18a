#include "lan_server/server/lan_seams.h"

bool MonitorSlotWriteLine(uint32_t, uint32_t, const uint8_t*, char*, int) { return false; }
