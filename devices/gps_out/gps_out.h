// GPS output: up to two outputs ([GPSout], [GPSout2]), each a COM port or the
// LAN clients, fed by the "GPSchained" thread.
#pragma once
#include <windows.h>
#include <cstdint>

struct GpsOutput {
    char portName[64];          // "<none set>" when none
    uint32_t toLan;
    int32_t speed;
    uint32_t posTo6Decimal;
    uint32_t simModeIndicator;
    uint32_t sentences;
};

extern GpsOutput GpsOutputs[2];
extern int32_t GpsInterval;              // ms, one for both outputs, at least 100
extern volatile uint32_t GpsOutActive;   // bit 1 first output, bit 2 second: open and sending
extern uint32_t GpsOutOpened;            // outputs the heartbeat opened; 0 after CloseGpsOutPorts

// Reads the output's keys into GpsOutputs with their defaults (speed 4800,
// 6 decimals, RMC GGA GSA); true when a port or the LAN is configured.
bool ReadGpsOutSettings(int output);
// Both outputs, as the settings are read: the dialog shows what the file says.
void ReadGpsOutSettings();
int OpenGpsOutPort(int output);
void WriteGpsOutSettings(int output);
void CloseGpsOutPorts(bool wait);
DWORD WINAPI GpsOutThread(void*);
void GatherGpsOutData();
int BuildGpsSentences(int output);

// The heartbeat's part: opens configured outputs at most every 5000 ms while
// none is open, and starts the thread.
void GpsOutTick();
// Opens the configured outputs when none is open yet (the WASM start).
void OpenConfiguredGpsOutputs();
