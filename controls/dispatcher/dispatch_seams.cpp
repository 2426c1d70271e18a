#include "controls/dispatcher/dispatch_seams.h"

#include <windows.h>

#include <cstdio>

#include "core/log.h"

// Seams: each stands for a feature that is not built yet and does nothing but
// leave a trace, so a number that goes nowhere can still be diagnosed.

void ControlNotAvailable(uint32_t control, const char* what) {
    if (LogOn(62)) LogF("Control %d: %s not available in this build", static_cast<int>(control), what);
}
