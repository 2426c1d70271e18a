#include "core/memory.h"

#include <cstdlib>
#include <cstring>

int32_t MemAllocCount;
int32_t MemFreeCount;

void* MyAllocMem(uint32_t size) {
    if (size > UINT32_MAX - 4) return nullptr;
    auto* p = static_cast<uint8_t*>(calloc(1, static_cast<size_t>(size) + 4));
    if (!p) return nullptr;
    memcpy(p, &size, 4);
    MemAllocCount++;
    return p + 4;
}

void MyFree(void* block) {
    if (!block) return;
    MemFreeCount++;
    free(static_cast<uint8_t*>(block) - 4);
}
