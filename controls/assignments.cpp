#include "controls/assignments.h"

// Seams: the axis assignments and the calibration are not built yet.
void ReadJoystickCalibration(int) {}
void ReadAxesSection(int) {}
