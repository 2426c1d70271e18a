#include "wasm/client/wapi_seams.h"

// Seams: each does what its owner does with nothing configured.
void LoadLvarOffsets(const char*) {}
void OnLvarUpdated(const int*, const double*) {}
