// The built-in name lists behind the controls table, generated at build time
// from controls_names.tsv and controls_axes.txt.
#pragma once
#include <cstdint>

struct ControlNameEntry {
    uint32_t number;       // 65536 + n, ascending
    const char* name;
    uint8_t msfs2024Only;  // 1: only MSFS 2024 has this control
};

// An entry of the axis-control list: by name, or by number when it has none.
struct AxisControlEntry {
    const char* name;      // null: use number
    uint32_t number;
};

extern const ControlNameEntry ControlNameList[];
extern const int32_t ControlNameCount;
extern const AxisControlEntry AxisControlList[];
extern const int32_t AxisControlCount;
