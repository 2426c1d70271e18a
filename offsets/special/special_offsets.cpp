#include "offsets/special/special_offsets.h"

#include "controls/control_block.h"
#include "controls/dispatcher/control_offset.h"
#include "offsets/received/received_events.h"
#include "offsets/simvars/simvar_hooks.h"

namespace {

// A row acts when the write meets any byte of first..last (one byte for most).
struct SpecialRow {
    uint32_t first;
    uint32_t last;
    void (*action)(uint32_t offset, uint32_t size);
};

// Command offsets first, then the systems rows, each in the order they must run.
const SpecialRow SpecialRows[] = {
    {0x3110, 0x3110, ControlOffsetWrite},
    {0x3400, 0x3400, LogOptionsOffsetWrite},
    {0x32F8, 0x32F8, HoldByteWrite},
};

bool Meets(const SpecialRow& row, uint32_t offset, uint32_t size) {
    return offset <= row.last && offset + size > row.first;
}

}  // namespace

void ProcessSpecialOffsetWrite(uint32_t offset, uint32_t size) {
    for (const SpecialRow& row : SpecialRows)
        if (Meets(row, offset, size)) row.action(offset, size);
}
