// Offset 0x7C50: a text command for the WASM module (an L:var to set, an H:var
// to activate, an input event or preset to run, or calculator code), with its
// value in the 64 bytes from 0x7C90.
#pragma once
#include <cstdint>

void WasmCommandWrite(uint32_t offset, uint32_t size);   // 0x7C50
