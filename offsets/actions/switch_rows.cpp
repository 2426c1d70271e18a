#include "offsets/actions/switch_rows.h"

#include "offsets/actions/action_common.h"

namespace {

int32_t Signed(uint32_t v, uint32_t n) {
    if (n == 1) return int8_t(v);
    if (n == 2) return int16_t(v);
    return int32_t(v);
}

void PutBool(uint32_t offset, uint32_t n, bool on) {
    uint32_t v = on ? 1 : 0;
    for (uint32_t i = 0; i < n && offset + i < OffsetAreaSize; i++) {
        OffsetWriteImage[offset + i] = uint8_t(i == 0 ? v : 0);
        OffsetReadImage[offset + i] = uint8_t(i == 0 ? v : 0);
    }
}

void RunRow(const SwitchRow& r) {
    uint32_t n = (r.flags & RowLow16) ? 2 : r.size;
    uint32_t now = Written(r.offset, n), was = Previous(r.offset, n);
    bool acted = true;
    switch (r.kind) {
    case SendValue: SendNamed(r.on, Signed(now, n)); break;
    case SendBool: SendNamed(r.on, now != 0); break;
    case OnElseOff: SendNamed(now ? r.on : r.off, 0); break;
    case ToggleOnOff:
        if ((acted = (now != 0) != (was != 0))) SendNamed(r.on, r.parameter);
        break;
    case PairOnOff:
        if ((acted = (now != 0) != (was != 0))) SendNamed(now ? r.on : r.off, 0);
        break;
    case SetWhenDiffers:
        if ((acted = now != was)) SendNamed(r.on, Signed(now, n));
        break;
    case ToggleWhenDiffers:
        if ((acted = now != was)) SendNamed(r.on, r.parameter);
        break;
    case BoolWhenDiffers:
        if ((acted = now != was)) SendNamed(r.on, now != 0);
        break;
    case PairWhenDiffers:
        if ((acted = now != was)) SendNamed(now ? r.on : r.off, 0);
        break;
    case ValueOnOff:
        if ((acted = (now != 0) != (was != 0))) SendNamed(r.on, Signed(now, n));
        break;
    case ToggleBits:
        for (int bit = 0; bit < 4; bit++)
            if ((now ^ was) & (1u << bit)) SendNamed(r.on, bit + 1);
        break;
    }
    if (!acted) return;
    if (r.flags & RowReadBool) PutBool(r.offset, r.size, now != 0);
    else if (r.flags & RowTakeRead) TakeWritten(r.offset, r.size);
}

}  // namespace

void RunSwitchRows(const SwitchRow* rows, int count, uint32_t offset, uint32_t size) {
    for (int i = 0; i < count; i++)
        if (Covers(offset, size, rows[i].offset)) RunRow(rows[i]);
}
