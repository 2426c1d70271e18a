// Output to GoFlight modules (brightness, lights, displays, blanking) and
// reading a unit's dials, switches, levers and selectors. Results: 0 done
// (also when the driver lacks the function), 1 module type outside 0-19,
// 2 unit not below the type's count.
#pragma once
#include <cstdint>

// The values record of one read, all 0 before each read.
struct GoFlightValues {
    uint32_t switches[2];
    int16_t dials[8];
    uint8_t levers[8];
    uint8_t selectors[8];
};
static_assert(sizeof(GoFlightValues) == 40);

// A WP6 indicator's colour: mode 0 not yet known, 1 one colour value, 2 three
// components (in the driver's order).
struct GoFlightIndicatorColour {
    uint8_t mode;
    uint8_t components[3];
};
extern GoFlightIndicatorColour GoFlightWp6Colours[16][6];

int SetGoFlightBrightness(int32_t type, int32_t unit, int32_t level);
// Lights in mask take their state from bits; a bit set in bits is always on.
int SetGoFlightIndicators(int32_t type, int32_t unit, uint32_t bits, uint32_t mask);
int SetGoFlightDisplay(int32_t type, int32_t unit, int32_t display, const char* text);
void BlankGoFlightDevices();
int GetGoFlightValues(uint32_t type, int32_t unit, GoFlightValues* values);

// The checks every operation starts with: 0 fine, 1 or 2 as above.
int CheckGoFlightUnit(int64_t type, int64_t unit);
// The unit's lights as the driver reports them: -3 for a type without light
// reading or a driver without the function (after the checks: -1, -2).
int64_t ReadGoFlightLights(int64_t type, int64_t unit);
