#include "devices/modules/goflight_driver.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"

volatile uint32_t GoFlightDeviceCounts[GoFlightTypeCount];
GoFlightDriver GoFlightLibrary;

namespace {

const char* const ModuleNames[GoFlightTypeCount] = {
    "GFunknown", "GF45", "GFP8", "GFT8", "GFLGT", "GF166", "GFMCP", "GFRP48", "GF46", "GFTQ6",
    "GFATC", "GFLGT2", "GFMCPPRO", "GFEFIS", "GFSECM", "GFFMC", "GFTPM", "GFMESM", "GFWP6", "GFDIO",
};

// In the order of GoFlightFunction.
const char* const BoundNames[GoFlightFunctionCount] = {
    "GFDev_Init", "GFDev_Terminate", "GFDev_RegisterInputCallback",
    "GFDev_RegisterConnectCallback", "GFDev_UnregisterConnectCallback",
    "GF45_GetNumDevices", "GF45_GetDialVals", "GF45_SetBrightness", "GF45_SetAlpha", "GF45_SetNumeric",
    "GF46_GetNumDevices", "GF46_GetControlVals", "GF46_SetBrightness", "GF46_SetAlpha", "GF46_SetNumeric",
    "GFP8_GetNumDevices", "GFP8_GetSwitchVals", "GFP8_SetBrightness", "GFP8_SetIndicators", "GFP8_GetIndicators",
    "GFT8_GetNumDevices", "GFT8_GetSwitchVals", "GFT8_SetBrightness", "GFT8_SetIndicators", "GFT8_GetIndicators",
    "GFRP48_GetNumDevices", "GFRP48_GetControlVals", "GFRP48_SetBrightness", "GFRP48_SetIndicators",
    "GFRP48_GetIndicators",
    "GFLGT_GetNumDevices", "GFLGT_GetControlVals", "GFLGT_SetBrightness", "GFLGT_SetIndicators",
    "GFLGT_GetIndicators",
    "GFLGT2_GetNumDevices", "GFLGT2_GetControlVals", "GFLGT2_SetBrightness", "GFLGT2_SetIndicators",
    "GFLGT2_GetIndicators",
    "GF166_GetNumDevices", "GF166_GetControlVals", "GF166_SetBrightness", "GF166_SetIndicators",
    "GF166_GetIndicators", "GF166_SetLDisplayText", "GF166_SetRDisplayText",
    "GFMCP_GetNumDevices", "GFMCP_GetControlVals", "GFMCP_SetBrightness", "GFMCP_SetIndicators",
    "GFMCP_GetIndicators", "GFMCP_SetADisplayText", "GFMCP_SetBDisplayText", "GFMCP_SetCDisplayText",
    "GFMCP_SetDDisplayText", "GFMCP_SetEDisplayText",
    "GFMCPPro_GetNumDevices", "GFMCPPro_GetControlVals", "GFMCPPro_SetBrightness", "GFMCPPro_SetIndicators",
    "GFMCPPro_GetIndicators", "GFMCPPro_SetADisplayText", "GFMCPPro_SetBDisplayText",
    "GFMCPPro_SetCDisplayText", "GFMCPPro_SetDDisplayText", "GFMCPPro_SetEDisplayText",
    "GFMCPPro_SetFDisplayText",
    "GFATC_GetNumDevices", "GFATC_GetControlVals", "GFATC_SetDigit", "GFATC_SetBrightness",
    "GFEFIS_GetNumDevices", "GFEFIS_GetControlVals", "GFTQ6_GetNumDevices", "GFTQ6_GetControlVals",
    "GFFMC_GetNumDevices", "GFFMC_SetBrightness", "GFFMC_GetIndicators", "GFFMC_SetIndicators",
    "GFSECM_GetNumDevices", "GFSECM_GetControlVals", "GFMESM_GetNumDevices", "GFMESM_GetControlVals",
    "GFWCP_GetNumDevices", "GFWCP_GetControlVals", "GFWCP_SetBrightness", "GFWCP_SetIndColor",
    "GFWCP_SetIndColorValue", "GFWCP_GetIndColor", "GFWCP_GetIndColorValue",
    "GFDIO_GetNumDevices", "GFDIO_GetSwitchVals", "GFDIO_SetBrightness", "GFDIO_GetBrightness",
    "GFDIO_GetIndicators", "GFDIO_SetIndicators",
};

// The unit count function of each type; -1 where no count is taken (GFFMC's
// count is taken: its lights and brightness are served like the others').
const int CountFunctions[GoFlightTypeCount] = {
    -1, Gf45Num, Gfp8Num, Gft8Num, GflgtNum, Gf166Num, GfmcpNum, Gfrp48Num, Gf46Num, Gftq6Num,
    GfatcNum, Gflgt2Num, GfproNum, GfefisNum, GfsecmNum, GffmcNum, -1, GfmesmNum, GfwcpNum, GfdioNum,
};

using InitFn = int (*)(int);
using VoidFn = void (*)();
using RegisterInputFn = int (*)(GoFlightInputFn);
using RegisterConnectFn = int (*)(GoFlightConnectFn);
using CountFn = int (*)();

void ClearBinding() {
    for (FARPROC& f : GoFlightLibrary.functions) f = nullptr;
    for (volatile uint32_t& c : GoFlightDeviceCounts) c = 0;
}

// "<folder>\GFDEV64.DLL" into dest; false when it would not fit.
bool DriverPath(char* dest, size_t size, const char* folder, size_t length, bool addSlash) {
    const char* name = addSlash ? "\\GFDEV64.DLL" : "GFDEV64.DLL";
    size_t n = strlen(name);
    if (length + n + 1 > size) return false;
    memcpy(dest, folder, length);
    memcpy(dest + length, name, n + 1);
    return true;
}

// The folder of GFConfig.exe as its App Paths entry names it (at most 260
// bytes, always ended).
bool AppPathsFolder(char* dest, DWORD size) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\GFConfig.exe",
                      0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, bytes = size - 1;
    LONG result = RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(dest), &bytes);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    dest[bytes < size ? bytes : size - 1] = 0;
    return dest[0] != 0;
}

// The three places the driver may come from, in their order. A copy that is
// only somewhere on the search path is not taken.
HMODULE LoadFromKnownPlaces(const char* folder, size_t length) {
    char path[MAX_PATH + 16];
    if (DriverPath(path, sizeof path, folder, length, false)) {
        if (HMODULE m = LoadLibraryA(path)) return m;
    }
    char appFolder[261];
    if (AppPathsFolder(appFolder, sizeof appFolder) &&
        DriverPath(path, sizeof path, appFolder, strlen(appFolder), true)) {
        if (HMODULE m = LoadLibraryA(path)) return m;
    }
    char system[MAX_PATH];
    UINT n = GetSystemDirectoryA(system, MAX_PATH);
    if (n > 0 && n < MAX_PATH && DriverPath(path, sizeof path, system, n, true)) return LoadLibraryA(path);
    return nullptr;
}

void LogDriverVersion(HMODULE module) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    if (!n || n >= MAX_PATH || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    static char info[2048];
    if (!size || !GetFileVersionInfoA(path, 0, sizeof info, info)) return;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!VerQueryValueA(info, "\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed) return;
    LogF("Using \"%s\", version %d.%d.%d.%d", path, HIWORD(fixed->dwProductVersionMS),
         LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
}

}  // namespace

const char* GoFlightModuleName(int64_t type) {
    return type >= 0 && type < GoFlightTypeCount ? ModuleNames[type] : ModuleNames[0];
}

void CountGoFlightDevices() {
    for (volatile uint32_t& c : GoFlightDeviceCounts) c = 0;
    for (int t = 0; t < GoFlightTypeCount; t++) {
        int f = CountFunctions[t];
        if (f < 0 || !GoFlightLibrary.functions[f]) continue;
        GoFlightDeviceCounts[t] = static_cast<uint32_t>(BoundGoFlight<CountFn>(f)()) &
                                  0xFFFF;
    }
    for (int t = 0; t < GoFlightTypeCount; t++) {
        uint32_t n = GoFlightDeviceCounts[t];
        if (n) LogF("GoFlight %s detected: %d device%c", ModuleNames[t], static_cast<int>(n), n > 1 ? 's' : ' ');
    }
}

int GoFlightConnectCallback() {
    LogF("GoFlight configuration change:");
    CountGoFlightDevices();
    return 1;
}

void BindGoFlightFunctions() {
    HMODULE m = GoFlightLibrary.module;
    for (int i = 0; i < GoFlightFunctionCount; i++) GoFlightLibrary.functions[i] = m ? GetProcAddress(m, BoundNames[i]) : nullptr;
    if (GoFlightLibrary.functions[GfRegisterConnect])
        BoundGoFlight<RegisterConnectFn>(GfRegisterConnect)(GoFlightConnectCallback);
    CountGoFlightDevices();
}

void LoadGoFlightDriver(const char* folder, size_t length) {
    HMODULE previous = GoFlightLibrary.module;
    if (previous) {
        if (GoFlightLibrary.functions[GfTerminate]) BoundGoFlight<VoidFn>(GfTerminate)();
    }
    HMODULE m = folder ? LoadFromKnownPlaces(folder, length) : nullptr;
    if (!m) {
        // The old copy was told to end: nothing of it may be called any more.
        if (previous) {
            GoFlightLibrary.module = nullptr;
            ClearBinding();
            FreeLibrary(previous);
        }
        return;
    }
    auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(m, "GFDev_Init")));
    FARPROC terminate = GetProcAddress(m, "GFDev_Terminate");
    auto registerInput =
        reinterpret_cast<RegisterInputFn>(reinterpret_cast<void*>(GetProcAddress(m, "GFDev_RegisterInputCallback")));
    if (!init || !terminate || !registerInput || init(0) != 0 || !registerInput(GoFlightInputCallback)) {
        FreeLibrary(m);
        GoFlightLibrary.module = nullptr;
        ClearBinding();
        if (previous) FreeLibrary(previous);
        return;
    }
    LogDriverVersion(m);
    GoFlightLibrary.module = m;
    BindGoFlightFunctions();
    if (previous) FreeLibrary(previous);
}
