// The simulator's add-on menu entries of hot key entries (menu event 0xF900 + n).
#pragma once
#include <cstdint>

// entry: bit 7 clear, main entry n = entry (added, or removed when it has one);
// bit 7 set, sub-entry of n = entry & 0x7F whose number is the text's first byte.
void SetHotkeyMenuEntry(uint8_t entry, const char* text);
// The stored menu text of entry n ("" when none).
const char* HotkeyMenuText(int n);
// The heartbeat's upkeep of the 56 hot key words: menu-only entries (key 0xFF)
// count down and lose their menu entry with the word.
void HotkeyEntriesTick();
