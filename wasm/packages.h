// The simulator's installed-packages folder.
#pragma once
#include <cstddef>

// Fills folder with the packages path (no trailing backslash); false when unknown.
bool FindFsPath(char* folder, size_t size);
