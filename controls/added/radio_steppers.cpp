// The radio and transponder steppers of the added controls: BCD frequencies
// step through the values the radios can tune, wrapping at their band's ends.
#include "controls/added/added_controls.h"

namespace {

uint8_t BcdUp(uint8_t v) { return static_cast<uint8_t>((v & 0x0F) == 9 ? v + 7 : v + 1); }
uint8_t BcdDown(uint8_t v) { return static_cast<uint8_t>((v & 0x0F) == 0 ? v - 7 : v - 1); }

}  // namespace

uint8_t ComWholeStep(uint8_t mhz, bool up) {
    if (up) return mhz == 0x36 ? 0x18 : BcdUp(mhz);
    return mhz == 0x18 ? 0x36 : BcdDown(mhz);
}

// 25 kHz steps shown in two digits: .00 .02 .05 .07 .10 ...
uint8_t ComFractionStep(uint8_t khz, bool up) {
    uint8_t units = khz & 0x0F;
    if (up) {
        if (khz == 0x97) return 0x00;
        return static_cast<uint8_t>(khz + (units == 7 ? 9 : units == 2 ? 3 : 2));
    }
    if (khz == 0x00) return 0x97;
    return static_cast<uint8_t>(khz - (units == 0 ? 9 : units == 5 ? 3 : 2));
}

uint8_t NavWholeStep(uint8_t mhz, bool up) {
    if (up) return mhz == 0x17 ? 0x08 : BcdUp(mhz);
    return mhz == 0x08 ? 0x17 : BcdDown(mhz);
}

uint8_t NavFractionStep(uint8_t khz, bool up) {
    uint8_t units = khz & 0x0F;
    if (up) {
        if (khz == 0x95) return 0x00;
        return static_cast<uint8_t>(khz + (units == 5 ? 0x0B : 5));
    }
    if (khz == 0x00) return 0x95;
    return static_cast<uint8_t>(khz - (units == 0 ? 0x0B : 5));
}

// Thousands, hundreds, tens-and-units: 0100 up to 1799 and round again.
uint16_t AdfWholeStep(uint16_t khz, bool up) {
    int thousands = khz >> 12, hundreds = (khz >> 8) & 0x0F;
    uint8_t low = khz & 0xFF;
    if (up) {
        if (low == 0x99) {
            low = 0;
            if (++hundreds > (thousands ? 7 : 9)) {
                hundreds = thousands ? 1 : 0;
                thousands = thousands ? 0 : 1;
            }
        } else {
            low = BcdUp(low);
        }
    } else if (low == 0x00) {
        low = 0x99;
        if (thousands == 0 && hundreds <= 1) {
            thousands = 1;
            hundreds = 7;
        } else if (--hundreds < 0) {
            hundreds = 9;
            thousands = 0;
        }
    } else {
        low = BcdDown(low);
    }
    return static_cast<uint16_t>(thousands << 12 | hundreds << 8 | low);
}

uint8_t TransponderPairStep(uint8_t pair, bool up) {
    if (up) return static_cast<uint8_t>(((pair | 0x88) + 1) & 0x77);
    return static_cast<uint8_t>(((pair & 0x77) - 1) & 0x77);
}
