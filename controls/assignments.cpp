#include "controls/assignments.h"

// Seams: assignments, calibration, profiles and the joystick scan are not built yet.
void InitAxisScanning(int, const char*) {}
void ReadJoystickCalibration(int) {}
void ReadAxesSection(int) {}
void ReadButtonsSection(int, int) {}
void ReadKeysSection(int, int) {}
void ConvertProfileSections() {}
void ListProfiles(int, int) {}
bool FindSpecificSection(const char*, char*, char*) { return false; }
