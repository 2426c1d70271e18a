// VRInsight panels: up to 16 COM ports from [VRInsight], each served by a
// "VRI" thread that does the panel handshake, identifies the panel, turns its
// known commands into virtual joystick buttons, hands other messages to the
// plug-ins and relays messages to and from the maker's driver program.
#pragma once
#include <windows.h>

#include <cstdint>

struct DeviceRecord;
struct LuaPluginRecord;

constexpr int VriPortCount = 16;
constexpr int VriFilterSize = 32;

struct VriFilterList {
    char entries[VriFilterSize][9];
    uint8_t count;
};

struct VriPort {
    char devicePort[16];
    char driverPort[16];
    uint8_t relayFlags;       // 1: driver to panel only "CMD..."; 2: panel to driver only "CMD..."
    uint8_t deviceType;       // 0 until identified
    char modelCode[6];
    int8_t handshakeState;    // 0-4 handshake, 5 relay, 8 relay with a driver port from the start
    uint32_t stateTime;
    uint8_t retries;
    DeviceRecord* device;
    DeviceRecord* driver;
    char deviceName[128], driverName[128];   // kept for plug-ins started for the panel
    HANDLE thread;
    volatile uint32_t running;
    volatile uint32_t closing;               // inside a port close: never terminated there
    VriFilterList readFilter;                // panel to driver
    VriFilterList writeFilter;               // driver to panel
    // Partial messages: bytes held and since when, per ring (panel, driver).
    int32_t partialCount[2];
    uint32_t partialSince[2];
};

extern VriPort VriPortTable[VriPortCount];
extern volatile uint32_t VriRunFlag;

void StartVriDevices();
// The stop: clears the run flag, waits for the threads (at most 5 s, and
// never ends one inside a port close), then terminates what still runs.
void StopVriDevices();

DWORD WINAPI VriPortThread(void* index);
void VriDeviceLoop(int index);
void IdentifyVriDevice(int index, const uint8_t message[9]);
// 1 when the message became a virtual button action.
int TrapVriCommand(const uint8_t message[9], int deviceType);
int ReadVriFilterList(const char* section, const char* prefix, VriFilterList* list);
// 1 pass, 0 blocked.
int MatchVriFilter(const VriFilterList* list, int count, const uint8_t message[9]);

// The panel fields of a plug-in started for panel n (0-15).
void AttachVriPanel(LuaPluginRecord* record, int panel);
