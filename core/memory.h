// Tracked memory blocks: each block carries a 4-byte prefix with its whole size
// (request + 4), so that the total at offset 0x0258 and the counts printed when
// the log closes stay exact. After one failed allocation every later request is
// refused. MyAllocMem and MyFree are exported for add-on DLLs.
#pragma once
#include <cstdint>

extern int32_t MemAllocCount;
extern int32_t MemFreeCount;
extern bool AllocationAllowed;

constexpr uint16_t TrackedTotalOffset = 0x0258;

// Stores the block (after its prefix) or null into *block.
extern "C" __declspec(dllexport) void MyAllocMem(uint32_t size, void** block);
// Frees the block *block names (null allowed, still counted) and clears *block.
extern "C" __declspec(dllexport) void MyFree(void** block);

// Convenience forms for the program's own code: zeroed block or null.
void* MyAllocMem(uint32_t size);
void MyFree(void* block);
// The address of a typed pointer would pick the convenience form and free the
// pointer variable itself: such calls must use a void* variable (or cast).
template <typename T>
void MyFree(T** block) = delete;
