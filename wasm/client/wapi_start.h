// The WASM interface in the program: whether it is used, the client made and
// configured from [WAPI] when the simulator connection opens, started when the
// simulator is ready, and what runs once the module's lists have arrived.
#pragma once
#include <cstddef>

// The simulator connection opened: make and configure the client, load the
// weather station table.
void StartWapiOnConnect();
// The simulator is ready (the start-everything step).
void StartWapiAndAutos();
// The client's lists-loaded callback (client thread); the rest runs on the GUI
// thread through WM_LVARSRECEIVED.
void OnLvarsReceived();
void OnLvarsReceivedOnGui();
// The client's log callback in program-log mode.
void WapiLogToMainLog(const char* text);

// Starting and stopping the client for the menus, readiness and the link.
// StartWapiClient logs the reason and starts a client that is not running.
void StartWapiClient(const char* reason);
void StopWapiClient();
// Stops the client and waits, at most ms, for its thread to end.
void StopWapiClientAndWait(unsigned long ms);
bool WapiClientRunning();
// Whether the client exists (the WASM interface is enabled).
bool WasmClientPresent();
void SetWapiLoggerLevel(int level);
// Client event 5 on the client's connection.
void ReloadWasmModule();

// [WAPI] LogLevel text -> level; the Log > WAPI menu item it checks (0: none).
int WapiLevelFromText(const char* text, unsigned* menuItem);

// The aircraft name used for specific sections: the aircraft folder (with
// UseAirLocForProfiles) or the title at 0x3D00.
void WapiAircraftName(char* out, size_t size);
