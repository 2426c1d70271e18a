// Removing single AI aircraft and sending them controls: clients (0x2900), the
// zapper and the traffic controls.
#pragma once
#include <cstdint>

// Moves the object to the antipode of its own position (or, when it is not in
// the AI table, of the user aircraft's). Returns 0.
int SetAntipodalPosition(uint32_t objectId, bool onGround);
// TCAS id 0 with two values above 0xFFFF sets the reserved parking point;
// control 0xFFFF deletes the aircraft; any other control is sent to it.
// True when it deleted an aircraft of the AI table.
bool DeleteAiAircraft(int32_t tcasId, uint32_t control, uint32_t parameter);
// Client write covering 0x2900: the id, control and parameter at 0x2900..0x290B.
void AiCommandWrite(uint32_t offset, uint32_t size);
// Client write covering 0x28FC: the id at 0x28F8 and the control at 0x28FC, no parameter.
void AiPairCommandWrite(uint32_t offset, uint32_t size);
// Deletes the nearest AI aircraft ahead that meets the zap criteria, or with
// `all` every one within range and 500 ft.
void ZapAircraft(bool all, int32_t parameter);
// Added controls 1079 (zap one) and 1085 (zap all); run on the GUI thread.
void ZapperControl(uint32_t number, int32_t parameter, int runNow);
// Controls 1089-1091: the switch that moves AI aircraft whose ATC identifier
// is listed to their antipodes, toggled, on or off. Nothing fills the list
// yet, so no aircraft is moved by it.
void AntipodalSwitchControl(uint32_t number, int32_t parameter, int runNow);
bool AntipodalSwitchOn();
// Controls 1148-1150: the traffic freeze toggled, off or on. On slews the AI
// aircraft waiting to take off, off releases the slewed ones on the ground.
void TrafficFreezeControl(uint32_t number, int32_t parameter, int runNow);
