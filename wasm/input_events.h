// The simulator's input events as the simulator link lists them
// (InputEventTable): lookups for the assignment parsers, and running one from
// a control number.
#pragma once
#include <cstdint>

// True while no input event list has been received (names are then resolved
// when an assignment runs).
bool InputEventListEmpty();

// Index of the entry whose name equals the given one, or -1.
int32_t FindInputEvent(const char* name);

// Sets input event `number` (1-based, as in control numbers) to the value on
// the main connection. 0 and numbers beyond the list are refused with a log line.
void ExecuteInputEvent(uint32_t number, double value);
