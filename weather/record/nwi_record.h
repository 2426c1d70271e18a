// The one weather record ("NWI") in its four offset slots, the per-station
// cache and every working copy. Clients map it byte for byte.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct NwiVisLayer {
    uint16_t upper;
    int16_t lower;
    uint16_t range;       // hundredths of a statute mile, 65535 = unlimited
    uint16_t reserved;
};
struct NwiTempLayer {
    uint16_t altitude;    // above 65000 = negative
    int16_t day;
    int16_t nightVar;
    int16_t dewPoint;
};
struct NwiWindLayer {
    uint16_t upper;
    uint16_t speed;       // whole knots
    uint16_t gust;        // knots above the speed
    uint16_t direction;   // 65536 = 360 degrees true
    uint8_t turbulence;
    uint8_t shear;
    uint16_t variance;
    uint16_t fraction;    // 1/65536 knot
    uint16_t gap;         // surface layer only
};
struct NwiCloudLayer {
    uint16_t upper;
    uint16_t lower;
    uint16_t deviation;
    uint8_t cover;
    uint8_t type;
    uint8_t turbulence;
    uint8_t icing;
    int16_t precipBase;   // 65079 (-457) = from the ground
    uint8_t precipType;
    uint8_t precipRate;
    uint8_t topShape;
    uint8_t reserved;
};
struct NewWeather {
    uint16_t command;
    uint16_t flags;
    uint32_t signature;
    char icao[4];
    uint16_t dynamics;
    uint16_t seconds;
    double latitude;
    double longitude;
    int32_t elevation;    // metres x 65536
    uint32_t stamp;
    uint16_t pressure;    // mb x 16
    int16_t drift;
    NwiVisLayer vis;
    int32_t tempCount;
    NwiTempLayer temp[24];
    int32_t windCount;
    NwiWindLayer wind[24];
    int32_t cloudCount;
    NwiCloudLayer cloud[16];
    char obsTime[6];
    uint16_t corrected;
    uint32_t sentTick;
    int32_t upperVisCount;
    NwiVisLayer upperVis[12];
    uint8_t reserved[16];
};
#pragma pack(pop)
static_assert(sizeof(NewWeather) == 1024, "clients map the record byte for byte");
static_assert(offsetof(NewWeather, tempCount) == 52 && offsetof(NewWeather, windCount) == 248 &&
                  offsetof(NewWeather, cloudCount) == 636 && offsetof(NewWeather, obsTime) == 896 &&
                  offsetof(NewWeather, upperVisCount) == 908 && offsetof(NewWeather, upperVis) == 912,
              "layout fixed by the offset interface");

constexpr int MaxTempLayers = 24, MaxWindLayers = 24, MaxCloudLayers = 16, MaxUpperVisLayers = 12;
constexpr uint16_t GroundAltitude = 65079;   // -457 m: layers that start at the ground
constexpr uint16_t DefaultPressure = 16212;  // 1013.25 mb x 16

// Slot offsets in the offset area.
constexpr uint16_t NwiAircraftSlot = 0xC000, NwiWorkingSlot = 0xC400, NwiCommandSlot = 0xC800,
                   NwiReadSlot = 0xCC00;
NewWeather* NwiRead(uint16_t slot);    // the slot in the read image
NewWeather* NwiWrite(uint16_t slot);   // the slot in the write image

// Counts as stored, clamped to capacity: clients can write the slots.
int NwiTempCount(const NewWeather* w);
int NwiWindCount(const NewWeather* w);
int NwiCloudCount(const NewWeather* w);
int NwiUpperVisCount(const NewWeather* w);

// A 16-bit altitude field as a signed value (above 65000 = negative).
inline int SignedAltitude(uint16_t a) { return a > 65000 ? int(a) - 65536 : int(a); }
// Whole metres of an elevation field (metres x 65536).
inline int ElevationMetres(int32_t e) { return int((int64_t(e) + 32767) / 65536); }

// Stamps a time field with the tick, strictly increasing; returns the stamp.
uint32_t StampField(uint32_t* field, uint32_t tick);
// Stamps the slot of request type 0..7 (0-3 read image, 4-7 write image) and,
// when given, the record; refreshes the clock offsets. Returns the stamp.
uint32_t StampNwiSlot(int type, NewWeather* record);
// Stamps the 32-bit time field of a slot at `offset` (e.g. 0xC824).
void StampNwiOffset(uint16_t offset);

// Letter tables of the layer codes.
extern const char TurbulenceLetters[];   // "NOLMHS": O and L both mean 1
extern const char ShearLetters[];        // "GMSI"
extern const char CloudTypeLetters[];    // two letters a type, type n at 2n
extern const char IcingLetters[];        // "NTLMS"
extern const char PrecipTypeLetters[];   // "NRSFH"
extern const char PrecipRateLetters[];   // "VLMHD": letter n-1 for rate n
extern const char TopShapeLetters[];     // "FRA"
// Turbulence of a letter: position in "NOLMHS", above 1 reduced by 1; unknown 0.
int TurbulenceOfLetter(char c);
// Position of c in letters, or `unknown`.
int LetterIndex(const char* letters, char c, int unknown);

// The one source of the weather's random values (0..32767); tests seed it.
int WeatherRandom();
void SeedWeatherRandom(uint32_t seed);
