// State of the simulator link that other parts of the program test.
#pragma once
#include <cstdint>

// Non-zero once data requests for the user aircraft run. A small bit set: bit 0
// data flowing, bit 1 zulu time seen, bit 2 local time seen.
extern uint32_t fStartedSim;
