// Tracked memory blocks: each block carries a 4-byte size prefix so that the
// running total and the counts stay exact.
#pragma once
#include <cstdint>

extern int32_t MemAllocCount;
extern int32_t MemFreeCount;

void* MyAllocMem(uint32_t size);   // zeroed; null on failure
void MyFree(void* block);
