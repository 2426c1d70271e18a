// Custom events of add-on aircraft from event files ("*.EVT", program folder):
// event N of file F gets the number 0x8000 + F * 256 + N on the main
// connection; file numbers persist in [EventFiles].
#pragma once
#include <cstdint>

struct CustomEventRow {
    char name[65];
    uint16_t number;   // 0: free row
};

extern CustomEventRow* CustomEventTable;   // MaxNumberOfCustomEvents rows
extern int CustomEventRows;
// Set at start and by each new connection: the next load starts afresh.
extern bool CustomEventsReset;

// Maps the events of every event file on the main connection.
void LoadCustomEventFiles();
// The name of a custom event number, or null.
const char* CustomEventName(uint32_t number);
