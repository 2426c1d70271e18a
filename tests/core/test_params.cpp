// Parameter fields of assignments and options.
#include <gtest/gtest.h>

#include "controls/params.h"

namespace {

TEST(ParseParamValue, Table) {
    struct { const char* text; uint32_t value; } cases[] = {
        {"X1F", 31}, {"x1f", 31}, {"J1B5", 261}, {"j2", 512}, {"J1 b5", 261},
        {"100/200", 0x00C80064}, {"100/X20", 0x00200064}, {"65+3", 0x0341}, {"+5", 0x0505},
        {"5, 6", 5}, {"7;8", 7}, {"9-{ comment }-", 9}, {"-1", 0xFFFFFFFF}, {"X", 0}, {"", 0},
        {"abc", 0}, {"  42", 42}, {"1,2/3", 1},
    };
    for (auto& c : cases) EXPECT_EQ(static_cast<uint32_t>(ParseParamValue(c.text)), c.value) << c.text;
}

TEST(ParseHexDigits, StopsAtTheFirstNonHexCharacter) {
    EXPECT_EQ(ParseHexDigits("X1Fz"), 0x1Fu);
    EXPECT_EQ(ParseHexDigits("X"), 0u);
    EXPECT_EQ(ParseHexDigits(""), 0u);
}

}  // namespace
