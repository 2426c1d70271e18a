// Every message the simulator sends: the main connection's dispatcher and the
// AI connection's. A message is checked against its own size before any of
// its fields is read; a message too short for its kind is logged and dropped.
#pragma once
#include <windows.h>
#include <cstdint>

#include "simconnect/simconnect.h"

void CALLBACK ProcessSimConnectMessage(SIMCONNECT_RECV* message, DWORD size, void* context);
void CALLBACK ProcessAiConnectionMessage(SIMCONNECT_RECV* message, DWORD size, void* context);

// The simulator's input events, listed after the aircraft is flying.
struct InputEventRecord {
    uint32_t index;        // position + 1
    char name[64];
    uint64_t hash;
    uint32_t type;
    char params[8];        // "Unknown" until the simulator describes them
    double value;
    int32_t offset;        // -1: not mirrored into an offset
    int32_t sizeCode;      // 1/-1 byte, 2/-2 u16, 4 int, -4 int via 64 bits, 8 double, 16 float
};
extern InputEventRecord* InputEventTable;
extern uint32_t InputEventTableCount;
// Held exclusively while the table moves or shrinks; other threads read under it shared.
extern SRWLOCK InputEventTableLock;
// Asks the simulator for its input events once per connection (readiness step).
bool InputEventsRequested();
void RequestInputEventList();
// Unsubscribes and forgets them (the simulator went to its menu).
void DropInputEvents();
// Empties the table without talking to the simulator (connection closed).
void FreeInputEventTable();

// Pause-toggle state and the "Sim" state, shared with the frame events.
extern int PauseToggleState;
extern uint32_t SimRunningStateTick;
