// The six nearest airports of the simulator's airport list, in offsets
// 0x0630-0x06CF (nearest first).
#pragma once
#include <cstdint>

constexpr uint32_t AirportRecordSize = 33;   // ident[6], region[3], f64 lat, lon, alt (m)

// list: count records of AirportRecordSize bytes.
void UpdateNearestAirports(const uint8_t* list, uint32_t count);
// Great-circle distance in nautical miles as the offsets give it.
double AirportDistance(double lat0, double lon0, double lat, double lon);
