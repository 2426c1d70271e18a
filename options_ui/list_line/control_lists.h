// The control lists of the assignment pages: the display name of a control
// number, the list filling, the parameter text and the key field capture.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

// The text of a control number that the simulator's table does not name: an
// added control, a macro, a plug-in action, a custom event, " <N>" below
// 100000, else null. With pad the text is a list line. The buffer is reused.
const char* GetControlDisplayName(uint32_t control, int pad);

// Refills a control list keeping its text selected. axisMode: 0 all controls,
// positive axis controls only, negative only the offset-setting kind.
void FillAxisControlList(HWND combo, HWND dialog, int axisMode, int presetsMode);

// The parameter as its control reads it (offset operations in hex or
// step/limit), bounded into the field.
void FormatParamText(uint32_t control, uint32_t parameter, char* text, size_t size);
void ShowParamText(HWND dialog, int field, uint32_t control, uint32_t parameter);

// "PRESS KEY" in the edit while a key is captured; the KeyCode or -1.
int32_t CaptureKeyIntoField(HWND dialog, int edit);

// The number read back from a list control's current text (0 when short).
uint32_t ListTextNumber(HWND dialog, int id);
// The list text cut at the first CR or LF and without trailing blanks.
void ListTextName(HWND dialog, int id, char* name, size_t size);
// The line added to the list (when missing) and selected.
void SelectListLine(HWND dialog, int id, const char* line);

// Preset (index from 0) and input event (index from 1) control numbers.
bool IsPresetControl(uint32_t control);
bool IsInputEventControl(uint32_t control);
// false for a preset or input event that today's tables do not hold.
bool ListedControlUsable(uint32_t control);
// The number the list now names, after a choice or a lost focus (the list
// then reduced to its text); the custom line asks for its number, which may
// be 0 (Cancel). -1: nothing to take (the custom dialog is already open).
int64_t TakeListChoice(HWND dialog, int list, bool lostFocus);
// "Find Preset...": the picker on the list's text; the chosen preset's line is
// selected and its number returned, 0 when none was chosen.
uint32_t FindPresetIntoList(HWND dialog, int list);
// A preset index (from 0) or input event index (from 1) inside today's tables.
bool PresetIndexValid(uint32_t index);
bool InputEventIndexValid(uint32_t index);
// The input event's name (64 bytes) by its 1-based index; false when out of range.
bool InputEventNameAt(uint32_t index, char* name, size_t size);
