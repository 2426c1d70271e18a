// Button scanning: the state of every button source (local joysticks, virtual
// buttons in the offsets, device and remote buttons) kept in one list of state
// records, compared on every scan, the clients' watch slots served, and every
// changed assigned button run through the button table.
#pragma once
#include <windows.h>

#include <cstdint>

struct JoystickStateRecord {
    JoystickStateRecord* next;
    uint32_t pc;
    uint32_t group;       // 0, or 132, 164, 196 for the extended button groups
    uint8_t previousHat[16];
    uint8_t currentHat[16];
    uint32_t previous[300];
    uint32_t current[300];
    uint32_t flags[300];
};

extern JoystickStateRecord JoystickStateList;   // PC 0, group 0; others follow

// One byte per joystick 0-15: 255 makes the scan poll that joystick although
// nothing is assigned to it (a plug-in waits for its buttons).
extern uint8_t ButtonScanJoysticks[16];

constexpr uint16_t WatchSlotsOffset = 0x2910;
constexpr int WatchSlotCount = 56;

int ButtonCheck(uint32_t* words, uint8_t* hats, const uint8_t* pollMask, int* firstChange, JoystickStateRecord* record);
void ScanAllButtons(int virtualOnly, JoystickStateRecord* record, int poll);
void HandleButtonChange(int pass, int virtualOnly, JoystickStateRecord* record);
void JoystickValues(int pc, int count, const int32_t* data);
int FirstButtonChange();
// The hat bytes of this PC's joysticks forgotten, so that a hat held now is
// seen anew (after the devices were scanned again).
void ForgetHatStates();
extern "C" __declspec(dllexport) int ExButtonCheck(uint32_t* words, uint8_t* pollFlags);

// The record of a PC and group, appended (zeroed) when asked to create it.
JoystickStateRecord* FindStateRecord(uint32_t pc, uint32_t group, bool create);
// Extended-group records 132, 164 and 196 after the head.
void EnsureExtendedGroupRecords();
void FreeJoystickStateList();

// The "ScanButtons" thread and its stop.
void StartButtonScanning();
void StopButtonScanning();
bool ButtonScanEnabled();
void ScanAllButtonRecords();
// The heartbeat's shares: assigned virtual buttons and the initial button.
void ScanVirtualButtons();
// A client changed the virtual buttons: scanned at once, or posted for later
// while a scan is running.
void RequestVirtualButtonScan();
void RunInitialButton();
