// The line form of every control list: the name title-cased in the first 120
// columns, the number from column 120, read back with ListLineNumber.
#pragma once
#include <cstdint>

constexpr int ListLineNameColumns = 120;

// A static line (the next call overwrites it). A null name gives the number alone.
const char* FormatListLine(const char* name, uint32_t number);
// The number of a list line (decimal from column 120).
uint32_t ListLineNumber(const char* line);
