// A small weather station table (the simulator's WXMAPPING.BIN layout: a
// 16-byte row, a length byte and a name per station) written for a test.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "test_support.h"
#include "wasm/stations/weather_stations.h"

struct FixtureStation {
    const char* id;
    float latitude, longitude, elevation;
};

// KJFK's longitude is stored east of 180 as the simulator keeps some.
inline const FixtureStation FixtureStations[] = {
    {"KJFK", 40.64f, 286.22f, 4.0f},
    {"TST0", 10.0f, 20.0f, 0.0f},
    {"EGLL", 51.47f, -0.46f, 25.0f},
};

inline std::string StationFileBytes() {
    std::string bytes;
    for (const FixtureStation& s : FixtureStations) {
        WeatherStationRow row;
        memcpy(row.id, s.id, 4);
        row.latitude = s.latitude;
        row.longitude = s.longitude;
        row.elevation = s.elevation;
        bytes.append(reinterpret_cast<const char*>(&row), sizeof row);
        std::string name = std::string(s.id) + " fixture";
        bytes += char(name.size());
        bytes += name;
    }
    return bytes;
}

// Writes the file into folder (with its trailing backslash) and loads it.
inline bool LoadFixtureStations(const std::string& folder) {
    std::string path = folder + "WXMAPPING.BIN";
    if (!WriteTextFile(path, StationFileBytes())) return false;
    return LoadWeatherStationFile(path.c_str());
}
