// The hardware the fake dinput8.dll and hid.dll stand in for, scripted by the
// tests through one named file mapping: controllers with their identifiers,
// configurations, states and errors, and the calls the fakes counted.
#pragma once
#include <windows.h>

#include <cstdint>

constexpr char FakeDevicesMapping[] = "TAVRIX7.FakeDevices";
constexpr int FakeDeviceSlots = 20;

struct FakeJoystick {
    // DirectInput side
    GUID instance;
    char typeName[32];        // "VID_%04X&PID_%04X", as DirectInput's configuration names it
    uint32_t buttons;
    uint32_t configured;      // listed by the joystick configuration interface
    int32_t createResult;     // non-zero: CreateDevice fails with it
    int32_t acquireResult;
    int32_t stateResult;      // GetDeviceState
    int32_t pollResult;
    uint8_t state[272];       // the extended joystick state
    // HID side: a fixture file named fakehid_<slot>.dev stands for the interface
    uint16_t vendorId, productId, version;
    uint16_t usagePage, usage;
    wchar_t product[200];     // not terminated when the test fills it whole
    wchar_t manufacturer[64];
    uint32_t attributesFail;
    // counted by the fakes
    volatile LONG created;
    volatile LONG released;   // devices of this controller released for good
    volatile LONG liveDevices;
    volatile LONG callsAfterRelease;
    volatile LONG polls;
    volatile LONG states;
    volatile LONG setProperty;
    volatile LONG rawMode;
};

struct FakeDevicesArea {
    uint32_t count;
    int32_t createInterfaceResult;   // DirectInput8Create
    int32_t joyConfigResult;         // QueryInterface for the configuration interface
    volatile LONG interfacesReleased;
    volatile LONG stateDelayMs;      // GetDeviceState takes this long (a poll in progress)
    FakeJoystick sticks[FakeDeviceSlots];
};

// Adds a joystick with a HID fixture and a DirectInput configuration, its axes
// showing values and its hats centred; returns its slot.
inline int AddFakeJoystick(FakeDevicesArea* area, const GUID& instance, uint16_t vendorId, uint16_t productId,
                           const wchar_t* product, uint32_t buttons) {
    int s = static_cast<int>(area->count++);
    FakeJoystick& k = area->sticks[s];
    k.instance = instance;
    wsprintfA(k.typeName, "VID_%04X&PID_%04X", vendorId, productId);
    k.buttons = buttons;
    k.configured = 1;
    k.vendorId = vendorId;
    k.productId = productId;
    k.usagePage = 1;
    k.usage = 4;
    lstrcpynW(k.product, product, 200);
    reinterpret_cast<int32_t*>(k.state)[0] = 32767;
    for (int h = 0; h < 4; h++) reinterpret_cast<uint32_t*>(k.state + 32)[h] = 0xFFFFFFFF;
    return s;
}

// The registry entry DirectInput keeps for a controller: its instance and
// joystick number under `calibrationKey`\Calibration\0.
inline bool RegisterFakeJoystick(const char* calibrationKey, const GUID& instance, DWORD joystickId) {
    char path[300];
    wsprintfA(path, "%s\\Calibration\\0", calibrationKey);
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0) return false;
    RegSetValueExA(key, "GUID", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&instance), sizeof instance);
    RegSetValueExA(key, "Joystick Id", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&joystickId), sizeof joystickId);
    RegCloseKey(key);
    return true;
}

inline FakeDevicesArea* OpenFakeDevices(bool create) {
    HANDLE m = create ? CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FakeDevicesArea),
                                           FakeDevicesMapping)
                      : OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, FakeDevicesMapping);
    if (!m) return nullptr;
    return static_cast<FakeDevicesArea*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(FakeDevicesArea)));
}
