// Parsers of the parameter and control fields of assignment lines and options.
#pragma once
#include <cstdint>

// Value of the hexadecimal digits after a one-character prefix ("X1F" gives 31).
uint32_t ParseHexDigits(const char* prefix);

// Decimal, "X" hex, "JnBm" joystick/button, with an optional "/" or "+" second part.
// The field ends at ",", ";" or "-{". Text that is no number gives 0.
int32_t ParseParamValue(const char* text);

// Control field of an assignment: "I<name>" input event, "P<name>" preset,
// "L<n>[:action]" Lua plug-in, "M<n>[:number]" macro, otherwise a number as
// ParseParamValue reads it. Unknown names are logged.
uint32_t ParseControlParam(const char* field);
