// L:vars bound to offsets ([LvarOffsets]) and the logged L:vars
// ([LvarsLogged]): offsets follow their L:vars, client writes set them.
#pragma once
#include <cstdint>

// Rebuilds the maps from the settings (the aircraft's own sections first).
void LoadLvarOffsets(const char* aircraftName);
// The WASM client's change callback (its thread): indices ending with -1.
void OnLvarUpdated(const int* indices, const double* values);
// A client wrote the offset (GUI thread, before the read image is updated).
void WriteLvarFromOffset(uint32_t offset);
// True when the offset is the key of an L:var binding.
bool LvarOffsetMapped(uint32_t offset);
// Empties the maps (the client went away).
void ClearLvarOffsets();
