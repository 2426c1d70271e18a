// Whether a caller's buffer may be read or written: requests carry pointers
// that may be stale, foreign or short, and must never crash the program.
#pragma once
#include <cstddef>

bool MemoryReadable(const void* address, size_t size);
bool MemoryWritable(void* address, size_t size);
