// Driver and add-on DLLs of the program folder: the PFC driver "Dralvix64.DLL",
// the GA28R driver "Tolmera64.DLL" and every DLL that exports MyStarter,
// MyEnder and MyChainer. All calls run on the GUI thread.
#pragma once
#include <windows.h>
#include <cstdint>

// Once at start-up, after the options: drivers first, then the add-ons.
void LoadDriverDlls();
// 1 when the file at path is an add-on and was started. nameOffset > 0 logs,
// naming the file from that position of the path.
int LoadAddonDll(const char* path, size_t nameOffset);
// Stop sequence: add-ons get MyEnder and are forgotten, then each driver is
// stopped and freed (with a short wait each).
void UnloadDriverDlls();

// The chain calls of the heartbeat (tick) and of every frame.
void ChainDriversTick();    // PFCchainYY, GA28RChainYY
void ChainDriversFrame();   // PFCchainFF, GA28RChainFF
bool Ga28rChainBound();     // the Tolmera64 driver's GA28RChainFF is bound
void ChainAddons(int frame);  // MyChainer(1) per frame, MyChainer(0) per tick

// Menu entry 1 (Add-ons > "&PFC..."): tells the PFC driver it was picked.
void PfcMenuPicked();
// A connection to the simulator was made: the driver gets the "Running in" line.
void PfcConnected(const char* runningIn);
// Remote PFC data from a LAN client, when the PFC driver takes it.
void PfcRemoteData(const void* data, uint32_t size);

extern "C" {
__declspec(dllexport) int RegisterDLL(const char* name);
__declspec(dllexport) void ExPFClinkSimC();
__declspec(dllexport) int ExGenAddMenu(int value, const char* text, int id);
}
