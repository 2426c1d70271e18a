// METAR observation text, as the simulator returns it with its layer
// extensions, into a weather record.
#pragma once
#include "weather/record/nwi_record.h"

constexpr int MetarCopyMax = 2048;     // characters of the text looked at
constexpr int MetarTokenMax = 1024;

// Parses text (read up to its terminator or MetarCopyMax characters) into
// dest for the request type (taken from the request table when index >= 0).
// Returns 1 on success; 0 leaves dest untouched (no valid station group).
// *errorPos is set to 0; *count to 0 on success.
int ParseMetar(const char* text, NewWeather* dest, int requestIndex, int requestType, int* errorPos, int* count);
