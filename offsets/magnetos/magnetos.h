// Magneto switch offsets of engines 1-4 (0 off, 1 right, 2 left, 3 both,
// 4 start) turned into magneto controls for piston engines and starter and
// alternator toggles for turbines, with a start kept going until the engine runs.
#pragma once
#include <cstdint>

// A client write covers the magneto offset of engine 0..3 (write image new, read image old).
void OnMagnetoOffsetWrite(int engine);
// Every run of the regular actions; acts on every 16th.
void RunMagnetoEmulation();
bool MagnetoStartPending(int engine);
