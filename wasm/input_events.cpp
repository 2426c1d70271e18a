#include "wasm/input_events.h"

// Seam: the input event list arrives with the WASM client; until then it is empty.
bool InputEventListEmpty() { return true; }

int32_t FindInputEvent(const char*) { return -1; }
