// Core services the main window calls whose owners are not built yet.
#pragma once
#include <cstddef>
#include <cstdint>

#include "offsets/received/previous_flight.h"
#include "offsets/simlink/sim_connection.h"

// Welcome-text facts owned by the profiles and input events features.
const char* CurrentProfileNameText();   // "" when no profile is in use
int InputEventCount();

// The IPC display window's placement option back to its built-in value.
void ResetDisplayWindowPlacement();
// One input event as listed: "    name<second>=value" or "    name=value".
void InputEventLine(int index, bool withSecondName, char* line, size_t size);
