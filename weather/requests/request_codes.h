// Weather request codes carried in the offset word of an IPC or LAN block:
// reads answer from the aircraft weather record as entry chains, writes edit
// per-kind client layer lists that the legacy apply step sends.
#pragma once
#include <cstdint>

// Entry sizes of kinds 1-6 (0 for kinds without entries).
uint32_t WeatherEntrySize(int kind);

// The weather code runs on the GUI thread only: a caller on another thread
// (the LAN thread) hands its call over to the GUI thread first.
// Writes the reply into data (size bytes); returns the bytes written.
int ReadWeatherIpc(uint32_t code, uint32_t size, void* data, int lengthFlag);
// Applies one write; every call ends with the legacy apply step.
int WriteWeatherIpc(uint32_t code, uint32_t size, const void* data);

// The client list of kind 1-5: entries of the kind's size, the last with
// index 0; null while the kind has no list.
const uint8_t* WeatherClientList(int kind, int* entries);
void FreeWeatherClientLists();
