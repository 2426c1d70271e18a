#include "core/offset_features.h"

#include "offsets/simlink/sim_connection.h"

// Seams until the offsets subsystem builds these features.
void MarkSimVarRowsForLogging(uint32_t, uint32_t) {}
int SimGeneration() { return SimVersion; }
