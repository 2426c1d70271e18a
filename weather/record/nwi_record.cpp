#include "weather/record/nwi_record.h"

#include <windows.h>
#include <cstring>

#include "core/timers/ticks.h"
#include "offsets/ipc/offset_images.h"

const char TurbulenceLetters[] = "NOLMHS";
const char ShearLetters[] = "GMSI";
const char CloudTypeLetters[] = "??CICSCCASACSCNSSTCUCB";
const char IcingLetters[] = "NTLMS";
const char PrecipTypeLetters[] = "NRSFH";
const char PrecipRateLetters[] = "VLMHD";
const char TopShapeLetters[] = "FRA";

NewWeather* NwiRead(uint16_t slot) { return reinterpret_cast<NewWeather*>(OffsetReadImage + slot); }
NewWeather* NwiWrite(uint16_t slot) { return reinterpret_cast<NewWeather*>(OffsetWriteImage + slot); }

static int Clamp(int32_t n, int most) { return n < 0 ? 0 : n > most ? most : n; }
int NwiTempCount(const NewWeather* w) { return Clamp(w->tempCount, MaxTempLayers); }
int NwiWindCount(const NewWeather* w) { return Clamp(w->windCount, MaxWindLayers); }
int NwiCloudCount(const NewWeather* w) { return Clamp(w->cloudCount, MaxCloudLayers); }
int NwiUpperVisCount(const NewWeather* w) { return Clamp(w->upperVisCount, MaxUpperVisLayers); }

uint32_t StampField(uint32_t* field, uint32_t tick) {
    uint32_t old;
    memcpy(&old, field, 4);
    uint32_t stamp = tick > old ? tick : old + 1;
    memcpy(field, &stamp, 4);
    return stamp;
}

uint32_t StampNwiSlot(int type, NewWeather* record) {
    if (type < 0 || type > 7) type = 5;
    uint32_t tick = UpdateTickOffsets();
    uint16_t slot = uint16_t(0xC000 + (type & 3) * 1024);
    NewWeather* w = type < 4 ? NwiRead(slot) : NwiWrite(slot);
    uint32_t stamp = StampField(&w->stamp, tick);
    if (record) record->stamp = stamp;
    return stamp;
}

void StampNwiOffset(uint16_t offset) {
    StampField(reinterpret_cast<uint32_t*>(OffsetReadImage + offset), UpdateTickOffsets());
}

int LetterIndex(const char* letters, char c, int unknown) {
    if (!c) return unknown;
    const char* p = strchr(letters, c);
    return p ? int(p - letters) : unknown;
}

int TurbulenceOfLetter(char c) {
    int i = LetterIndex(TurbulenceLetters, c, 0);
    return i > 1 ? i - 1 : i;
}

// A small linear congruential source, as the C library's rand() is per thread
// and cannot be seeded for a test from outside.
static uint32_t RandomState = 1;
int WeatherRandom() {
    RandomState = RandomState * 1103515245u + 12345u;
    return int((RandomState >> 16) & 0x7FFF);
}
void SeedWeatherRandom(uint32_t seed) { RandomState = seed; }
