#include "offsets/ipc/ipc_seams.h"

// Every function here stands in for a service that is not built yet; each does
// what its owner does with nothing to act on.

LRESULT PlayPluginSound(WPARAM, LPARAM) { return 0; }

void RequestInputEvent(uint32_t) {}

bool PluginKeyEvent(bool, uint32_t, int, bool, bool*) { return false; }

void DirectAxisControl(int, int32_t) {}
int CheckAxisDisconnect(uint32_t, int32_t, int32_t, int, int) { return 0; }
LRESULT SendCustomAxisControl(WPARAM, LPARAM) { return 0; }
bool CalibrationPageBusy() { return false; }
int fInOptions;
uint32_t MaxSteerSpeedOffset;
void ReadMaxSteerSpeed(int) {}
void ReadAxesForAircraft(const char*) {}
void ShowAxesOptionsSheet() {}


void TerminateWorkerThreads() {}
