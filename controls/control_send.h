// The one path for controls to the simulator: blocking, axis forms, value
// adjustments, the group or priority, the transmission under the send lock,
// the ring of recent sends and the reconnect after repeated failures.
#pragma once
#include <windows.h>
#include <cstdint>

struct SentEvent {
    uint32_t sendId, objectId, control, parameter;
};
constexpr int SentEventRingSize = 256;
extern SentEvent SentEventRing[SentEventRingSize];
// The ring entry of a send id, null when none holds it.
const SentEvent* FindSentEvent(uint32_t sendId);

// Priorities: 0 ordinary sends, 2 axis sends, 3 selectors below -1.
extern uint32_t SendPriority[4];

extern "C" {
__declspec(dllexport) void ExSendEvent(DWORD control, DWORD parameter, int selector);
__declspec(dllexport) void ExGenSendEvent(DWORD control, DWORD parameter, int selector);
}
void ExSendEvent2(uint32_t control, int32_t first, int32_t second);
void ClearTransmitErrorCount();

// 1 when the control must not be sent: StopThese, the throttle lower limit,
// a disconnected collective axis.
bool CheckControlBlocked(uint32_t control, LPARAM parameter);
// A client write covering 0x3400: applies it to LogOptions or refuses it.
void SyncLogOptionsOffset(int mode);
