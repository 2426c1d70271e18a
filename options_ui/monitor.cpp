#include "options_ui/monitor.h"

// Seams: the offsets monitor and its [Monitor] settings come with the option dialogs.
void ReadMonitorSettings() {}
void WriteMonitorSettings() {}
