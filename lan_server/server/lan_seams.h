// Services the LAN server calls whose owners are not built yet; each does
// nothing harmful until its feature lands.
#pragma once
#include <cstdint>

// Launcher: closes the programs it started (shutdown requests).
void CloseRunPrograms();
// Offsets monitor: a line for a client write that overlaps one of its value
// slots; false while the monitor shows nothing.
bool MonitorSlotWriteLine(uint32_t offset, uint32_t size, const uint8_t* data, char* line, int room);
