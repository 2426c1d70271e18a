// The WASM client's L:vars as plug-ins see them, for the ipc library and the
// L:var events: present while the client runs.
#pragma once
#include <cstdint>

bool WasmLvarClientPresent();
// Id by name (the one-letter prefix rule applied; -1 unknown), value by id.
int32_t WasmLvarId(const char* name);
double WasmLvarValue(int32_t id);
// Drops a "X:" prefix: L:Name, X:Name and Name are the same L:var.
const char* LvarPlainName(const char* name);
