#include "offsets/magnetos/magnetos.h"

#include "offsets/actions/action_common.h"

namespace {

struct Engine {
    uint16_t magneto, combustion, n2, startCondition;
    const char *magnetoSet, *starter, *alternator;
};
const Engine Engines[4] = {
    {0x0892, 0x0894, 0x0896, 0x0890, "MAGNETO1_SET", "TOGGLE_STARTER1", "TOGGLE_ALTERNATOR1"},
    {0x092A, 0x092C, 0x092E, 0x0928, "MAGNETO2_SET", "TOGGLE_STARTER2", "TOGGLE_ALTERNATOR2"},
    {0x09C2, 0x09C4, 0x09C6, 0x09C0, "MAGNETO3_SET", "TOGGLE_STARTER3", "TOGGLE_ALTERNATOR3"},
    {0x0A5A, 0x0A5C, 0x0A5E, 0x0A58, "MAGNETO4_SET", "TOGGLE_STARTER4", "TOGGLE_ALTERNATOR4"},
};
bool StartPending[4];
uint32_t Runs;

bool Piston() { return PeekOffset<uint8_t>(0x0609) == 0; }
uint16_t Limited(uint16_t v) { return v > 4 ? 4 : v; }

}  // namespace

void OnMagnetoOffsetWrite(int engine) {
    if (engine < 0 || engine > 3) return;
    const Engine& e = Engines[engine];
    uint16_t now = Limited(PeekWriteImage<uint16_t>(e.magneto)), was = Limited(PeekOffset<uint16_t>(e.magneto));
    if (Piston()) {
        SendNamed(e.magnetoSet, now);
        StartPending[engine] = now == 4;
        return;
    }
    uint16_t c = now ^ was;
    if (c & 1) SendNamed(e.starter, 0);
    if (c & 2) SendNamed(e.alternator, 0);
    StartPending[engine] = c == 1;
}

void RunMagnetoEmulation() {
    if (Runs++ % 16) return;
    for (int n = 0; n < 4; n++) {
        if (!StartPending[n]) continue;
        const Engine& e = Engines[n];
        bool firing = PeekOffset<uint16_t>(e.combustion) != 0;
        if (Piston()) {
            if (firing) StartPending[n] = false;
            else SendNamed(e.magnetoSet, 4);
            continue;
        }
        if (PeekOffset<uint16_t>(e.n2) < 3277 || PeekOffset<uint16_t>(e.startCondition) < 16383) continue;
        if (firing) {
            SendNamed(e.starter, 0);
            StartPending[n] = false;
        } else {
            SendNamed("TOGGLE_STARTER1", n + 1);
        }
    }
}

bool MagnetoStartPending(int engine) { return engine >= 0 && engine < 4 && StartPending[engine]; }
