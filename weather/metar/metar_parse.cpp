#include "weather/metar/metar_parse.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "wasm/stations/weather_stations.h"
#include "weather/observations/observations.h"

// The observation is outside input: every group reads only its own token (and
// the tokens after it that it names), every number is bounded before it is
// stored, and a token no group takes is skipped.

namespace {

struct Tok {
    const char* s;
    int n;
};

struct Parse {
    NewWeather w;
    const WeatherRequestEntry* entry;
    int stationBase;        // metres, from the station's &A
    bool stationA;
    int visBase;            // where the next visibility layer starts
    bool upperVisMode;
    bool windFull;
    int intensity;          // 0 none, 1 '-', 2 '+'
    int codes[10];          // precipitation codes, oldest first
    int codeCount;
    int windRemoved, tempRemoved;
    bool position;
    bool tempASeen;
    bool keepSpurious;      // the METAR test switch
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

bool AllDigits(const char* s, int n) {
    if (n <= 0) return false;
    for (int i = 0; i < n; i++)
        if (!IsDigit(s[i])) return false;
    return true;
}

// Digits s[0..n) as a number not above most; false when it does not fit.
bool Number(const char* s, int n, long most, long* v) {
    if (!AllDigits(s, n) || n > 9) return false;
    long x = 0;
    for (int i = 0; i < n; i++) x = x * 10 + (s[i] - '0');
    if (x > most) return false;
    *v = x;
    return true;
}

// Leading digits (with an optional '-' when signed) from s; returns the
// characters used, 0 when there is no number or it is out of -most..most.
int LeadingNumber(const char* s, int n, bool allowSign, long most, long* v) {
    int i = 0;
    bool negative = false;
    if (allowSign && n > 0 && s[0] == '-') {
        negative = true;
        i = 1;
    }
    int start = i;
    while (i < n && IsDigit(s[i]) && i - start < 9) i++;
    if (i == start || (i < n && IsDigit(s[i]))) return 0;
    long x;
    if (!Number(s + start, i - start, most, &x)) return 0;
    *v = negative ? -x : x;
    return i;
}

bool Is(Tok t, const char* word) { return int(strlen(word)) == t.n && memcmp(t.s, word, t.n) == 0; }

int Find(const char* s, int n, const char* what) {
    int m = int(strlen(what));
    for (int i = 0; i + m <= n; i++)
        if (memcmp(s + i, what, m) == 0) return i;
    return -1;
}

int FindChar(const char* s, int n, char c) {
    for (int i = 0; i < n; i++)
        if (s[i] == c) return i;
    return -1;
}

bool FitsU16(long v) { return v >= 0 && v <= 65535; }

// ---- station ---------------------------------------------------------------------

bool StationGroup(Parse& p, Tok t) {
    int n = t.n;
    bool hasA = false;
    long a = 0;
    int amp = Find(t.s, t.n, "&A");
    if (amp >= 0) {
        if (!LeadingNumber(t.s + amp + 2, t.n - amp - 2, false, 65535, &a)) return false;
        hasA = true;
        n = amp;
    }
    if (n < 1 || n > 4) return false;
    char id[4] = {' ', ' ', ' ', ' '};
    memcpy(id, t.s, n);
    NewWeather& w = p.w;
    if (hasA) {
        p.stationBase = int(a);
        p.stationA = a != 0;
        w.elevation = int32_t(a * 65536);
    }
    if (memcmp(id, "????", 4) == 0) {
        p.position = true;
        memcpy(w.icao, "    ", 4);
        if (p.entry) {
            w.latitude = p.entry->latitude;
            w.longitude = p.entry->longitude;
            if (!p.stationA) w.elevation = p.entry->altitude;
        }
    } else {
        memcpy(w.icao, id, 4);
        WeatherStationRow row;
        if (memcmp(id, "GLOB", 4) != 0 && FindWeatherStation(id, &row)) {
            w.latitude = row.latitude;
            w.longitude = row.longitude > 180 ? row.longitude - 360 : row.longitude;
            double e = row.elevation * 65536.0;
            if (!hasA && std::isfinite(e) && std::fabs(e) < 2e9) w.elevation = int32_t(e);
        }
    }
    int metres = ElevationMetres(w.elevation);
    if (metres > p.visBase) p.visBase = metres;
    return true;
}

bool TimeGroup(Parse& p, Tok t) {
    if (t.n < 7 || t.s[t.n - 1] != 'Z' || !AllDigits(t.s, t.n - 1)) return false;
    memcpy(p.w.obsTime, t.s, 6);
    return true;
}

// ---- wind ---------------------------------------------------------------------

// "&D" or "&A", a number, then the turbulence and shear letters.
struct WindExt {
    bool given;
    long altitude;
    char turbulence, shear;
};

bool ReadWindExt(const char* s, int n, WindExt* e) {
    e->given = false;
    e->turbulence = e->shear = 0;
    if (n == 0) return true;
    if (n < 3 || s[0] != '&' || (s[1] != 'D' && s[1] != 'A')) return true;   // another suffix: ignored
    int used = LeadingNumber(s + 2, n - 2, true, 65535, &e->altitude);
    if (!used) return false;
    e->given = true;
    int at = 2 + used;
    if (at < n) e->turbulence = s[at++];
    if (at < n) e->shear = s[at];
    return true;
}

struct WindValues {
    bool vrb;
    long direction;
    double speed;
    long gust;      // rounded knots, 0 without gusts
};

bool ReadWindCore(const char* s, int n, WindValues* v) {
    static const struct {
        const char* unit;
        double factor;
    } units[] = {{"KMH", 0.5399577}, {"MPS", 1.9438462}, {"KT", 1.0}};
    int m = -1;
    double factor = 1;
    for (const auto& u : units) {
        m = Find(s, n, u.unit);
        if (m >= 0) {
            factor = u.factor;
            break;
        }
    }
    if (m < 0) return false;
    v->vrb = m >= 3 && memcmp(s, "VRB", 3) == 0;
    if (m < 4 || (!v->vrb && !AllDigits(s, 3))) return false;
    v->direction = 0;
    if (!v->vrb && !Number(s, 3, 360, &v->direction)) return false;
    int g = FindChar(s, m, 'G');
    long speed, gust = 0;
    if (g < 0) {
        int len = m - 3;
        if (v->vrb ? (len < 2 || len > 3) : len > 7) return false;
        if (!Number(s + 3, len, 9999999, &speed)) return false;
    } else {
        int len = g - 3, glen = m - g - 1;
        if (len < 2 || len > 3 || glen < 2 || glen > 3) return false;
        if (!Number(s + 3, len, 999, &speed) || !Number(s + g + 1, glen, 999, &gust)) return false;
    }
    v->speed = speed * factor;
    if (v->speed >= 65536) return false;
    v->gust = long(gust * factor + 0.5);
    return true;
}

void CheckSpuriousWind(Parse& p, int n, const NwiWindLayer& layer) {
    NewWeather& w = p.w;
    if (n < 2) {
        w.windCount = n + 1;
        return;
    }
    const NwiWindLayer& prev = w.wind[n - 1];
    int thickness = int(prev.upper) - int(w.wind[n - 2].upper);
    int dirDiff = std::abs(int(int16_t(uint16_t(prev.direction - layer.direction))));
    int speedDiff = std::abs(int(prev.speed) - int(layer.speed));
    bool spurious = thickness < 20 || (thickness < 250 && dirDiff < 910 && speedDiff < 5);
    if (!spurious) {
        w.windCount = n + 1;
        return;
    }
    p.windRemoved++;
    if (p.keepSpurious) {
        w.windCount = n + 1;
    } else {
        w.wind[n - 1] = layer;
        w.windCount = n;
    }
}

bool WindGroup(Parse& p, Tok t) {
    int n = t.n;
    int amp = FindChar(t.s, t.n, '&');
    if (amp >= 0) n = amp;
    if (n < 7) return false;
    WindValues v;
    WindExt e;
    if (!ReadWindCore(t.s, n, &v) || !ReadWindExt(t.s + n, t.n - n, &e)) return false;
    long altitude = p.stationBase + e.altitude;
    if (e.given && (altitude < 0 || altitude + 914 > 65535)) return false;
    NewWeather& w = p.w;
    int count = NwiWindCount(&w);
    if (count >= MaxWindLayers) {
        p.windFull = true;
        return true;
    }
    NwiWindLayer layer{};
    if (v.vrb) {
        layer.direction = uint16_t(WeatherRandom() * 2);
        layer.variance = uint16_t(WeatherRandom() / 6);
    } else {
        layer.direction = uint16_t((v.direction * 65536 + 180) / 360);
    }
    layer.speed = uint16_t(v.speed);
    layer.fraction = uint16_t((v.speed - layer.speed) * 65536);
    // Speed plus gust is the gust as reported, in whole knots.
    layer.gust = v.gust > layer.speed ? uint16_t(v.gust > 65535 ? 65535 - layer.speed : v.gust - layer.speed) : 0;
    if (e.given) {
        if (count == 0) {
            layer.upper = uint16_t(altitude);
        } else {
            if (count >= 2) w.wind[count - 1].upper = uint16_t(altitude);
            else w.wind[0].gap = uint16_t(altitude - w.wind[0].upper);
            layer.upper = uint16_t(altitude + 914);
        }
        layer.turbulence = uint8_t(TurbulenceOfLetter(e.turbulence));
        layer.shear = uint8_t(LetterIndex(ShearLetters, e.shear, 0));
    }
    w.wind[count] = layer;
    CheckSpuriousWind(p, count, layer);
    return true;
}

// Variable sector "150V210": clockwise from the first direction.
bool VariableDirection(Parse& p, Tok t) {
    int v = FindChar(t.s, t.n, 'V');
    if (v < 1 || v > 7 || t.n - v - 1 < 3 || t.n - v - 1 > 7) return false;
    long from, to;
    if (!Number(t.s, v, 360, &from) || !Number(t.s + v + 1, 3, 360, &to)) return false;
    long width = ((to - from) % 360 + 360) % 360;
    int count = NwiWindCount(&p.w);
    if (count > 0 && !p.windFull) p.w.wind[count - 1].variance = uint16_t(width * 65536 / 360.0 + 0.5);
    return true;
}

// ---- visibility ----------------------------------------------------------------

// Range of one token in hundredths of a statute mile; false when not a form.
bool FractionMiles(const char* s, int n, double* miles) {
    if (n < 5 || memcmp(s + n - 2, "SM", 2) != 0) return false;
    int slash = FindChar(s, n - 2, '/');
    if (slash < 1) return false;
    long a, b;
    if (!Number(s, slash, 999999, &a) || !Number(s + slash + 1, n - 2 - slash - 1, 999999, &b) || b == 0)
        return false;
    *miles = double(a) / double(b);
    return true;
}

long LimitRange(double hundredths) { return hundredths > 65535 ? 65535 : long(hundredths); }

bool VisRange(const char* s, int n, long* range) {
    if (n == 6 && (memcmp(s, "M1/4SM", 6) == 0 || memcmp(s, "<1/4SM", 6) == 0)) {
        *range = WeatherRandom() % 25;
        return true;
    }
    long v;
    double miles;
    if (n > 2 && memcmp(s + n - 2, "KM", 2) == 0 && Number(s, n - 2, 999999, &v)) {
        *range = LimitRange(v * 3280.84 / 52.8);
        return true;
    }
    if (FractionMiles(s, n, &miles)) {
        *range = LimitRange(miles * 100 + 0.5);
        return true;
    }
    if (n > 2 && memcmp(s + n - 2, "SM", 2) == 0) {
        int start = s[0] == 'P' ? 1 : 0;   // "P6SM": more than 6 miles
        if (Number(s + start, n - 2 - start, 999999, &v)) {
            *range = LimitRange(v * 100.0);
            return true;
        }
        return false;
    }
    if (n >= 4 && Number(s, 4, 9999, &v)) {
        *range = LimitRange(v * 0.06213712);
        return true;
    }
    return false;
}

void StoreVisibility(Parse& p, long range, const char* ext, int extLength) {
    NewWeather& w = p.w;
    NwiVisLayer* layer;
    int depth;
    if (!p.upperVisMode) {
        layer = &w.vis;
        depth = 1829;
        p.upperVisMode = true;
    } else {
        int count = NwiUpperVisCount(&w);
        if (count >= MaxUpperVisLayers) return;
        layer = &w.upperVis[count];
        w.upperVisCount = count + 1;
        depth = 914;
    }
    long lower = p.visBase, upper;
    long b, d;
    int used = 0;
    if (extLength >= 3 && memcmp(ext, "&B", 2) == 0 && (used = LeadingNumber(ext + 2, extLength - 2, true, 32767, &b))) {
        lower = p.stationBase + b;
        int at = 2 + used;
        bool hasD = extLength - at >= 3 && memcmp(ext + at, "&D", 2) == 0 &&
                    LeadingNumber(ext + at + 2, extLength - at - 2, false, 65535, &d);
        upper = lower + (hasD ? d : depth);
        if (int16_t(uint16_t(upper)) < 0 || upper > 65535) upper = hasD ? d : 0;
        if (lower < -32768 || lower > 32767) lower = p.visBase;
    } else {
        upper = lower + depth;
    }
    layer->range = uint16_t(range);
    layer->lower = int16_t(lower);
    layer->upper = uint16_t(upper);
    layer->reserved = 0;
    p.visBase = layer->upper;
}

// One visibility group at tokens[i]; the tokens used, 0 when none.
int VisibilityGroup(Parse& p, const Tok* tokens, int i, int count) {
    Tok t = tokens[i];
    int n = t.n, amp = FindChar(t.s, t.n, '&');
    if (amp >= 0) n = amp;
    long range, whole;
    double miles;
    if (i + 1 < count && t.n <= 3 && Number(t.s, t.n, 999, &whole)) {
        Tok f = tokens[i + 1];
        int fn = f.n, famp = FindChar(f.s, f.n, '&');
        if (famp >= 0) fn = famp;
        if (FractionMiles(f.s, fn, &miles)) {
            double total = whole + miles;
            if (total > 655.35) total = 655.35;
            StoreVisibility(p, long(total * 100 + 0.5), f.s + fn, f.n - fn);
            return 2;
        }
    }
    if (!VisRange(t.s, n, &range)) return 0;
    StoreVisibility(p, range, t.s + n, t.n - n);
    return 1;
}

bool IsRunwayRange(Tok t) {
    return t.n >= 7 && t.s[0] == 'R' && AllDigits(t.s + 1, 2) && FindChar(t.s, t.n, '/') > 2 &&
           memcmp(t.s + t.n - 2, "FT", 2) == 0;
}

// ---- weather groups ---------------------------------------------------------------

const struct {
    const char* text;
    int code;
} WeatherTable[] = {
    {"DZ", 1},     {"FZDZ", 1},   {"RA", 2},     {"SHRA", 2},   {"FZRA", 2},   {"UP", 2},     {"SN", 3},
    {"SHSN", 3},   {"DRSN", 3},   {"SHGS", 3},   {"PE", 4},     {"PL", 4},     {"IC", 4},     {"SHGR", 4},
    {"SHPE", 4},   {"SHPL", 4},   {"TSRA", 5},   {"TSSN", 6},   {"TSPE", 6},   {"TSGS", 6},   {"TSGR", 6},
    {"TS", 7},     {"BCFG", 0},   {"BLDU", 0},   {"BLSA", 0},   {"BLPY", 0},   {"DRDU", 0},   {"DRSA", 0},
    {"DS", 0},     {"FZFG", 0},   {"FG", 0},     {"FC", 0},     {"FU", 0},     {"GS", 0},     {"GR", 0},
    {"HZ", 0},     {"MIFG", 0},   {"PO", 0},     {"SG", 0},     {"SQ", 0},     {"SA", 0},     {"SS", 0},
    {"VA", 0},     {"VCFG", 0},   {"VCFC", 0},   {"VCSH", 0},   {"VCPO", 0},   {"VCBLDU", 0}, {"VCBLSA", 0},
    {"VCBLSN", 0},
};

int WeatherEntry(const char* s, int n) {
    for (int i = 0; i < int(sizeof WeatherTable / sizeof WeatherTable[0]); i++) {
        int m = int(strlen(WeatherTable[i].text));
        if (m <= n && memcmp(s, WeatherTable[i].text, m) == 0) return i;
    }
    return -1;
}

bool WeatherGroup(Parse& p, Tok t) {
    int at = 0, intensity = 0;
    if (t.n > 0 && (t.s[0] == '+' || t.s[0] == '-')) {
        intensity = t.s[0] == '+' ? 2 : 1;
        at = 1;
    }
    int e = WeatherEntry(t.s + at, t.n - at);
    if (e < 0) return false;
    if (intensity) p.intensity = intensity;
    while (e >= 0) {
        if (WeatherTable[e].code && p.codeCount < 10) p.codes[p.codeCount++] = WeatherTable[e].code;
        at += int(strlen(WeatherTable[e].text));
        e = at < t.n ? WeatherEntry(t.s + at, t.n - at) : -1;
    }
    return true;
}

bool UnknownHeightCloud(Tok t) {
    static const char* const forms[] = {"FEW///", "SCT///", "BKN///", "FEW000", "SCT000", "BKN000"};
    for (const char* f : forms)
        if (Is(t, f)) return true;
    return false;
}

// ---- clouds ---------------------------------------------------------------------

const int DefaultCloudFeet[11] = {4000, 200, 200, 400, 500, 2500, 2000, 1000, 500, 4000, 30000};

int CloudTypeOf(const char* s) {
    for (int i = 1; i <= 10; i++)
        if (CloudTypeLetters[2 * i] == s[0] && CloudTypeLetters[2 * i + 1] == s[1]) return i;
    return 0;
}

bool ExtendedCloud(Parse& p, Tok t, NwiCloudLayer* c) {
    const char* s = t.s;
    int n = t.n;
    if (!(IsDigit(s[0]) && IsLetter(s[1]) && IsLetter(s[2]) && IsDigit(s[3]))) return false;
    c->cover = uint8_t(s[0] - '0');
    c->type = uint8_t(CloudTypeOf(s + 1));
    int at = 3, start = 3;
    while (at < n && at - start < 3 && IsDigit(s[at])) at++;
    long hundreds;
    if (!Number(s + start, at - start, 999, &hundreds)) return false;
    long base = long(hundreds / 0.0328084 + 0.5) + p.stationBase;
    if (!FitsU16(base)) return false;
    if (at < n && s[at] == '&') at++;
    if (at + 1 < n && s[at] == s[1] && s[at + 1] == s[2]) at += 2;
    long depthFeet = 0;
    int used = LeadingNumber(s + at, n - at, false, 99999, &depthFeet);
    at += used;
    long depth = long(depthFeet / 3.28084 + 0.5);
    if (depth < 11) depth = long(DefaultCloudFeet[c->type] / 3.28084 + 0.5);
    long top = base + depth;
    if (!FitsU16(top)) return false;
    c->lower = uint16_t(base);
    c->upper = uint16_t(top);
    char shape = at < n ? s[at++] : 0;
    char turbulence = at < n ? s[at++] : 0;
    char rate = at < n ? s[at++] : 0;
    char type = at < n ? s[at++] : 0;
    c->topShape = uint8_t(LetterIndex(TopShapeLetters, shape, 0));
    c->turbulence = uint8_t(TurbulenceOfLetter(turbulence));
    c->precipType = uint8_t(LetterIndex(PrecipTypeLetters, type, 0));
    c->precipRate = c->precipType ? uint8_t(LetterIndex(PrecipRateLetters, rate, -1) + 1) : 0;
    long precipFeet = 0;
    used = LeadingNumber(s + at, n - at, true, 99999, &precipFeet);
    at += used;
    c->precipBase = int16_t(used ? long(precipFeet / 3.28084 + (precipFeet < 0 ? -0.5 : 0.5)) : 0);
    c->icing = uint8_t(LetterIndex(IcingLetters, at < n ? s[at] : 0, 0));
    return true;
}

// Precipitation of a code by intensity: {type, rate none, rate '-', rate '+'}.
const int PrecipByCode[8][4] = {{0, 0, 0, 0}, {1, 2, 1, 3}, {1, 3, 2, 5}, {2, 3, 1, 5},
                                {2, 4, 3, 5}, {1, 3, 2, 5}, {2, 3, 2, 5}, {0, 0, 0, 0}};

bool StandardCloud(Parse& p, Tok t, NwiCloudLayer* c) {
    static const struct {
        const char* text;
        int cover;
    } covers[] = {{"FEW", 2}, {"SCT", 4}, {"BKN", 6}, {"OVC", 8}};
    int cover = -1;
    for (const auto& k : covers)
        if (memcmp(t.s, k.text, 3) == 0) cover = k.cover;
    long hundreds;
    if (cover < 0 || !Number(t.s + 3, 3, 999, &hundreds)) return false;
    c->cover = uint8_t(cover);
    c->type = WeatherRandom() < 16384 ? 9 : 8;
    int feet = 4000;
    Tok rest{t.s + 6, t.n - 6};
    if (Is(rest, "CB")) c->type = 10;
    if (Is(rest, "TCU")) {
        c->type = 9;
        feet = 10000;
    }
    if (hundreds * 100 > 15000) {
        c->type = 1;
        feet = 200;
    }
    c->lower = uint16_t(hundreds * 100 / 3.28084 + 0.5);
    for (int i = 0; i < p.codeCount; i++) {
        const int* row = PrecipByCode[p.codes[i]];
        if (p.codes[i] == 7) c->type = 10;
        if (row[0] > c->precipType) c->precipType = uint8_t(row[0]);
        if (row[1 + p.intensity] > c->precipRate) c->precipRate = uint8_t(row[1 + p.intensity]);
    }
    p.codeCount = 0;
    c->precipBase = int16_t(GroundAltitude);
    c->upper = uint16_t(c->lower + (c->type == 10 ? 20000 : feet) / 3.28084);
    return true;
}

// Clear-sky forms, or a run of layers; the tokens used.
int CloudGroups(Parse& p, const Tok* tokens, int i, int count) {
    Tok t = tokens[i];
    if (Is(t, "CLR") || Is(t, "SKC") || Is(t, "NCD") || (t.n == 5 && t.s[0] == 'V' && t.s[1] == 'V' && AllDigits(t.s + 2, 3)))
        return 1;
    int used = 0;
    NewWeather& w = p.w;
    while (i + used < count && NwiCloudCount(&w) < MaxCloudLayers) {
        Tok c = tokens[i + used];
        if (c.n < 6) break;
        NwiCloudLayer layer{};
        if (!ExtendedCloud(p, c, &layer) && !(layer = NwiCloudLayer{}, StandardCloud(p, c, &layer))) break;
        w.cloud[NwiCloudCount(&w)] = layer;
        w.cloudCount = NwiCloudCount(&w) + 1;
        used++;
    }
    return used;
}

// ---- temperatures, pressure, upper winds -------------------------------------------

int Temperature(const char* s, int n, long* v) {
    int at = 0;
    bool negative = false;
    if (n > 0 && (s[0] == 'M' || s[0] == '-')) {
        negative = true;
        at = 1;
    }
    int start = at;
    while (at < n && IsDigit(s[at])) at++;
    if (!Number(s + start, at - start, 32767, v)) return 0;
    if (negative) *v = -*v;
    return at;
}

bool TemperatureGroup(Parse& p, Tok t) {
    long day, dew, a = 0;
    int used = Temperature(t.s, t.n, &day);
    if (!used || used >= t.n || t.s[used] != '/') return false;
    int at = used + 1;
    used = Temperature(t.s + at, t.n - at, &dew);
    if (!used) return false;
    at += used;
    bool hasA = false;
    if (at < t.n) {
        if (t.n - at < 3 || memcmp(t.s + at, "&A", 2) != 0) return false;
        int n = LeadingNumber(t.s + at + 2, t.n - at - 2, true, 65535, &a);
        if (!n || at + 2 + n != t.n) return false;
        hasA = true;
    }
    NewWeather& w = p.w;
    int count = NwiTempCount(&w);
    int index = count;
    if (hasA && !p.tempASeen) {
        p.tempASeen = true;
        if (a < 50 && count > 0) index = count - 1;
    }
    if (index >= MaxTempLayers) return true;
    long altitude;
    if (hasA) altitude = p.stationBase + a;
    else if (index == 0) altitude = ElevationMetres(w.elevation);
    else altitude = SignedAltitude(w.temp[index - 1].altitude) + 914;
    if (altitude < -32768 || altitude > 65000) return true;
    NwiTempLayer layer{uint16_t(altitude), int16_t(day), 0, int16_t(dew)};
    if (index == count && count >= 2) {
        const NwiTempLayer& prev = w.temp[count - 1];
        long above = altitude - SignedAltitude(prev.altitude);
        bool spurious = above < 20 || (above < 250 && std::abs(prev.day - layer.day) <= 3 &&
                                       std::abs(prev.dewPoint - layer.dewPoint) <= 3);
        if (spurious) {
            p.tempRemoved++;
            if (!p.keepSpurious) index = count - 1;
        }
    }
    w.temp[index] = layer;
    if (index == count) w.tempCount = count + 1;
    return true;
}

bool PressureGroup(Parse& p, Tok t) {
    if (t.n < 5 || (t.s[0] != 'A' && t.s[0] != 'Q')) return false;
    int digits = 0;
    while (1 + digits < t.n && IsDigit(t.s[1 + digits])) digits++;
    if (digits == 0 || t.n - 1 - digits > 2) return false;
    long v;
    if (!Number(t.s + 1, digits, 999999999, &v)) return false;
    double pressure;
    if (t.s[0] == 'A' && v / 100.0 >= 20) pressure = v / 100.0 * 1013.25 * 16 / 29.92 + 0.5;
    else pressure = v * 16 + 0.5;
    if (pressure > 65535) return false;
    p.w.pressure = uint16_t(pressure);
    return true;
}

// Groups of five tokens after "@@@"; the tokens used.
int UpperWinds(Parse& p, const Tok* tokens, int i, int count) {
    int used = 0;
    NewWeather& w = p.w;
    while (i + used + 5 <= count) {
        const Tok* g = tokens + i + used;
        long hundreds, second, direction, speed;
        if (LeadingNumber(g[0].s, g[0].n, true, 999, &hundreds) != g[0].n ||
            LeadingNumber(g[1].s, g[1].n, true, 99999, &second) != g[1].n || !Number(g[2].s, g[2].n, 360, &direction) ||
            !Number(g[3].s, g[3].n, 65535, &speed) || !Is(g[4], "|"))
            break;
        long a = long(hundreds * 100 / 3.28084 + (hundreds < 0 ? -0.5 : 0.5));
        int n = NwiWindCount(&w);
        if (n > 0) w.wind[n - 1].upper = uint16_t(a);
        if (n < MaxWindLayers) {
            NwiWindLayer layer{};
            layer.direction = uint16_t(direction * 65536 / 360);
            layer.speed = uint16_t(speed);
            layer.upper = uint16_t(a + 914);
            w.wind[n] = layer;
            w.windCount = n + 1;
        }
        used += 5;
    }
    return used;
}

// ---- the state machine ----------------------------------------------------------

constexpr int StateIgnoreRest = 99;

// Tries the token at i from `state` on; returns the tokens used (0 when no
// state takes it) and sets the state to continue in.
int Step(Parse& p, const Tok* tokens, int i, int count, int* state, bool* failed) {
    Tok t = tokens[i];
    for (int s = *state; s <= 18; s++) {
        int used = 0, next = s + 1;
        switch (s) {
        case 0: used = Is(t, "METAR") || Is(t, "SPECI"); break;
        case 1:
            if (!StationGroup(p, t)) {
                *failed = true;
                return 0;
            }
            used = 1;
            break;
        case 2:
        case 5: used = Is(t, "NIL"); break;
        case 3:
        case 7: used = Is(t, "COR"); break;
        case 4: used = TimeGroup(p, t); break;
        case 6: used = Is(t, "AUTO"); break;
        case 8:
        case 9:
            if (s == 9 && VariableDirection(p, t)) {
                used = 1;
                next = 8;
            } else if (WindGroup(p, t)) {
                used = 1;
                next = 9;
            }
            break;
        case 10:
            if (Is(t, "CAVOK")) {
                StoreVisibility(p, LimitRange(9999 * 0.06213712), "", 0);
                used = 1;
            }
            break;
        case 11:
            while (i + used < count) {
                int n = VisibilityGroup(p, tokens, i + used, count);
                if (!n) break;
                used += n;
            }
            break;
        case 12:
            while (i + used < count && used < 12 && IsRunwayRange(tokens[i + used])) used++;
            break;
        case 13:
            while (i + used < count && WeatherGroup(p, tokens[i + used])) used++;
            break;
        case 14:
            if (UnknownHeightCloud(t)) used = (i + 1 < count && UnknownHeightCloud(tokens[i + 1])) ? 2 : 1;
            break;
        case 15: used = CloudGroups(p, tokens, i, count); break;
        case 16:
            while (i + used < count && TemperatureGroup(p, tokens[i + used])) used++;
            break;
        case 17:
            if (PressureGroup(p, t)) {
                used = 1;
                next = NwiWindCount(&p.w) < 2 ? 18 : StateIgnoreRest;
            }
            break;
        case 18:
            if (Is(t, "@@@")) {
                used = 1 + UpperWinds(p, tokens, i + 1, count);
                next = StateIgnoreRest;
            }
            break;
        }
        if (used) {
            *state = next;
            return used;
        }
        if (s == 1) return 0;
    }
    return 0;
}

int Tokenise(const char* text, char* copy, Tok* tokens) {
    int length = 0;
    while (length < MetarCopyMax && text[length]) length++;
    memcpy(copy, text, length);
    copy[length] = 0;
    int count = 0, i = 0;
    while (i < length && count < MetarTokenMax) {
        while (i < length && (copy[i] == ' ' || copy[i] == '\t')) i++;
        if (i >= length) break;
        int start = i;
        while (i < length && copy[i] != ' ' && copy[i] != '\t') i++;
        tokens[count++] = Tok{copy + start, i - start};
    }
    return count;
}

void FinishPosition(Parse& p) {
    NewWeather& w = p.w;
    int e = ElevationMetres(w.elevation);
    if (e < -32768 || e > 65535) return;
    if (w.tempCount > 0 && w.tempCount < 2) w.temp[0].altitude = uint16_t(e);
    if (NwiUpperVisCount(&w) == 0) {
        w.vis.upper = uint16_t(e);
        w.vis.lower = int16_t(e);
    }
    if (w.windCount > 0 && w.windCount < 2) w.wind[0].upper = uint16_t(e);
}

}  // namespace

int ParseMetar(const char* text, NewWeather* dest, int requestIndex, int requestType, int* errorPos, int* count) {
    if (errorPos) *errorPos = 0;
    if (!text || !dest) return 0;
    static char copy[MetarCopyMax + 1];
    static Tok tokens[MetarTokenMax];
    static Parse p;
    memset(&p, 0, sizeof p);
    p.w.pressure = DefaultPressure;
    p.visBase = -457;
    p.keepSpurious = LogOn(35);
    p.entry = WeatherRequestAt(requestIndex);
    int type = requestIndex >= 0 ? WeatherRequestType(requestIndex) : requestType;
    if (type < 0 || type > 7) type = 5;
    int n = Tokenise(text, copy, tokens);
    int state = 0;
    bool failed = false;
    for (int i = 0; i < n;) {
        if (Is(tokens[i], "RMK")) break;
        if (state == StateIgnoreRest) break;
        int used = Step(p, tokens, i, n, &state, &failed);
        if (failed) return 0;
        i += used ? used : 1;   // a token no group takes is skipped
    }
    if (state <= 1) return 0;   // no station group at all
    if (p.position) FinishPosition(p);
    StampNwiSlot(type, &p.w);
    if (type == 7) memcpy(reinterpret_cast<uint8_t*>(dest) + 36, reinterpret_cast<uint8_t*>(&p.w) + 36, 1024 - 36);
    else memcpy(dest, &p.w, sizeof p.w);
    if (p.windRemoved || p.tempRemoved) {
        if (!p.keepSpurious) dest->corrected = 1;
        if (LogOn(1))
            LogF("**** METAR errors: length=%d, spurious layers%s removed: Wind %d, Temp %d", int(strlen(copy)),
                 p.keepSpurious ? ": not" : "", p.windRemoved, p.tempRemoved);
    }
    if (count) *count = 0;
    return 1;
}
