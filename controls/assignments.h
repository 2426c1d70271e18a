// Readers of the assignment sections and of the profile and joystick set-up that
// the general options reader runs once the [General] options are known.
#pragma once

#include "controls/buttons/button_table.h"
#include "controls/joysticks/joy_scan.h"
#include "controls/keys/key_table.h"
#include "controls/profiles/profiles.h"

#include "controls/axes/axis_table.h"
#include "controls/calibration/calibration.h"
