// What the WASM interface calls of features that are not built yet: the
// L:var offset map, and GPS output.
#pragma once

// L:var offsets for the aircraft, loaded once the module's lists are in.
void LoadLvarOffsets(const char* aircraftName);
// The client's change callback: indices ending with -1, values with -1.0.
void OnLvarUpdated(const int* indices, const double* values);
// Opens the configured GPS outputs that are not open yet.
void WapiOpenGpsOutputs();
