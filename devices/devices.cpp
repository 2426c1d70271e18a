#include "devices/devices.h"

// Seams: VRInsight ports and the GoFlight driver are not built yet.
void StartVriDevices() {}
void LoadGoFlightDriver(const char*, size_t) {}
