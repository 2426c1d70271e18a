// Weather observations the simulator returns: the request table, the METAR
// text buffers, parsing into the slot a request type names, the station cache
// and the merge of observations at the aircraft with the wider weather.
#pragma once
#include <cstdint>

#include "weather/record/nwi_record.h"

struct WeatherRequestEntry {
    int32_t type;          // 0..7; 8 and above count as 5
    uint32_t packet;       // send id of the request
    uint32_t sentTick;
    int32_t error;         // exception code; -1 once a reply was processed
    int32_t kind;          // 0 AtStation, 1 Nearest, 2 Interpolated
    float latitude;
    float longitude;
    int32_t altitude;      // metres x 65536
    char icao[6];
    uint16_t flags;        // bit 0 position given, bit 1 identifier given
};

constexpr int WeatherRequestCount = 64;
constexpr int MetarTextSize = 2001;
extern WeatherRequestEntry WeatherRequestTable[WeatherRequestCount];
extern char MetarTextBuffers[8][MetarTextSize];
extern bool WeatherTypePending[8];

// The entry of a request index, null outside the table.
WeatherRequestEntry* WeatherRequestAt(int index);
// Destination type of an entry (8 and above count as 5).
int WeatherRequestType(int index);

// A reply of the simulator (request number with bit 31 set): stores the text
// in its type's buffer and processes it. Any request number is safe.
void ReceiveWeatherObservation(uint32_t requestNumber, const char* text);
void ProcessMetarReceived(int index, int textPresent);
void LogWeatherResult(int index, const char* text, int ok, uint32_t ms);
// An exception whose send id matches a weather request; false when none does.
bool WeatherRequestException(uint32_t sendId, uint32_t code);
const WeatherRequestEntry* FindWeatherRequest(uint32_t sendId);

void MergeLocalWeather(NewWeather* dest, const NewWeather* local, const NewWeather* reference);
void StoreNwiReadSlot(const NewWeather* record);

// Station cache (most recently stored first).
constexpr int StationCacheSize = 25;
int StationCacheInUse();
const NewWeather* StationCacheRecord(int position);   // 0-based list position
char* StationCacheSentTime(int slot);                 // 6 characters
NewWeather* StationCacheSlot(int slot);

// Simulator mode as the simulator last reported it (kind 17): custom-mode
// flags named for what mode 3 is, Global.
extern bool SimWeatherModeGlobal;
extern bool SimWeatherModeChangedToGlobal;
void NoteSimWeatherMode(uint32_t mode, bool changed);

// Observation requests: sends one of the type when none is outstanding;
// false when nothing was sent. kind 0 station (icao), 2 interpolated.
bool RequestWeatherObservation(int type, int kind, const char* icao, double latitude, double longitude,
                               double altitudeMetres);
// Once a second: the 5-s request at the aircraft, and outstanding requests
// given up after 10 s.
void WeatherObservationTick();
// Forget every request (a new connection).
void ResetWeatherRequests();
