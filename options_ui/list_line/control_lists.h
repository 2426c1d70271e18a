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

// A preset index (from 0) or input event index (from 1) inside today's tables.
bool PresetIndexValid(uint32_t index);
bool InputEventIndexValid(uint32_t index);
// The input event's name (64 bytes) by its 1-based index; false when out of range.
bool InputEventNameAt(uint32_t index, char* name, size_t size);
