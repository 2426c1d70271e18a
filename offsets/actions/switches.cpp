#include "offsets/actions/switches.h"

#include "offsets/actions/action_common.h"
#include "offsets/actions/switch_rows.h"

namespace {

const SwitchRow Cockpit[] = {
    {0x0278, 2, SendBool, "#65954", nullptr, 0, 0},
    {0x029B, 1, ToggleOnOff, "TOGGLE_ALTERNATE_STATIC", nullptr, 0, 0},
    {0x029C, 2, ToggleOnOff, "PITOT_HEAT_TOGGLE", nullptr, 1, RowReadBool},
    {0x132C, 4, ToggleOnOff, "TOGGLE_GPS_DRIVES_NAV1", nullptr, 0, 0},
    {0x2E80, 4, ValueOnOff, "AVIONICS_MASTER_SET", nullptr, 0, 0},
    {0x02C0, 1, SetWhenDiffers, "TURBINE_IGNITION_SWITCH_SET1", nullptr, 0, 0},
    {0x02C1, 1, SetWhenDiffers, "TURBINE_IGNITION_SWITCH_SET2", nullptr, 0, 0},
    {0x02C2, 1, SetWhenDiffers, "TURBINE_IGNITION_SWITCH_SET3", nullptr, 0, 0},
    {0x02C3, 1, SetWhenDiffers, "TURBINE_IGNITION_SWITCH_SET4", nullptr, 0, 0},
    {0x2A90, 4, ToggleOnOff, "TOGGLE_TAILWHEEL_LOCK", nullptr, 0, 0},
    {0x2048, 4, ToggleOnOff, "TOGGLE_AFTERBURNER1", nullptr, 0, 0},
    {0x2148, 4, ToggleOnOff, "TOGGLE_AFTERBURNER2", nullptr, 0, 0},
    {0x2248, 4, ToggleOnOff, "TOGGLE_AFTERBURNER3", nullptr, 0, 0},
    {0x2348, 4, ToggleOnOff, "TOGGLE_AFTERBURNER4", nullptr, 0, 0},
    {0x208C, 4, SetWhenDiffers, "TURBINE_IGNITION_SWITCH_SET1", nullptr, 0, 0},
    {0x218C, 4, SetWhenDiffers, "TURBINE_IGNITION_SWITCH_SET2", nullptr, 0, 0},
    {0x228C, 4, SetWhenDiffers, "TURBINE_IGNITION_SWITCH_SET3", nullptr, 0, 0},
    {0x238C, 4, SetWhenDiffers, "TURBINE_IGNITION_SWITCH_SET4", nullptr, 0, 0},
    {0x3590, 4, ToggleOnOff, "TOGGLE_FUEL_VALVE_ENG1", nullptr, 0, 0},
    {0x3594, 4, ToggleOnOff, "TOGGLE_FUEL_VALVE_ENG2", nullptr, 0, 0},
    {0x3598, 4, ToggleOnOff, "TOGGLE_FUEL_VALVE_ENG3", nullptr, 0, 0},
    {0x359C, 4, ToggleOnOff, "TOGGLE_FUEL_VALVE_ENG4", nullptr, 0, 0},
};
// The selectors compare on/off but send the whole value.
const SwitchRow Selectors[] = {
    {0x2054, 4, ToggleOnOff, "FUEL_SELECTOR_SET", nullptr, 0, RowTakeRead},
    {0x2154, 4, ToggleOnOff, "FUEL_SELECTOR_2_SET", nullptr, 0, RowTakeRead},
    {0x2254, 4, ToggleOnOff, "FUEL_SELECTOR_3_SET", nullptr, 0, RowTakeRead},
    {0x2354, 4, ToggleOnOff, "FUEL_SELECTOR_4_SET", nullptr, 0, RowTakeRead},
};
const SwitchRow Feather[] = {
    {0x2434, 4, ToggleOnOff, "TOGGLE_FEATHER_SWITCH_1", nullptr, 0, 0},
    {0x2534, 4, ToggleOnOff, "TOGGLE_FEATHER_SWITCH_2", nullptr, 0, 0},
    {0x2634, 4, ToggleOnOff, "TOGGLE_FEATHER_SWITCH_3", nullptr, 0, 0},
    {0x2734, 4, ToggleOnOff, "TOGGLE_FEATHER_SWITCH_4", nullptr, 0, 0},
};
const SwitchRow Failures[] = {
    {0x0B62, 1, ToggleOnOff, "TOGGLE_HYDRAULIC_FAILURE", nullptr, 0, 0},
    {0x0B6A, 1, ToggleOnOff, "TOGGLE_ELECTRICAL_FAILURE", nullptr, 0, 0},
    {0x0B73, 1, ToggleOnOff, "TOGGLE_VACUUM_FAILURE", nullptr, 0, 0},
};

// One switch for several members: the first member whose on/off state the
// write changes sends the toggle, once for the whole client write.
struct GroupRow {
    uint16_t members[5];
    const char* control;
};
const GroupRow Groups[3] = {
    {{0x2438, 0x2538, 0x2638, 0x2738, 0}, "TOGGLE_AUTOFEATHER_ARM"},
    {{0x2EC8, 0x243C, 0x253C, 0x263C, 0x273C}, "TOGGLE_PROPELLER_SYNC"},
    {{0x337C, 0x2440, 0x2540, 0x2640, 0x2740}, "TOGGLE_PROPELLER_DEICE"},
};
uint32_t GroupActedIn[3] = {~0u, ~0u, ~0u};

void RunGroup(int g, uint32_t offset, uint32_t size) {
    if (GroupActedIn[g] == SimVarStepSerial) return;
    for (uint16_t at : Groups[g].members) {
        // The de-ice byte 0x337C sits beside the structural de-ice switch 0x337D.
        if (!at || !Covers(offset, size, at) || !OnOffDiffers(at, at == 0x337C ? 1 : 4)) continue;
        SendNamed(Groups[g].control, 0);
        GroupActedIn[g] = SimVarStepSerial;
        return;
    }
}

void ToggleChangedBits(uint16_t at, const char* const* controls, int count) {
    uint8_t c = OffsetWriteImage[at] ^ OffsetReadImage[at];
    for (int bit = 0; bit < count; bit++)
        if (c & (1 << bit)) SendNamed(controls[bit], 0);
}

}  // namespace

void CockpitSwitchWrite(uint32_t offset, uint32_t size) {
    RunSwitchRows(Cockpit, offset, size);
    for (const SwitchRow& r : Selectors)
        if (Covers(offset, size, r.offset) && OnOffDiffers(r.offset, 4)) {
            SendNamed(r.on, int32_t(Written(r.offset, 4)));
            TakeWritten(r.offset, 4);
        }
}

void PropellerGroupWrite(uint32_t offset, uint32_t size) {
    RunSwitchRows(Feather, offset, size);
    for (int g = 0; g < 3; g++) RunGroup(g, offset, size);
}

void FailureWrite(uint32_t offset, uint32_t size) {
    static const char* const brakes[3] = {"TOGGLE_LEFT_BRAKE_FAILURE", "TOGGLE_RIGHT_BRAKE_FAILURE", "TOGGLE_TOTAL_BRAKE_FAILURE"};
    static const char* const engines[4] = {"TOGGLE_ENGINE1_FAILURE", "TOGGLE_ENGINE2_FAILURE", "TOGGLE_ENGINE3_FAILURE",
                                           "TOGGLE_ENGINE4_FAILURE"};
    RunSwitchRows(Failures, 1, offset, size);
    if (Covers(offset, size, 0x0B63)) ToggleChangedBits(0x0B63, brakes, 3);
    RunSwitchRows(Failures + 1, 1, offset, size);
    if (Covers(offset, size, 0x0B6B)) ToggleChangedBits(0x0B6B, engines, 4);
    RunSwitchRows(Failures + 2, 1, offset, size);
}
