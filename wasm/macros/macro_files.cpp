#include "wasm/macros/macro_files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "controls/params.h"
#include "core/log.h"
#include "core/memory.h"
#include "lua_host/plugins/plugin_records.h"
#include "options_ui/list_line/list_line.h"
#include "wasm/custom_events/custom_events.h"
#include "wasm/file_numbers/file_numbers.h"

MacroFileRow* MacroFileTable;

namespace {

constexpr uint32_t MacroRecordUnit = 84;   // the room rule counts records of this size
constexpr int MacroValueSize = 127;
char LuaFolderPath[MAX_PATH];

struct OperationWord {
    const char* word;
    uint8_t operation;
};
const OperationWord LvarOperations[] = {{"SET", MacroSet}, {"INC", MacroInc}, {"DEC", MacroDec}, {"TOG", MacroTog},
                                        {"CYC", MacroCyc}, {"SBI", MacroSbi}, {"CBI", MacroCbi}};

// Shift code bits of a key action and the key-code modifiers they stand for.
const uint32_t ShiftModifiers[][2] = {{1, 0x40000},  {2, 0x20000},   {4, 0x80000},
                                      {16, 0x10000}, {32, 0x100000}, {64, 0x200000}};

std::string Trimmed(const char* text) {
    std::string s(text);
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool StartsNoCase(const char* text, const char* head) { return _strnicmp(text, head, strlen(head)) == 0; }

// The value after the first comma, or none.
bool ValueAfterComma(const char* text, int32_t* value) {
    const char* comma = strchr(text, ',');
    if (!comma) return false;
    *value = ParseParamValue(comma + 1);
    return true;
}

void StoreName(MacroAction* r, const char* name, size_t room) {
    memset(r->name, 0, sizeof r->name);
    memcpy(r->name, name, strnlen(name, room));
}

bool ParseLvarOperation(MacroAction* r, const char* name, const char* action) {
    for (const OperationWord& w : LvarOperations) {
        if (!StartsNoCase(action, w.word)) continue;
        int32_t value = 0;
        bool given = ValueAfterComma(action, &value);
        r->code = static_cast<uint8_t>((r->code & MacroFirst) | w.operation | (given ? 0 : MacroNoValue));
        r->parameter = given ? value : 0;
        r->control = 1;
        StoreName(r, name, MacroNameSize);
        return true;
    }
    return false;
}

// "K65,9": virtual key 65 with the shift code's modifiers.
bool ParseKeyAction(MacroAction* r, const char* action, size_t nameRoom, const char* name) {
    uint32_t vk = static_cast<uint32_t>(atoi(action + 1)) & 0xFF;
    if (!isdigit(static_cast<unsigned char>(action[1])) || vk == 0) return false;
    int32_t shifts = 0;
    ValueAfterComma(action, &shifts);
    uint32_t key = vk;
    for (const auto& m : ShiftModifiers)
        if (shifts & m[0]) key |= m[1];
    r->code = static_cast<uint8_t>((r->code & MacroFirst) | MacroKeyPress);
    r->control = key;
    r->parameter = 0;
    StoreName(r, name, nameRoom);
    return true;
}

bool ParseControlAction(MacroAction* r, const char* action, size_t nameRoom, const char* name) {
    char letter = static_cast<char>(toupper(static_cast<unsigned char>(action[0])));
    uint32_t control = letter == 'C' ? ParseControlParam(action + 1) : ParseControlParam(action);
    // 0 would mark the record free: such a line is no action.
    if (control == 0) return false;
    int32_t value = 0;
    bool given = ValueAfterComma(action, &value);
    r->code = static_cast<uint8_t>((r->code & MacroFirst) | (given ? 0 : MacroNoValue));
    r->control = control;
    r->parameter = given ? value : 0;
    StoreName(r, name, nameRoom);
    return true;
}

// The [Macros] section of a file, keys lower-cased; the first of a repeated key counts.
std::map<std::string, std::string> ReadMacroSection(const char* path, uint32_t fileSize) {
    std::map<std::string, std::string> keys;
    std::string buffer(fileSize + 2, '\0');
    DWORD n = GetPrivateProfileSectionA("Macros", buffer.data(), static_cast<DWORD>(buffer.size()), path);
    for (const char* p = buffer.data(); p < buffer.data() + n && *p; p += strlen(p) + 1) {
        const char* eq = strchr(p, '=');
        if (!eq) continue;
        std::string key = Trimmed(std::string(p, eq).c_str());
        for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        std::string value = Trimmed(eq + 1);
        if (value.size() > MacroValueSize) value.resize(MacroValueSize);
        keys.emplace(key, value);
    }
    return keys;
}

const std::string* Key(const std::map<std::string, std::string>& keys, const char* key) {
    auto found = keys.find(key);
    return found == keys.end() ? nullptr : &found->second;
}

bool UsableBaseName(const std::string& name) {
    return !name.empty() && name.back() != ' ' && name.size() <= MacroFileNameSize;
}

bool MakeTable() {
    if (MacroFileTable) return true;
    MacroFileTable = static_cast<MacroFileRow*>(MyAllocMem(MacroFileRows * sizeof(MacroFileRow)));
    return MacroFileTable != nullptr;
}

const char* const LuaWords[] = {"", "Kill", "Set", "Clear", "Toggle", "Debug", "Value"};
const char* const OperationSuffixes[] = {"", " set", " inc", " dec", " tgl", " cyc", "", ""};

}  // namespace

const char* LuaFolder() {
    if (!LuaFolderPath[0]) {
        char folder[MAX_PATH];
        ProgramFolderFile(folder, sizeof folder, "");
        const char* setting = LuaPathSetting();
        if (!setting[0]) snprintf(LuaFolderPath, sizeof LuaFolderPath, "%s", folder);
        else if (strchr(setting, ':')) snprintf(LuaFolderPath, sizeof LuaFolderPath, "%s", setting);
        else snprintf(LuaFolderPath, sizeof LuaFolderPath, "%s%s", folder, setting);
        size_t n = strlen(LuaFolderPath);
        if (n && LuaFolderPath[n - 1] != '\\' && n + 1 < sizeof LuaFolderPath) strcat(LuaFolderPath, "\\");
        LogF("LuaFiles from: \"%s\"", LuaFolderPath);
    }
    return LuaFolderPath;
}

void ScanLuaAndMacroFiles(int kind) {
    bool lua = kind == 1;
    std::string folder;
    if (lua) {
        folder = LuaFolder();
    } else {
        char programFolder[MAX_PATH];
        ProgramFolderFile(programFolder, sizeof programFolder, "");
        folder = programFolder;
    }
    FileNumbers numbers;
    LoadFileNumbers(numbers, lua ? "LuaFiles" : "MacroFiles", 1, 127);
    for (const std::string& name : ListBaseNames(folder, lua ? "*.LUA" : "*.MCRO")) {
        if (!UsableBaseName(name)) continue;
        int n = FileNumberOf(numbers, name.c_str());
        if (n < 0) {
            LogF("***ERROR: Too many %s files (max is 127), \"%s\" is omitted", lua ? "Lua" : "Macro", name.c_str());
            return;
        }
        if (!MakeTable()) return;
        if (lua) {
            MacroFileRow& row = MacroFileTable[n + 127];
            memset(&row, 0, sizeof row);
            snprintf(row.name, sizeof row.name, "%s", name.c_str());
            row.lua = 1;
        } else {
            LoadMacroFile((folder + name + ".MCRO").c_str(), name.c_str(), n);
        }
    }
}

void LoadMacroFile(const char* path, const char* name, int number) {
    if (!MacroFileTable || number < 1 || number > 127) return;
    MacroFileRow& row = MacroFileTable[number - 1];
    snprintf(row.name, sizeof row.name, "%s", name);
    row.lua = 0;
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &info) || info.nFileSizeHigh ||
        info.nFileSizeLow == 0)
        return;
    uint32_t size = info.nFileSizeLow;
    uint64_t room = (2ull * size / MacroRecordUnit) * MacroRecordUnit + 1;
    if (room > MaxMacrosPerFile) room = MaxMacrosPerFile;
    MyFree(row.actions);
    row.actions = static_cast<MacroAction*>(MyAllocMem(static_cast<uint32_t>(room * sizeof(MacroAction))));
    row.count = row.actions ? static_cast<int32_t>(room) : 0;
    if (!row.actions) return;

    auto keys = ReadMacroSection(path, size);
    int next = 0;
    for (int n = 1; n <= MaxMacrosPerFile && next < row.count; n++) {
        char key[16];
        snprintf(key, sizeof key, "%d", n);
        const std::string* value = Key(keys, key);
        if (!value) continue;
        row.actions[next].code |= MacroFirst;
        size_t eq = value->find('=');
        if (eq != std::string::npos) {
            std::string macroName = Trimmed(value->substr(0, eq).c_str());
            if (ParseMacroAction(n, &row.actions[next], macroName.c_str(), Trimmed(value->c_str() + eq + 1).c_str()))
                next++;
            continue;
        }
        int valid = 0;
        for (int m = 1; next < row.count; m++) {
            char sub[24], padded[24];
            snprintf(sub, sizeof sub, "%d.%d", n, m);
            snprintf(padded, sizeof padded, "%d.%02d", n, m);
            const std::string* action = Key(keys, sub);
            if (!action) action = Key(keys, padded);
            if (!action) break;
            if (!ParseMacroAction(n, &row.actions[next], value->c_str(), action->c_str())) continue;
            if (valid++) row.actions[next - 1].code |= MacroMore;
            next++;
        }
    }
}

int ParseMacroAction(int number, MacroAction* record, const char* name, const char* action) {
    while (*action == ' ' || *action == '\t') action++;
    bool lvar = StartsNoCase(name, "L:"), hvar = StartsNoCase(name, "H:");
    record->macroNumber = static_cast<uint16_t>(number);
    if (lvar && ParseLvarOperation(record, name, action)) return 1;
    if (hvar && StartsNoCase(action, "SET")) {
        record->code = static_cast<uint8_t>((record->code & MacroFirst) | MacroHvar | MacroNoValue);
        record->control = 1;
        record->parameter = 0;
        StoreName(record, name, MacroNameSize);
        return 1;
    }
    // A name that failed as an L:var or H:var keeps its full length.
    size_t room = lvar || hvar ? MacroNameSize : MacroFileNameSize;
    switch (toupper(static_cast<unsigned char>(action[0]))) {
        case 'K': return ParseKeyAction(record, action, room, name) ? 1 : 0;
        case 'C':
        case 'I':
        case 'M':
        case 'P': return ParseControlAction(record, action, room, name) ? 1 : 0;
        default: return 0;
    }
}

void FreeMacroFiles() {
    if (!MacroFileTable) return;
    for (int i = 0; i < 127; i++) MyFree(MacroFileTable[i].actions);
    MyFree(MacroFileTable);
    MacroFileTable = nullptr;
}

const char* LuaFileName(uint32_t file) {
    if (!MacroFileTable || file < 1 || file > 127) return nullptr;
    const MacroFileRow& row = MacroFileTable[file + 127];
    return row.lua && row.name[0] ? row.name : nullptr;
}

bool MacroFilePresent(uint32_t file) {
    if (!MacroFileTable || file < 1 || file > 127) return false;
    const MacroFileRow& row = MacroFileTable[file - 1];
    return row.actions && row.count > 0;
}

void FillMacroCombo(HWND combo) {
    auto add = [combo](const char* text, uint32_t number) {
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FormatListLine(text, number)));
    };
    char text[160];
    for (int i = 0; MacroFileTable && i < MacroFileRows; i++) {
        const MacroFileRow& row = MacroFileTable[i];
        if (row.lua) {
            uint32_t file = static_cast<uint32_t>(i - 127);
            for (uint32_t c = 0; c < 7; c++) {
                snprintf(text, sizeof text, "Lua%s %s", LuaWords[c], row.name);
                add(text, 0x80800000u | file << 16 | c);
            }
            continue;
        }
        for (int a = 0; row.actions && a < row.count && row.actions[a].control; a++) {
            const MacroAction& r = row.actions[a];
            if (!(r.code & MacroFirst) || !r.name[0]) continue;
            uint8_t op = (r.code & MacroKeyPress) ? 0 : MacroOperationOf(r.code);
            snprintf(text, sizeof text, "%s: %.*s%s", row.name, MacroNameSize, r.name, OperationSuffixes[op / 32]);
            add(text, 0x800000u | static_cast<uint32_t>(i + 1) << 16 | r.macroNumber);
        }
    }
    for (int i = 0; CustomEventTable && i < CustomEventRows && CustomEventTable[i].number; i++) {
        snprintf(text, sizeof text, ":%s", CustomEventTable[i].name);
        add(text, CustomEventTable[i].number);
    }
}
