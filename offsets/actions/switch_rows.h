// Switch rows: the common forms of "a write to this offset sends that
// control", walked in table order. Rows with their own logic are plain
// functions in the feature files instead.
#pragma once
#include <cstdint>

enum SwitchKind : uint8_t {
    SendValue,      // on: the value
    SendBool,       // on: 1 when non-zero, else 0
    OnElseOff,      // on when non-zero, else off (parameter 0)
    ToggleOnOff,    // when on/off differs: on with the parameter
    PairOnOff,      // when on/off differs: on or off
    SetWhenDiffers, // when it differs: on with the value
    ToggleBits,     // for each of bits 0..3 that differs: on with bit + 1
    ToggleWhenDiffers, // when it differs: on with the parameter
    BoolWhenDiffers,   // when it differs: on with 1 when non-zero, else 0
    PairWhenDiffers,   // when it differs: on or off
    ValueOnOff,        // when on/off differs: on with the value
};
constexpr uint8_t RowTakeRead = 1;   // the read image takes the written value
constexpr uint8_t RowReadBool = 2;   // both images take 1 or 0
constexpr uint8_t RowLow16 = 4;      // compare and send the low 16 bits

struct SwitchRow {
    uint16_t offset;
    uint8_t size;
    SwitchKind kind;
    const char* on;
    const char* off;        // PairOnOff and OnElseOff
    int32_t parameter;      // ToggleOnOff
    uint8_t flags;
};

// Runs the rows of a table whose offset the write covers, in order.
void RunSwitchRows(const SwitchRow* rows, int count, uint32_t offset, uint32_t size);

template <int N>
inline void RunSwitchRows(const SwitchRow (&rows)[N], uint32_t offset, uint32_t size) {
    RunSwitchRows(rows, N, offset, size);
}
