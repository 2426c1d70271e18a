#include "wasm/client/wapi_start.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "core/share_paths/share_paths.h"
#include "core/window/main_window.h"
#include "lan_server/lan_server.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_dispatch.h"
#include "offsets/simlink/user_aircraft.h"
#include "wasm/client/wapi_logger.h"
#include "devices/gps_out/gps_out.h"
#include "wasm/lvar_offsets/lvar_offsets.h"
#include "wasm/client/wasm_client.h"
#include "wasm/packages.h"
#include "wasm/stations/weather_stations.h"

namespace {

struct LevelName {
    const char* text;
    int level;
    unsigned menuItem;
};
const LevelName Levels[] = {
    {"Disable", WapiLevelDisable, 40079}, {"Info", WapiLevelInfo, 40076},   {"Buffer", WapiLevelBuffer, 0},
    {"Debug", WapiLevelDebug, 40077},     {"Trace", WapiLevelTrace, 40078}, {"Enable", WapiLevelEnable, 0},
};
const unsigned LevelItems[] = {40079, 40076, 40077, 40078};

std::string ReadWapiKey(const char* key) {
    char value[256] = "";
    ReadIniKey("WAPI", key, "", value, 255, IniFilePath);
    return value;
}

bool StartsWithNoCase(const std::string& value, const char* prefix) {
    return _strnicmp(value.c_str(), prefix, strlen(prefix)) == 0;
}

void CheckLevelItem(unsigned item) {
    if (!MainWindowHandle) return;
    HMENU menu = GetMenu(MainWindowHandle);
    for (unsigned id : LevelItems) CheckMenuItem(menu, id, MF_BYCOMMAND | (id == item ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

int WapiLevelFromText(const char* text, unsigned* menuItem) {
    for (const LevelName& l : Levels)
        if (strcmp(text, l.text) == 0) {
            if (menuItem) *menuItem = l.menuItem;
            return l.level;
        }
    if (menuItem) *menuItem = 0;
    return WapiLevelInfo;
}

void WapiAircraftName(char* out, size_t size) {
    if (!size) return;
    out[0] = 0;
    if (UseAirLocForProfiles) {
        char path[257];
        memcpy(path, OffsetReadImage + 0x3C00, 256);
        path[256] = 0;
        char* last = strrchr(path, '\\');
        if (!last) return;
        *last = 0;
        char* before = strrchr(path, '\\');
        snprintf(out, size, "%s", before ? before + 1 : "");
        if (!before) out[0] = 0;
    } else {
        char title[257];
        memcpy(title, OffsetReadImage + 0x3D00, 256);
        title[256] = 0;
        snprintf(out, size, "%s", title);
    }
}

void WapiLogToMainLog(const char* text) {
    char line[1023];
    snprintf(line, sizeof line, "%s", text);
    WriteLogLine(line);
}

void StartWapiOnConnect() {
    char path[256] = "";
    FindFsPath(path, sizeof path);
    path[255] = 0;
    MakeSharePath(path, 0);
    snprintf(reinterpret_cast<char*>(OffsetReadImage + 0x3E00), 256, "%s", path);
    if (LogFile) LogF("FS %spath = \"%s\"", SharePathUsed ? "UNC " : "", path);

    bool installed = WasmModuleInstalled() != 0;
    if (!RunningOnClientPC && !installed) {
        WriteLogLine("WASM not installed - WAPI not enabled");
    } else if (StartsWithNoCase(ReadWapiKey("EnableWAPI"), "No")) {
        WriteLogLine(installed ? "WASM installed but WAPI not enabled" : "WASM not installed - WAPI not enabled");
    } else {
        bool ownFile = StartsWithNoCase(ReadWapiKey("LogSeparately"), "Yes");
        WapiInstance = WASMIF::GetInstance(ownFile ? nullptr : WapiLogToMainLog);
        WapiInstance->SetListsLoadedCallback(OnLvarsReceived);
        WapiInstance->SetChangeCallback(OnLvarUpdated);
        std::string frequency = ReadWapiKey("LvarUpdateFrequency");
        if (!frequency.empty()) {
            int n = atoi(frequency.c_str());
            if (n >= 1 && n <= 100) WapiInstance->SetUpdateFrequency(n);
        }
        std::string connection = ReadWapiKey("UseSimConnection");
        if (!connection.empty()) WapiInstance->SetConnectionIndex(atoi(connection.c_str()));
        std::string level = ReadWapiKey("LogLevel");
        if (!level.empty()) {
            unsigned item = 0;
            int n = WapiLevelFromText(level.c_str(), &item);
            CheckLevelItem(item);
            WapiLogger::GetInstance()->SetLevel(n);
            WriteLogLine(WapiInstance->UpdateFrequency() ? "WAPI enabled (note that LvarUpdateFrequency is not zero!!)"
                                                         : "WAPI enabled");
        }
    }
    LoadWeatherStationTable();
}

void StartWapiAndAutos() {
    OffsetReadImage[0x3364] = 0;
    PokeOffset<uint16_t>(0x11D4, PeekOffset<uint16_t>(0x3364) == 0 ? 0xFADE : 0);
    if (!RunningOnClientPC && !LanServerRunning()) {
        if (Lanvexenabled) StartLanServer();
        SetLanMenuText(MainWindowHandle, Lanvexenabled ? "Disable" : "Enable");
    }
    OpenConfiguredGpsOutputs();
    if (WapiInstance) {
        if (!WapiInstance->Running()) {
            WriteLogLine("Starting WAPI....");
            WapiInstance->Start();
        }
        EnableWasmMenu();
    } else {
        if (!InputEventsRequested()) RequestInputEventList();
        StartAircraftAutos("Starting aircraft lua Autos....");
    }
}

void OnLvarsReceived() {
    if (!WapiInstance) return;
    WapiLogger::GetInstance()->Info("Lvars received: %llu L:vars & %llu H:vars now available",
                                    (unsigned long long)WapiInstance->LvarCount(),
                                    (unsigned long long)WapiInstance->HvarCount());
    // The menu, the window text, the main connection, the offsets and the
    // plug-ins belong to the GUI thread.
    if (InternalWindowHandle)
        PostMessageA(InternalWindowHandle, WM_LVARSRECEIVED, 0, 0);
    else
        OnLvarsReceivedOnGui();
}

void OnLvarsReceivedOnGui() {
    EnableWasmMenu();
    RefreshWelcomeText();
    if (!OffsetReadImage[0x3D00]) return;
    char name[256];
    WapiAircraftName(name, sizeof name);
    LoadLvarOffsets(name);
    if (!InputEventsRequested()) RequestInputEventList();
    StartAircraftAutos("Lvars/Hvars received - checking aircraft autos....");
}

bool WasmClientPresent() { return WapiInstance != nullptr; }

bool WapiClientRunning() { return WapiInstance && WapiInstance->Running(); }

void StartWapiClient(const char* reason) {
    if (!WapiInstance) return;
    if (WapiInstance->Running()) {
        EnableWasmMenu();
        return;
    }
    if (reason) WriteLogLine(reason);
    WapiInstance->Start();
}

void StopWapiClient() {
    if (WapiInstance) WapiInstance->RequestStop();
}

void StopWapiClientAndWait(unsigned long ms) {
    if (!WapiInstance) return;
    WapiInstance->RequestStop();
    WapiInstance->WaitStopped(ms);
}

void SetWapiLoggerLevel(int level) {
    if (WapiInstance) WapiLogger::GetInstance()->SetLevel(level);
}

void ReloadWasmModule() {
    if (WapiInstance) WapiInstance->Reload();
}
