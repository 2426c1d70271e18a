// The switch and failure rows that the special-offset handler runs after the
// flight controls: pitot heat, GPS, ignition, fuel valves, feathering and
// propeller groups, failures.
#pragma once
#include <cstdint>

void CockpitSwitchWrite(uint32_t offset, uint32_t size);   // 0x0278..0x359C
void PropellerGroupWrite(uint32_t offset, uint32_t size);  // feather and the three group rows
void FailureWrite(uint32_t offset, uint32_t size);         // 0x0B62..0x0B73
