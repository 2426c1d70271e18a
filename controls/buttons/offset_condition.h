// The offset condition an assignment line may start with ("W0BC8=1 "): the
// action runs only while the offset's value passes the comparison.
#pragma once
#include <cstddef>
#include <cstdint>

struct OffsetCondition {
    uint8_t size;        // 0 none, 1 byte, 2 word, 4 dword
    uint8_t comparison;  // 0 "!", 1 "=", 2 "<", 3 ">"
    uint16_t offset;
    uint32_t mask;       // 0 none
    uint32_t value;
};

// Reads a condition at *text (after leading blanks) and moves *text past it.
// A text that does not start with B, W or D has no condition (0 returned).
// Errors 1-8 as the assignment readers report them.
int ParseOffsetCondition(const char** text, OffsetCondition* condition);
// The text form, always ending in a blank (nothing for no condition); the length.
int FormatOffsetCondition(char* buffer, size_t size, const OffsetCondition& condition);
// 1 when there is no condition or it holds.
int CheckOffsetCondition(const OffsetCondition& condition);
