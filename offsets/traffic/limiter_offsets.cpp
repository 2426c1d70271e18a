#include "offsets/traffic/limiter_offsets.h"

#include <cstring>

#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"

namespace {

struct LimiterValue {
    uint16_t offset;
    uint8_t size;
    const char* name;
    int* option;
    bool preference;   // limited to 100 in the option; the offset keeps the byte written
};

const LimiterValue LimiterValues[] = {
    {0x86E0, 2, "Upper Limit", &TrafficHiLimit, false},
    {0x86E2, 1, "Target fps", &TargetFrameRate, false},
    {0x86E3, 1, "Ground pref", &GroundPreference, true},
    {0x86E4, 1, "Planned A/P pref", &PlannedAirportsPreference, true},
    {0x86E5, 1, "Airport pref", &AirportPreference, true},
    {0x86E6, 1, "Nearer pref", &NearerPreference, true},
    {0x86E7, 1, "Lower Limit", &TrafficLoLimit, false},
};

}  // namespace

void TrafficLimiterWrite(uint32_t offset, uint32_t size) {
    for (const LimiterValue& v : LimiterValues) {
        if (offset >= uint32_t(v.offset + v.size) || offset + size <= v.offset) continue;
        int value = v.size == 2 ? PeekWriteImage<uint16_t>(v.offset) : PeekWriteImage<uint8_t>(v.offset);
        *v.option = v.preference && value > 100 ? 100 : value;
        memcpy(OffsetReadImage + v.offset, OffsetWriteImage + v.offset, v.size);
        if (LogExtrasFlag) LogF("Traffic limiter change: %s = %d", v.name, value);
    }
}
