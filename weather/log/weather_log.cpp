#include "weather/log/weather_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "offsets/ipc/offset_images.h"

namespace {

// Kept copies for change detection.
struct Kept {
    uint16_t pressure;
    int32_t windCount;
    NwiWindLayer wind[MaxWindLayers];
    NwiVisLayer vis[1 + MaxUpperVisLayers];
    int32_t visCount;
    int32_t cloudCount;
    NwiCloudLayer cloud[MaxCloudLayers];
    int32_t tempCount;
    NwiTempLayer temp[MaxTempLayers];
    uint8_t writeBlock[0x72];
    uint8_t controls[4];
    uint8_t readBlock[128];
};
Kept K;

double Mb(int sixteenths) { return sixteenths / 16.0; }
double Deg(uint16_t direction) { return direction * 360.0 / 65536.0; }

const char* RangeText(uint16_t range) {
    static char text[48];
    snprintf(text, sizeof text, "%s%.1fsm (%.0fm)", range == 65535 ? ">" : "", range / 100.0,
             range * 52.8 / 3.28084);
    return text;
}

void VisLine(int kind, int index, const NwiVisLayer& l) {
    WeatherLine(kind, "Visibility[%d]: range=%s, from=%dft, to=%dft", index, RangeText(l.range), LogFeet(l.lower),
                LogFeet(l.upper));
}

void TempLine(int kind, int index, const NwiTempLayer& l, bool tenths) {
    if (tenths)
        WeatherLine(kind, "Temperature[%d]: alt=%dft, Day=%.1f C, NightVar=%.1f C, DewPt=%.1f C", index,
                    LogFeet(SignedAltitude(l.altitude)), double(l.day), double(l.nightVar), double(l.dewPoint));
    else
        WeatherLine(kind, "Temperature[%d]: alt=%dft, Day=%.0f C, NightVar=%.0f C, DewPt=%.0f C", index,
                    LogFeet(SignedAltitude(l.altitude)), double(l.day), double(l.nightVar), double(l.dewPoint));
}

double Velocity(const NwiWindLayer& l) { return l.speed + l.fraction / 65536.0; }

void CloudLines(int kind, int index, const NwiCloudLayer& c) {
    WeatherLine(kind, "Cloud[%d]: type=%d, from %dft to %dft (+/- %dft), cover=%d, turb=%d, topshape=%d", index, c.type,
                LogFeet(c.lower), LogFeet(c.upper), LogFeet(c.deviation), c.cover, c.turbulence, c.topShape);
    WeatherLine(kind, "                    Precip=%d, base=%dft, rate=%d, icing=%d", c.precipType,
                LogFeet(c.precipBase), c.precipRate, c.icing);
}

uint16_t Word(const uint8_t* p, int i) {
    uint16_t v;
    memcpy(&v, p + 2 * i, 2);
    return v;
}

void EntryLine(int kind, const uint8_t* e, uint32_t size) {
    switch (kind) {
    case 1:
        if (size >= 10)
            WeatherLine(1, "    Vis: from %dft to %dft, range=%dsm, (raw value=%d)", LogFeet(int16_t(Word(e, 3))),
                        LogFeet(Word(e, 2)), (Word(e, 4) + 50) / 100, Word(e, 4));
        break;
    case 2:
        if (size >= 8) WeatherLine(1, "    Pressure=%.1f mb, Drift=%.1f mb", Mb(Word(e, 2)), Mb(int16_t(Word(e, 3))));
        break;
    case 3:
        if (size >= 12)
            WeatherLine(1, "    Temp: to %dft, Day %dC, Nightvar %dC, Dewpoint %dC", LogFeet(SignedAltitude(Word(e, 2))),
                        int16_t(Word(e, 3)), int16_t(Word(e, 4)), int16_t(Word(e, 5)));
        break;
    case 4:
    case 6:
        if (size >= 16)
            WeatherLine(1, "    Wind: Upper alt=%dft AMSL, dir=%dT, vel %d, gust %d, turb %d, shear %d", LogFeet(Word(e, 2)),
                        int(Deg(Word(e, 5)) + 0.5), Word(e, 3), Word(e, 4), Word(e, 6), Word(e, 7));
        break;
    case 5:
        if (size >= 24) {
            WeatherLine(1, "    Cloud: type=%d, from %dft to %dft (+/- %dft), cover %d, turb %d, ice %d", Word(e, 6),
                        LogFeet(Word(e, 3)), LogFeet(Word(e, 2)), LogFeet(Word(e, 4)), Word(e, 5), Word(e, 7),
                        Word(e, 8));
            if (Word(e, 10))
                WeatherLine(1, "   Precip: type=%d, rate=%d, base=%dft AMSL", Word(e, 10), Word(e, 11),
                            LogFeet(Word(e, 9)));
        }
        break;
    }
}

// Override values of "SetADV", as u16 words in the order the log names them.
void AdventureLines(int kind, const uint8_t* d, uint32_t size) {
    switch (kind) {
    case 1: WeatherLine(1, "    Adventure vis range=%dsm, (raw value=%d)", (Word(d, 0) + 50) / 100, Word(d, 0)); break;
    case 2: WeatherLine(1, "    Adventure press=%.1f mb", Mb(Word(d, 0))); break;
    case 4:
    case 6:
        WeatherLine(1, "    Adventure wind dir=%d, vel=%d, gusting=%d", Word(d, 0), Word(d, 1), size >= 12 ? Word(d, 2) : 0);
        if (size >= 12 && Word(d, 3) != 32768) WeatherLine(1, "    Adventure station MagVar=%.2f", Deg(Word(d, 3)));
        break;
    case 5:
        for (int i = 0; i < 3; i++)
            WeatherLine(1, "    Adventure cloud%d, cover=%d, base=%d ft AMSL", i, size >= uint32_t(2 * i + 2) ? Word(d, i) : 0,
                        size >= 16 ? int(Word(d, 3 + i)) : -1);
        if (size >= 18) WeatherLine(1, "    Adventure ground elevation=%d ft", Word(d, 8));
        break;
    }
}

bool WindMoved(const NwiWindLayer& a, const NwiWindLayer& b) {
    int dir = std::abs(int(int16_t(uint16_t(a.direction - b.direction))));
    return std::abs(int(a.upper) - int(b.upper)) >= 30 || std::abs(int(a.speed) - int(b.speed)) >= 2 ||
           std::abs(int(a.gust) - int(b.gust)) >= 2 || dir >= 400 || a.turbulence != b.turbulence;
}

bool VisMoved(const NwiVisLayer& a, const NwiVisLayer& b) {
    return std::abs(int(a.range) - int(b.range)) >= 50 || std::abs(int(a.lower) - int(b.lower)) >= 30 ||
           std::abs(int(a.upper) - int(b.upper)) >= 30;
}

bool CloudMoved(const NwiCloudLayer& a, const NwiCloudLayer& b) {
    return std::abs(int(a.upper) - int(b.upper)) >= 30 || std::abs(int(a.lower) - int(b.lower)) >= 30 ||
           std::abs(int(a.precipBase) - int(b.precipBase)) >= 30 || a.cover != b.cover || a.type != b.type ||
           a.turbulence != b.turbulence || a.icing != b.icing || a.precipType != b.precipType ||
           a.precipRate != b.precipRate;
}

bool TempMoved(const NwiTempLayer& a, const NwiTempLayer& b) {
    return std::abs(a.day - b.day) >= 2 || std::abs(a.dewPoint - b.dewPoint) >= 2 ||
           std::abs(SignedAltitude(a.altitude) - SignedAltitude(b.altitude)) >= 30;
}

// Compares one list with its kept copy layer by layer; `moved` decides, `line`
// writes a layer, the shorter list gets its remainder line.
template <typename Layer, typename Moved, typename Line>
void ListChanges(int kind, const Layer* now, int count, Layer* kept, int32_t* keptCount, const char* remainder,
                 int firstIndex, Moved moved, Line line) {
    if (count == *keptCount && memcmp(now, kept, sizeof(Layer) * count) == 0) return;
    for (int i = 0; i < count; i++) {
        if (i < *keptCount && !moved(now[i], kept[i])) continue;
        line(i, now[i]);
        kept[i] = now[i];
    }
    if (count < *keptCount) WeatherLine(kind, remainder, count + firstIndex);
    *keptCount = count;
}

// Legacy block fields (relative to its start) as the log prints them.
uint16_t BlockWord(const uint8_t* b, int rel) {
    uint16_t v;
    memcpy(&v, b + rel, 2);
    return v;
}

void CloudSlotLine(int kind, const uint8_t* block, int slot) {
    const uint8_t* c = block + 0x10 - 8 * slot;
    const uint8_t* k = block + 0x6A - 6 * slot;
    int type = BlockWord(k, 0);
    char head[32];
    if (slot == 0 && (type == 0 || type > 9)) snprintf(head, sizeof head, "FS98 Tstorm: ");
    else snprintf(head, sizeof head, "FS98 Cloud%d: ", slot);
    WeatherLine(kind, "%stype=%d, from %dft to %dft (+/- %dft), cover %d, turb %d, ice %d", head, type,
                LogFeet(BlockWord(c, 2)), LogFeet(BlockWord(c, 0)), LogFeet(BlockWord(c, 6)),
                (BlockWord(c, 4) * 8 + 32767) >> 16, BlockWord(k, 4), BlockWord(k, 2));
}

void CloudAndTempLines(int kind, const uint8_t* block, const uint8_t* kept) {
    for (int slot = 0; slot < 3; slot++)
        if (memcmp(block + 0x10 - 8 * slot, kept + 0x10 - 8 * slot, 8) != 0 ||
            memcmp(block + 0x6A - 6 * slot, kept + 0x6A - 6 * slot, 6) != 0)
            CloudSlotLine(kind, block, slot);
    bool layerChanged = false;
    for (int i = 0; i < 4; i++) {
        int rel = 0x24 - 4 * i;
        bool changed = BlockWord(block, rel + 2) != BlockWord(kept, rel + 2) ||
                       (i > 0 && BlockWord(block, rel) != BlockWord(kept, rel)) ||
                       (i == 0 && BlockWord(block, 0x2A) != BlockWord(kept, 0x2A));
        if (!changed) continue;
        layerChanged = true;
        if (i == 0)
            WeatherLine(kind, "FS98 Temp%d: to %dft, Day %.1fC, NightVar %.1fC", i, LogFeet(SignedAltitude(BlockWord(block, rel))),
                        int16_t(BlockWord(block, rel + 2)) / 256.0, int16_t(BlockWord(block, 0x2A)) / 256.0);
        else
            WeatherLine(kind, "FS98 Temp%d: to %dft, Day %.1fC", i, LogFeet(SignedAltitude(BlockWord(block, rel))),
                        int16_t(BlockWord(block, rel + 2)) / 256.0);
    }
    if (!layerChanged && BlockWord(block, 0x24) != BlockWord(kept, 0x24))
        WeatherLine(kind, "FS98 Temp Surface Alt (for AGLs) = %d", BlockWord(block, 0x24));
}

void UpperWindLine(int kind, const uint8_t* block, int n) {
    const uint8_t* u = block + 0x54 - 12 * n;
    WeatherLine(kind, "FS98 Wind%d: %dft to %dft AMSL, dir=%dT, vel %d, gust %d, turb %d", n, LogFeet(BlockWord(u, 2)),
                LogFeet(BlockWord(u, 0)), int(Deg(BlockWord(u, 6)) + 0.5), BlockWord(u, 4), BlockWord(u, 10),
                BlockWord(u, 8));
}

void SurfaceWindLine(int kind, const uint8_t* block) {
    const uint8_t* s = block + 0x54;
    WeatherLine(kind, "FS98 Wind0: ground (%dft) to %dft AGL, dir %dM, vel %d, gust %d, turb %d",
                LogFeet(SignedAltitude(BlockWord(block, 0x24))), LogFeet(BlockWord(s, 0)), int(Deg(BlockWord(s, 4)) + 0.5),
                BlockWord(s, 2), BlockWord(s, 8), BlockWord(s, 6));
}

void VisLegacyLine(int kind, uint16_t range) {
    WeatherLine(kind, "FS98 Vis: range %c%dsm, (raw value=%d)", range == 65535 ? '>' : '=', (range + 50) / 100, range);
}

}  // namespace

int LogFeet(int metres) {
    bool negative = metres < 0;
    int f = int((negative ? -metres : metres) * 3.28084 + 0.5);
    int r = f % 10;
    if (r < 4) f -= r;
    else if (r > 6) f += 10 - r;
    return negative ? -f : f;
}

void WeatherLine(int kind, const char* format, ...) {
    EnterLogLock();   // the raw-line buffer is shared with the statistics writer
    va_list args;
    va_start(args, format);
    int n = vsnprintf(RawLineBuffer, RawLineSize - 2, format, args);
    va_end(args);
    if (n < 0) n = 0;
    if (n > RawLineSize - 3) n = RawLineSize - 3;
    memcpy(RawLineBuffer + n, "\r\n", 3);
    RawLineLength = n + 2;
    WeatherLineKind = kind;
    LogWeatherLine();
    LeaveLogLock();
}

void LogNewWeather(const NewWeather* w, int readForm) {
    int kind = readForm ? 7 : 5;
    bool full = readForm || LogOn(1);
    if (readForm) {
        bool blank = (memcmp(w->icao, "    ", 4) == 0 || w->icao[0] == 0) && w->latitude == 0 && w->longitude == 0;
        if (blank) WeatherLine(kind, "### NWIR ### Weather read");
        else
            WeatherLine(kind, "### NWIR ### Weather read: ICAO=%.4s, Lat=%.3f, Lon=%.3f, Elev=%.0fft", w->icao, w->latitude,
                        w->longitude, w->elevation / 65536.0 * 3.28084);
    } else {
        WeatherLine(kind, "**** New Weather being set: ICAO=%.4s (Dyn=%d)", w->icao, w->dynamics);
    }
    if (full) WeatherLine(kind, "Pressure=%.1f, Drift=%.1f", Mb(w->pressure), Mb(w->drift));
    VisLine(kind, 0, w->vis);
    if (full) {
        for (int i = 0; i < NwiUpperVisCount(w); i++) VisLine(kind, i + 1, w->upperVis[i]);
        for (int i = 0; i < NwiTempCount(w); i++) TempLine(kind, i, w->temp[i], false);
        for (int i = 0; i < NwiWindCount(w); i++) {
            const NwiWindLayer& l = w->wind[i];
            if (i == 0)
                WeatherLine(kind, "Surface wind: to alt=%dft AMSL, dir=%.0fT, vel=%.2f, gust=%.1f, turb=%d, shear=%d, var=%.1f",
                            LogFeet(l.upper), Deg(l.direction), Velocity(l), double(l.gust), l.turbulence, l.shear,
                            Deg(l.variance));
            else
                WeatherLine(kind, "Wind layer %d: to alt=%dft AMSL, dir=%.0fT, vel=%.1f, gust=%.1f, turb=%d, shear=%d, var=%.1f",
                            i, LogFeet(l.upper), Deg(l.direction), Velocity(l), double(l.gust), l.turbulence, l.shear,
                            Deg(l.variance));
        }
        for (int i = 0; i < NwiCloudCount(w); i++) CloudLines(kind, i, w->cloud[i]);
    }
    WeatherLine(kind, "**** End of New Weather details for ICAO=%.4s", w->icao);
}

void LogWeatherRequest(uint32_t code, uint32_t size, const void* data) {
    static const char* const kinds[] = {"All", "Visibility", "Pressure", "Temperature", "Winds", "Clouds",
                                        "Applied Winds", "Location"};
    static const char* const actions[] = {"GetAt", "AddAt", "RemAt", "ModAt", "Get", "Clr", "Set", "SetADV"};
    uint32_t kind = (code >> 20) & 15, action = (code >> 16) & 15;
    const char* kindName = kinds[kind > 7 ? 7 : kind];
    const char* actionName = action < 8 ? actions[action] : "Unknown";
    if (action < 4) WeatherLine(1, "AWI %s %s %dft", kindName, actionName, LogFeet(int(code & 0xFFFF)));
    else WeatherLine(1, "AWI %s %s", kindName, actionName);
    const uint8_t* d = static_cast<const uint8_t*>(data);
    if (!d || size < 4) return;
    if (action == 1 || action == 3) {
        EntryLine(int(kind), d, size);
    } else if (action == 6) {
        uint32_t at = 0;
        while (size - at >= 4) {
            uint16_t entrySize = Word(d + at, 0);
            int16_t index = int16_t(Word(d + at, 1));
            if (index < 0 || entrySize < 4 || entrySize > size - at) break;
            EntryLine(int(kind), d + at, entrySize);
            at += entrySize;
        }
    } else if (action == 7) {
        AdventureLines(int(kind), d, size);
    }
}

void LogNwiChanges(const NewWeather* w, int kind) {
    if (!LogOn(1)) return;
    if (w->pressure != K.pressure) {
        WeatherLine(kind, "Pressure=%.1f mb", Mb(w->pressure));
        K.pressure = w->pressure;
    }
    ListChanges(kind, w->wind, NwiWindCount(w), K.wind, &K.windCount, "Wind layer %d: remainder cleared", 0, WindMoved,
                [&](int i, const NwiWindLayer& l) {
                    char name[24];
                    if (i == 0) snprintf(name, sizeof name, "Surface wind");
                    else snprintf(name, sizeof name, "Wind layer %d", i);
                    WeatherLine(kind, "%s: to alt=%dft, dir=%.0fT, vel=%.1f, gust=%.1f, turb=%d, shear=%d, var=%.1f", name,
                                LogFeet(l.upper), Deg(l.direction), Velocity(l), double(l.gust), l.turbulence, l.shear,
                                Deg(l.variance));
                });
    NwiVisLayer vis[1 + MaxUpperVisLayers];
    vis[0] = w->vis;
    int visCount = 1 + NwiUpperVisCount(w);
    memcpy(vis + 1, w->upperVis, sizeof(NwiVisLayer) * (visCount - 1));
    ListChanges(kind, vis, visCount, K.vis, &K.visCount, "Visibility[%d]: remainder cleared", 0, VisMoved,
                [&](int i, const NwiVisLayer& l) { VisLine(kind, i, l); });
    ListChanges(kind, w->cloud, NwiCloudCount(w), K.cloud, &K.cloudCount, "Cloud[%d]: remainder cleared", 0, CloudMoved,
                [&](int i, const NwiCloudLayer& c) { CloudLines(kind, i, c); });
    ListChanges(kind, w->temp, NwiTempCount(w), K.temp, &K.tempCount, "Temperature[%d]: remainder cleared", 0, TempMoved,
                [&](int i, const NwiTempLayer& l) { TempLine(kind, i, l, true); });
}

void LogFs98WriteBlockChanges(int kind) {
    const uint8_t* block = OffsetWriteImage + 0x0F1C;
    const uint8_t* controls = OffsetWriteImage + 0x04D2;
    if (memcmp(block, K.writeBlock, sizeof K.writeBlock) == 0 && memcmp(controls, K.controls, 4) == 0) return;
    const uint8_t* kept = K.writeBlock;
    if (LogOn(1)) {
        if (BlockWord(block, 0x2C) != BlockWord(kept, 0x2C)) WeatherLine(kind, "FS98 Pressure=%.1f mb", Mb(BlockWord(block, 0x2C)));
        if (memcmp(block + 0x54, kept + 0x54, 10) != 0) SurfaceWindLine(kind, block);
        for (int n = 1; n <= 3; n++)
            if (memcmp(block + 0x54 - 12 * n, kept + 0x54 - 12 * n, 12) != 0) UpperWindLine(kind, block, n);
    }
    if (BlockWord(block, 0x70) != BlockWord(kept, 0x70)) VisLegacyLine(kind, BlockWord(block, 0x70));
    if (LogOn(1)) {
        CloudAndTempLines(kind, block, kept);
        int16_t dew = int16_t(BlockWord(controls, 2));
        if (dew == int16_t(0x8000) || dew == int16_t(0x8001)) WeatherLine(kind, "FS98 Dewpoint Control: disabled");
        else WeatherLine(kind, "FS98 Dewpoint Control: %.1fC", dew / 256.0);
        uint16_t precip = BlockWord(controls, 0);
        static const char* const names[] = {"None", "Rain", "Snow", "????"};
        if (precip & ~0x0307) WeatherLine(kind, "FS98 Precip Control: disabled");
        else WeatherLine(kind, "FS98 Precip Control: %s, Intensity=%d", names[(precip >> 8) & 3], precip & 7);
    }
    memcpy(K.writeBlock, block, sizeof K.writeBlock);
    memcpy(K.controls, controls, 4);
}

void LogFs98ReadBlockChanges(int kind) {
    const uint8_t* now = OffsetReadImage + 0x0E8A;
    uint8_t* kept = K.readBlock;
    if (memcmp(now, kept, sizeof K.readBlock) == 0) return;
    if (LogOn(1)) {
        const uint8_t* block = OffsetReadImage + 0x0E9A;   // the legacy block's read place
        const uint8_t* keptBlock = kept + 0x10;
        if (std::abs(int(BlockWord(block, 0x2C)) - int(BlockWord(keptBlock, 0x2C))) >= 16)
            WeatherLine(kind, "FS98 Pressure=%.1f mb", Mb(BlockWord(block, 0x2C)));
        const uint8_t* s = block + 0x54;
        const uint8_t* ks = keptBlock + 0x54;
        if (std::abs(int(BlockWord(s, 0)) - int(BlockWord(ks, 0))) >= 30 ||
            std::abs(int(BlockWord(s, 2)) - int(BlockWord(ks, 2))) >= 30 || BlockWord(s, 8) != BlockWord(ks, 8) ||
            BlockWord(s, 6) != BlockWord(ks, 6) || BlockWord(s, 4) != BlockWord(ks, 4))
            SurfaceWindLine(kind, block);
        for (int n = 1; n <= 3; n++) {
            const uint8_t* u = block + 0x54 - 12 * n;
            const uint8_t* k = keptBlock + 0x54 - 12 * n;
            bool moved = std::abs(int(BlockWord(u, 0)) - int(BlockWord(k, 0))) >= 30 ||
                         std::abs(int(BlockWord(u, 2)) - int(BlockWord(k, 2))) >= 30 || BlockWord(u, 4) != BlockWord(k, 4) ||
                         std::abs(int(int16_t(uint16_t(BlockWord(u, 6) - BlockWord(k, 6))))) >= 182 ||
                         BlockWord(u, 8) != BlockWord(k, 8) || BlockWord(u, 10) != BlockWord(k, 10);
            if (moved && LogFeet(BlockWord(u, 0)) < 30000) UpperWindLine(kind, block, n);
        }
        if (memcmp(now + 6, kept + 6, 4) != 0)
            WeatherLine(kind, "FS98 AmbientWind at PlaneAlt=%d: dir %d%c, vel %d", int(PeekOffset<int32_t>(0x0574)),
                        BlockWord(now, 8), 'T', BlockWord(now, 6));
        if (std::abs(int(BlockWord(now, 0)) - int(BlockWord(kept, 0))) > 50) VisLegacyLine(kind, BlockWord(now, 0));
        CloudAndTempLines(kind, block, keptBlock);
        if ((BlockWord(now, 2) ^ BlockWord(kept, 2)) > 511)
            WeatherLine(kind, "FS98 CurrTemp at PlaneAlt=%d: %.0fC", int(PeekOffset<int32_t>(0x0574)),
                        int16_t(BlockWord(now, 2)) / 256.0);
    }
    memcpy(kept, now, sizeof K.readBlock);
}

void ResetWeatherLogCopies() { memset(&K, 0, sizeof K); }
