#include "controls/control_send.h"

SentEvent SentEventRing[SentEventRingSize];
uint32_t SendPriority[4] = {1, 1899999999, 10000000, 9999999};

const SentEvent* FindSentEvent(uint32_t) { return nullptr; }
void ExSendEvent(DWORD, DWORD, int) {}
void ExGenSendEvent(DWORD, DWORD, int) {}
void ExSendEvent2(uint32_t, int32_t, int32_t) {}
void ClearTransmitErrorCount() {}
bool CheckControlBlocked(uint32_t, LPARAM) { return false; }
void SyncLogOptionsOffset(int) {}
