// Services the LAN server calls whose owners are not built yet; each does
// nothing harmful until its feature lands.
#pragma once
#include <cstdint>

// Launcher: closes the programs it started (shutdown requests).
void CloseRunPrograms();
