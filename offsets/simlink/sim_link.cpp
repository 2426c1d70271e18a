#include "offsets/simlink/sim_link.h"

uint32_t fStartedSim;
