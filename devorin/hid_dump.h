// The dump of one HID device: what Windows reports for it (attributes, strings,
// capabilities, input buttons and values), gathered first and then formatted
// into the log's plain lines.
#pragma once
#include <windows.h>
// The MinGW HID headers declare no C linkage of their own.
extern "C" {
#include <hidsdi.h>
}

#include <string>
#include <vector>

struct HidDeviceFacts {
    std::string path;
    bool haveAttributes = false;
    HIDD_ATTRIBUTES attributes{};
    std::string manufacturer, product, serialNumber;   // local code page
    bool haveCaps = false;
    HIDP_CAPS caps{};
    std::vector<HIDP_BUTTON_CAPS> inputButtons;
    std::vector<HIDP_VALUE_CAPS> inputValues;
};

// Bytes asked of the device for each string.
constexpr ULONG HidStringBytes = 256;
using HidStringCall = BOOLEAN(NTAPI*)(HANDLE, PVOID, ULONG);
// One device string, terminated even when the device fills the whole buffer;
// empty when the call fails.
std::string ReadHidString(HidStringCall call, HANDLE device);

// "X", "Y", ... for the axes users assign, else "0x%02X" of the usage's low byte.
std::string UsageName(USAGE usage);

// The plain lines of a dump, from the empty first line to the line of stars.
std::vector<std::string> FormatHidDump(const HidDeviceFacts& facts);

// Opens the device at path, logs its dump (or the error that prevents it).
void DumpHidDevice(const char* path);
