// Core services the main window calls whose owners are not built yet.
#pragma once
#include <cstdint>

// The simulator search timer. Until the search exists, arming it only runs the
// first tick's side effect that the main window relies on: the splash goes.
void ArmSimSearchTimer(uint32_t ms);
// The stop sequence as far as it exists: the log is closed.
void Stop();
void SimConnectEnd();
// Welcome-text facts owned by the profiles, input events and update features.
const char* CurrentProfileNameText();   // "" when no profile is in use
int InputEventCount();
const char* ReleaseDownloadAddress();
