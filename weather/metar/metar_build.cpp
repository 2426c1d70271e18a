#include "weather/metar/metar_build.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "wasm/stations/weather_stations.h"
#include "weather/observations/observations.h"

namespace {

struct Text {
    char* out;
    int used;
};

void Append(Text& t, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(Text& t, const char* format, ...) {
    if (t.used >= MetarBuildSize - 1) return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(t.out + t.used, MetarBuildSize - t.used, format, args);
    va_end(args);
    if (n > 0) t.used += n;
    if (t.used > MetarBuildSize - 1) t.used = MetarBuildSize - 1;
}

// Station altitude the relative altitudes of the text are measured from.
int StationAltitude(const NewWeather* w) {
    const NewWeather* read = NwiRead(NwiReadSlot);
    if (memcmp(w->icao, read->icao, 4) == 0) return int((int64_t(read->elevation) + 32767) / 65536);
    WeatherStationRow row;
    if (memcmp(w->icao, "GLOB", 4) != 0 && FindWeatherStation(w->icao, &row) && std::isfinite(row.elevation) &&
        std::fabs(row.elevation) < 1e6)
        return int(row.elevation + 0.5);
    return 0;
}

double Degrees(uint16_t direction) { return direction * 360.0 / 65536.0; }

void Winds(Text& t, const NewWeather* w, int s) {
    int count = NwiWindCount(w);
    if (count == 0) {
        Append(t, "00000KT ");
        return;
    }
    for (int i = 0; i < count; i++) {
        const NwiWindLayer& l = w->wind[i];
        int turbulence = l.turbulence > 4 ? 4 : l.turbulence;
        int shear = l.shear > 3 ? 3 : l.shear;
        double d = Degrees(l.direction);
        char gust[16] = "", altitude[24];
        if (l.gust) snprintf(gust, sizeof gust, "G%02d", l.speed + l.gust);
        if (i == 0) snprintf(altitude, sizeof altitude, "&D%d", int(l.upper) - s);
        else
            snprintf(altitude, sizeof altitude, "&A%d",
                     int(w->wind[i - 1].upper) - s + (i == 1 ? int(int16_t(w->wind[0].gap)) : 0));
        Append(t, "%03d%02d%sKT%s%c%c ", int(d + 0.5), int(l.speed), gust, altitude,
               turbulence ? TurbulenceLetters[turbulence + 1] : 'N', ShearLetters[shear]);
        if (i == 0 && l.variance) {
            // The sector runs clockwise from its first direction.
            double h = l.variance * 360.0 / 65536.0 / 2;
            int from = int(std::lround(d - h)), to = int(d + h + 0.5);
            from = ((from % 360) + 360) % 360;
            to = ((to % 360) + 360) % 360;
            Append(t, "%03dV%03d ", from, to);
        }
    }
}

void Visibility(Text& t, const NwiVisLayer& l, int s, bool upper, int* previousTop) {
    int m = int(l.range * 52.8 / 3.28084 + 0.5);
    char text[24];
    if (m < 10000) snprintf(text, sizeof text, "%04d", m < 50 ? 50 : m);
    else snprintf(text, sizeof text, "%dKM", (m + 500) / 1000);
    int lower = l.lower;
    if (upper) {
        if (lower < 0) lower = 0;
        if (lower < *previousTop) lower = *previousTop;
    }
    int top = l.upper > lower ? int(l.upper) : lower + 1;
    *previousTop = top;
    Append(t, "%s&B%d&D%d ", text, lower - s, top - lower);
}

void Clouds(Text& t, const NewWeather* w, int s) {
    int count = NwiCloudCount(w);
    if (count == 0) {
        Append(t, "CLR ");
        return;
    }
    for (int i = 0; i < count; i++) {
        const NwiCloudLayer& c = w->cloud[i];
        int base = int((int(c.lower) - s) * 0.0328084 + 0.5);
        int depth = int((int(c.upper) - int(c.lower)) * 0.0328084 + 0.5);
        if (depth == 0) depth = 1;
        const char* type = (c.type >= 1 && c.type <= 10) ? CloudTypeLetters + 2 * c.type : "CU";
        char shape = TopShapeLetters[c.topShape < 3 ? c.topShape : 0];
        char turbulence = (c.turbulence >= 1 && c.turbulence <= 4) ? "OLMHS"[c.turbulence] : 'N';
        char precipType = c.precipType <= 4 ? PrecipTypeLetters[c.precipType] : 'N';
        char rate = (c.precipType && c.precipRate >= 1 && c.precipRate <= 5) ? PrecipRateLetters[c.precipRate - 1] : 'V';
        int precipBase = int(c.precipBase * 0.0328084 + 0.5);
        char icing = c.icing < 5 ? IcingLetters[c.icing] : 'N';
        Append(t, "%c%.2s%03d&%.2s%03d%c%c%c%c%03d%c ", '0' + (c.cover & 15), type, base, type, depth, shape,
               turbulence, rate, precipType, precipBase, icing);
    }
}

void TempText(char* out, size_t size, int v) {
    if (v < 0) snprintf(out, size, "M%02d", -v);
    else snprintf(out, size, "%02d", v);
}

void Temperatures(Text& t, const NewWeather* w, int s) {
    int count = NwiTempCount(w);
    if (count == 0) {
        Append(t, "15/07 ");
        return;
    }
    for (int i = 0; i < count; i++) {
        char day[16], dew[16];
        TempText(day, sizeof day, w->temp[i].day);
        TempText(dew, sizeof dew, w->temp[i].dewPoint);
        Append(t, "%s/%s&A%d ", day, dew, SignedAltitude(w->temp[i].altitude) - s);
    }
}

}  // namespace

void FormatMetarFromNwi(const NewWeather* w, int cacheSlot, char* out) {
    Text t{out, 0};
    out[0] = 0;
    int s = StationAltitude(w);
    char time[8];
    snprintf(time, sizeof time, "%02d%02d%02d", OffsetReadImage[0x023D] % 100, OffsetReadImage[0x023B] % 100,
             OffsetReadImage[0x023C] % 100);
    Append(t, "%.4s %sZ ", w->icao, time);
    if (cacheSlot >= 0 && cacheSlot < StationCacheSize) memcpy(StationCacheSentTime(cacheSlot), time, 6);
    Winds(t, w, s);
    int top = 0;
    Visibility(t, w->vis, s, false, &top);
    for (int i = 0; i < NwiUpperVisCount(w); i++) Visibility(t, w->upperVis[i], s, true, &top);
    Clouds(t, w, s);
    Temperatures(t, w, s);
    Append(t, "Q%04d ", unsigned(w->pressure + 8) >> 4);
}

void BuildMetarFromNwi(NewWeather* w, int pending, int seconds, int cacheSlot, int countFlag) {
    if (countFlag) WeatherWriteCount++;
    static char text[MetarBuildSize];
    FormatMetarFromNwi(w, cacheSlot, text);
    if (LogOn(1)) LogF("Setting Weather: \"%s\"", text);
    if (seconds < 0) seconds = pending ? 10 : 0;
    SimConnect_WeatherSetObservation(SimConnectHandle, DWORD(seconds), text);
    w->corrected = 0;
    w->sentTick = UpdateTickOffsets();
    if (cacheSlot >= 0 && cacheSlot < StationCacheSize) StationCacheSlot(cacheSlot)->sentTick = w->sentTick;
}
