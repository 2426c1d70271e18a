#include "lua_host/libs/ipc_wasm.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/log.h"
#include "lua_host/libs/ipc_lib.h"
#include "lua_host/plugins/plugin_log.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_dispatch.h"
#include "wasm/client/wasm_client.h"
#include "wasm/presets.h"

// L:vars, H:vars, calculator code, presets and input events for plug-ins.
// Reads are served here from the client's lists; changes go to the GUI
// thread, which owns the client's use.
namespace {

WASMIF* RunningClient() {
    WASMIF* client = WapiInstance;
    return client && client->Running() ? client : nullptr;
}

// A non-empty text argument, or null.
const char* NameArg(lua_State* L, int index) {
    size_t length = 0;
    const char* name = IpcTextArg(L, index, &length);
    return name && length ? name : nullptr;
}

// The 8 bytes of an L:var's double as text, up to the first zero byte.
void PushLvarText(lua_State* L, double value) {
    char text[9] = {};
    memcpy(text, &value, 8);
    lua_pushstring(L, text);
}

void PushLvar(lua_State* L, double value, bool asText) {
    if (asText)
        PushLvarText(L, value);
    else
        lua_pushnumber(L, value);
}

int CreateLvar(lua_State* L) {
    const char* name = NameArg(L, 1);
    if (!name) return 0;
    double value = IpcNumberArg(L, 2);
    IpcSend(WM_LVARCREATE, reinterpret_cast<WPARAM>(LvarPlainName(name)), reinterpret_cast<LPARAM>(&value));
    Sleep(1);
    return 0;
}

int ReadLvar(lua_State* L) {
    bool asText = lua_toboolean(L, lua_upvalueindex(1));
    const char* name = NameArg(L, 1);
    int32_t id = name && RunningClient() ? WasmLvarId(name) : -1;
    if (id < 0)
        lua_pushnil(L);
    else
        PushLvar(L, WasmLvarValue(id), asText);
    Sleep(1);
    return 1;
}

int ReadLvarById(lua_State* L) {
    bool asText = lua_toboolean(L, lua_upvalueindex(1));
    int64_t id = LuaIntegerArg(L, 1);
    WASMIF* client = RunningClient();
    if (!client || id < 0 || id > 0x7FFFFFFF)
        lua_pushnil(L);
    else
        PushLvar(L, client->GetLvar(static_cast<int>(id)), asText);
    Sleep(1);
    return 1;
}

// The value of a write: a number, or for the text forms up to 8 characters
// as the double's bytes. False when a text form has no text.
bool WriteValue(lua_State* L, bool asText, double* value) {
    if (!asText) {
        *value = IpcNumberArg(L, 2);
        return true;
    }
    size_t length = 0;
    const char* text = IpcTextArg(L, 2, &length);
    if (!text) return false;
    char bytes[8] = {};
    memcpy(bytes, text, length < 8 ? length : 8);
    memcpy(value, bytes, 8);
    return true;
}

int WriteLvar(lua_State* L) {
    bool asText = lua_toboolean(L, lua_upvalueindex(1));
    const char* name = NameArg(L, 1);
    double value;
    if (!name || !WriteValue(L, asText, &value)) return 0;
    IpcSend(WM_LVARSET, reinterpret_cast<WPARAM>(LvarPlainName(name)), reinterpret_cast<LPARAM>(&value));
    Sleep(1);
    return 0;
}

int WriteLvarById(lua_State* L) {
    bool asText = lua_toboolean(L, lua_upvalueindex(1));
    int64_t id = LuaIntegerArg(L, 1);
    double value;
    if (!WriteValue(L, asText, &value)) return 0;
    IpcSend(WM_LVARSETBYID, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&value));
    Sleep(1);
    return 0;
}

int GetLvarName(lua_State* L) {
    int64_t id = LuaIntegerArg(L, 1);
    WASMIF* client = RunningClient();
    char name[64] = "";
    if (client && id >= 0 && id <= 0x7FFFFFFF) client->GetLvarName(static_cast<int>(id), name, sizeof name);
    if (name[0])
        lua_pushstring(L, name);
    else
        lua_pushnil(L);
    Sleep(1);
    return 1;
}

int GetHvarName(lua_State* L) {
    int64_t id = LuaIntegerArg(L, 1);
    WASMIF* client = RunningClient();
    std::string name;
    if (client && id >= 0 && id <= 0x7FFFFFFF) {
        std::unordered_map<int, std::string> names;
        client->GetHvarList(names);
        auto found = names.find(static_cast<int>(id));
        if (found != names.end()) name = found->second;
    }
    if (!name.empty())
        lua_pushstring(L, name.c_str());
    else
        lua_pushnil(L);
    Sleep(1);
    return 1;
}

int PushId(lua_State* L, int id) {
    if (id < 0)
        lua_pushnil(L);
    else
        lua_pushnumber(L, id);
    Sleep(1);
    return 1;
}

int GetLvarId(lua_State* L) {
    const char* name = NameArg(L, 1);
    return PushId(L, name && RunningClient() ? WasmLvarId(name) : -1);
}

int GetHvarId(lua_State* L) {
    const char* name = NameArg(L, 1);
    WASMIF* client = RunningClient();
    return PushId(L, name && client ? client->GetHvarIdFromName(name) : -1);
}

int ActivateHvar(lua_State* L) {
    const char* name = NameArg(L, 1);
    if (!name) return 0;
    IpcSend(WM_HVARACTIVATE, reinterpret_cast<WPARAM>(name), 0);
    Sleep(1);
    return 0;
}

int ExecCalcCode(lua_State* L) {
    const char* code = NameArg(L, 1);
    if (WASMIF* client = code ? RunningClient() : nullptr) client->ExecuteCalculatorCode(code);
    Sleep(1);
    lua_pushnil(L);
    return 1;
}

int ExecPreset(lua_State* L) {
    const char* name = NameArg(L, 1);
    if (name && RunningClient()) {
        int32_t parameter = LuaInt32Arg(L, 2);
        if (!ExecutePreset(name, parameter)) return luaL_error(L, "Error executing preset '%s'", name);
    }
    Sleep(1);
    return 0;
}

struct FoundInputEvent {
    bool found;
    uint32_t index;
    uint64_t hash;
    double value;
};

// Looks the name up in the simulator's input events (a copy of the entry:
// the table may move as soon as the lock is left).
FoundInputEvent FindInputEventByName(const char* name, bool exact) {
    FoundInputEvent e{false, 0, 0, 0};
    AcquireSRWLockShared(&InputEventTableLock);
    for (uint32_t i = 0; i < InputEventTableCount && InputEventTable; i++) {
        const InputEventRecord& r = InputEventTable[i];
        if (exact ? strcmp(r.name, name) != 0 : _stricmp(r.name, name) != 0) continue;
        e = {true, i, r.hash, r.value};
        break;
    }
    ReleaseSRWLockShared(&InputEventTableLock);
    return e;
}

int ExecInputEvent(lua_State* L) {
    const char* name = NameArg(L, 1);
    if (!name) return 0;
    double value = IpcNumberArg(L, 2);
    FoundInputEvent e = FindInputEventByName(name, true);
    if (!e.found) return luaL_error(L, "Error sending Input Event '%s'", name);
    if (LogOn(62)) LogF("Executing Input Event '%s'", name);
    {
        SimSendLock lock;
        if (SimConnectHandle) SimConnect_SetInputEvent(SimConnectHandle, e.hash, 8, &value);
    }
    Sleep(1);
    return 0;
}

int GetInputEventValue(lua_State* L) {
    const char* name = NameArg(L, 1);
    if (!name) {
        lua_pushnil(L);
        return 1;
    }
    if (lua_gettop(L) >= 2 && LuaIntegerArg(L, 2) != 0) {
        FoundInputEvent e = FindInputEventByName(name, false);
        if (e.found) {
            IpcSend(WM_GETINPUTEVENT, e.index, 0);
            Sleep(50);
        }
    }
    FoundInputEvent e = FindInputEventByName(name, false);
    lua_pushnumber(L, e.found ? e.value : 0);
    Sleep(1);
    return 1;
}

int ReloadWasm(lua_State* L) {
    if (WASMIF* client = RunningClient()) client->Reload();
    Sleep(500);
    lua_pushnil(L);
    return 1;
}

struct WasmName {
    const char* name;
    lua_CFunction function;
    bool asText;
};

const WasmName WasmFunctions[] = {
    {"createLvar", CreateLvar, false},
    {"readLvar", ReadLvar, false},
    {"ReadLvarSTR", ReadLvar, true},
    {"ReadLvarStr", ReadLvar, true},
    {"readLvarSTR", ReadLvar, true},
    {"readLvarStr", ReadLvar, true},
    {"readLvarById", ReadLvarById, false},
    {"ReadLvarSTRById", ReadLvarById, true},
    {"ReadLvarStrById", ReadLvarById, true},
    {"readLvarSTRById", ReadLvarById, true},
    {"readLvarStrById", ReadLvarById, true},
    {"writeLvar", WriteLvar, false},
    {"WriteLvar", WriteLvar, false},
    {"WriteLvarSTR", WriteLvar, true},
    {"writeLvarSTR", WriteLvar, true},
    {"WriteLvarStr", WriteLvar, true},
    {"writeLvarStr", WriteLvar, true},
    {"writeLvarById", WriteLvarById, false},
    {"WriteLvarById", WriteLvarById, false},
    {"WriteLvarSTRById", WriteLvarById, true},
    {"writeLvarSTRById", WriteLvarById, true},
    {"WriteLvarStrById", WriteLvarById, true},
    {"writeLvarStrById", WriteLvarById, true},
    {"getLvarName", GetLvarName, false},
    {"getLvarId", GetLvarId, false},
    {"getHvarName", GetHvarName, false},
    {"getHvarId", GetHvarId, false},
    {"activateHvar", ActivateHvar, false},
    {"activatehvar", ActivateHvar, false},
    {"ActivateHvar", ActivateHvar, false},
    {"execCalcCode", ExecCalcCode, false},
    {"ExecCalcCode", ExecCalcCode, false},
    {"execcalccode", ExecCalcCode, false},
    {"execPreset", ExecPreset, false},
    {"ExecPreset", ExecPreset, false},
    {"execpreset", ExecPreset, false},
    {"ExecInputEvent", ExecInputEvent, false},
    {"execInputEvent", ExecInputEvent, false},
    {"execinputevent", ExecInputEvent, false},
    {"getInputEventValue", GetInputEventValue, false},
    {"GetInputEventValue", GetInputEventValue, false},
    {"getinputeventvalue", GetInputEventValue, false},
    {"reloadWASM", ReloadWasm, false},
    {"ReloadWASM", ReloadWasm, false},
    {"reloadWasm", ReloadWasm, false},
    {"reloadwasm", ReloadWasm, false},
};

}  // namespace

const char* LvarPlainName(const char* name) { return name[0] && name[1] == ':' ? name + 2 : name; }

bool WasmLvarClientPresent() { return RunningClient() != nullptr; }

int32_t WasmLvarId(const char* name) {
    WASMIF* client = RunningClient();
    return client ? client->GetLvarIdFromName(LvarPlainName(name)) : -1;
}

double WasmLvarValue(int32_t id) {
    WASMIF* client = RunningClient();
    return client ? client->GetLvar(id) : 0.0;
}

// The GUI thread's half of a refreshing getInputEventValue: the simulator's
// answer (request number = index) updates the list.
void RequestInputEvent(uint32_t index) {
    uint64_t hash = 0;
    bool known = false;
    AcquireSRWLockShared(&InputEventTableLock);
    if (index < InputEventTableCount && InputEventTable) {
        hash = InputEventTable[index].hash;
        known = true;
    }
    ReleaseSRWLockShared(&InputEventTableLock);
    SimSendLock lock;
    if (known && SimConnectHandle) SimConnect_GetInputEvent(SimConnectHandle, index, hash);
}

void AddIpcWasmFunctions(lua_State* L) {
    for (const WasmName& f : WasmFunctions) {
        lua_pushboolean(L, f.asText);
        lua_pushcclosure(L, f.function, 1);
        lua_setfield(L, -2, f.name);
    }
}
