#include "lan_server/server/lan_seams.h"

void CloseRunPrograms() {}
bool MonitorSlotWriteLine(uint32_t, uint32_t, const uint8_t*, char*, int) { return false; }
