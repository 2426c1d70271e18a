// The display area for LAN clients: the latest text or menu shown in the
// simulator at 0xB004-0xB7FF with its tick count at 0xB000, and the mask of
// the kinds shown (1 text, 2 menu, 4 multi-line message, 8 general).
#pragma once
#include <cstdint>

extern uint32_t DisplayShownMask;

// record: a whole text record (SimTextRecordData: type, duration, flags,
// length, text), of which the first 2044 bytes are published.
void BroadcastDisplayText(const void* record, int menuFlag, int clearFlag);
void ClearDisplayBroadcast(int kind);
bool DisplayKindShown(int kind);
