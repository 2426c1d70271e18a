// Devices started at program start.
#pragma once
#include <cstddef>

void LoadGoFlightDriver(const char* folder, size_t length);
