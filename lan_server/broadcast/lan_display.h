// The display area for LAN clients: the latest text or menu shown in the
// simulator at 0xB004-0xB7FF with its tick count at 0xB000, and the mask of
// the kinds shown (1 text, 2 menu, 4 multi-line message, 8 general).
#pragma once
#include <cstdint>

extern uint32_t DisplayShownMask;

// record: a text record (type, duration, word, length, then the text from
// byte 16); recordSize bytes of it exist.
void BroadcastDisplayText(const void* record, uint32_t recordSize, int menuFlag, int clearFlag);
void ClearDisplayBroadcast(int kind);
bool DisplayKindShown(int kind);
