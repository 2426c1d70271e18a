// The simulator's input events as the WASM side lists them. The list is not
// built yet: these are the lookups that the assignment parsers need of it.
#pragma once
#include <cstdint>

// True while no input event list has been received (names are then resolved
// when an assignment runs).
bool InputEventListEmpty();

// Index of the entry whose name equals the given one, or -1.
int32_t FindInputEvent(const char* name);
