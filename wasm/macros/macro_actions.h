// Running macros and text commands: one macro action (key press, control,
// L:var or H:var operation), a macro by control number or by name, and the
// text commands of [Auto] and offset 0x0D70 (Lua plug-in commands,
// "file:macro" and the ':' transfers between L:vars and the user offsets).
#pragma once
#include <cstdint>

#include "wasm/macros/macro_files.h"

// How deep macros may reach into macros (through C, M, I or P actions).
constexpr int MaxMacroDepth = 8;

void ExecuteMacroAction(MacroAction* record, int32_t parameter, int extra);
// A macro control number: file in bits 16-22, macro number in bits 0-15.
void RunMacro(uint32_t control, int32_t parameter, int extra);
// extra 1: the text is the user's own ([Auto]); 0: it came from an offset
// client, and plug-in names must be plain file names.
void ExecuteMacroCommand(const char* text, int32_t parameter, int extra);
