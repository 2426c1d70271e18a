// The simulator's weather stations (weather\WXMAPPING.BIN in its packages
// folder), loaded at each connection and read by the weather code.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct WeatherStationRow {
    char id[4];          // not terminated
    float latitude;
    float longitude;
    float elevation;     // metres
};
#pragma pack(pop)
static_assert(sizeof(WeatherStationRow) == 16, "rows are stored as in the file");

// Loads the table from the packages folder; a missing or unreadable file
// leaves the table as it was.
void LoadWeatherStationTable();
// The same from a named file; false when the table was left unchanged.
bool LoadWeatherStationFile(const char* path);
// Copies the row of the 4-character identifier; false when it is not known.
bool FindWeatherStation(const char id[4], WeatherStationRow* row);
uint32_t WeatherStationCount();
// Drops the table (at stop).
void FreeWeatherStationTable();
