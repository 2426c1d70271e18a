// The program's own controls as the option pages and the log name them: the
// added controls, the rate holds, the PM requests and the offset operations.
// The rows come from added_controls.tsv, turned into a source by the build.
#pragma once
#include <cstdint>

struct AddedControlRow {
    const char* name;      // null on the end row
    uint32_t number;       // 0: skipped by every reader (the pages zero numbers the simulator also has)
    int32_t kind;          // 0 ordinary, -1 PM request, -2 rate hold, -3 offset set, 3 marked
    uint32_t takesValue;   // 1 where an axis may supply the parameter
};

// Not const: the option pages zero the number of a row whose number the
// simulator's controls table also holds.
extern AddedControlRow AddedControlList[];
extern const int32_t AddedControlCount;   // rows before the end row

// The name of a listed number, null when no row holds it.
const char* AddedControlName(uint32_t number);
