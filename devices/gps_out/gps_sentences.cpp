#include "devices/gps_out/gps_sentences.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr double Pi = 3.14159265358979;

double Reduce360(double a) {
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

void SplitPosition(double degrees, char positive, char negative, GpsPosition* p) {
    p->hemisphere = degrees < 0 ? negative : positive;
    // Whole millionths of a minute; the thousandth added keeps a value such
    // as 33.5 degrees, held as 33.49999999999 in binary, at 30.000000 minutes.
    double a = std::fabs(degrees);
    if (!(a <= 360)) a = 0;
    int64_t micro = static_cast<int64_t>(std::floor(a * 60.0e6 + 1.0e-3));
    p->degrees = static_cast<int>(micro / 60000000);
    int64_t rest = micro % 60000000;
    p->minutes = static_cast<int>(rest / 1000000);
    p->fraction6 = static_cast<int>(rest % 1000000);
    p->fraction4 = p->fraction6 / 100;
    p->fraction4Rounded = (p->fraction6 + 50) / 100;
    p->roundedDegrees = p->degrees;
    p->roundedMinutes = p->minutes;
    if (p->fraction4Rounded >= 10000) {   // 59.99995 minutes is 60.0000: carry
        p->fraction4Rounded -= 10000;
        if (++p->roundedMinutes == 60) {
            p->roundedMinutes = 0;
            p->roundedDegrees++;
        }
    }
}

// "%d.%d": the whole part and the first decimal, both truncated, with the
// sign in front (so -0.5 stays negative).
struct Tenths {
    const char* sign;
    int whole, tenth;
};
Tenths T(double v) {
    double a = std::fabs(v);
    int whole = static_cast<int>(a);
    return {v < 0 && a >= 0.05 ? "-" : "", whole, static_cast<int>((a - whole) * 10.0) % 10};
}

struct Out {
    char* buf;
    int size, used;
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Nmea() {
        // The checksum covers the sentence just added, from its '$'.
        char* start = buf + used;
        while (start > buf && *start != '$') start--;
        if (used + 6 > size) return;
        used = static_cast<int>(AppendNmeaChecksum(start, buf + used) - buf);
    }
};

void Out::Add(const char* format, ...) {
    if (used >= size - 1) return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf + used, static_cast<size_t>(size - used), format, args);
    va_end(args);
    if (n > 0) used += n < size - used ? n : size - used - 1;
}

const struct {
    const char* name;
    uint32_t bit;
    int compared;
} SentenceNames[] = {
    {"RMC", GpsRMC, 3}, {"GLL", GpsGLL, 3}, {"GGA", GpsGGA, 3}, {"GSA", GpsGSA, 3}, {"VTG", GpsVTG, 3},
    {"RMA", GpsRMA, 3}, {"GSV", GpsGSV, 3}, {"PGRMZ", GpsPGRMZ, 5}, {"PGRMM", GpsPGRMM, 5},
    {"GTEXT", GpsGTEXT, 5}, {"AV400", GpsAV400, 5}, {"RPY", GpsRPY, 3},
};
// The order in which the names are written back.
const uint32_t WrittenOrder[] = {GpsRMA, GpsRMC, GpsGGA, GpsGLL, GpsGSA, GpsGSV,
                                 GpsVTG, GpsPGRMM, GpsPGRMZ, GpsAV400, GpsGTEXT, GpsRPY};

const char* NameOf(uint32_t bit) {
    for (const auto& s : SentenceNames)
        if (s.bit == bit) return s.name;
    return "";
}

}  // namespace

void DayOfYearToDate(int dayNumber, int year, int* month, int* day) {
    int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) lengths[1] = 29;
    if (dayNumber < 0) dayNumber = 0;
    int m = 0;
    while (m < 11 && dayNumber >= lengths[m]) dayNumber -= lengths[m++];
    *month = m + 1;
    // A day number past the year's end stays on 31 December (two digits in every sentence).
    *day = dayNumber < lengths[m] ? dayNumber + 1 : lengths[m];
}

void GatherGpsValues(const GpsOutInputs& in, GpsOutData* d) {
    double latitude = static_cast<double>(in.latitude) * 90.0 / (10001750.0 * 65536.0 * 65536.0);
    double longitude = static_cast<double>(in.longitude) * 360.0 / 18446744073709551616.0;
    SplitPosition(latitude, 'N', 'S', &d->lat);
    if (longitude < 0) longitude += 360.0;
    SplitPosition(longitude > 180.0 ? -(360.0 - longitude) : longitude, 'E', 'W', &d->lon);

    d->groundSpeedRaw = in.groundSpeed * 3600.0 / 121372672.0;
    d->altitude = static_cast<double>(in.altitude) / 4294967296.0;
    d->verticalSpeed = in.verticalSpeed * 60.0 * 3.28084;
    d->airspeed = in.airspeed;
    d->hours = static_cast<int>(in.zuluHours) % 24;
    d->minutes = static_cast<int>(in.zuluMinutes) % 60;
    d->seconds = static_cast<int>(in.zuluSeconds) % 60;
    if (d->hours < 0 || d->minutes < 0 || d->seconds < 0) d->hours = d->minutes = d->seconds = 0;
    d->cdi = in.cdi < -127 ? -127 : (in.cdi > 127 ? 127 : in.cdi);
    d->gsi = in.gsi < -119 ? -119 : (in.gsi > 119 ? 119 : in.gsi);
    d->bank = in.bank > 180 ? in.bank - 360 : in.bank;
    d->pitch = in.pitch > 180 ? in.pitch - 360 : in.pitch;

    double h = Reduce360(in.headingTrue);
    if (h == 0) h = 360;
    double v = in.magVar < 0 ? in.magVar + 360 : in.magVar;
    d->headingTrue = h;
    d->magHeading = h - v < 0 ? h - v + 360 : h - v;

    double a = in.windDirection - v - 180;
    if (a < 0) a += 360;
    a -= h;
    if (std::fabs(a) > 180) a = a > 0 ? -(360 - std::fabs(a)) : 360 - std::fabs(a);
    d->trueTrack = h;
    if (static_cast<int>(d->groundSpeedRaw) != 0) {
        double s = std::sin((180 - std::fabs(a)) * Pi / 180) * in.windSpeed / d->groundSpeedRaw;
        s = s > 1 ? 1 : (s < -1 ? -1 : s);   // wind faster than the ground speed
        double drift = std::asin(s) * 180 / Pi;
        d->trueTrack = h + (a < 0 ? -drift : drift);
    }
    d->magTrack = Reduce360(d->trueTrack - v);
    if (in.windSpeed > 2) {
        d->magTrack = Reduce360(in.gpsMagneticTrack * 180 / Pi);
        d->trueTrack = Reduce360(d->magTrack + v);
    }

    d->groundSpeed = d->groundSpeedRaw + 0.05;
    d->groundSpeedKmh = d->groundSpeed * 1.852;
    d->magVar = v + 0.05;
    d->magVarHemisphere = 'E';
    if (d->magVar > 180) {
        d->magVar = 360 - d->magVar;
        d->magVarHemisphere = 'W';
    }
    int year = static_cast<int>(in.zuluYear);
    d->year = ((year % 100) + 100) % 100;
    // The simulator counts its days from 0 on 1 January, as the date conversion does.
    DayOfYearToDate(static_cast<int>(in.zuluDayOfYear), year, &d->month, &d->day);
}

char* AppendNmeaChecksum(char* start, char* end) {
    uint8_t sum = 0;
    for (char* p = start + 1; p < end; p++) sum ^= static_cast<uint8_t>(*p);
    return end + sprintf(end, "*%02X\r\n", sum);
}

int BuildGpsSentenceText(const GpsOutData& d, uint32_t mask, bool pos6, bool simMode, int hundredths, char* buf,
                         int size) {
    Out o{buf, size, 0};
    buf[0] = 0;
    int latF = pos6 ? d.lat.fraction6 : d.lat.fraction4Rounded;
    int lonF = pos6 ? d.lon.fraction6 : d.lon.fraction4Rounded;
    int latD = pos6 ? d.lat.degrees : d.lat.roundedDegrees, latM = pos6 ? d.lat.minutes : d.lat.roundedMinutes;
    int lonD = pos6 ? d.lon.degrees : d.lon.roundedDegrees, lonM = pos6 ? d.lon.minutes : d.lon.roundedMinutes;
    const char* latFormat = pos6 ? "%02d%02d.%06d,%c" : "%02d%02d.%04d,%c";
    const char* lonFormat = pos6 ? "%03d%02d.%06d,%c" : "%03d%02d.%04d,%c";
    char pos[64];
    int n = snprintf(pos, sizeof pos, latFormat, latD, latM, latF, d.lat.hemisphere);
    snprintf(pos + n, sizeof pos - n, ",");
    snprintf(pos + n + 1, sizeof pos - n - 1, lonFormat, lonD, lonM, lonF, d.lon.hemisphere);
    char time[16];
    snprintf(time, sizeof time, "%02d%02d%02d.%02d", d.hours, d.minutes, d.seconds, hundredths);
    Tenths gs = T(d.groundSpeed), track = T(d.trueTrack), var = T(d.magVar), alt = T(d.altitude);

    if (mask & GpsGSA) {
        o.Add("$GPGSA,M,3,10,06,04,09,02,07,30,05,,,,,1.6,0.9,1.3");
        o.Nmea();
    }
    if (mask & GpsGSV) {
        o.Add("$GPGSV,2,1,08,05,77,295,51,02,69,033,50,30,39,315,49,10,36,141,49");
        o.Nmea();
        o.Add("$GPGSV,2,2,08,09,25,213,49,04,23,044,49,06,17,287,49,07,05,089,49");
        o.Nmea();
    }
    if (mask & GpsRMA) {
        o.Add("$GPRMA,A,%s,0.0,0.0,%s%d.%d,%s%d.%d,%s%d.%d,%c", pos, gs.sign, gs.whole, gs.tenth, track.sign,
              track.whole, track.tenth, var.sign, var.whole, var.tenth, d.magVarHemisphere);
        o.Nmea();
    }
    if (mask & GpsRMC) {
        o.Add("$GPRMC,%s,A,%s,%s%d.%d,%s%d.%d,%02d%02d%02d,%s%d.%d,%c%s", time, pos, gs.sign, gs.whole, gs.tenth,
              track.sign, track.whole, track.tenth, d.day, d.month, d.year, var.sign, var.whole, var.tenth,
              d.magVarHemisphere, simMode ? ",S" : "");
        o.Nmea();
    }
    if (mask & GpsGLL) {
        o.Add("$GPGLL,%s,%s,A", pos, time);
        o.Nmea();
    }
    if (mask & GpsVTG) {
        Tenths mh = T(d.magHeading), kmh = T(d.groundSpeedKmh);
        o.Add("$GPVTG,%s%d.%d,T,%s%d.%d,M,%s%d.%d,N,%s%d.%d,K", track.sign, track.whole, track.tenth, mh.sign,
              mh.whole, mh.tenth, gs.sign, gs.whole, gs.tenth, kmh.sign, kmh.whole, kmh.tenth);
        o.Nmea();
    }
    if (mask & GpsGGA) {
        o.Add("$GPGGA,%s,%s,1,05,0.0,%s%d.%d,M,0.0,M,0.0,0000", time, pos, alt.sign, alt.whole, alt.tenth);
        o.Nmea();
    }
    if (mask & GpsPGRMZ) {
        Tenths feet = T(d.altitude * 3.28084 + 0.05);
        o.Add("$PGRMZ,%s%d.%d,f,2", feet.sign, feet.whole, feet.tenth);
        o.Nmea();
    }
    if (mask & GpsPGRMM) {
        o.Add("$PGRMM,WGS 84");
        o.Nmea();
    }
    if (mask & GpsAV400) {
        int feet = d.altitude < 0 ? 0 : static_cast<int>(d.altitude * 3.28084 + 0.5);
        int latH = d.lat.fraction4Rounded / 100, lonH = d.lon.fraction4Rounded / 100;
        o.Add("\x02z%05d\r\nA%c %02d %02d%02d\r\nB%c %03d %02d%02d\r\nC%03d\r\nD%03d\r\n%s\r\nQ%c%03d\r\n"
              "S-----\r\nT---------\r\nw01@\r\n\x03",
              feet, d.lat.hemisphere, d.lat.roundedDegrees, d.lat.roundedMinutes, latH > 99 ? 99 : latH,
              d.lon.hemisphere, d.lon.roundedDegrees, d.lon.roundedMinutes, lonH > 99 ? 99 : lonH,
              static_cast<int>(d.magTrack + 0.5), static_cast<int>(d.groundSpeedRaw + 0.5),
              "E00000\r\nGR0000\r\nI0000\r\nKL0000", d.magVarHemisphere, static_cast<int>(d.magVar * 10 + 0.5));
    }
    if (mask & GpsRPY) {
        // Ends with CR LF, so that a sentence after it starts a line of its own.
        o.Add("$RPY,%d,%d,-999,-999,-999,%d,%d,%d,-999,-999,%d,%d,%d,-999,-999\r\n",
              static_cast<int>(d.bank * 10 + 0.5), static_cast<int>(d.pitch * 10 + 0.5),
              static_cast<int>(d.altitude * 3.28084 + 0.5), static_cast<int>(d.airspeed * 10 + 0.5),
              static_cast<int>(d.verticalSpeed), static_cast<int>(std::floor(0.5 - d.cdi * 250 / 127)),
              static_cast<int>(std::floor(0.5 - d.gsi * 250 / 119)), static_cast<int>(d.magHeading * 10 + 0.5));
    }
    if (mask & GpsGTEXT) {
        double track = d.trueTrack >= 360 ? d.trueTrack - 360 : d.trueTrack;
        char ew = 'E', ns = 'N';
        double angle = track;
        if (track < 90) {
        } else if (track < 180) {
            ns = 'S';
            angle = 180 - track;
        } else if (track < 270) {
            ew = 'W';
            ns = 'S';
            angle = track - 180;
        } else {
            ew = 'W';
            angle = 360 - track;
        }
        double speed = d.groundSpeed * 10 * 1852 / 3600;
        int eastWest = static_cast<int>(std::sin(angle * Pi / 180) * speed + 0.5);
        int northSouth = static_cast<int>(std::cos(angle * Pi / 180) * speed + 0.5);
        o.Add("@%02d%02d%02d%02d%02d%02d%c%02d%02d%03d%c%03d%02d%03dS000%c%05d%c%04d%c%04dU0000\r\n", d.year,
              d.month, d.day, d.hours, d.minutes, d.seconds, d.lat.hemisphere, d.lat.roundedDegrees,
              d.lat.roundedMinutes, d.lat.fraction4Rounded / 10, d.lon.hemisphere, d.lon.roundedDegrees,
              d.lon.roundedMinutes, d.lon.fraction4Rounded / 10, d.altitude < 0 ? '-' : '+',
              static_cast<int>(std::fabs(d.altitude) + 0.5), ew, eastWest, ns, northSouth);
    }
    return o.used;
}

uint32_t ParseGpsSentenceNames(const char* text) {
    uint32_t mask = 0;
    const char* p = text;
    while (p && *p) {
        const char* comma = strchr(p, ',');
        size_t length = comma ? static_cast<size_t>(comma - p) : strlen(p);
        for (const auto& s : SentenceNames)
            if (length >= static_cast<size_t>(s.compared) && _strnicmp(p, s.name, s.compared) == 0) mask |= s.bit;
        p = comma ? comma + 1 : nullptr;
    }
    return mask;
}

void GpsSentenceNames(uint32_t mask, char* out, int size) {
    int used = 0;
    out[0] = 0;
    for (uint32_t bit : WrittenOrder) {
        if (!(mask & bit)) continue;
        int n = snprintf(out + used, static_cast<size_t>(size - used), used ? ",%s" : "%s", NameOf(bit));
        if (n < 0 || n >= size - used) break;
        used += n;
    }
}
