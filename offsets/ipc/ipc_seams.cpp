#include "offsets/ipc/ipc_seams.h"

// Every function here stands in for a service that is not built yet; each does
// what its owner does with nothing to act on.



void TerminateWorkerThreads() {}
