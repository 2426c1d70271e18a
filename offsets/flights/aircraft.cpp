#include "offsets/flights/aircraft.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "options_ui/wasm_tools/wasm_tools.h"
#include "controls/assignments.h"
#include "controls/control_send.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "core/share_paths/share_paths.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/client_data/client_data.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/user_aircraft.h"
#include "wasm/client/wapi_start.h"
#include "wasm/macros/macro_files.h"

bool fAirReloaded;

namespace {

char StoredPath[256];
char LastTitle[256];

constexpr int MaxFltsimSections = 1000;   // far beyond any real aircraft

char* Area(uint16_t offset) { return reinterpret_cast<char*>(OffsetReadImage + offset); }

void StoreText(uint16_t offset, const char* text, size_t limit) {
    memset(Area(offset), 0, limit + 1);
    snprintf(Area(offset), limit + 1, "%s", text);
}

const char* Title() {
    static char title[257];
    memcpy(title, Area(0x3D00), 256);
    title[256] = 0;
    return title;
}

bool LogAircraft() { return LogOn(4); }

bool FileReadable(const char* path) {
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    CloseHandle(f);
    return true;
}

void ReadCfgValue(const char* path, const char* section, const char* key, char* out, uint32_t size) {
    ReadIniKey(section, key, "", out, size, path);
    UnquoteCfgValue(out);
}

void ReadIcaoAirline(const char* path) {
    OffsetReadImage[0x062C] = 0;
    const char* loaded = Title();
    for (int n = 0; n < MaxFltsimSections; n++) {
        char section[32], title[256];
        snprintf(section, sizeof section, "FLTSIM.%d", n);
        ReadCfgValue(path, section, "title", title, 255);
        if (!title[0]) return;
        if (strncmp(loaded, title, strlen(title)) != 0) continue;
        char airline[256];
        ReadCfgValue(path, section, "icao_airline", airline, sizeof airline);
        if (!airline[0]) continue;
        memset(Area(0x062C), 0, 4);
        memcpy(Area(0x062C), airline, strnlen(airline, 3));
        return;
    }
}

// The aircraft's own assignment sections (by the title, or by the folder with
// UseAirLocForProfiles), with the axis masking redone for them.
void ReadSpecificAssignments(const char* name) {
    ReadKeysSection(name, 0);
    ReadButtonsSection(name, 0);
    ReadAxesSection(name);
    if (!ReadJoystickCalibration(name)) ReadJoystickCalibration(nullptr);
    RedoAxisMasking();
}

bool Parked() { return OffsetReadImage[0x062B] != 0; }

void StartAircraftAutos(bool event) {
    if (!WasmClientPresent()) {
        StartAircraftAutos("Starting aircraft lua Autos....");
        return;
    }
    if (!WapiClientRunning())
        StartWapiClient(event ? "Starting WAPI (aircraft loaded)..." : "Starting WAPI (AircraftLoaded)...");
}

void AircraftLoaded(const char* name, bool event) {
    IdentifyAircraft(name);
    bool allowed = !event || (!AircraftAutosRunningNow() && !Parked() && Title()[0]);
    if (UseAirLocForProfiles && allowed) {
        char folder[256];
        AircraftFolderName(folder, sizeof folder);
        ReadSpecificAssignments(folder);
        if (!AircraftAutosRunningNow() && !Parked()) StartAircraftAutos(event);
    }
    SetupPMDGclientdata(name);
    if (event) SignalSimEvents(4);
    fAirReloaded = true;
}


void ResetPriorities() {
    LogEventsPriority = 1899999999;
    AxesInputPriority = 10000000;
    SendPriority[2] = 10000000;
    {
        SimSendLock lock;
        if (SimConnectHandle) {
            SimConnect_SetNotificationGroupPriority(SimConnectHandle, 1, LogEventsPriority);
            SimConnect_SetNotificationGroupPriority(SimConnectHandle, 5, LogEventsPriority - 1);
            SimConnect_SetNotificationGroupPriority(SimConnectHandle, 2, AxesInputPriority);
        }
    }
    PrioritiesConfigured = false;
    WriteLogLine("**** Priority levels reset");
}

}  // namespace

bool ContainsNoCase(const char* text, const char* what) {
    size_t n = strlen(what);
    for (const char* p = text; *p; p++)
        if (_strnicmp(p, what, n) == 0) return true;
    return false;
}

void UnquoteCfgValue(char* value) {
    if (value[0] != '"') return;
    memmove(value, value + 1, strlen(value));
    if (char* last = strrchr(value, '"')) *last = 0;
}

void AircraftFolderName(char* out, uint32_t size) {
    char path[257];
    memcpy(path, Area(0x3C00), 256);
    path[256] = 0;
    out[0] = 0;
    char* last = strrchr(path, '\\');
    if (!last) return;
    *last = 0;
    char* before = strrchr(path, '\\');
    if (!before) return;
    snprintf(out, size, "%s", before + 1);
}

void IdentifyAircraft(const char* path) {
    if (LogAircraft()) LogF("aircraft.cfg path received: '%s'", path ? path : "");
    if (!path || !path[0]) {
        if (LogAircraft()) WriteLogLine("Ignoring empty path received for aircraft.cfg file");
        return;
    }
    size_t n = strnlen(path, 255), stored = strlen(StoredPath);
    if (stored > n && _strnicmp(StoredPath + stored - n, path, n) == 0 && path[n] == 0) {
        if (LogAircraft())
            LogF("aircraft.cfg path received '%s' is relative and matches full path we already have '%s'", path,
                 StoredPath);
        return;
    }
    if (strncmp(StoredPath, path, 255) == 0 && stored == n) return;
    memcpy(StoredPath, path, n);
    StoredPath[n] = 0;
    StoreText(0x3C00, StoredPath, 255);
    MakeSharePath(Area(0x3C00), 1);
    PokeOffset<uint16_t>(0x32FC, PeekOffset<uint16_t>(0x32FC) + 1);
    if (!FileReadable(StoredPath)) {
        memset(Area(0x0618), 0, 16);
        memset(Area(0x09D2), 0, 16);
        memset(Area(0x0B26), 0, 33);
        if (LogAircraft())
            WriteLogLine("*** aircraft.cfg file not read as cannot be opened (partial path received or encrypted)");
        if (LogOn(39)) LogPanelLvars();
        return;
    }
    char value[256];
    ReadCfgValue(StoredPath, "GENERAL", "icao_type_designator", value, sizeof value);
    StoreText(0x0618, value, 15);
    ReadCfgValue(StoredPath, "GENERAL", "icao_manufacturer", value, sizeof value);
    StoreText(0x09D2, value, 15);
    ReadCfgValue(StoredPath, "GENERAL", "icao_model", value, sizeof value);
    StoreText(0x0B26, value, 32);
    ReadIcaoAirline(StoredPath);
}

void OnAircraftLoadedEvent(const char* name) {
    if (LogOn(4) || LogOn(14) || LogOn(18)) LogF("AircraftLoaded Event: '%s'", name);
    if (!name[0]) {
        {
            SimSendLock lock;
            if (SimConnectHandle) SimConnect_RequestSystemState(SimConnectHandle, 6, "AircraftLoaded");
        }
        if (LogAircraft()) WriteLogLine("**** Re-requesting 'AircraftLoaded' state as was empty");
        fAirReloaded = false;
        return;
    }
    AircraftLoaded(name, true);
}

void OnAircraftLoadedState(const char* name) {
    if (LogOn(4) || LogOn(14) || LogOn(18)) LogF("State = AircraftLoaded: '%s'", name);
    if (!name[0]) {
        if (LogAircraft()) WriteLogLine("**** Empty name received in 'AircraftLoaded' state'");
        return;
    }
    AircraftLoaded(name, false);
}

void ReadLoadedAircraftAssignments() {
    const char* title = Title();
    if (UseAirLocForProfiles) {
        char folder[256];
        AircraftFolderName(folder, sizeof folder);
        if (folder[0] && title[0]) ReadSpecificAssignments(folder);
    } else if (title[0]) {
        ReadSpecificAssignments(title);
    }
}

void OnAircraftTitleReceived() {
    const char* title = Title();
    if (_stricmp(title, LastTitle) == 0) return;
    char path[257];
    memcpy(path, StoredPath, sizeof StoredPath);
    path[256] = 0;
    IdentifyAircraft(path);
    // The title often comes after the path: the livery is matched again for it.
    if (StoredPath[0] && FileReadable(StoredPath)) ReadIcaoAirline(StoredPath);
    PokeOffset<uint16_t>(0x62FC, PeekOffset<uint16_t>(0x62FC) + 1);
    ClosePMDGForTitle(title);
    if (PrioritiesConfigured && !ContainsNoCase(title, "FSLabs")) ResetPriorities();
    if (ProfileMode) ListProfiles(0, 0);
    ReadKeysSection(nullptr, 0);
    ReadButtonsSection(nullptr, 0);
    FreeMacroFiles();
    ScanLuaAndMacroFiles(0);
    ScanLuaAndMacroFiles(1);
    ReadLoadedAircraftAssignments();
    snprintf(LastTitle, sizeof LastTitle, "%s", title);
}
