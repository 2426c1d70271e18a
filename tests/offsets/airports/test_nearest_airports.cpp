// The nearest airports from the simulator's list: sorted, six at most, the
// rest of the slots cleared.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "offsets/airports/nearest_airports.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simvars/simvar_table.h"

namespace {

void Put(std::vector<uint8_t>& list, const char* ident, double lat, double lon, double altM) {
    uint8_t r[AirportRecordSize] = {};
    memcpy(r, ident, strlen(ident) < 6 ? strlen(ident) : 6);
    memcpy(r + 9, &lat, 8);
    memcpy(r + 17, &lon, 8);
    memcpy(r + 25, &altM, 8);
    list.insert(list.end(), r, r + AirportRecordSize);
}

std::string Ident(int k) { return reinterpret_cast<const char*>(OffsetReadImage + 0x0630 + 6 * k); }

TEST(NearestAirports, SortedSlotsAndClearedRest) {
    memset(OffsetReadImage, 0x77, 0x0700);
    MirrorPlaneLatitude = 47.0;
    MirrorPlaneLongitude = -122.0;
    std::vector<uint8_t> list;
    Put(list, "KFAR", 48.0, -122.0, 10);
    Put(list, "KNEAR", 47.1, -122.0, 100);
    Put(list, "KMIDDL", 47.5, -122.0, 0);   // six characters: cut to five
    UpdateNearestAirports(list.data(), 3);
    EXPECT_EQ(Ident(0), "KNEAR");
    EXPECT_EQ(Ident(1), "KMIDD");
    EXPECT_EQ(Ident(2), "KFAR");
    for (int k = 3; k < 6; k++) {
        EXPECT_EQ(Ident(k), "");
        for (int b = 0; b < 20; b++) EXPECT_EQ(OffsetReadImage[0x0658 + 20 * k + b], 0) << k;
    }
    EXPECT_EQ(memcmp(OffsetReadImage + 0x0658, "KNEA", 4), 0);
    EXPECT_NEAR(PeekOffset<float>(0x0668), 6.0, 0.05);          // 0.1 degree of latitude
    EXPECT_NEAR(PeekOffset<float>(0x0664), 328.084, 0.01);      // feet
    EXPECT_NEAR(PeekOffset<float>(0x065C), 47.1, 1e-5);
}

TEST(NearestAirports, SixOfManyAndFarAway) {
    memset(OffsetReadImage, 0, 0x0700);
    MirrorPlaneLatitude = 0.0;
    MirrorPlaneLongitude = 0.0;
    std::vector<uint8_t> list;
    const char* names[8] = {"A8", "A3", "A5", "A1", "A7", "A2", "A6", "A4"};
    const double lat[8] = {8, 3, 5, 1, 7, 2, 6, 4};
    for (int i = 0; i < 8; i++) Put(list, names[i], lat[i], 0, 0);
    Put(list, "FAR", -80, 170, 0);   // beyond the asin's range: capped, not NaN
    UpdateNearestAirports(list.data(), 9);
    for (int k = 0; k < 6; k++) EXPECT_EQ(Ident(k), "A" + std::to_string(k + 1));
    EXPECT_NEAR(AirportDistance(0, 0, -80, 170), 3437.75 * 3.14159265, 1);
}

}  // namespace
