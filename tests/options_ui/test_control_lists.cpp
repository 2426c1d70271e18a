// The names and parameter texts the assignment pages show for control
// numbers, against small tables of macros, plug-ins and custom events.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "options_ui/list_line/control_lists.h"
#include "options_ui/list_line/list_line.h"
#include "wasm/custom_events/custom_events.h"
#include "wasm/macros/macro_files.h"

namespace {

struct ControlNames : ::testing::Test {
    std::vector<MacroFileRow> files = std::vector<MacroFileRow>(MacroFileRows);
    MacroAction actions[3] = {};
    CustomEventRow events[3] = {};

    void SetUp() override {
        // Macro file 1 "Gear" with two macros; Lua file 2 "Radio"; one custom event.
        strcpy(files[0].name, "Gear");
        actions[0] = {3, "Down", MacroInc, 65570, 0};
        actions[1] = {4, "", 0, 65571, 0};
        // A name that fills its field to the last byte, without an end.
        memset(actions[1].name, 'N', MacroNameSize);
        files[0].actions = actions;
        files[0].count = 3;
        strcpy(files[2 + 127].name, "Radio");
        files[2 + 127].lua = 1;
        MacroFileTable = files.data();
        strcpy(events[0].name, "A32NX.FCU_AP_1_PUSH");
        events[0].number = 0x8105;
        CustomEventTable = events;
        CustomEventRows = 3;
    }
    void TearDown() override {
        MacroFileTable = nullptr;
        CustomEventTable = nullptr;
        CustomEventRows = 0;
    }
};

TEST_F(ControlNames, EveryKindOfNumberAndThePaddedLine) {
    struct Row {
        uint32_t control;
        const char* name;   // null: none
    } rows[] = {
        {1932, "Tavrix bank hold set"},                          // added control
        {0x7C000123, "offset float64 inc/1000"},                  // offset control by its top byte
        {0x800000u | (1 << 16) | 3, "Gear: Down inc"},            // macro with its action's suffix
        {0x80800000u | (2 << 16) | 2, "LuaSet Radio"},           // plug-in with its verb
        {0x80800000u | (2 << 16), "Lua Radio"},
        {0x80800000u | (2 << 16) | 7, nullptr},                   // no verb 7
        {0x8105, ":A32NX.FCU_AP_1_PUSH"},                         // custom event
        {0x800000u | (5 << 16) | 1, nullptr},                     // macro file not loaded
        {1012, " <1012>"},
        {99999, " <99999>"},
        {100000, nullptr},
    };
    for (const Row& r : rows) {
        const char* got = GetControlDisplayName(r.control, 0);
        if (r.name)
            EXPECT_STREQ(got, r.name) << std::hex << r.control;
        else
            EXPECT_EQ(got, nullptr) << std::hex << r.control;
    }
    std::string macro = GetControlDisplayName(0x800000u | (1 << 16) | 4, 0);
    EXPECT_EQ(macro, "Gear: " + std::string(MacroNameSize, 'N'));
    // Padded: the number read back from column 120 is the one lists use (the
    // offset control's top byte).
    EXPECT_EQ(ListLineNumber(GetControlDisplayName(0x7C000123, 1)), 0x7C000000u);
    EXPECT_EQ(ListLineNumber(GetControlDisplayName(0x8105, 1)), 0x8105u);
    // The log names numbers the simulator's table does not know the same way.
    EXPECT_STREQ(ControlName(0x8105), ":A32NX.FCU_AP_1_PUSH");
}

TEST(ParamText, OffsetOperationsAndSplitParameters) {
    struct Row {
        uint32_t control, parameter;
        const char* text;
    } rows[] = {
        {0x01000000, 0x1FF, "xFF"},            // byte set, masked
        {0x02000000, 0x12345, "x2345"},        // word set
        {0x03000000, 5, "x00000005"},          // dword set
        {0x0D000000, 0x81, "x81"},             // byte toggle bits
        {0x11000000, 0x00640001, "1/100"},     // unsigned byte increment: step/limit
        {0x32000000, 0xFFF60002, "2/-10"},     // signed word increment, negative limit
        {0x13000000, 0xFFFF1003, "4099/65535"},// unsigned dword: step held to 16 bits
        {0x53000000, 0x80000001, "1/-32768"},  // cyclic: signed limit
        {0x7C000000, 250, "250"},              // float operation
        {1070, 0x0305, "5+3"},                 // low byte and the rest
        {65752, 0xFFFFFFFF, "-1"},
    };
    for (const Row& r : rows) {
        char text[40];
        FormatParamText(r.control, r.parameter, text, sizeof text);
        EXPECT_STREQ(text, r.text) << std::hex << r.control << " " << r.parameter;
    }
}

TEST(ListText, TheNumberIsReadOnlyInsideTheText) {
    std::string full(120, ' ');
    struct Row {
        std::string text;
        uint32_t number;
    } rows[] = {
        {"", 0},
        {"Parking Brakes 65752", 0},                 // typed short: nothing past its end is read
        {std::string(119, ' ') + "7", 0},
        {full, 0},
        {full + " 65752 ", 65752},
        {full + "4194305", 4194305},
    };
    for (const Row& r : rows) EXPECT_EQ(ListLineNumber(r.text.c_str()), r.number) << r.text.size();
}

}  // namespace
