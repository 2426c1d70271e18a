// Services the IPC server and its windows call whose owners are not built yet.
// Each answers as its owner does when there is nothing there: no plug-ins, no
// simulator connection, no WASM client, no devices, no assignments.
#pragma once
#include <windows.h>
#include <cstdint>

#include "controls/control_send.h"
#include "controls/dispatcher/dispatcher.h"
#include "offsets/received/previous_flight.h"
#include "offsets/simlink/sim_connection.h"

// Plug-in host: write intercepts (true when a plug-in took the write), the sound
// request of WM_PLAYSOUND, the pending "LUA display" window size.
bool PluginWriteIntercepts(uint32_t offset, const void* data, uint32_t size);
LRESULT PlayPluginSound(WPARAM name, LPARAM record);
bool LuaDisplayPendingSize(int* x, int* y, int* width, int* height);
void ClearLuaDisplayPendingSize();

// Simulator link: the last transponder mode sent by the client-data link, texts
// and menus shown in the simulator, reconnecting, traffic, input events, autosave.
void NoteTransponderModeSent(uint8_t mode);
bool SendSimConnectText(uint32_t type, float duration, uint32_t event, uint32_t size, const void* data);
bool SimTextShown();
// source: 0 the message area at 0x3380, 1 the one at 0x8400, 2 a plug-in text.
void ShowMessageText(const char* text, uint32_t display, int source);
void RestartTrafficScanning();
void RequestInputEvent(uint32_t index);
void DoAutoSave();

// LAN display broadcast: whether texts of a kind are shown; clearing them.
bool DisplayKindShown(int kind);
void ClearDisplayBroadcast(int kind);

// Controls: calibration, axis publication and blocking.
void DirectAxisControl(int axis, int32_t value);
int CheckAxisDisconnect(uint32_t control, int32_t value, int32_t value2, int mode, int axisIndex);
LRESULT SendCustomAxisControl(WPARAM control, LPARAM parameter);
bool CalibrationPageBusy();
extern int fInOptions;                     // raised while an options dialog is open
extern uint32_t MaxSteerSpeedOffset;       // 0: no steering-settings offset
void ReadMaxSteerSpeed(int mode);
void JoystickValues(int remote, int count, const int32_t* record);
bool ButtonScanEnabled();
void ScanAllButtonRecords();
void ReadAxesForAircraft(const char* name);
LRESULT HandleInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Devices: HID notifications, device listing, plug-in display windows.
void EnumerateHidDevices(void* record);
void OnDeviceChange(WPARAM wParam, LPARAM lParam);
HWND CreateExtWindow(const char* title, const uint32_t values[5]);

// Core: heartbeat, ready flags, worker threads, driver DLLs, the controls table.
VOID CALLBACK TimerTickProc(HWND window, UINT message, UINT_PTR id, DWORD time);
uint8_t CheckReadyFlags();
void TerminateWorkerThreads();
bool PfcDriverLoaded();

// Weather requests carried in an IPC offset word.
int ReadWeatherIpc(uint32_t code, uint32_t size, void* data, int flags);
int WriteWeatherIpc(uint32_t code, uint32_t size, const void* data);
