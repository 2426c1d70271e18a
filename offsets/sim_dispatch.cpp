#include "offsets/sim_dispatch.h"

InputEventRecord* InputEventTable;
uint32_t InputEventTableCount;
int PauseToggleState;
uint32_t SimRunningStateTick;

void CALLBACK ProcessSimConnectMessage(SIMCONNECT_RECV*, DWORD, void*) {}
void CALLBACK ProcessAiConnectionMessage(SIMCONNECT_RECV*, DWORD, void*) {}
bool InputEventsRequested() { return false; }
void RequestInputEventList() {}
void DropInputEvents() {}
void FreeInputEventTable() {}
