#include "offsets/controls_table.h"

// Seam: the controls table is not built yet.
void BuildControlsList() {}
