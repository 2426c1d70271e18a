#include "offsets/sim_link.h"

uint32_t fStartedSim;
