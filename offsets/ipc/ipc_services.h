// What the IPC server and its windows call of other features: each function
// is defined by the feature named beside it; the includes bring the rest.
#pragma once
#include <windows.h>
#include <cstdint>

#include "controls/axes/axis_table.h"
#include "controls/calibration/axis_output.h"
#include "controls/calibration/calibration.h"
#include "controls/control_send.h"
#include "controls/dispatcher/dispatcher.h"
#include "offsets/received/previous_flight.h"
#include "offsets/simlink/sim_connection.h"
#include "options_ui/framework/options_dialogs.h"

// Plug-in host (lua_host/plugins/plugin_host.cpp): write intercepts (true
// when a plug-in took the write), the pending "LUA display" window size.
bool PluginWriteIntercepts(uint32_t offset, const void* data, uint32_t size);
bool LuaDisplayPendingSize(int* x, int* y, int* width, int* height);
void ClearLuaDisplayPendingSize();

// The last transponder mode sent by the client-data link (offsets/simlink),
// traffic scanning restarted (offsets/traffic), an input event's value asked
// for (lua_host/libs/ipc_wasm.cpp).
void NoteTransponderModeSent(uint8_t mode);
void RestartTrafficScanning();
void RequestInputEvent(uint32_t index);

// Plug-in host (lua_host/plugins, lua_host/events): the keyboard prompt's
// owner (0 none, 1 the mouse-macro name prompt, negative a plug-in's ipc.ask),
// one keystroke for it (character, or 0 and an editing key), key and mouse
// events (true when a plug-in took the message; *passOn set when one asked to
// pass it on), menu answers, SIM events.
int KeyInputOwnerNow();
void PromptKeystroke(int owner, int character, int key);
bool PluginKeyEvent(bool down, uint32_t key, int shifts, bool repeat, bool* passOn);
bool PluginMouseEvent(int type, uint32_t value1, uint32_t value2);
void SignalMenuAnswer(uint8_t code);
int SignalSimEvents(uint32_t kind);   // the plug-in host (lua_host/events)

// fInOptions: options_ui/framework/options_dialogs.h
// Key assignments: true when the key is assigned (modifiers as KeyCode holds them).
// True while the program itself sends keys (a Shift release is then its own).
// The axes and calibration sheet: options_ui/axes/axes_sheet.h


// Core: heartbeat and ready flags (core/timers/heartbeat.cpp), driver DLLs
// (core/addon_dlls.cpp).
VOID CALLBACK TimerTickProc(HWND window, UINT message, UINT_PTR id, DWORD time);
uint8_t CheckReadyFlags();
bool PfcDriverLoaded();
