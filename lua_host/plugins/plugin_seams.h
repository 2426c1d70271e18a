// What the plug-in host calls of features that are not built yet. Each does
// what its owner does with nothing to act on.
#pragma once
#include <cstdint>

extern "C" {
#include <lua.h>
}

struct LuaPluginRecord;

// Clears the simulator's text line (ClearSimText of the texts feature).
void PluginClearSimText();
// Closes the devices a plug-in state opened (the device layer).
void CloseThreadDevices(lua_State* owner);
// Fills the panel fields of a plug-in started for VRInsight panel n.
void AttachVriPanel(LuaPluginRecord* record, int panel);
// Makes the button scan read a joystick a plug-in watches (ButtonScanJoysticks).
void WatchJoystickButtons(int joystick);
