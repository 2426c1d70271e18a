#include "wasm/lvar_offsets/lvar_offsets.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "controls/params.h"
#include "controls/profiles/profiles.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "offsets/ipc/offset_images.h"
#include "options_ui/monitor/monitor.h"
#include "wasm/client/wasm_client.h"
#include "wasm/lvar_offsets/lvar_log_window.h"
#include "wasm/offset_fields/offset_fields.h"

namespace {

struct Binding {
    uint32_t offset;   // or the L:var index, in the by-offset map
    int32_t sizeCode;
};

struct LoggedLvar {
    int line;          // from 1, in the order of adding
    std::string name;
};

// The maps are built aside and swapped in whole: the GUI thread's writes and
// the client's change reports never see a map being rebuilt.
struct LvarMaps {
    std::map<int, Binding> byIndex;
    std::map<uint32_t, Binding> byOffset;
    std::map<int, LoggedLvar> logged;
};

CRITICAL_SECTION MapsLock;
INIT_ONCE MapsOnce = INIT_ONCE_STATIC_INIT;
std::shared_ptr<const LvarMaps> Maps;

BOOL CALLBACK InitMapsLock(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&MapsLock);
    return TRUE;
}

std::shared_ptr<const LvarMaps> CurrentMaps() {
    InitOnceExecuteOnce(&MapsOnce, InitMapsLock, nullptr, nullptr);
    EnterCriticalSection(&MapsLock);
    std::shared_ptr<const LvarMaps> m = Maps;
    LeaveCriticalSection(&MapsLock);
    return m;
}

void SwapMaps(std::shared_ptr<const LvarMaps> m) {
    InitOnceExecuteOnce(&MapsOnce, InitMapsLock, nullptr, nullptr);
    EnterCriticalSection(&MapsLock);
    Maps.swap(m);
    LeaveCriticalSection(&MapsLock);
}

constexpr int LvarOffsetKeys = 1024;
constexpr int LoggedKeys = 12;
constexpr size_t MaxOffsetName = 58;
constexpr size_t MaxLoggedName = 63;

// The aircraft's own section when it has one, else the generic one.
void PickSection(const char* kind, const char* aircraft, char* section, char* path) {
    snprintf(section, 256, "%s", kind);
    snprintf(path, MAX_PATH, "%s", IniFilePath);
    if (!aircraft || !aircraft[0]) return;
    char specific[256], file[MAX_PATH];
    snprintf(specific, sizeof specific, "%s", kind);
    snprintf(file, sizeof file, "%s", IniFilePath);
    int length = 0, position = 0;
    if (FindSpecificSection(specific, aircraft, &length, &position, file)) {
        snprintf(section, 256, "%s", specific);
        snprintf(path, MAX_PATH, "%s", file);
    }
}

const char* WithoutLvarPrefix(const char* name) { return strncmp(name, "L:", 2) == 0 ? name + 2 : name; }

void LoadBindings(WASMIF* client, const char* aircraft, LvarMaps& maps) {
    char section[256], path[MAX_PATH];
    PickSection("LvarOffsets", aircraft, section, path);
    ReadOffsetBindings(section, path, LvarOffsetKeys, "lvar", [&](const OffsetBinding& b) {
        const char* name = WithoutLvarPrefix(b.name);
        if (strlen(name) > MaxOffsetName) {
            LogF("**** Lvar name '%.64s...' longer than %d characters: cannot add to offset %s", name,
                 int(MaxOffsetName), b.offsetText);
            return;
        }
        int index = client->GetLvarIdFromName(name);
        if (index < 0) {
            LogF("**** Lvar '%s' not found: cannot add to offset %s", name, b.offsetText);
            return;
        }
        if (maps.byIndex.count(index)) {
            LogF("**** Lvar '%s' already added to offsets - occurence for offset %4X will be ignored", name,
                 unsigned(b.offset));
            return;
        }
        if (maps.byOffset.count(b.offset)) {
            LogF("**** Offset %4X already in use - occurence for lvar '%s' will be ignored", unsigned(b.offset), name);
            return;
        }
        maps.byIndex[index] = {b.offset, b.sizeCode};
        maps.byOffset[b.offset] = {static_cast<uint32_t>(index), b.sizeCode};
        if (b.offset == 0) return;
        // Flagged first, so a change between the read and the flag is not lost.
        client->FlagLvarForUpdateCallback(index);
        StoreFieldFromDouble(OffsetReadImage, b.offset, b.sizeCode, client->GetLvar(index));
    });
}

void LoadLogged(WASMIF* client, const char* aircraft, LvarMaps& maps) {
    char section[256], path[MAX_PATH];
    PickSection("LvarsLogged", aircraft, section, path);
    ReadLvarLogSettings(section, path);
    for (int key = 0; key < LoggedKeys; key++) {
        char keyText[8], value[200];
        snprintf(keyText, sizeof keyText, "%d", key);
        if (!ReadIniKey(section, keyText, "", value, sizeof value, path) || !value[0]) continue;
        if (char* comment = strchr(value, ';')) *comment = 0;
        size_t n = strlen(value);
        while (n && (value[n - 1] == ' ' || value[n - 1] == '\t')) value[--n] = 0;
        const char* name = WithoutLvarPrefix(value);
        if (!name[0]) continue;
        if (strlen(name) > MaxLoggedName) {
            LogF("**** Lvar name '%.64s...' longer than %d characters: cannot log", name, int(MaxLoggedName));
            continue;
        }
        int index = client->GetLvarIdFromName(name);
        if (index < 0) {
            LogF("**** Lvar '%s' not found: cannot log", name);
            continue;
        }
        if (!maps.logged.count(index)) {
            int line = static_cast<int>(maps.logged.size()) + 1;
            maps.logged[index] = {line, name};
        }
        client->FlagLvarForUpdateCallback(index);
    }
}

}  // namespace

void LoadLvarOffsets(const char* aircraftName) {
    WASMIF* client = WapiInstance;
    if (!client) return;
    auto maps = std::make_shared<LvarMaps>();
    LoadBindings(client, aircraftName, *maps);
    LoadLogged(client, aircraftName, *maps);
    SwapMaps(maps);
    std::map<int, std::pair<int, std::string>> lines;
    for (const auto& [index, logged] : maps->logged) lines[index] = {logged.line, logged.name};
    ShowLvarLogWindow(lines, [client](int index) { return client->GetLvar(index); });
}

void ClearLvarOffsets() { SwapMaps(nullptr); }

bool LvarOffsetMapped(uint32_t offset) {
    auto maps = CurrentMaps();
    return maps && maps->byOffset.count(offset) != 0;
}

void OnLvarUpdated(const int* indices, const double* values) {
    auto maps = CurrentMaps();
    if (!maps || !indices || !values) return;
    for (int i = 0; indices[i] != -1; i++) {
        auto bound = maps->byIndex.find(indices[i]);
        if (bound != maps->byIndex.end()) StoreFieldFromDouble(OffsetReadImage, bound->second.offset,
                                                               bound->second.sizeCode, values[i]);
        auto logged = maps->logged.find(indices[i]);
        if (logged != maps->logged.end()) {
            LogF("Lvar updated: %s = %lf", logged->second.name.c_str(), values[i]);
            ShowLvarLogLine(logged->second.line, logged->second.name.c_str(), values[i]);
        }
    }
    ShowMonitoredValues(0);
}

void WriteLvarFromOffset(uint32_t offset) {
    WASMIF* client = WapiInstance;
    auto maps = CurrentMaps();
    if (!client || !maps) return;
    auto bound = maps->byOffset.find(offset);
    if (bound == maps->byOffset.end()) return;
    int32_t code = bound->second.sizeCode;
    if (!FieldChanged(OffsetWriteImage, OffsetReadImage, offset, code)) return;
    uint16_t index = static_cast<uint16_t>(bound->second.offset);
    double v = ReadFieldAsDouble(OffsetWriteImage, offset, code);
    switch (code) {
        case 1: case 2: client->SetLvarShort(index, static_cast<int16_t>(v)); break;
        case -1: case -2: client->SetLvarUShort(index, static_cast<uint16_t>(v)); break;
        default: client->SetLvar(index, v); break;
    }
}
