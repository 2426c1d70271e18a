// Control-number lists read from the settings: DontLogThese (events not
// logged) and StopThese (controls stopped on their way to the simulator).
// An entry is one control number (upper bound 0) or a range lo..hi.
#pragma once
#include <cstdint>

constexpr int ControlListSize = 64;

struct ControlRangeList {
    uint32_t lower[ControlListSize];
    uint32_t upper[ControlListSize];
    int32_t count;
};

extern ControlRangeList DontLogTheseList;
extern ControlRangeList StopTheseList;

// True when the list names the control (a single number, or lo <= n <= hi).
bool ControlListHolds(const ControlRangeList& list, uint32_t control);

// Input events not logged (DontLogTheseIE): NUL-terminated names of at most 63
// characters.
constexpr int InputEventNameSize = 64;

struct InputEventNameList {
    char names[ControlListSize][InputEventNameSize];
    int32_t count;
};

extern InputEventNameList DontLogTheseIEList;
