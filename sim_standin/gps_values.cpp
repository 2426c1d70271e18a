// What a GPS receiver is made from, consistent with the flight: a magnetic
// variation of 15 degrees east (the magnetic heading is the true one less 15),
// ZULU DAY OF YEAR counted from 0 on 1 January as the simulator counts it,
// and the ground track following the heading. Each stays settable with "set".
#include <cmath>

#include "sim_standin/standin.h"

void InitialiseGpsValues(SimObject& u) {
    SetNumber(u, "MAGVAR", 15, "degrees");
    SYSTEMTIME z;
    GetSystemTime(&z);
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    bool leap = (z.wYear % 4 == 0 && z.wYear % 100 != 0) || z.wYear % 400 == 0;
    SetNumber(u, "ZULU DAY OF YEAR", z.wDay - 1 + before[z.wMonth - 1] + (leap && z.wMonth > 2 ? 1 : 0), "");
    SetNumber(u, "GPS GROUND MAGNETIC TRACK", 145, "degrees");
}

void AdvanceGpsValues(SimObject& u) {
    double track = GetNumber(u, "PLANE HEADING DEGREES TRUE", "degrees") - GetNumber(u, "MAGVAR", "degrees");
    SetNumber(u, "GPS GROUND MAGNETIC TRACK", std::fmod(track + 360, 360), "degrees");
}
