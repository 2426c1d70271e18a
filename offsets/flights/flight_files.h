// Flights and plans the simulator loads, saves and activates: their names in
// the offsets, the optional clock set, the ".ipcbin" offsets snapshot beside a
// saved flight, the plan file's departure and destination, and the file dialog
// of the main window's load commands.
#pragma once
#include <cstdint>


extern char PlannedDeparture[5];
extern char PlannedDestination[5];

void OnFlightLoadedEvent(const char* name);
void OnFlightLoadedState(const char* name);
void OnFlightLoaded(const char* name);
void OnFlightSaved(const char* name);
void OnPlanActivatedEvent(const char* name);
void OnPlanState(const char* name);
void OnPlanDeactivated();

void LoadOffsetSnapshot(const char* flight, int force);
// The flight's snapshot file: the name up to its extension's dot (a dot after
// the last backslash) and ".ipcbin"; false when it would not fit.
bool SnapshotName(const char* flight, char* out, uint32_t size);
// Result of the simulator call (negative on failure).
long FlightSave(const char* file, const char* description, int keepTitle);
int BrowseFlightOrPlanFile(unsigned command, char* path);   // path: 260 bytes

// Day of the year, 1-based, with the Gregorian leap-year rule.
int DayOfYear(int year, int month, int day);
// Gives a plan name its ".PLN" (0x0130 holds 256 bytes); the note logged, or null.
const char* CompletePlanName(char* name, uint32_t size);

// Special-offset row 0x0130: a client asks for a flight plan to be loaded.
void FlightPlanOffsetWrite(uint32_t offset, uint32_t size);
