// Client writes: applied like a local client's write, logged for the LAN
// monitor ranges and the PM offsets, and the station QNH lookup at 0xCC04.
#pragma once
#include <cstdint>

int LanClientWrite(uint32_t offset, uint32_t size, const uint8_t* data, int client);
// The QNH of a station from the weather snapshot file; 0 when not found.
// Lines hold "CODE::CODE" and a pressure group " Qnnnn" (hPa) or " Annnn".
uint16_t SnapshotQnh(const char* text, size_t length, const char code[4]);
void ResetQnhLookup();
