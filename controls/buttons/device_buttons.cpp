#include "controls/buttons/device_buttons.h"

volatile uint32_t DeviceButtonWords[DeviceButtonJoysticks];
