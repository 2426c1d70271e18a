// Capturing one key press with its modifiers for the key settings, the key
// combination as text, and the custom control value dialog (177).
#pragma once
#include <windows.h>

#include <cstdint>

// The next key pressed while the dialog has the focus, as a KeyCode; -1 for
// Escape, a mouse click, a lost focus or a command.
int32_t CaptureKeyPress(HWND dialog);

// "lalt+lshift+Q" for the key and modifier byte: set into the control when a
// dialog is given, appended to text (room bytes) when that is given.
void FormatKeyCombo(HWND dialog, int control, uint32_t vk, uint8_t modifiers, char* text, size_t room);

// The modifier bits from the current key states (IgnoreAltGrande drops the left
// Ctrl that AltGr brings).
uint32_t CurrentModifierBits();

// Ends with a control number 0x10000..0x1FFFE, or 0 on Cancel.
INT_PTR CALLBACK CustomValueDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
