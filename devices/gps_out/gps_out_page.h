// The GPS Out options page's load and save for one output; the dialog that
// holds the page and chooses the output is the options dialogs'.
#pragma once
#include <windows.h>

// Control ids of the page.
enum GpsOutPageControl {
    GpsPageEnabled = 5028, GpsPageLan = 5029, GpsPagePortList = 5030, GpsPageOtherPort = 5031,
    GpsPageSpeed = 5033, GpsPageInterval = 5035, GpsPageOutputTitle = 5071, GpsPagePortName = 4460,
};

void LoadGpsOutPage(HWND dialog, int output);
void SaveGpsOutPage(HWND dialog, int output);
