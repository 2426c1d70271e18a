// The logic library's widths and argument reading.
#include "plugin_fixture.h"

namespace {

class LogicLib : public PluginTest {};

TEST_F(LogicLib, ResultsKeepTheirWidths) {
    struct Case {
        const char* expression;
        const char* result;
    } cases[] = {
        {"logic.Or(0xF0, 0x0F)", "255"},
        {"logic.And(-1, 0xFF)", "255"},
        {"logic.Xor(-1, 0)", "4294967295"},
        {"logic.Not(0)", "-1"},
        {"logic.Not(5)", "-6"},
        {"logic.Not(2^32 - 1)", "-4294967296"},
        {"logic.Nand(255, 15)", "-16"},
        {"logic.Nor(1, 2)", "-4"},
        {"logic.Shl(3, 0)", "3"},
        {"logic.Shl(0xFFFFFFFF, 4)", "68719476720"},
        {"logic.Shl(1, 40)", "1099511627776"},
        {"logic.Shl(1, 63)", "-9223372036854775808"},
        {"logic.Shr(256, 4)", "16"},
        {"logic.Shr(-1, 4)", "268435455"},
        {"logic.Shl(5, 64)", "5"},
        {"logic.And('12', 15)", "12"},
        {"logic.And('twelve', 15)", "0"},
        {"logic.And(2.9, 15)", "2"},
        {"logic.Or(-2.9, 0)", "4294967294"},
        {"logic.And(nil, {})", "0"},
        {"logic.And(0/0, 255)", "0"},
        {"logic.Or(1e300, 0)", "4294967295"},
        {"logic.Nor(-1e300, 0)", "9223372036854775808"},
    };
    std::string chunk, expected;
    for (const Case& c : cases) {
        chunk += std::string("ipc.log(string.format('%.0f', ") + c.expression + "))\n";
        expected += std::string(c.result) + "\n";
    }
    EXPECT_EQ(RunChunk(*this, chunk), expected);
}

TEST_F(LogicLib, OnlyTheCapitalisedNamesExist) {
    EXPECT_EQ(RunChunk(*this, "ipc.log(tostring(logic['and']) .. ' ' .. tostring(logic.shl))"), "nil nil\n");
}

}  // namespace
