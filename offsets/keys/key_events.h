// Keys pressed while the simulator has the keyboard: reported by the simulator
// as client events 100003/100004 for a fixed list of keys, or taken by a
// low-level keyboard hook; both reach the main window as WM_KEYDOWN/WM_KEYUP.
#pragma once
#include <cstdint>

struct KeyListRow {
    uint8_t code;
    const char* name2020;
    const char* name2024;   // null: the 2020 name serves both
};
extern const KeyListRow KeyList[];
extern const int KeyListCount;

// The keyboard part of the user aircraft's requests: the two client events,
// their group and, without the hook, the key list's input mappings.
void RequestKeyboardInput();
// Key reports of the simulator (event data: the virtual key).
void OnKeyDownReport(uint32_t key);
void OnKeyUpReport(uint32_t key);
void StopKeyRepeat();

// The low-level hook, while UseKeyboardHook is set; forwards keys only while
// the simulator's window or one of the program's is in front.
void InstallKeyboardHook();
void RemoveKeyboardHook();
bool KeyboardHookInstalled();
