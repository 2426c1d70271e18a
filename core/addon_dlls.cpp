#include "core/addon_dlls.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/window/main_window.h"
#include "core/memory.h"
#include "lan_server/broadcast/extra_data.h"
#include "core/settings/options.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"

namespace {

using VoidFn = void(__cdecl*)();
using StartFn = void(__cdecl*)(void*);
// The third argument carries a text pointer for code 0, so it is pointer-wide;
// a driver that reads it as an int still finds 0 there for the other codes.
using DispatchFn = int(__cdecl*)(int, int, intptr_t);
using RemoteFn = void(__cdecl*)(void*, uint32_t);
using StarterFn = void(__cdecl*)(HWND);
using ChainerFn = void(__cdecl*)(int);

struct PfcDriver {
    HMODULE module;
    StartFn start;
    VoidFn stop, chainFF, chainYY;
    DispatchFn dispatch;
    RemoteFn remote;
} Pfc;

struct Ga28rDriver {
    HMODULE module;
    StartFn start;
    VoidFn stop, chainFF, chainYY;
} Ga28r;

bool PfcLoaded;

// 40 bytes, tracked: the newest add-on is the head of the list.
struct AddonDllRecord {
    HMODULE module;
    StarterFn starter;
    VoidFn ender;
    ChainerFn chainer;
    AddonDllRecord* next;
};
static_assert(sizeof(AddonDllRecord) == 40);
AddonDllRecord* Addons;

// The button state data and the [Buttons] flag block belong to the button
// scanner; until it exists the drivers are given areas of the right size here.
uint8_t ButtonStateArea[4016];
uint8_t ButtonFlagBlock[1136];

void __cdecl DriverSendEvent(uint32_t control, int32_t parameter) { ExSendEvent2(control, parameter, 0); }

void* DriverInterfaceRecord[9];

void FillDriverInterfaceRecord() {
    void* record[9] = {OffsetReadImage, OffsetReadImage, ButtonStateArea, ButtonFlagBlock, nullptr,
                       &fInOptions, nullptr, reinterpret_cast<void*>(&DriverSendEvent),
                       reinterpret_cast<void*>(&ExSendExtraData)};
    memcpy(DriverInterfaceRecord, record, sizeof record);
}

template <typename T>
T Bind(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The program folder with a trailing backslash; false when it cannot be told.
bool ProgramFolder(char* folder, size_t size) {
    DWORD n = GetModuleFileNameA(nullptr, folder, static_cast<DWORD>(size));
    if (n == 0 || n >= size) return false;
    char* slash = strrchr(folder, '\\');
    if (!slash) return false;
    slash[1] = 0;
    return true;
}

void LogLoadFailure(const char* path) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_MOD_NOT_FOUND) return;
    char text[129] = "";
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                        sizeof text - 1, nullptr))
        snprintf(text, sizeof text, "? Please check error list");
    size_t n = strlen(text);
    while (n && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = 0;
    LogF("Note: \"%s\", Error %lu (%s)", path, error, text);
}

void LoadPfcDriver(const char* folder) {
    char path[MAX_PATH + 16];
    snprintf(path, sizeof path, "%sDralvix64.DLL", folder);
    HMODULE module = LoadLibraryA(path);
    if (!module) {
        LogLoadFailure(path);
        return;
    }
    Pfc = {module,
           Bind<StartFn>(module, "PFCstart"),
           Bind<VoidFn>(module, "PFCstop"),
           Bind<VoidFn>(module, "PFCchainFF"),
           Bind<VoidFn>(module, "PFCchainYY"),
           Bind<DispatchFn>(module, "PFCdispatchProc"),
           Bind<RemoteFn>(module, "PFCDLLremote")};
    PfcLoaded = true;
    if (Pfc.start && Pfc.stop && Pfc.dispatch) {
        WriteLogLine("Loaded Dralvix64.DLL okay!");
        Pfc.start(DriverInterfaceRecord);
        return;
    }
    WriteLogLine("Dralvix64.DLL failed to link correctly!");
    FreeLibrary(module);
    // An unlinked driver must never be chained or asked anything.
    Pfc = {};
    PfcLoaded = false;
}

void LoadGa28rDriver(const char* folder) {
    char path[MAX_PATH + 16];
    snprintf(path, sizeof path, "%sTolmera64.DLL", folder);
    HMODULE module = LoadLibraryA(path);
    if (!module) return;
    Ga28r = {module, Bind<StartFn>(module, "GA28RStart"), Bind<VoidFn>(module, "GA28RStop"),
             Bind<VoidFn>(module, "GA28RChainFF"), Bind<VoidFn>(module, "GA28RChainYY")};
    if (Ga28r.start && Ga28r.stop) {
        WriteLogLine("Loaded Tolmera64.DLL okay!");
        Ga28r.start(DriverInterfaceRecord);
    } else {
        WriteLogLine("Tolmera64.DLL failed to link correctly!");
        FreeLibrary(module);
        Ga28r = {};
    }
    // The driver may have taken axes over: read the aircraft's [Axes] again.
    char name[256];
    if (UseAirLocForProfiles) {
        char location[257];
        memcpy(location, OffsetReadImage + 0x3C00, 256);
        location[256] = 0;
        char* end = strrchr(location, '\\');
        if (end && !end[1]) *end = 0;
        char* last = strrchr(location, '\\');
        snprintf(name, sizeof name, "%s", last ? last + 1 : location);
    } else {
        memcpy(name, OffsetReadImage + 0x3D00, 255);
        name[255] = 0;
    }
    ReadAxesSection(name);
}

void LoadFolderAddons(const char* folder) {
    size_t length = strlen(folder);
    if (length >= MAX_PATH) return;
    char pattern[MAX_PATH + 8];
    snprintf(pattern, sizeof pattern, "%s*.dll", folder);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        char path[2 * MAX_PATH + 8];
        snprintf(path, sizeof path, "%s%s", folder, found.cFileName);
        LoadAddonDll(path, length);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

bool HasAddonExports(HMODULE module) {
    return GetProcAddress(module, "MyStarter") && GetProcAddress(module, "MyEnder") &&
           GetProcAddress(module, "MyChainer");
}

}  // namespace

bool PfcDriverLoaded() { return PfcLoaded; }

void LoadDriverDlls() {
    FillDriverInterfaceRecord();
    char folder[MAX_PATH];
    if (!ProgramFolder(folder, sizeof folder)) return;
    LoadPfcDriver(folder);
    LoadGa28rDriver(folder);
    LoadFolderAddons(folder);
}

int LoadAddonDll(const char* path, size_t nameOffset) {
    // Inspection only: no DllMain runs, so a DLL that is not an add-on never
    // executes code of its own in the program.
    HMODULE module = LoadLibraryExA(path, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!module) return 0;
    bool addon = HasAddonExports(module);
    FreeLibrary(module);
    if (!addon) return 0;
    const char* name = path + (nameOffset < strlen(path) ? nameOffset : 0);
    module = LoadLibraryA(path);
    if (!module) return 0;
    StarterFn starter = Bind<StarterFn>(module, "MyStarter");
    VoidFn ender = Bind<VoidFn>(module, "MyEnder");
    ChainerFn chainer = Bind<ChainerFn>(module, "MyChainer");
    if (!starter || !ender || !chainer) {
        if (nameOffset) LogF("%s failed to link correctly!", name);
        FreeLibrary(module);
        return 0;
    }
    auto* record = static_cast<AddonDllRecord*>(MyAllocMem(sizeof(AddonDllRecord)));
    if (!record) {
        FreeLibrary(module);
        return 0;
    }
    *record = {module, starter, ender, chainer, Addons};
    Addons = record;
    if (nameOffset) LogF("Loaded %s okay!", name);
    starter(MainWindowHandle);
    return 1;
}

void UnloadDriverDlls() {
    while (Addons) {
        AddonDllRecord* record = Addons;
        Addons = record->next;
        record->ender();
        FreeLibrary(record->module);
        MyFree(static_cast<void*>(record));
    }
    if (Pfc.module) {
        if (Pfc.stop) Pfc.stop();
        Sleep(500);
        FreeLibrary(Pfc.module);
        Pfc = {};
        PfcLoaded = false;
    }
    if (Ga28r.module) {
        if (Ga28r.stop) Ga28r.stop();
        Sleep(500);
        FreeLibrary(Ga28r.module);
        Ga28r = {};
    }
}

void ChainDriversTick() {
    if (Pfc.chainYY) Pfc.chainYY();
    if (Ga28r.chainYY) Ga28r.chainYY();
}

void ChainDriversFrame() {
    if (Pfc.chainFF) Pfc.chainFF();
    if (Ga28r.chainFF) Ga28r.chainFF();
}

void ChainAddons(int frame) {
    for (AddonDllRecord* r = Addons; r; r = r->next) r->chainer(frame);
}

void PfcMenuPicked() {
    if (Pfc.dispatch) Pfc.dispatch(1, 1, 0);
}

void PfcConnected(const char* runningIn) {
    if (Pfc.dispatch) Pfc.dispatch(0, 0, reinterpret_cast<intptr_t>(runningIn));
}

extern "C" int RegisterDLL(const char* name) {
    if (!MainWindowHandle || !name) return 0;
    char path[2 * MAX_PATH];
    if (!ProgramFolder(path, MAX_PATH)) return 0;
    size_t used = strlen(path);
    int n = snprintf(path + used, sizeof path - used, "%s.dll", name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path - used) return 0;
    return LoadAddonDll(path, 0);
}

extern "C" void ExPFClinkSimC() {
    if (!Pfc.dispatch) return;
    int result = Pfc.dispatch(2, 1, 0);
    if (result == 2 && MainWindowHandle)
        AppendMenuA(AddonsMenu(MainWindowHandle), MF_STRING, 1, "&PFC...");
    else
        LogF("PFC menu entry not added (nRes=%d)", result);
}

extern "C" int ExGenAddMenu(int, const char* text, int) {
    char kept[64] = "";
    if (text) snprintf(kept, sizeof kept, "%s", text);
    return 0;
}

void PfcRemoteData(const void* data, uint32_t size) {
    if (Pfc.remote) Pfc.remote(const_cast<void*>(data), size);
}

bool Ga28rChainBound() { return Ga28r.chainFF != nullptr; }
