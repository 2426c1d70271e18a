// The receive half of the conversion codes: a value the simulator reports for a
// row becomes bytes of the offsets.
#pragma once
#include <cstdint>

struct SimVarEntry;

// The datum's value as a number (the first of the three for structures; 0 for
// strings or a datum shorter than its type).
double SimVarDatumNumber(const SimVarEntry& row, const void* value, uint32_t size);

// Stores the value of one datum (its value bytes, without the datum id; `size`
// bytes available) into the offsets by the row's code. Codes 0, 1 and above 44
// store nothing.
void ConvertSimVarDatum(const SimVarEntry& row, const void* value, uint32_t size);

// State the conversions keep for the run.
extern int32_t FlapPositions;            // number of flap positions, from code 38
extern double ZuluHours, ZuluMinutes, ZuluSeconds;
// First and second localiser before magnetic variation, and whether each was kept.
// The time rows set bits 1 (zulu) and 2 (local) of fStartedSim; the position
// rows mark PositionSeen (offsets/simlink/user_aircraft.h).
extern int32_t LocaliserNoMagVar[2];
extern bool LocaliserKept[2];
void ResetSimVarReceiveState();
