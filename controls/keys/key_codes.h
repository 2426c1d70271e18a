// Key codes and their three modifier forms: the KeyCode the senders use, the
// shift number of the settings lines, and the modifier byte (KeyCode bits
// 16-23) that the key table keeps and the keyboard messages pass. One table
// serves the readers, the writers, the key matching and the sender.
#pragma once
#include <cstdint>

// KeyCode: virtual key in bits 0-15, modifiers above.
constexpr uint32_t KeyLeftAlt = 0x10000, KeyLeftCtrl = 0x20000, KeyLeftShift = 0x40000, KeyTab = 0x80000,
                   KeyRightAlt = 0x100000, KeyApps = 0x200000, KeyRightCtrl = 0x400000, KeyRightShift = 0x800000,
                   KeyLeftWin = 0x1000000;
constexpr uint32_t KeyModifierMask = 0x1FF0000;

struct ModifierRow {
    uint32_t keyCode;     // KeyCode bit
    uint16_t shiftNumber; // settings-line bit (0: none, the Windows key)
    uint8_t compact;      // modifier-byte bit: KeyCode >> 16 (0: none, the Windows key)
    uint8_t vk;           // the key sent for it
    uint8_t modifierClass;// 1 Alt, 2 Ctrl, 4 Shift, 8 Tab or Apps, 16 Windows
    const char* label;    // for the sender's log
};
extern const ModifierRow ModifierRows[9];

// Settings-line shift number (8 + bits) to KeyCode modifier bits; 512 and 1024
// are older forms of right Ctrl and right Shift.
uint32_t ShiftNumberToKeyBits(uint32_t shift);
uint32_t KeyBitsToShiftNumber(uint32_t keyCode);   // always with the base 8
uint8_t KeyBitsToCompact(uint32_t keyCode);
uint32_t CompactToKeyBits(uint8_t compact);
uint32_t CompactToShiftNumber(uint8_t compact);

// The modifier row of a virtual key (null for plain keys).
const ModifierRow* ModifierForKey(uint32_t vk);
// Scan-code prefix E0: such keys are sent with the extended flag.
bool KeyIsExtended(uint32_t vk);

// "lctl+Q" and the like; one static buffer.
const char* KeyCodeName(uint32_t keyCode);
const char* KeyName(uint32_t vk);   // "" for keys without a name
