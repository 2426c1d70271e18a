// Functions that add-on DLLs call by name from TAVRIX7.exe, and the external
// joystick scanner callbacks they can register.
#pragma once
#include <windows.h>
#include <cstdint>

constexpr int ScannerSlotCount = 8;
extern void* ExternalScannerCallbacks[ScannerSlotCount];

extern "C" {
__declspec(dllexport) BOOL ExWriteStateData(DWORD offset, DWORD size, void* data);
__declspec(dllexport) BOOL ExGenWriteStateData(DWORD offset, DWORD size, void* data);
__declspec(dllexport) BOOL ExReadStateData(DWORD offset, DWORD size, void* dest);
__declspec(dllexport) BOOL ExGenReadStateData(DWORD offset, DWORD size, void* dest);
__declspec(dllexport) void* GetAddr(DWORD offset);
__declspec(dllexport) DWORD ExGetControlsPtr(void** variable);
}
