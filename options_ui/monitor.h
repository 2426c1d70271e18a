// Settings of the offsets monitor, kept in [Monitor].
#pragma once

void ReadMonitorSettings();
void WriteMonitorSettings();
