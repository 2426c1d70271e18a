// Log lines of what passes between the SimVar table and the simulator.
#pragma once
#include <cstdint>

void LogSimVarWrite(int32_t row, uint32_t definitionId, uint32_t size, const void* value);
// item: the tagged datum (u32 row index, then the value), `available` bytes.
void LogSimVarReceived(int32_t row, const void* item, uint32_t available, bool fromSim);
// message: an exception message (kind 1) at least 24 bytes long.
void LogSimConnectException(const void* message, const char* text);
int IsMonitoredSimVarRow(int32_t row);
const char* SimConnectExceptionName(uint32_t code);
