#include "offsets/sim_link.h"

bool fStartedSim;
