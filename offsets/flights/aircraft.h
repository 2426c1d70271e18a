// The loaded aircraft: its "aircraft.cfg" path (AircraftLoaded event and
// state), the ICAO identification read from that file, and the reloads a new
// aircraft title brings.
#pragma once
#include <cstdint>

extern bool fAirReloaded;   // a non-empty AircraftLoaded name was seen

void IdentifyAircraft(const char* path);
void OnAircraftLoadedEvent(const char* name);
void OnAircraftLoadedState(const char* name);
// The title row at 0x3D00 was received: reacts when it differs from the last one.
void OnAircraftTitleReceived();
// The loaded aircraft's own key, button and axis assignments and calibration
// (by its folder with UseAirLocForProfiles, else by its title), with the axis
// masking redone; nothing while the title (or, by folder, the path) is empty.
void ReadLoadedAircraftAssignments();
// True when `what` occurs in `text`, ignoring case.
bool ContainsNoCase(const char* text, const char* what);
// The text between the last two backslashes of the path at 0x3C00.
void AircraftFolderName(char* out, uint32_t size);
// A value as aircraft.cfg holds it: quotes (and what follows the closing one)
// are removed only when the value starts with one.
void UnquoteCfgValue(char* value);
