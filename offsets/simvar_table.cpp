#include "offsets/simvar_table.h"

#include <cstring>

#include "offsets/offset_images.h"
#include "offsets/sim_link.h"

// Seam until the table's rows exist: every written byte is a gap, copied from
// the write image into the read image once simulator data flows.
uint32_t WriteOffsetToSim(uint32_t offset, uint32_t* remaining, bool, bool) {
    if (!fStartedSim || offset >= OffsetAreaSize) {
        *remaining = 0;
        return 0;
    }
    uint32_t n = *remaining;
    if (n > OffsetAreaSize - offset) n = OffsetAreaSize - offset;
    memcpy(OffsetReadImage + offset, OffsetWriteImage + offset, n);
    *remaining = 0;
    return 0;
}
