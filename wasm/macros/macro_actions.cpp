#include "wasm/macros/macro_actions.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "controls/dispatcher/dispatcher.h"
#include "controls/keys/key_send.h"
#include "core/log.h"
#include "lua_host/plugins/plugin_commands.h"
#include "offsets/ipc/offset_images.h"
#include "wasm/client/wasm_client.h"
#include "wasm/offset_fields/offset_fields.h"

namespace {

constexpr size_t MaxPluginName = 27;
constexpr uint32_t UserAreaStart = 0x66C0, UserAreaEnd = 0x6700;

// Macros reach other macros through the dispatcher; the depth stops a macro
// that reaches itself. Per thread: [Auto] also runs on the WASM client's thread.
thread_local int MacroDepth;

struct DepthGuard {
    bool ok;
    explicit DepthGuard(const char* what) : ok(MacroDepth < MaxMacroDepth) {
        if (ok) MacroDepth++;
        else LogF("**** Macro %s not run: macros call each other more than %d deep", what, MaxMacroDepth);
    }
    ~DepthGuard() {
        if (ok) MacroDepth--;
    }
};

std::string NameOf(const MacroAction& r) { return std::string(r.name, strnlen(r.name, MacroNameSize)); }

void LvarOperation(MacroAction* r, int32_t parameter) {
    WASMIF* client = WapiInstance;
    std::string name = NameOf(*r);
    uint8_t op = MacroOperationOf(r->code);
    bool hvar = op == MacroHvar;
    int index = -1;
    if (client) index = hvar ? client->GetHvarIdFromName(name.c_str()) : client->GetLvarIdFromName(name.c_str() + 2);
    if (index < 0) {
        LogF("No %s found with name '%s': cannot proceed", hvar ? "HVAR" : "LVAR", hvar ? name.c_str() : name.c_str() + 2);
        return;
    }
    if (hvar) return client->ActivateHvar(index);
    int32_t v = (r->code & MacroNoValue) ? parameter : r->parameter;
    uint16_t lvar = static_cast<uint16_t>(index);
    if (op == MacroSet) {
        client->SetLvar(lvar, v);
        return;
    }
    double c = client->GetLvar(index);
    double n;
    switch (op) {
        case MacroInc:
            n = c + 1;
            if (v == INT32_MIN || n <= v) client->SetLvar(lvar, n);
            break;
        case MacroCyc:
            n = c + 1;
            if (n > v) n = 0;
            if (v == INT32_MIN || n <= v) client->SetLvar(lvar, n);
            break;
        case MacroDec:
            n = c - 1;
            if (n >= v) client->SetLvar(lvar, n);
            break;
        case MacroTog:
            client->SetLvar(lvar, (WholeNumber32(c) & 0xFFFF) ? 0.0 : 1.0);
            break;
        case MacroSbi:
            client->SetLvarUShort(lvar, static_cast<uint16_t>(WholeNumber32(c) | v));
            break;
        case MacroCbi:
            client->SetLvarUShort(lvar, static_cast<uint16_t>(WholeNumber32(c) & ~v));
            break;
    }
}

// Runs the macro's records from the first that belongs, while "more follow".
template <typename Belongs>
void RunRecords(MacroFileRow& row, Belongs belongs, int32_t parameter, int extra) {
    for (int i = 0; row.actions && i < row.count && row.actions[i].control; i++) {
        if (!belongs(row.actions[i])) continue;
        for (; i < row.count && row.actions[i].control; i++) {
            ExecuteMacroAction(&row.actions[i], parameter, extra);
            if (!(row.actions[i].code & MacroMore)) break;
        }
        return;
    }
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// ---- Lua plug-in commands -------------------------------------------------------------

const struct {
    const char* word;
    PluginCommand command;
} LuaWordTable[] = {{"Value", SetPluginValue}, {"Debug", DebugPlugin}, {"Toggle", TogglePluginFlag},
                    {"Clear", ClearPluginFlag}, {"Set", SetPluginFlag},     {"Kill", KillPlugin}};

// Text from an offset client names a plug-in only plainly.
bool PlainPluginName(const std::string& name) {
    return name.find_first_of(":\\/") == std::string::npos && name.find("..") == std::string::npos;
}

void LuaCommand(const std::string& afterLua, const std::string* colonName, int32_t parameter, int extra) {
    std::string rest = afterLua;
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    PluginCommand command = RunPlugin;
    for (const auto& w : LuaWordTable) {
        size_t l = strlen(w.word);
        if (rest.size() < l || _strnicmp(rest.c_str(), w.word, l) != 0) continue;
        unsigned char after = static_cast<unsigned char>(rest.c_str()[l]);
        if (after >= '!' && after != ':') continue;
        command = w.command;
        rest.erase(0, l);
        break;
    }
    std::string name = Trim(colonName ? *colonName : rest);
    if (name.empty()) return;
    if (name.size() > MaxPluginName) {
        LogF("**** Lua plug-in name '%.40s' longer than %d characters: not run", name.c_str(), int(MaxPluginName));
        return;
    }
    if (!extra && !PlainPluginName(name)) {
        LogF("**** Lua plug-in name '%s' refused: only a plain name may be given here", name.c_str());
        return;
    }
    std::string file = name + ".lua";
    // The extra word (1 from the [Auto] sections) puts a started plug-in into the automatic group.
    RunPluginCommand(command, file.c_str(), parameter, extra, 0);
}

// ---- "file:macro" ---------------------------------------------------------------------

void NamedMacro(const std::string& file, const std::string& macro, int32_t parameter) {
    if (!MacroFileTable) return;
    for (int i = 0; i < 127; i++) {
        MacroFileRow& row = MacroFileTable[i];
        if (_stricmp(row.name, file.c_str()) != 0) continue;
        DepthGuard depth(macro.c_str());
        if (!depth.ok) return;
        RunRecords(row, [&](const MacroAction& r) { return _stricmp(NameOf(r).c_str(), macro.c_str()) == 0; },
                   parameter, 0);
        return;
    }
}

// ---- ':' transfers ------------------------------------------------------------------

// Type codes of the parameter's bits 16-18 as field size codes.
const int32_t TransferSizeCodes[8] = {8, 16, 4, -4, 2, -2, 1, -1};

void Transfer(const char* text, int32_t parameter) {
    int colons = 1;
    if (text[1] == ':') {
        colons++;
        if (text[2] == ':') colons++;
    }
    std::string name = Trim(text + colons);
    if (name.compare(0, 2, "L:") == 0) name.erase(0, 2);
    uint32_t offset = static_cast<uint32_t>(parameter) & 0xFFFF;
    uint32_t type = (static_cast<uint32_t>(parameter) >> 16) & 7;
    int32_t code = TransferSizeCodes[type];
    if (offset < UserAreaStart || offset + FieldSize(code) > UserAreaEnd) return;
    WASMIF* client = WapiInstance;
    if (!client || name.empty()) return;
    int index = client->GetLvarIdFromName(name.c_str());
    if (colons >= 2) {
        double v = ReadFieldAt(OffsetWriteImage, offset, code);
        if (index >= 0) client->SetLvar(static_cast<uint16_t>(index), v);
        else if (colons == 3) client->SetLvarByName(name.c_str(), v);
        return;
    }
    if (index < 0) return;
    double v = client->GetLvar(index);
    if (type >= 2) v += v < 0 ? -0.5 : 0.5;
    StoreFieldAt(OffsetWriteImage, offset, code, v);
    StoreFieldAt(OffsetReadImage, offset, code, v);
}

}  // namespace

void ExecuteMacroAction(MacroAction* record, int32_t parameter, int extra) {
    if (!record) return;
    if (record->code & MacroKeyPress) return SendKeyToFS(record->control, -1);
    if (MacroOperationOf(record->code) != MacroControlOp) return LvarOperation(record, parameter);
    uint32_t w = record->control, control = w, target = 0;
    if (w & 0x7F000000) {
        control = w & 0xFF000000;
        target = w & 0xFFFF;
    }
    if (record->code & MacroNoValue) record->parameter = parameter;
    if (control == record->macroNumber) return;
    DispatchControl(control, record->parameter, 0.0, target, 1, extra);
}

void RunMacro(uint32_t control, int32_t parameter, int extra) {
    uint32_t file = (control >> 16) & 0x7F, number = control & 0xFFFF;
    if (!MacroFilePresent(file)) return;
    char what[32];
    snprintf(what, sizeof what, "%u:%u", unsigned(file), unsigned(number));
    DepthGuard depth(what);
    if (!depth.ok) return;
    RunRecords(MacroFileTable[file - 1], [number](const MacroAction& r) { return r.macroNumber == number; }, parameter,
               extra);
}

void ExecuteMacroCommand(const char* text, int32_t parameter, int extra) {
    if (!text || !text[0]) return;
    // Our own copy: the caller's text is never changed.
    std::string command(text, strnlen(text, 1024));
    if (command[0] == ':') return Transfer(command.c_str(), parameter);
    size_t colon = command.find(':');
    std::string head = colon == std::string::npos ? command : command.substr(0, colon);
    while (!head.empty() && (head.back() == ' ' || head.back() == '\t')) head.pop_back();
    std::string name = colon == std::string::npos ? std::string() : command.substr(colon + 1);
    if (_strnicmp(head.c_str(), "Lua", 3) == 0)
        return LuaCommand(head.substr(3), colon == std::string::npos ? nullptr : &name, parameter, extra);
    if (colon == std::string::npos) return;
    name = Trim(name);
    if (name.empty()) return;
    NamedMacro(head, name, parameter);
}
