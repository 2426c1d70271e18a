#include "core/share_paths.h"

bool SharePathUsed;

// Seam: the network share lookup is not built yet; paths stay local.
void MakeSharePath(char*, int) {}
