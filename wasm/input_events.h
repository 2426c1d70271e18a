// The simulator's input events as the simulator link lists them
// (InputEventTable): lookups for the assignment parsers, offsets bound to
// them ([InputEventOffsets]), and running one from a control number.
#pragma once
#include <cstddef>
#include <cstdint>

// True while no input event list has been received (names are then resolved
// when an assignment runs).
bool InputEventListEmpty();

// The number of input events listed, and one of them as the list command shows
// it: "    name<parameters>=value" with `withParams`, else "    name=value"
// (an index outside the list gives an empty line).
int InputEventCount();
void InputEventLine(int index, bool withParams, char* line, size_t size);

// Index (from 0) of the first entry whose name equals the given one without
// regard to case, or -1.
int32_t FindInputEvent(const char* name);

// Sets input event `number` (1-based, as in control numbers) to the value on
// the main connection. 0 and numbers beyond the list are refused with a log line.
void ExecuteInputEvent(uint32_t number, double value);

// Binds offsets from [InputEventOffsets]: null for the generic section, else
// the aircraft's own section (none: the generic bindings stay).
void LoadInputEventOffsets(const char* aircraftName);
// A client wrote the offset: the first input event bound to it is set.
void WriteInputEventFromOffset(uint32_t offset);
// True when an input event is bound to the offset.
bool InputEventOffsetBound(uint32_t offset);
