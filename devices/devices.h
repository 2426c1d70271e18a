// Devices started at program start.
#pragma once
#include <cstddef>

void StartVriDevices();
