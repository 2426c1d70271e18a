// Macro files ("*.MCRO", program folder) and the Lua file list ("*.LUA", the
// Lua folder): each file gets a stable number 1..127 ([MacroFiles],
// [LuaFiles]) used by macro and Lua control numbers; macro files are parsed
// into action records.
#pragma once
#include <windows.h>

#include <cstdint>

// Action code bits; bits 4-7 hold the operation.
constexpr uint8_t MacroKeyPress = 1, MacroFirst = 2, MacroMore = 4, MacroNoValue = 8;
enum MacroOperation : uint8_t {
    MacroControlOp = 0, MacroSet = 32, MacroInc = 64, MacroDec = 96, MacroTog = 128,
    MacroCyc = 160, MacroSbi = 192, MacroCbi = 224, MacroHvar = 240,
};
inline uint8_t MacroOperationOf(uint8_t code) { return code >= MacroHvar ? MacroHvar : code & 0xE0; }

constexpr int MacroNameSize = 64;    // not always NUL-terminated when full
constexpr int MacroFileNameSize = 16;
constexpr int MaxMacrosPerFile = 999;
constexpr int MacroFileRows = 256;   // row N - 1: macro file N; row N + 127: Lua file N

struct MacroAction {
    uint16_t macroNumber;
    char name[MacroNameSize];
    uint8_t code;
    uint32_t control;     // control number, key code, or 1 for L:var/H:var; 0 = free record
    int32_t parameter;
};

struct MacroFileRow {
    char name[MacroFileNameSize + 1];
    uint8_t lua;
    int32_t count;          // room made for the file's actions
    MacroAction* actions;   // null for Lua rows and unread files
};

extern MacroFileRow* MacroFileTable;   // null until the first scan

// kind 1: Lua files, 0: macro files.
void ScanLuaAndMacroFiles(int kind);
void LoadMacroFile(const char* path, const char* name, int number);
// 1 when the record was filled with a valid action.
int ParseMacroAction(int number, MacroAction* record, const char* name, const char* action);
void FreeMacroFiles();
// The Lua commands, the macros and the custom events as list lines.
void FillMacroCombo(HWND combo);

// The name of a macro row's file, and the Lua folder (with its backslash).
const char* LuaFileName(uint32_t file);
bool MacroFilePresent(uint32_t file);
const char* LuaFolder();
