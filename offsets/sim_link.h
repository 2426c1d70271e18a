// State of the simulator link that other parts of the program test.
#pragma once

extern bool fStartedSim;   // set once simulator data flows
