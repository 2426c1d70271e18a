#include "offsets/ipc/ipc_seams.h"

// Every function here stands in for a service that is not built yet; each does
// what its owner does with nothing to act on.

bool PluginWriteIntercepts(uint32_t, const void*, uint32_t) { return false; }
LRESULT PlayPluginSound(WPARAM, LPARAM) { return 0; }
bool LuaDisplayPendingSize(int*, int*, int*, int*) { return false; }
void ClearLuaDisplayPendingSize() {}

bool SendSimConnectText(uint32_t, float, uint32_t, uint32_t, const void*) { return false; }
bool SimTextShown() { return false; }
void ShowMessageText(const char*, uint32_t, int) {}
void RestartTrafficScanning() {}
void RequestInputEvent(uint32_t) {}
void DoAutoSave() {}

bool DisplayKindShown(int) { return false; }
void ClearDisplayBroadcast(int) {}

void DirectAxisControl(int, int32_t) {}
int CheckAxisDisconnect(uint32_t, int32_t, int32_t, int, int) { return 0; }
LRESULT SendCustomAxisControl(WPARAM, LPARAM) { return 0; }
bool CalibrationPageBusy() { return false; }
int fInOptions;
uint32_t MaxSteerSpeedOffset;
void ReadMaxSteerSpeed(int) {}
void JoystickValues(int, int, const int32_t*) {}
bool ButtonScanEnabled() { return false; }
void ScanAllButtonRecords() {}
void ReadAxesForAircraft(const char*) {}
LRESULT HandleInputMessage(HWND, UINT, WPARAM, LPARAM) { return -1; }

void EnumerateHidDevices(void*) {}
void OnDeviceChange(WPARAM, LPARAM) {}
HWND CreateExtWindow(const char*, const uint32_t*) { return nullptr; }

void TerminateWorkerThreads() {}

int ReadWeatherIpc(uint32_t, uint32_t, void*, int) { return 0; }
int WriteWeatherIpc(uint32_t, uint32_t, const void*) { return 0; }
