#include "devices/devices.h"

// Seam: VRInsight ports are not built yet.
void StartVriDevices() {}
