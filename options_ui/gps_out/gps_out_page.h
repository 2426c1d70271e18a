// What the GPS Out dialog needs of the GPS output: its settings, their writer,
// the ports, and the page functions that fill and read the dialog.
#pragma once
#include <windows.h>

#include <cstdint>

struct GpsOutOptions {
    uint32_t mask;          // bit 0 output 1, bit 1 output 2
    char port[2][64];
    bool toLan[2];
    uint32_t speed[2];
    uint32_t sentences[2];
    uint32_t interval;      // ms, shared by both outputs
};
void GetGpsOutOptions(GpsOutOptions* out);
void SetGpsOutOptions(const GpsOutOptions& in);

void WriteGpsOutSettings(int output);
void CloseGpsOutPorts(int atExit);
int OpenGpsOutPort(int output);
void SetGpsOutReady(int ready);

// The page of one output (0 or 1) into the dialog and back.
void LoadGpsOutPage(HWND dialog, int output);
void SaveGpsOutPage(HWND dialog, int output);
