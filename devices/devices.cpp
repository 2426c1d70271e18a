#include "devices/devices.h"

// Seam: the GoFlight driver is not built yet.
void LoadGoFlightDriver(const char*, size_t) {}
