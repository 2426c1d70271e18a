// The user aircraft's data: asking for every data definition of the SimVar
// table once the object id is known, and turning each received datum into
// offsets, with the reactions particular rows trigger.
#pragma once
#include <cstdint>

extern uint32_t DefinitionRequestSendId[25];
extern uint32_t PositionSeen;          // bit 0 latitude, bit 1 longitude
extern bool DmeInRange[2];
// Start-up tuning counters: open failures (the watchdog) and stall reconnects.
extern int StartUpOpenFailures;
extern int DataStallReconnects;

void StartUserAircraftRequests();
// [General] KillLuasOnSimStop: the simulator stopped; the automatic plug-ins end.
void KillAircraftAutosOnSimStop();
// The aircraft's automatic plug-ins and [Auto] sections, once until they are killed; logs line first.
void StartAircraftAutos(const char* line);
bool AircraftAutosRunningNow();
// A data message (kind 8) for the user aircraft; mainConnection stamps the times.
void ReceiveUserAircraftData(const uint8_t* message, uint32_t size, bool mainConnection);
// One tagged datum: u32 row index then the value; `available` bytes readable.
void ProcessUserSimVarDatum(const uint8_t* item, uint32_t available, int logAlways);
