// GPS output: the aircraft's position and motion as NMEA, Garmin and three
// other sentence formats. Pure functions of their inputs, so that the thread
// and the tests share one formatter.
#pragma once
#include <cstdint>

// Sentence bits and their [GPSout] names.
constexpr uint32_t GpsRMC = 1, GpsGLL = 2, GpsGGA = 4, GpsVTG = 8, GpsRMA = 16, GpsPGRMZ = 32, GpsGSA = 64,
                   GpsGSV = 128, GpsPGRMM = 0x100, GpsGTEXT = 0x200, GpsAV400 = 0x400, GpsRPY = 0x800;
constexpr uint32_t GpsDefaultSentences = 69;   // RMC, GGA, GSA

// What the sentences are made from, as the offsets and the simulator link hold it.
struct GpsOutInputs {
    int64_t latitude, longitude, altitude;   // offsets 0x0560, 0x0568, 0x0570
    uint32_t groundSpeed;                    // offset 0x02B4, m/s x 65536
    double headingTrue, magVar, windSpeed, windDirection;   // degrees, knots
    double zuluHours, zuluMinutes, zuluSeconds;             // the zulu time as the receive side splits it
    double zuluYear, zuluDayOfYear;                         // day 0 = 1 January
    double airspeed, verticalSpeed, pitch, bank;           // knots, m/s, degrees
    double cdi, gsi, gpsMagneticTrack;                     // needle units, radians
};

struct GpsPosition {
    char hemisphere;
    int degrees, minutes, fraction4, fraction6;
    // The rounded 4-digit fraction, with a carry into minutes and degrees
    // when it reaches a whole minute.
    int roundedDegrees, roundedMinutes, fraction4Rounded;
};

struct GpsOutData {
    GpsPosition lat, lon;
    double airspeed, verticalSpeed;   // knots, ft/min
    int hours, minutes, seconds, year, month, day;
    double cdi, gsi, bank, pitch;
    double groundSpeedRaw, groundSpeed, groundSpeedKmh;   // knots; +0.05; km/h
    double headingTrue, magVar, magHeading, trueTrack, magTrack, altitude;
    char magVarHemisphere;
};

void GatherGpsValues(const GpsOutInputs& in, GpsOutData* out);
void DayOfYearToDate(int dayNumber, int year, int* month, int* day);
// Appends "*XX\r\n" for the sentence starting with '$' at start; returns the new end.
char* AppendNmeaChecksum(char* start, char* end);
// The enabled sentences of one send; returns the bytes built (the text stays
// terminated within size).
int BuildGpsSentenceText(const GpsOutData& d, uint32_t mask, bool posTo6Decimal, bool simModeIndicator,
                         int hundredths, char* out, int size);
// Sentence names: "Sentences" items to a mask (0 when nothing matches) and a
// mask to the written text.
uint32_t ParseGpsSentenceNames(const char* text);
void GpsSentenceNames(uint32_t mask, char* out, int size);
