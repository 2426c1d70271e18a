// Readers of the assignment sections and of the profile and joystick set-up that
// the general options reader runs once the [General] options are known.
#pragma once

#include "controls/buttons/button_table.h"
#include "controls/joysticks/joy_scan.h"
#include "controls/keys/key_table.h"
#include "controls/profiles/profiles.h"

// The axis assignments and the calibration: not built yet.
void ReadJoystickCalibration(int specific);
void ReadAxesSection(int specific);
