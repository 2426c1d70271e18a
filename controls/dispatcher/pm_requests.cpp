#include "controls/dispatcher/pm_requests.h"

#include <cstdio>

#include "core/log.h"
#include "core/timers/heartbeat.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/offset_images.h"

namespace {

constexpr int RingSize = 8;

struct PmRing {
    uint16_t target;
    bool dword;            // rings 6 and 7: request bits, not values
    uint16_t alternation;  // initial value, and the sum it alternates with
    const char* name;
};

// Rings 0-5 hold values for the key-code words; each value goes out with an
// alternating high part so that the client sees two equal values as two.
const PmRing Rings[RingSize] = {
    {0x542E, false, 0x1000, "542E"}, {0x542C, false, 0x1000, "542C"}, {0x542A, false, 0x1000, "542A"},
    {0x5428, false, 0x1000, "5428"}, {0x04F2, false, 1000, "04F2"},   {0x04F4, false, 1000, "04F4"},
    {0x5418, true, 0, "5418"},       {0x5424, true, 0, "5424"},
};

struct RingState {
    uint32_t entries[RingSize];
    uint32_t head;
    uint32_t stamp;        // SlotCounter when a held entry began to wait; 0 none
    uint16_t alternation;
};

RingState State[RingSize];
bool StateReady;

// Recent request bits of 0x5418 and 0x5424, so that a bouncing button asks once.
struct RecentBits {
    uint32_t mask;
    uint32_t tick;
};
RecentBits Recent5418, Recent5424;

void Prepare() {
    if (StateReady) return;
    StateReady = true;
    for (int q = 0; q < RingSize; q++) State[q].alternation = Rings[q].alternation;
}

void Queue(int q, uint32_t entry) {
    RingState& r = State[q];
    r.entries[r.head] = entry;
    r.head = (r.head + 1) % RingSize;
}

// A request for one of the two queued request dwords: bits asked for within
// the last 500 ms are dropped, and an empty request is discarded.
void QueueRequestBits(int q, RecentBits& recent, uint32_t mask, uint32_t remembered, uint32_t bit) {
    if (TickNow - recent.tick >= 500) recent.mask = 0;
    char line[160];
    int n = snprintf(line, sizeof line, "PM request: %s bit%u (0x%08X), [last 500 mSecs: 0x%08X]", Rings[q].name,
                     unsigned(bit), unsigned(mask), unsigned(recent.mask));
    mask &= ~recent.mask;
    if (!mask) {
        snprintf(line + n, sizeof line - n, " **Discarded**");
    } else {
        snprintf(line + n, sizeof line - n, " Queued (entry %u)", unsigned(State[q].head));
        Queue(q, mask);
        recent.mask |= mask & remembered;
        recent.tick = TickNow;
    }
    if (LogOn(62)) WriteLogLine(line);
}

uint32_t Age(const RingState& r) { return r.stamp ? SlotCounter - r.stamp : 0; }

// Whether the entry may be written over the target's present value now.
bool MaySend(int q, const RingState& r, uint32_t entry, uint32_t present) {
    if (Rings[q].dword) return (present & entry) == 0;
    if (present == 0) return true;
    if (q >= 4) return Age(r) > ((present % 100) < 10 ? 2u : 6u);
    return Age(r) > 6;
}

void Drain(int q) {
    RingState& r = State[q];
    const PmRing& ring = Rings[q];
    uint32_t slot = r.head;
    int i = 0;
    for (; i < RingSize && !r.entries[slot]; i++) slot = (slot + 1) % RingSize;
    if (i == RingSize) return;
    uint32_t entry = r.entries[slot];
    uint32_t present = ring.dword ? PeekOffset<uint32_t>(ring.target) : PeekOffset<uint16_t>(ring.target);
    if (MaySend(q, r, entry, present)) {
        if (ring.dword) {
            PokeOffset<uint32_t>(ring.target, present | entry);
            if (LogOn(62)) LogF("PM sent from Q: %04X bits set: 0x%08X", unsigned(ring.target), unsigned(entry));
        } else {
            PokeOffset<uint16_t>(ring.target, static_cast<uint16_t>(r.alternation + entry));
            r.alternation = static_cast<uint16_t>(ring.alternation * 3 - r.alternation);
            if (LogOn(62)) LogF("PM sent from Q: %04X set to 0x%04X", unsigned(ring.target), unsigned(entry));
        }
        r.entries[slot] = 0;
        r.stamp = 0;
        return;
    }
    if (!ring.dword && LogOn(62))
        LogF("PM Q for %04X held waiting, value already: 0x%04X", unsigned(ring.target), unsigned(present));
    if (!r.stamp) r.stamp = SlotCounter;
    // A queue stuck this long is given up; the stamp stays, so that what comes
    // next and must wait is dropped too until a send clears it.
    if (Age(r) > 10)
        for (uint32_t& e : r.entries) e = 0;
}

}  // namespace

void PmRequestBit(uint32_t control) {
    Prepare();
    uint32_t n = control - 2000;
    uint16_t dword = static_cast<uint16_t>(0x5410 + 4 * (n >> 5));
    uint32_t bit = n & 31, mask = 1u << bit;
    if (dword == 0x5418) return QueueRequestBits(6, Recent5418, mask, 0x0FF00000, bit);
    if (dword == 0x5424) return QueueRequestBits(7, Recent5424, mask, 0xFFFFFFFF, bit);
    PokeOffset<uint32_t>(dword, PeekOffset<uint32_t>(dword) ^ mask);
    if (LogOn(62)) LogF("PM action: %04X bits toggled: 0x%08X", unsigned(dword), unsigned(mask));
}

void PmWord0510Bit(uint32_t control) {
    uint32_t k = control - 2950;
    uint16_t mask = static_cast<uint16_t>(1u << (k & 15));
    uint16_t word = PeekOffset<uint16_t>(0x0510);
    const char* what;
    switch (k & 0x30) {
        case 0:
            word ^= mask;
            what = "toggled";
            break;
        case 0x10:
            word &= ~mask;
            what = "cleared";
            break;
        default:
            word |= mask;
            what = "set";
            break;
    }
    PokeOffset<uint16_t>(0x0510, word);
    if (LogOn(62)) LogF("PM request: 0510 bit %s: 0x%04X", what, unsigned(mask));
}

void PmQueueValue(uint32_t control, int32_t parameter) {
    Prepare();
    int q = static_cast<int>(control - 2994);
    if (LogOn(62))
        LogF("PM request: %s value %d: Queued (entry %u)", Rings[q].name, static_cast<int>(parameter),
             unsigned(State[q].head));
    Queue(q, static_cast<uint32_t>(parameter));
}

void SendPmQueue() {
    Prepare();
    // Ring 0 is drained like the other key-code rings: a value queued there
    // would otherwise never reach its word.
    for (int q = 0; q < RingSize; q++) Drain(q);
}

void ResetPmQueues() {
    for (RingState& r : State) r = RingState{};
    Recent5418 = Recent5424 = RecentBits{};
    StateReady = false;
}
