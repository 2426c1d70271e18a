#include "offsets/ipc/offset_exports.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/simvars/controls_table.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/memory_access.h"
#include "offsets/ipc/offset_images.h"

void* ExternalScannerCallbacks[ScannerSlotCount];

namespace {

// GetAddr(0x11D4) hands out this word instead of the read image: old add-ons
// poll it and must always see "ready".
uint32_t ReadyWordForAddOns = 0xFFFFFFFF;
bool AxesReloadedForScanner;

bool IsCode(void* address) {
    MEMORY_BASIC_INFORMATION mbi;
    if (!address || !VirtualQuery(address, &mbi, sizeof mbi)) return false;
    constexpr DWORD exec = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return mbi.State == MEM_COMMIT && (mbi.Protect & exec) && !(mbi.Protect & PAGE_GUARD);
}

int StoreScanner(void* function) {
    if (!IsCode(function)) return 0;
    for (void* slot : ExternalScannerCallbacks)
        if (slot == function) return 2;
    for (void*& slot : ExternalScannerCallbacks)
        if (!slot) {
            slot = function;
            return 1;
        }
    return 0;
}

// The aircraft's folder name: the path at 0x3C00 cut at its last two
// backslashes, the last component taken.
void AircraftFolderName(char* name, size_t size) {
    char path[257];
    memcpy(path, OffsetReadImage + 0x3C00, 256);
    path[256] = 0;
    name[0] = 0;
    char* last = strrchr(path, '\\');
    if (!last) return;
    *last = 0;
    char* folder = strrchr(path, '\\');
    if (!folder) return;
    snprintf(name, size, "%s", folder + 1);
}

// An extra marker 0xFADE in the first word after the address asks, once a run,
// for the axis assignments of the loaded aircraft to be read again.
void ReloadAxesOnMarker(const uint8_t* extra) {
    uint32_t marker;
    memcpy(&marker, extra, 4);
    if (marker != 0xFADE || AxesReloadedForScanner) return;
    AxesReloadedForScanner = true;
    char name[257];
    if (UseAirLocForProfiles) {
        AircraftFolderName(name, sizeof name);
    } else {
        memcpy(name, OffsetReadImage + 0x3D00, 256);
        name[256] = 0;
    }
    ExternalScannerMarked = true;
    ReadAxesSection(name);
}

BOOL RegisterScanner(DWORD size, const void* data) {
    if (PfcDriverLoaded()) {
        WriteLogLine("Attempt to set external joystick assigns refused");
        return 0;
    }
    if (!MemoryReadable(data, size)) return 0;
    void* function;
    memcpy(&function, data, sizeof function);
    if (LogOn(4)) WriteLogLine("Setting external joystick scanner link ...");
    int result = StoreScanner(function);
    if (LogOn(4)) WriteLogLine(result == 1 ? "  ... Okay!" : result == 2 ? "  ... Already set!" : "  ... Failed!");
    if (result && size == 16) ReloadAxesOnMarker(static_cast<const uint8_t*>(data) + 8);
    return result ? 1 : 0;
}

}  // namespace

BOOL ExWriteStateData(DWORD offset, DWORD size, void* data) { return WriteOffsetsInternal(offset, size, data, 0); }

BOOL ExGenWriteStateData(DWORD offset, DWORD size, void* data) {
    if (offset == 0 && (size == 8 || size == 16)) return RegisterScanner(size, data);
    return WriteOffsetsInternal(offset, size, data, 0);
}

BOOL ExReadStateData(DWORD offset, DWORD size, void* dest) {
    return ReadOffsets(offset, size, dest, SourceAddOnDll, false);
}

BOOL ExGenReadStateData(DWORD offset, DWORD size, void* dest) { return ExReadStateData(offset, size, dest); }

void* GetAddr(DWORD offset) {
    if (offset == 0x11D4) return &ReadyWordForAddOns;
    return OffsetReadImage + offset;
}

DWORD ExGetControlsPtr(void** variable) {
    if (MemoryWritable(variable, sizeof *variable)) *variable = ControlsTableAddress();
    return 0xFFFFFFFF;
}
