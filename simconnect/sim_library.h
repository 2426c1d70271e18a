// The seam between the program's SimConnect_* calls and what carries them:
// the simulator's own client library (SimConnect.dll), loaded at the first
// connection attempt, or our pipe layer. The program keeps calling the
// functions declared in simconnect.h; they go through one table of function
// pointers filled from either side.
//
// Where the library comes from, in order: the program's own folder, then the
// SDK's default folders (<system drive>\MSFS SDK\SimConnect SDK\lib and
// <system drive>\MSFS 2024 SDK\SimConnect SDK\lib). It is loaded by absolute
// path with a search that leaves out the current directory and the PATH. A
// library is used only when every required call resolves; calls one
// generation lacks are logged once when first made and skipped. TAVRIX_SIM_PIPE
// set in the environment always selects our layer.
//
// Received messages reach the program's dispatcher with the simulator's own
// kind numbers and input event types, whichever side delivered them; only the
// program's text kinds, which no simulator sends, are renumbered on the way
// (published_kinds.h).
#pragma once
#include <string>

#include "simconnect/simconnect.h"

// Where the choice's log line goes (the program's log); nothing when unset.
void ScLibraryLogTo(void (*writeLine)(const char* text));

// The candidate paths searched, in order (for the log and the tests).
std::string ScLibraryCandidates();
