// A weather record as one METAR string with the simulator's layer extensions,
// sent to the simulator as its observation.
#pragma once
#include <cstddef>

#include "weather/record/nwi_record.h"

constexpr int MetarBuildSize = 2000;

// Builds the text into out (MetarBuildSize bytes) without sending it.
void FormatMetarFromNwi(const NewWeather* w, int cacheSlot, char* out);
// Builds and sends; seconds < 0: not given. countFlag: count the setting in
// the weather write count.
void BuildMetarFromNwi(NewWeather* w, int pending, int seconds, int cacheSlot, int countFlag);
