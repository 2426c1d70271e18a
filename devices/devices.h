// Devices started at program start.
#pragma once
#include <cstddef>

void StartVriDevices();
void LoadGoFlightDriver(const char* folder, size_t length);
