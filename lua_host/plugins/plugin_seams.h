// What the plug-in host calls of features that are not built yet. Each does
// what its owner does with nothing to act on.
#pragma once
#include <cstdint>

extern "C" {
#include <lua.h>
}

struct LuaPluginRecord;

// Closes the devices a plug-in state opened (devices/records).
void CloseThreadDevices(lua_State* owner);
// Makes the button scan read a joystick a plug-in watches (ButtonScanJoysticks).
void WatchJoystickButtons(int joystick);
// The plug-ins' display buffer of ipc.display and ipc.lineDisplay: a whole
// text (line 0) or one line of the 32-line display, shown through
// WM_LUADISPLAY; record null for the special display offsets, which then
// leave the display without an owner (ClearDisplayOwner).
void DisplayTextLines(const char* text, int32_t value, int32_t line, int single, LuaPluginRecord* record);
void ClearDisplayOwner();
