// The weather trace in the program log: records set and read, request-code
// writes, and changes of the aircraft weather and the legacy blocks, with
// altitudes in feet. Change lines are written only beyond small tolerances.
#pragma once
#include <cstdint>

#include "weather/record/nwi_record.h"

// Whole feet of metres, rounded to tens as the weather log prints them.
int LogFeet(int metres);
// One weather line with the label of `kind` (0-7).
void WeatherLine(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

// readForm 1: " NWIread: " dump of a record read; 0: ">NewSet:  " of a record set.
void LogNewWeather(const NewWeather* w, int readForm);
void LogWeatherRequest(uint32_t code, uint32_t size, const void* data);
void LogNwiChanges(const NewWeather* w, int kind);
void LogFs98WriteBlockChanges(int kind);
void LogFs98ReadBlockChanges(int kind);
// Kept copies back to zero (a fresh start).
void ResetWeatherLogCopies();
