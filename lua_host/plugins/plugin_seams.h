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
// Closes the devices a plug-in state opened (devices/records).
void CloseThreadDevices(lua_State* owner);
// Fills the panel fields of a plug-in started for VRInsight panel n.
void AttachVriPanel(LuaPluginRecord* record, int panel);
// The L:var reads of the WASM client: id by name (-1 unknown), value by id.
bool WasmLvarClientPresent();
int32_t WasmLvarId(const char* name);
double WasmLvarValue(int32_t id);
// ReadLuaClientGlobals of the global values (at most one read per 250 ms).
void ReadLuaClientGlobalsSeam();
// Makes the button scan read a joystick a plug-in watches (ButtonScanJoysticks).
void WatchJoystickButtons(int joystick);
