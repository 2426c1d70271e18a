#include "offsets/ipc/memory_access.h"

#include <windows.h>

#include <cstdint>

namespace {

constexpr DWORD ReadableProtect = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                  PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD WritableProtect = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// Walks the regions that cover the range; each must be committed, unguarded and
// carry one of the wanted protections.
bool RangeHas(const void* address, size_t size, DWORD wanted) {
    if (size == 0) return true;
    auto at = reinterpret_cast<uintptr_t>(address);
    if (at == 0 || at + size < at) return false;
    uintptr_t end = at + size;
    while (at < end) {
        MEMORY_BASIC_INFORMATION mbi;
        if (!VirtualQuery(reinterpret_cast<void*>(at), &mbi, sizeof mbi)) return false;
        if (mbi.State != MEM_COMMIT || (mbi.Protect & (PAGE_GUARD | PAGE_NOACCESS)) || !(mbi.Protect & wanted))
            return false;
        uintptr_t regionEnd = reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
        if (regionEnd <= at) return false;
        at = regionEnd;
    }
    return true;
}

}  // namespace

bool MemoryReadable(const void* address, size_t size) { return RangeHas(address, size, ReadableProtect); }
bool MemoryWritable(void* address, size_t size) { return RangeHas(address, size, WritableProtect); }
