#include "wasm/packages.h"

// Seam: reading the simulator's UserCfg.opt comes with the WASM interface.
bool FindFsPath(char* folder, size_t size) {
    if (size) folder[0] = 0;
    return false;
}
