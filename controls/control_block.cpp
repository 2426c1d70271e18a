#include "controls/control_block.h"

#include "core/control_lists.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"

namespace {

constexpr uint16_t LogOptionsOffset = 0x3400;

// Bit of the 0x3400 word -> bit of LogOptions.
const uint8_t PackedLogBits[13] = {0, 1, 2, 3, 4, 5, 6, 13, 39, 60, 61, 62, 63};

uint64_t PackedMask() {
    uint64_t mask = 0;
    for (uint8_t bit : PackedLogBits) mask |= LogBit(bit);
    return mask;
}

uint64_t UnpackLogOptions(uint16_t word) {
    uint64_t options = 0;
    for (int i = 0; i < 13; i++)
        if (word & (1u << i)) options |= LogBit(PackedLogBits[i]);
    return options;
}

// The decrement controls that ObeyThrottleLowerLimit stops, with the lever
// that decides: THROTTLE_DECR goes by engine 1 like THROTTLE1_DECR.
struct ThrottleDecrement {
    uint32_t control;
    uint16_t lever;
};
const ThrottleDecrement ThrottleDecrements[] = {
    {65602, 0x088C},   // THROTTLE_DECR
    {65966, 0x088C},   // THROTTLE1_DECR
    {65971, 0x0924},   // THROTTLE2_DECR
    {65976, 0x09BC},   // THROTTLE3_DECR
    {65981, 0x0A54},   // THROTTLE4_DECR
};

constexpr uint32_t AxisCollectiveSet = 67492;
constexpr uint16_t ThrottleLowerLimit = 0x0B00;
constexpr uint16_t AxisDisconnectByte = 0x310A;

bool AtThrottleLowerLimit(uint32_t control) {
    if (!ObeyThrottleLowerLimit) return false;
    int16_t limit = PeekOffset<int16_t>(ThrottleLowerLimit);
    for (const ThrottleDecrement& t : ThrottleDecrements)
        if (t.control == control) return PeekOffset<int16_t>(t.lever) <= limit;
    return false;
}

bool Blocked(uint32_t control) {
    if (ControlListHolds(StopTheseList, control)) return true;
    if (AtThrottleLowerLimit(control)) return true;
    return control == AxisCollectiveSet && (PeekOffset<uint8_t>(AxisDisconnectByte) & 0x08);
}

}  // namespace

uint16_t PackLogOptions(uint64_t options) {
    uint16_t word = 0;
    for (int i = 0; i < 13; i++)
        if (options & LogBit(PackedLogBits[i])) word |= static_cast<uint16_t>(1u << i);
    return word;
}

bool CheckControlBlocked(uint32_t control, LPARAM parameter) {
    if (!Blocked(control)) return false;
    if (LogOn(61)) {
        const char* name = ControlName(control);
        auto value = static_cast<uint32_t>(parameter);
        LogF("*** EVENT STOPPED: Cntrl= %d (0x%08x), Param= %d (0x%08x) %s", static_cast<int>(control), control,
             static_cast<int>(value), value, name ? name : "<unknown>");
    }
    return true;
}

void SyncLogOptionsOffset(int) {
    uint16_t written = PeekWriteImage<uint16_t>(LogOptionsOffset);
    if (LogOptionProtect) {
        LogF("### Blocked: attempt made to change LogOptions via 3400, data 0x%04X", written);
        // Both images: the write path copies the written bytes into the read
        // image after this action, which would undo the refusal.
        uint16_t kept = PackLogOptions(LogOptions);
        PokeWriteImage<uint16_t>(LogOptionsOffset, kept);
        PokeOffset<uint16_t>(LogOptionsOffset, kept);
        return;
    }
    PokeOffset<uint16_t>(LogOptionsOffset, written);
    LogOptions = (LogOptions & ~PackedMask()) | UnpackLogOptions(written);
    LogF("### NOTE: a program has changed LogOptions via 3400, data 0x%04X", written);
}

void LogOptionsOffsetWrite(uint32_t offset, uint32_t size) {
    if (offset <= LogOptionsOffset && LogOptionsOffset < offset + size) SyncLogOptionsOffset(-1);
}
