// The scan of every present HID device interface, and the message-only window
// that hears of HID devices attached and removed afterwards.
#pragma once
#include <windows.h>
#include <dbt.h>

#include <string>

// Registers the window class and creates the message-only window "Devorn".
HWND CreateScannerWindow(HINSTANCE instance);
HWND ScannerWindow();
// Dumps every present HID device interface into the log.
void ScanHidDevices();
// Device-interface notifications of the HID class to the scanner window.
void RegisterHidNotification();
void UnregisterHidNotification();

// The interface path of a notification, read no further than its record's size.
std::string NotificationPath(const DEV_BROADCAST_DEVICEINTERFACE_A* record);

LRESULT CALLBACK ScannerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
