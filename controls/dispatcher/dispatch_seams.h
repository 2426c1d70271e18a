// Targets of the dispatcher whose features are not built yet: button flags,
// key presses, throttle disconnection and synchronisation, traffic removal, freeze and antipodal moves, the panel L:var
// log, the LAN display broadcast and the weather plan file. Each does nothing
// but say so: with LogButtonsKeys, "Control %d: %s not available in this build".
#pragma once
#include <cstdint>

void ControlNotAvailable(uint32_t control, const char* what);
