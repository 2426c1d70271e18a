#include "offsets/airports/nearest_airports.h"

#include <cmath>
#include <cstring>

#include "core/log.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simvars/simvar_table.h"

namespace {

struct Nearest {
    char ident[6];
    double lat, lon, alt, distance;
};

}  // namespace

double AirportDistance(double lat0, double lon0, double lat, double lon) {
    double dlon = std::cos((lat + lat0) * M_PI / 360) * (lon - lon0);
    double d = std::sqrt((lat0 - lat) * (lat0 - lat) + dlon * dlon);
    double s = d * 60 / 6875.5;
    if (s > 1) s = 1;   // beyond a quarter of the world asin has no answer
    return std::fabs(2 * std::asin(s) * 3437.75);
}

void UpdateNearestAirports(const uint8_t* list, uint32_t count) {
    memset(OffsetReadImage + 0x0630, 0, 0x06D0 - 0x0630);
    double lat0 = MirrorPlaneLatitude, lon0 = MirrorPlaneLongitude;
    Nearest best[6];
    int found = 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* r = list + size_t(i) * AirportRecordSize;
        Nearest a = {};
        memcpy(a.ident, r, 5);   // identifiers are at most 5 characters
        memcpy(&a.lat, r + 9, 8);
        memcpy(&a.lon, r + 17, 8);
        memcpy(&a.alt, r + 25, 8);
        a.distance = AirportDistance(lat0, lon0, a.lat, a.lon);
        if (!std::isfinite(a.distance)) continue;
        int at = found;
        while (at > 0 && best[at - 1].distance > a.distance) at--;   // the earlier wins a tie
        if (at >= 6) continue;
        for (int k = (found < 6 ? found : 5); k > at; k--) best[k] = best[k - 1];
        best[at] = a;
        if (found < 6) found++;
    }
    if (LogOn(9) && found) WriteLogLine("***** Nearest Airports *****");
    for (int k = 0; k < found; k++) {
        const Nearest& a = best[k];
        memcpy(OffsetReadImage + 0x0630 + 6 * k, a.ident, 6);
        uint16_t slot = uint16_t(0x0658 + 20 * k);
        memcpy(OffsetReadImage + slot, a.ident, 4);
        PokeOffset<float>(uint16_t(slot + 4), float(a.lat));
        PokeOffset<float>(uint16_t(slot + 8), float(a.lon));
        PokeOffset<float>(uint16_t(slot + 12), float(a.alt * 3.28084));
        PokeOffset<float>(uint16_t(slot + 16), float(a.distance));
        if (LogOn(9))
            LogF("Airport%d='%s', Lat=%.6f, Lon=%.6f, Alt=%.6f, Dist=%.6f", k, a.ident, a.lat, a.lon, a.alt * 3.28084, a.distance);
    }
}
