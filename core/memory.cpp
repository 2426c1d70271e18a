#include "core/memory.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/window/main_window.h"
#include "core/window/tray.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"

int32_t MemAllocCount;
int32_t MemFreeCount;
bool AllocationAllowed = true;

namespace {

constexpr uint32_t PrefixSize = 4;
constexpr int ResMemoryProblem = 1, ResErrorCaption = 2;

void AddToTotal(uint32_t delta) {
    PokeOffset<uint32_t>(TrackedTotalOffset, PeekOffset<uint32_t>(TrackedTotalOffset) + delta);
}

void ResourceText(int id, char* text, int size, const char* fallback) {
    if (LoadStringA(GetModuleHandleA(nullptr), id, text, size) <= 0) snprintf(text, size, "%s", fallback);
}

// The failure is shown once; from then on nothing more is allocated.
void ReportAllocationFailure() {
    WriteLogLine("TAVRIX7: bad value from malloc");
    WriteLogLine("Memory problems detected! Operations restricted.");
    AllocationAllowed = false;
    char text[128], caption[64];
    ResourceText(ResMemoryProblem, text, sizeof text, "Memory problems detected! Operations restricted.");
    ResourceText(ResErrorCaption, caption, sizeof caption, "TAVRIX Error");
    // Hidden in the tray the simulator's window owns the box; otherwise the
    // main window does, with the box centred on it.
    UINT flags = MB_ICONEXCLAMATION | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST;
    if (HiddenInTray || !MainWindowHandle)
        MessageBoxA(SimWindowHandle, text, caption, flags);
    else
        CenteredMessageBox(MainWindowHandle, text, caption, flags);
}

}  // namespace

extern "C" __declspec(dllexport) void MyAllocMem(uint32_t size, void** block) {
    if (!block) return;
    *block = nullptr;
    if (!AllocationAllowed) return;
    // A request whose size and prefix do not fit 32 bits cannot be tracked;
    // it is refused like a failed allocation rather than wrapped to a tiny block.
    uint8_t* p = size <= UINT32_MAX - PrefixSize ? static_cast<uint8_t*>(calloc(1, size_t(size) + PrefixSize)) : nullptr;
    if (!p) {
        ReportAllocationFailure();
        return;
    }
    uint32_t whole = size + PrefixSize;
    memcpy(p, &whole, PrefixSize);
    MemAllocCount++;
    AddToTotal(whole);
    *block = p + PrefixSize;
}

extern "C" __declspec(dllexport) void MyFree(void** block) {
    if (!block) return;
    if (*block) {
        uint8_t* p = static_cast<uint8_t*>(*block) - PrefixSize;
        uint32_t whole;
        memcpy(&whole, p, PrefixSize);
        AddToTotal(0u - whole);
        free(p);
    }
    MemFreeCount++;
    *block = nullptr;
}

void* MyAllocMem(uint32_t size) {
    void* block;
    MyAllocMem(size, &block);
    return block;
}

void MyFree(void* block) { MyFree(&block); }
