// The legacy weather offsets: the weather pass fills their read side from the
// aircraft weather (0xC000) after observations; the apply step builds the
// working record (0xC400) from client writes and the client layer lists and
// sends it as global weather.
#pragma once
#include <cstdint>

#include "weather/record/nwi_record.h"

// Change masks, bit n-1 for kinds 1-5 (visibility, pressure, temperature,
// wind, cloud): kinds written through the legacy offsets, and kinds whose
// client list was set, edited or cleared.
extern uint32_t WeatherPendingMask;
extern uint32_t WeatherReplacedMask;

void UpdateFs98WeatherOffsets();
void ApplyFs98Weather(NewWeather* working);
// First wind layer whose upper altitude is at or above the altitude (feet
// unless metres is set); record null: the aircraft weather. Returns the
// layer's index (the count when none is).
int FindWindLayer(const NewWeather* record, int altitude, int metres);

// NW_CLEAR: the written block and 0x04D2-0x04D5 back to what was last
// applied, and every change mask cleared.
void RestoreLegacyWriteBlock();
void ResetLegacyMasks();
// Back to the state at start (a first pass still to come); for tests.
void ResetLegacyWeather();

// The special-offset action of 0x04D2-0x04D4 and 0x0F1C-0x0F8E.
void LegacyWeatherWritten(uint32_t offset, uint32_t size);
// The one-second event, while 0x3364 is 0: applies the legacy offsets once
// the aircraft's position is known and keeps the observation requests going.
void WeatherSecondTick();
