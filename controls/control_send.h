// The one path for controls to the simulator: blocking, axis forms, value
// adjustments, the group or priority, the transmission under the send lock,
// the ring of recent sends and the reconnect after repeated failures.
#pragma once
#include <windows.h>
#include <cstdint>

#include "controls/control_block.h"

struct SentEvent {
    uint32_t sendId, objectId, control, parameter;
};
constexpr int SentEventRingSize = 256;
extern SentEvent SentEventRing[SentEventRingSize];
// The ring entry of a send id, null when none holds it.
const SentEvent* FindSentEvent(uint32_t sendId);
// Records the last send on the main connection to `objectId`; caller holds the send lock.
void RecordSentEvent(uint32_t objectId, uint32_t control, uint32_t parameter);

// Priorities: 0 ordinary sends, 2 axis sends, 3 selectors below -1.
extern uint32_t SendPriority[4];

// selector: 0 ordinary; > 0 an axis control from an axis (remapped to its
// AXIS_ form, negated); -1 and -256 axis-type sends not remapped; below -1 the
// priority of entry 3; -2 and -256 leave the remembered value alone.
extern "C" {
__declspec(dllexport) void ExSendEvent(DWORD control, DWORD parameter, int selector);
__declspec(dllexport) void ExGenSendEvent(DWORD control, DWORD parameter, int selector);
}
void ExSendEvent2(uint32_t control, int32_t first, int32_t second);
// Both failure counters back to 0 (a reconnect is under way).
void ClearTransmitErrorCount();

