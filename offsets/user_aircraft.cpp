#include "offsets/user_aircraft.h"

uint32_t DefinitionRequestSendId[25];
uint32_t PositionSeen;
bool DmeInRange[2];
int StartUpOpenFailures;
int DataStallReconnects;

void StartUserAircraftRequests() {}
void ReceiveUserAircraftData(const uint8_t*, uint32_t, bool) {}
void ProcessUserSimVarDatum(const uint8_t*, uint32_t, int) {}
