#include "weather/legacy/legacy_weather.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/log.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/user_aircraft.h"
#include "weather/commands/nwi_commands.h"
#include "weather/log/weather_log.h"
#include "weather/metar/metar_build.h"
#include "weather/observations/observations.h"
#include "weather/requests/request_codes.h"

uint32_t WeatherPendingMask;
uint32_t WeatherReplacedMask;

namespace {

// The legacy block: at 0x0F1C in the write image (what clients write), at
// 0x0E9A in the read image (what the pass fills). Offsets are relative.
constexpr uint16_t WrittenBlock = 0x0F1C, ReadBlock = 0x0E9A;
constexpr int BlockSize = 0x72;   // 0x0F1C-0x0F8D
constexpr int RelPressure = 0x2C, RelDrift = 0x2E, RelVisibility = 0x70, RelSurfaceTemp = 0x24, RelNightVar = 0x2A;
constexpr int RelSurfaceWind = 0x54;
constexpr uint16_t ControlsOffset = 0x04D2;   // precipitation and dew point controls

bool FirstRun = true;
uint8_t KeptBlock[BlockSize];
uint8_t KeptControls[4];
uint32_t TakenFromLists, AccumulatedPending, AccumulatedReplaced;
int LastWindGround;
uint32_t ChangeSums[6];

uint16_t W16(int rel) { return PeekWriteImage<uint16_t>(uint16_t(WrittenBlock + rel)); }
void SetW16(int rel, uint16_t v) { PokeWriteImage<uint16_t>(uint16_t(WrittenBlock + rel), v); }
uint16_t Kept16(int rel) {
    uint16_t v;
    memcpy(&v, KeptBlock + rel, 2);
    return v;
}
void R16(uint16_t offset, uint16_t v) { PokeOffset<uint16_t>(offset, v); }

bool BlockDiffers(int from, int to) {   // relative range from..to inclusive
    return memcmp(OffsetWriteImage + WrittenBlock + from, KeptBlock + from, to - from + 1) != 0;
}

int AircraftAltitude() {
    int32_t a = PeekOffset<int32_t>(0x0574);
    return a;
}
int GroundMetres() { return int(std::floor(PeekOffset<int32_t>(0x0020) / 256.0 + 0.5)); }
uint16_t MagVar() { return PeekOffset<uint16_t>(0x02A0); }

// Temperatures x 256 to whole degrees, to the nearest (also below zero).
int FromTimes256(int v) { return int(std::floor((v + 128) / 256.0)); }

uint16_t RoundedSpeed(const NwiWindLayer& l) { return uint16_t(l.speed + (l.fraction >= 32768 ? 1 : 0)); }
uint16_t Min255(int v) { return uint16_t(v > 255 ? 255 : v); }

// ---- the apply step ---------------------------------------------------------------

uint16_t LimitedSpeed(int rel, int keptRel) {
    uint16_t s = W16(rel);
    if (s >= 400) {
        s = Kept16(keptRel);
        SetW16(rel, s);
    } else if (s >= 200) {
        s = 200;
        SetW16(rel, s);
    }
    return s;
}

// Gust above the speed from a legacy gust value (1: gusts of unknown strength).
uint16_t GustFromLegacy(uint16_t g, uint16_t s) {
    double gust;
    if (g >= 2) {
        gust = g;
    } else {
        double r = WeatherRandom() / 32768.0, k = 1.1 - (s - 5) / 50.0;
        if (k < 0) k = 0.4;
        gust = s + 5 + r * k * s;
    }
    return uint16_t(gust > 65535 - s ? 65535 - s : gust);
}

bool ApplyTemperatures(NewWeather* w) {
    int entries;
    const uint8_t* list = WeatherClientList(3, &entries);
    if (list && (WeatherReplacedMask & 4)) {
        int n = entries > MaxTempLayers ? MaxTempLayers : entries;
        for (int i = 0; i < n; i++) {
            const uint8_t* e = list + 12 * i;
            memcpy(&w->temp[i], e + 4, 8);
        }
        w->tempCount = n;
        WeatherPendingMask &= ~4u;
        TakenFromLists |= 4;
        return true;
    }
    TakenFromLists &= ~4u;
    int d = FromTimes256(PeekWriteImage<int16_t>(ControlsOffset + 2));
    int count = 0, spread = 0, previous = 0;
    for (int i = 0; i < 4; i++) {
        int rel = RelSurfaceTemp - 4 * i;
        int altitude = SignedAltitude(W16(rel));
        if (i > 0 && altitude <= previous) break;
        previous = altitude;
        NwiTempLayer& l = w->temp[i];
        l.altitude = W16(rel);
        l.day = int16_t(FromTimes256(int16_t(W16(rel + 2))));
        l.nightVar = int16_t(FromTimes256(int16_t(W16(RelNightVar)) / (i + 1)));
        if (d < -126) {
            l.dewPoint = int16_t(l.day - WeatherRandom() * (4 * i + 10) / 32768);
            if (i == 0 && LogOn(1)) WriteLogLine("Setting random dew point for FS98 temperature");
        } else if (i == 0) {
            l.dewPoint = int16_t(d);
            spread = l.day - d;
        } else {
            spread = spread + spread / 2;
            l.dewPoint = int16_t(l.day - spread);
        }
        count++;
    }
    w->tempCount = count;
    return true;
}

void ApplyWinds(NewWeather* w) {
    memset(w->wind, 0, sizeof w->wind);
    int entries;
    const uint8_t* list = WeatherClientList(4, &entries);
    if (list && (WeatherReplacedMask & 8)) {
        int n = entries > MaxWindLayers ? MaxWindLayers : entries;
        for (int i = 0; i < n; i++) {
            uint16_t e[8];
            memcpy(e, list + 16 * i, 16);
            NwiWindLayer& l = w->wind[i];
            l.upper = e[2];
            l.speed = e[3];
            l.gust = e[4] >= e[3] ? uint16_t(e[4] - e[3]) : e[4];
            l.direction = e[5];
            l.turbulence = uint8_t(e[6] > 4 ? 4 : e[6]);
            l.shear = uint8_t(e[7] > 3 ? 3 : e[7]);
        }
        w->windCount = n;
        WeatherPendingMask &= ~8u;
        TakenFromLists |= 8;
        return;
    }
    TakenFromLists &= ~8u;
    uint16_t s = LimitedSpeed(RelSurfaceWind + 2, RelSurfaceWind + 2);
    uint16_t direction = s ? uint16_t(W16(RelSurfaceWind + 4) + MagVar()) : 0;
    int ground = W16(RelSurfaceTemp) ? SignedAltitude(W16(RelSurfaceTemp)) : PeekOffset<uint16_t>(0x04D0);
    int depth = W16(RelSurfaceWind);
    if (depth == 0) {
        depth = 609;
        SetW16(RelSurfaceWind, 609);
    }
    int top = ground + depth;
    uint16_t upper1 = W16(0x48);
    if (upper1 && top > upper1) {
        ground = GroundMetres();
        top = ground + depth;
        if (top > upper1) {
            ground = 0;
            top = depth;
        }
    }
    LastWindGround = ground;
    NwiWindLayer& surface = w->wind[0];
    surface.upper = uint16_t(top + 609);
    surface.speed = s;
    surface.direction = direction;
    if (W16(RelSurfaceWind + 8)) surface.gust = GustFromLegacy(W16(RelSurfaceWind + 8), s);
    int count = 1, previousTop = top;
    for (int slot = 1; slot <= 3; slot++) {
        int rel = RelSurfaceWind - 12 * slot;
        uint16_t upper = W16(rel), lower = W16(rel + 2);
        if (upper == lower || upper <= previousTop) continue;
        previousTop = upper;
        uint16_t speed = LimitedSpeed(rel + 4, rel + 4);
        NwiWindLayer& l = w->wind[count++];
        l.upper = uint16_t(upper + 609);
        l.direction = W16(rel + 6);
        l.speed = speed;
        if (W16(rel + 10)) l.gust = GustFromLegacy(W16(rel + 10), speed);
    }
    w->windCount = count;
}

void ApplyClouds(NewWeather* w) {
    memset(w->cloud, 0, sizeof w->cloud);
    int entries, count = 0;
    const uint8_t* list = WeatherClientList(5, &entries);
    if (list && (WeatherReplacedMask & 16)) {
        int previousTop = -100000;
        for (int i = 0; i < entries && count < MaxCloudLayers; i++) {
            uint16_t e[12];
            memcpy(e, list + 24 * i, 24);
            NwiCloudLayer& c = w->cloud[count++];
            int lower = e[3] > previousTop ? e[3] : previousTop + 30;
            int upper = e[2] > lower ? e[2] : lower + 30;
            c.lower = uint16_t(lower);
            c.upper = uint16_t(upper);
            c.deviation = e[4];
            c.cover = uint8_t(e[5] > 8 ? 8 : e[5]);
            c.type = uint8_t(e[6] > 10 ? 0 : e[6]);
            c.turbulence = uint8_t(e[7] > 4 ? 4 : e[7]);
            c.icing = uint8_t(e[8] > 4 ? 4 : e[8]);
            c.precipType = uint8_t(e[10] > 4 ? 0 : e[10]);
            c.precipRate = uint8_t(e[11] > 5 ? 5 : e[11]);
            c.precipBase = int16_t(c.precipType == 0 ? 0 : (e[9] == 0 || e[9] > e[3]) ? GroundAltitude : e[9]);
            c.topShape = c.type == 10 ? 2 : 0;
            previousTop = upper;
        }
        w->cloudCount = count;
        WeatherPendingMask &= ~16u;
        TakenFromLists |= 16;
        return;
    }
    TakenFromLists &= ~16u;
    auto usable = [](int slot) {
        int rel = 0x10 - 8 * slot;
        return W16(rel) > W16(rel + 2) && W16(rel + 4) != 0 && W16(rel + 2) <= 20000;
    };
    int first = (W16(0x10) != W16(0x12) && usable(0)) ? 0 : 1;
    int previousTop = -100000;
    for (int slot = first; slot <= 2; slot++) {
        if (!usable(slot)) break;
        int rel = 0x10 - 8 * slot, kind = 0x6A - 6 * slot;
        NwiCloudLayer& c = w->cloud[count++];
        int lower = W16(rel + 2) > previousTop ? W16(rel + 2) : previousTop + 30;
        int upper = W16(rel) > lower ? W16(rel) : lower + 30;
        c.lower = uint16_t(lower);
        c.upper = uint16_t(upper);
        c.cover = uint8_t((W16(rel + 4) * 8 + 32767) >> 16);
        c.deviation = W16(rel + 6);
        c.type = uint8_t(W16(kind));
        c.icing = uint8_t(W16(kind + 2));
        int turbulence = (W16(kind + 4) + 36) / 72;
        c.turbulence = uint8_t(turbulence > 4 ? 4 : turbulence);
        c.topShape = c.type == 10 ? 2 : 0;
        previousTop = upper;
    }
    uint16_t precip = PeekWriteImage<uint16_t>(ControlsOffset);
    if (count && !(precip & ~0x0307) && w->cloud[0].precipType == 0) {
        w->cloud[0].precipType = uint8_t((precip >> 8) & 3);
        w->cloud[0].precipRate = uint8_t(precip & 7);
        w->cloud[0].precipBase = int16_t(w->cloud[0].precipType ? GroundAltitude : 0);
    }
    w->cloudCount = count;
}

bool IsEmptyFrom40(const NewWeather* w) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(w);
    for (int i = 40; i < 1024; i++)
        if (b[i]) return false;
    return true;
}

// ---- the weather pass -----------------------------------------------------------

void FirstPass() {
    uint8_t* written = OffsetWriteImage + WrittenBlock;
    uint16_t pressure = W16(RelPressure);
    memset(written, 0, BlockSize);
    SetW16(RelPressure, pressure ? pressure : 16211);
    SetW16(RelVisibility, 15000);
    memset(OffsetReadImage + 0x04D8, 0, 4);
    memset(OffsetReadImage + 0x0E94, 0, 4);
    R16(0x0E98, 0);
    memset(OffsetReadImage + 0x0E84, 0, 4);
    R16(0x0E88, 0);
    R16(0x0E8A, 15000);
    memset(OffsetReadImage + ReadBlock, 0, 0x0F0A - ReadBlock);
    memcpy(OffsetReadImage + 0x0EBA, OffsetWriteImage + 0x0F3C, 0x10);
    WriteLogLine("Advanced Weather Interface Enabled");
    R16(0x04D6, 0xFADE);
    PokeOffset<uint32_t>(ControlsOffset, 0x8000FFFF);
    PokeWriteImage<uint32_t>(ControlsOffset, 0x8000FFFF);
    R16(0x04B6, 0);
    PokeOffset<uint32_t>(0x04DC, 0xC000);
    OffsetReadImage[0x04CA] = 0;
    memcpy(KeptBlock, written, BlockSize);
    memcpy(KeptControls, OffsetWriteImage + ControlsOffset, 4);
    FirstRun = false;
}

void PassTemperatures(const NewWeather* r) {
    R16(0x04C8, 0);
    memset(OffsetReadImage + 0x0EB2, 0, 0x0EC6 - 0x0EB2);
    int count = NwiTempCount(r);
    if (count) {
        R16(0x0EC4, uint16_t(r->temp[0].nightVar * 256));
        R16(0x04C8, uint16_t(r->temp[0].dewPoint * 256));
        for (int i = 0; i < 4 && i < count; i++) {
            R16(uint16_t(0x0EBE - 4 * i), r->temp[i].altitude);
            R16(uint16_t(0x0EC0 - 4 * i), uint16_t(r->temp[i].day * 256));
        }
    }
    uint16_t surface = W16(RelSurfaceTemp) ? W16(RelSurfaceTemp) : PeekOffset<uint16_t>(0x04D0);
    R16(0x0EBE, surface);
    R16(0x04B4, surface);
}

uint16_t AbsoluteGust(const NwiWindLayer& l) { return l.gust ? uint16_t(l.speed + l.gust) : 0; }

void PassWinds(const NewWeather* r, int a) {
    memset(OffsetReadImage + 0x0ECA, 0, 0x0EF8 - 0x0ECA);
    R16(0x04BA, 0);
    R16(0x0E94, 0);
    R16(0x0E96, 0);
    R16(0x0E98, 0);
    int count = NwiWindCount(r);
    if (!count) return;
    const NwiWindLayer& s = r->wind[0];
    int depth = int(s.upper) - LastWindGround;
    R16(0x0EEE, uint16_t(depth > 0 ? depth : 0));
    uint16_t speed = RoundedSpeed(s);
    R16(0x0EF0, speed);
    R16(0x0EF2, uint16_t(s.speed ? s.direction - MagVar() : s.direction));
    R16(0x0EF4, Min255(s.turbulence * 64));
    uint16_t g = AbsoluteGust(s);
    R16(0x04BA, g > speed ? g : 0);
    R16(0x0EF6, g > speed ? g : 0);
    const NwiWindLayer* here = nullptr;
    if (a < int(s.upper)) here = &s;
    for (int i = 1; !here && i < count; i++)
        if (int(r->wind[i - 1].upper) <= a && a < int(r->wind[i].upper)) here = &r->wind[i];
    if (here) {
        R16(0x0E94, AbsoluteGust(*here));
        R16(0x0E96, here->variance);
        R16(0x0E98, Min255(here->turbulence * 64));
    }
    for (int k = 1; k <= 3 && k < count; k++) {
        const NwiWindLayer& l = r->wind[k];
        uint16_t at = uint16_t(0x0EE2 - 12 * (k - 1));
        uint16_t rounded = RoundedSpeed(l), gust = AbsoluteGust(l);
        uint16_t values[6] = {l.upper, r->wind[k - 1].upper, rounded, l.direction, Min255(l.turbulence * 64),
                              uint16_t(gust > rounded ? gust : 0)};
        memcpy(OffsetReadImage + at, values, 12);
    }
}

void PassClouds(const NewWeather* r, int a) {
    memset(OffsetReadImage + 0x0E9A, 0, 0x0EB2 - 0x0E9A);
    memset(OffsetReadImage + 0x0EF8, 0, 0x0F0A - 0x0EF8);
    memset(OffsetReadImage + 0x04C2, 0, 6);
    memset(OffsetReadImage + 0x04CB, 0, 5);
    memset(OffsetReadImage + 0x0E84, 0, 4);
    R16(0x0E88, 0);
    int count = NwiCloudCount(r);
    if (!count) return;
    OffsetReadImage[0x04CC] = r->cloud[0].precipType;
    OffsetReadImage[0x04CB] = r->cloud[0].precipType ? r->cloud[0].precipRate : 0;
    int j = r->cloud[0].type == 10 ? 0 : 1;
    for (int i = 0; i < count && j <= 2; i++, j++) {
        const NwiCloudLayer& c = r->cloud[i];
        OffsetReadImage[0x04CD + j] = c.cover;
        R16(uint16_t(0x04C2 + 2 * j), c.lower);
        uint16_t slot[4] = {c.upper, c.lower, uint16_t(c.cover * 8192 > 65535 ? 65535 : c.cover * 8192), c.deviation};
        memcpy(OffsetReadImage + 0x0EAA - 8 * j, slot, 8);
        uint16_t kind[3] = {c.type, c.icing, uint16_t(c.turbulence * 72 > 252 ? 252 : c.turbulence * 72)};
        memcpy(OffsetReadImage + 0x0F04 - 6 * j, kind, 6);
    }
    for (int i = 0; i < count; i++) {
        const NwiCloudLayer& c = r->cloud[i];
        if (int(c.lower) <= a && a < int(c.upper)) {
            OffsetReadImage[0x0E84] = c.type;
            OffsetReadImage[0x0E85] = c.cover;
            R16(0x0E86, c.icing);
            R16(0x0E88, uint16_t(c.turbulence * 72 > 252 ? 252 : c.turbulence * 72));
            break;
        }
    }
}

uint32_t SumWords(const void* p, int bytes, int from) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    uint32_t sum = 0;
    for (int i = from; i + 1 < bytes; i += 2) sum += uint32_t(b[i] | (b[i + 1] << 8));
    return sum;
}

// Change tracking: a kind asked for in 0x04DC or 0x04B6 whose sum moved gets
// its change bit (n + 8) in both words.
void TrackChanges(const NewWeather* r) {
    uint16_t status = PeekOffset<uint16_t>(0x04DC), second = PeekOffset<uint16_t>(0x04B6);
    uint16_t asked = uint16_t(status | second);
    uint32_t sums[5] = {};
    sums[0] = r->vis.range + r->vis.reserved + SumWords(r->upperVis, sizeof(NwiVisLayer) * NwiUpperVisCount(r), 0);
    sums[2] = SumWords(r->temp, sizeof(NwiTempLayer) * NwiTempCount(r), 0);
    // A change of speed is a change of the wind too.
    for (int i = 0; i < NwiWindCount(r); i++)
        sums[3] += SumWords(&r->wind[i], 16, 4) - r->wind[i].variance + r->wind[i].speed;
    for (int i = 0; i < NwiCloudCount(r); i++) sums[4] += SumWords(&r->cloud[i], 14, 4) + r->cloud[i].reserved * 256u;
    bool windAsked = (asked & 0x20) || (status & 8);
    uint16_t bits = 0;
    for (int kind : {0, 2, 3, 4}) {
        if (kind == 3 ? !windAsked : !(asked & (1 << kind))) continue;
        if (sums[kind] == ChangeSums[kind]) continue;
        ChangeSums[kind] = sums[kind];
        if (kind != 3) bits |= uint16_t(1 << (kind + 8));
        else bits |= uint16_t(((status & 0x20) ? 1 << 13 : 0) | ((status & 8) ? 1 << 11 : 0));
    }
    R16(0x04DC, uint16_t(status | bits));
    R16(0x04B6, uint16_t(second | bits));
}

bool LoggingPass() { return LogFile && (LogOn(1) || LogOn(4)); }

}  // namespace

int FindWindLayer(const NewWeather* record, int altitude, int metres) {
    const NewWeather* r = record ? record : NwiRead(NwiAircraftSlot);
    int a = metres ? altitude : int(altitude / 3.28084);
    int count = NwiWindCount(r);
    for (int i = 0; i < count; i++)
        if (SignedAltitude(r->wind[i].upper) >= a) return i;
    return count;
}

void UpdateFs98WeatherOffsets() {
    const NewWeather* r = NwiRead(NwiAircraftSlot);
    ProcessWeatherClear(FirstRun ? 1 : 0);
    if (FirstRun) {
        FirstPass();
        return;
    }
    int a = AircraftAltitude();
    R16(0x04D0, uint16_t(GroundMetres()));
    R16(0x0E8E, uint16_t(NwiTempCount(r) ? r->temp[0].dewPoint * 256 : 0));
    if (LoggingPass()) {
        UpdateTickOffsets();
        if (LogOn(1)) {
            LogFs98WriteBlockChanges(1);
            LogNwiChanges(r, 1);
        }
    }
    R16(0x0EC8, uint16_t(r->drift));
    R16(0x04BE, r->pressure);
    PassTemperatures(r);
    PassWinds(r, a);
    PassClouds(r, a);
    R16(0x0E8A, r->vis.range);
    R16(0x04C0, r->vis.range);
    TrackChanges(r);
    if (PeekOffset<uint16_t>(0x0530) != 0 && PeekOffset<uint16_t>(0x0532) == 0) {
        int i = FindWindLayer(r, PeekOffset<uint16_t>(0x0530) * 100, 0);
        bool found = i < NwiWindCount(r);   // above every layer: 0 and 0
        R16(0x0536, found ? r->wind[i].speed : 0);
        // Whole degrees to the nearest: truncating gives 299 for a stored 300.
        R16(0x0534, found ? uint16_t((r->wind[i].direction * 360 + 32768) / 65536 % 360) : 0);
        R16(0x0532, 65535);
    }
    memcpy(OffsetReadImage + WrittenBlock, OffsetReadImage + ReadBlock, 0x0F0A - ReadBlock);
    R16(0x0F8C, PeekOffset<uint16_t>(0x0E8A));
    if (NwiWindCount(r)) {
        R16(0x04D8, r->wind[0].speed);
        R16(0x04DA, uint16_t(r->wind[0].direction - MagVar()));
    }
    if (LoggingPass()) {
        UpdateTickOffsets();
        if (LogOn(1)) {
            LogNwiChanges(r, 2);
            LogFs98ReadBlockChanges(2);
        }
    }
    OffsetReadImage[0x04CA] = uint8_t(PeekOffset<uint16_t>(0x04DC) >> 14);
}

void ApplyFs98Weather(NewWeather* w) {
    uint32_t& p = WeatherPendingMask;
    uint32_t l = WeatherReplacedMask;
    AccumulatedPending |= p;
    AccumulatedReplaced |= l;
    bool any = false;
    int entries;
    if ((p & 2) || BlockDiffers(RelPressure, RelDrift + 1) || (l & 2)) {
        const uint8_t* list = WeatherClientList(2, &entries);
        if (list && (l & 2)) {
            memcpy(&w->pressure, list + 4, 2);
            memcpy(&w->drift, list + 6, 2);
            p &= ~2u;
            TakenFromLists |= 2;
        } else {
            w->pressure = W16(RelPressure);
            w->drift = int16_t(W16(RelDrift));
            TakenFromLists &= ~2u;
        }
        SetW16(RelPressure, w->pressure);
        SetW16(RelDrift, uint16_t(w->drift));
        any = true;
    }
    bool dewChanged = memcmp(OffsetWriteImage + ControlsOffset + 2, KeptControls + 2, 2) != 0;
    if ((p & 4) || BlockDiffers(0x18, 0x2B) || dewChanged || (l & 4)) any = ApplyTemperatures(w) || any;
    if ((p & 8) || BlockDiffers(0x30, 0x5D) || (l & 8)) {
        ApplyWinds(w);
        any = true;
    }
    bool precipChanged = memcmp(OffsetWriteImage + ControlsOffset, KeptControls, 2) != 0;
    if ((p & 16) || BlockDiffers(0, 0x17) || BlockDiffers(0x5E, 0x6F) || precipChanged || (l & 16)) {
        ApplyClouds(w);
        any = true;
    }
    bool visChanged = BlockDiffers(RelVisibility, RelVisibility + 1);
    if ((p & 1) || visChanged || (l & 1)) {
        const uint8_t* list = WeatherClientList(1, &entries);
        if (list && (l & 1)) {
            uint16_t e[5];
            memcpy(e, list, 10);
            if (int16_t(e[1]) >= 0) {
                w->vis.upper = e[2];
                w->vis.lower = int16_t((e[3] == 0 || e[3] > 65000) ? 65080 : e[3]);
                w->vis.range = e[4];
            }
            TakenFromLists |= 1;
        } else {
            w->vis.lower = int16_t(65080);
            if (visChanged) w->vis.range = W16(RelVisibility);
            w->vis.upper = 1828;
            TakenFromLists &= ~1u;
        }
        any = true;
    }
    memcpy(KeptBlock, OffsetWriteImage + WrittenBlock, BlockSize);
    memcpy(KeptControls, OffsetWriteImage + ControlsOffset, 4);
    memcpy(w->icao, "GLOB", 4);
    if (any) {
        if (LogOn(1)) LogNewWeather(w, 0);
        if (!IsEmptyFrom40(w)) {
            uint32_t now = UpdateTickOffsets();
            if (!(GlobalModeSet == 1 && now - LastGlobalModeTick < 5000)) SetWeatherModeGlobal();
            BuildMetarFromNwi(w, 0, 1, -1, 0);
        }
    }
    WeatherPendingMask = 0;
    WeatherReplacedMask = 0;
}

void RestoreLegacyWriteBlock() {
    memcpy(OffsetWriteImage + WrittenBlock, KeptBlock, BlockSize);
    memcpy(OffsetWriteImage + ControlsOffset, KeptControls, 4);
}

void ResetLegacyMasks() {
    WeatherPendingMask = WeatherReplacedMask = TakenFromLists = 0;
    AccumulatedPending = AccumulatedReplaced = 0;
}

void ResetLegacyWeather() {
    ResetLegacyMasks();
    FirstRun = true;
    memset(KeptBlock, 0, sizeof KeptBlock);
    memset(KeptControls, 0, sizeof KeptControls);
    memset(ChangeSums, 0, sizeof ChangeSums);
    LastWindGround = 0;
}

void LegacyWeatherWritten(uint32_t, uint32_t) {
    WeatherPendingMask |= 0x1F;
    ApplyFs98Weather(NwiRead(NwiWorkingSlot));
}

void WeatherSecondTick() {
    if ((PositionSeen & 3) == 3) ApplyFs98Weather(NwiRead(NwiWorkingSlot));
    WeatherObservationTick();
}
