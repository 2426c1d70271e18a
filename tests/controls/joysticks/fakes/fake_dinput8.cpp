// A dinput8.dll of ours: DirectInput8Create, the joystick configuration
// interface and joystick devices, answering from the scripted controllers of
// fake_devices.h and counting every call, also those after the last Release.
#include <windows.h>

#include <cstring>

#include "fake_devices.h"

namespace {

FakeDevicesArea* Area() {
    static FakeDevicesArea* area = OpenFakeDevices(false);
    return area;
}

using Slot = void*;

HRESULT WINAPI NotImplemented() { return E_NOTIMPL; }

// ---- devices ----

struct Device {
    Slot* vtable;
    int stick;
    LONG references;
    bool acquired;
};

FakeJoystick& Stick(Device* d) { return Area()->sticks[d->stick]; }

// Every call on a device whose last reference is gone is counted.
bool Dead(Device* d) {
    if (d->references > 0) return false;
    InterlockedIncrement(&Stick(d).callsAfterRelease);
    return true;
}

HRESULT WINAPI DevQueryInterface(Device* d, REFIID, void** out) {
    Dead(d);
    *out = nullptr;
    return E_NOINTERFACE;
}
ULONG WINAPI DevAddRef(Device* d) {
    Dead(d);
    return static_cast<ULONG>(InterlockedIncrement(&d->references));
}
ULONG WINAPI DevRelease(Device* d) {
    if (Dead(d)) return 0;
    LONG n = InterlockedDecrement(&d->references);
    if (n == 0) {
        InterlockedIncrement(&Stick(d).released);
        InterlockedDecrement(&Stick(d).liveDevices);
    }
    return static_cast<ULONG>(n);   // the memory stays, so late calls can be counted
}
HRESULT WINAPI DevAcquire(Device* d) {
    if (Dead(d)) return E_FAIL;
    if (Stick(d).acquireResult) return Stick(d).acquireResult;
    d->acquired = true;
    return S_OK;
}
HRESULT WINAPI DevUnacquire(Device* d) {
    if (Dead(d)) return E_FAIL;
    d->acquired = false;
    return S_OK;
}
HRESULT WINAPI DevGetDeviceState(Device* d, DWORD size, void* data) {
    if (Dead(d)) return E_FAIL;
    InterlockedIncrement(&Stick(d).states);
    if (LONG wait = Area()->stateDelayMs) Sleep(static_cast<DWORD>(wait));
    if (Stick(d).stateResult) return Stick(d).stateResult;
    if (!d->acquired) return static_cast<HRESULT>(0x8007000C);
    if (size != sizeof Stick(d).state) return E_INVALIDARG;
    memcpy(data, Stick(d).state, size);
    if (Dead(d)) return E_FAIL;
    return S_OK;
}
HRESULT WINAPI DevPlain(Device* d) {
    if (Dead(d)) return E_FAIL;
    return S_OK;
}
HRESULT WINAPI DevPoll(Device* d) {
    if (Dead(d)) return E_FAIL;
    InterlockedIncrement(&Stick(d).polls);
    return Stick(d).pollResult ? Stick(d).pollResult : 1;   // DI_NOEFFECT: no polling needed
}

struct PropertyHeader {
    DWORD size, headerSize, object, how;
};
struct PropertyDword {
    PropertyHeader header;
    DWORD data;
};

HRESULT WINAPI DevSetPropertyImpl(Device* d, REFGUID, const PropertyHeader* p) {
    if (Dead(d)) return E_FAIL;
    InterlockedIncrement(&Stick(d).setProperty);
    if (p && p->size == sizeof(PropertyDword))
        Stick(d).rawMode = static_cast<LONG>(reinterpret_cast<const PropertyDword*>(p)->data);
    return S_OK;
}

Slot DeviceTable[32];

void FillDeviceTable() {
    for (auto& s : DeviceTable) s = reinterpret_cast<Slot>(NotImplemented);
    DeviceTable[0] = reinterpret_cast<Slot>(DevQueryInterface);
    DeviceTable[1] = reinterpret_cast<Slot>(DevAddRef);
    DeviceTable[2] = reinterpret_cast<Slot>(DevRelease);
    DeviceTable[6] = reinterpret_cast<Slot>(DevSetPropertyImpl);
    DeviceTable[7] = reinterpret_cast<Slot>(DevAcquire);
    DeviceTable[8] = reinterpret_cast<Slot>(DevUnacquire);
    DeviceTable[9] = reinterpret_cast<Slot>(DevGetDeviceState);
    DeviceTable[11] = reinterpret_cast<Slot>(DevPlain);   // SetDataFormat
    DeviceTable[13] = reinterpret_cast<Slot>(DevPlain);   // SetCooperativeLevel
    DeviceTable[25] = reinterpret_cast<Slot>(DevPoll);
}

// ---- the interface and its configuration interface ----

struct Interface {
    Slot* vtable;
    LONG references;
};
struct JoyConfig {
    Slot* vtable;
    LONG references;
};

Slot InterfaceTable[11];
Slot ConfigTable[24];
JoyConfig TheConfig{ConfigTable, 1};

HRESULT WINAPI IfQueryInterface(Interface*, REFIID, void** out) {
    *out = nullptr;
    if (Area()->joyConfigResult) return Area()->joyConfigResult;
    InterlockedIncrement(&TheConfig.references);
    *out = &TheConfig;
    return S_OK;
}
ULONG WINAPI IfAddRef(Interface* i) { return static_cast<ULONG>(InterlockedIncrement(&i->references)); }
ULONG WINAPI IfRelease(Interface* i) {
    LONG n = InterlockedDecrement(&i->references);
    if (n == 0) InterlockedIncrement(&Area()->interfacesReleased);
    return static_cast<ULONG>(n);
}
HRESULT WINAPI IfCreateDevice(Interface*, REFGUID id, Device** out, void*) {
    *out = nullptr;
    FakeDevicesArea* a = Area();
    for (uint32_t s = 0; s < a->count && s < FakeDeviceSlots; s++) {
        if (!IsEqualGUID(a->sticks[s].instance, id)) continue;
        if (a->sticks[s].createResult) return a->sticks[s].createResult;
        auto* d = new Device{DeviceTable, static_cast<int>(s), 1, false};
        InterlockedIncrement(&a->sticks[s].created);
        InterlockedIncrement(&a->sticks[s].liveDevices);
        *out = d;
        return S_OK;
    }
    return static_cast<HRESULT>(0x80040154);   // not registered
}

ULONG WINAPI CfgAddRef(JoyConfig* c) { return static_cast<ULONG>(InterlockedIncrement(&c->references)); }
ULONG WINAPI CfgRelease(JoyConfig* c) { return static_cast<ULONG>(InterlockedDecrement(&c->references)); }

// The joystick configuration as DirectInput keeps it (DIJOYCONFIG).
struct JoyConfigRecord {
    DWORD size;
    GUID instance;
    DWORD hwsFlags, hwsButtons, usageSettings;
    BYTE values[92];
    DWORD type, reserved, gain;
    WCHAR typeName[256];
    WCHAR callout[256];
    GUID gameport;
};

HRESULT WINAPI CfgGetConfig(JoyConfig*, UINT id, JoyConfigRecord* c, DWORD) {
    FakeDevicesArea* a = Area();
    uint32_t n = 0;
    for (uint32_t s = 0; s < a->count && s < FakeDeviceSlots; s++) {
        if (!a->sticks[s].configured) continue;
        if (n++ != id) continue;
        const FakeJoystick& k = a->sticks[s];
        c->instance = k.instance;
        c->hwsButtons = k.buttons;
        memset(c->values, 0, sizeof c->values);
        c->values[4] = 0xFF;   // a maximum: the configuration has hardware values
        memset(c->typeName, 0, sizeof c->typeName);
        for (int i = 0; i < 31 && k.typeName[i]; i++) c->typeName[i] = static_cast<WCHAR>(k.typeName[i]);
        return S_OK;
    }
    return static_cast<HRESULT>(0x80040154);
}

struct Tables {
    Tables() {
        FillDeviceTable();
        for (auto& s : InterfaceTable) s = reinterpret_cast<Slot>(NotImplemented);
        InterfaceTable[0] = reinterpret_cast<Slot>(IfQueryInterface);
        InterfaceTable[1] = reinterpret_cast<Slot>(IfAddRef);
        InterfaceTable[2] = reinterpret_cast<Slot>(IfRelease);
        InterfaceTable[3] = reinterpret_cast<Slot>(IfCreateDevice);
        for (auto& s : ConfigTable) s = reinterpret_cast<Slot>(NotImplemented);
        ConfigTable[1] = reinterpret_cast<Slot>(CfgAddRef);
        ConfigTable[2] = reinterpret_cast<Slot>(CfgRelease);
        ConfigTable[11] = reinterpret_cast<Slot>(CfgGetConfig);
    }
} tables;

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI DirectInput8Create(HINSTANCE, DWORD, REFIID, void** out, void*) {
    *out = nullptr;
    if (!Area()) return E_FAIL;
    if (Area()->createInterfaceResult) return Area()->createInterfaceResult;
    *out = new Interface{InterfaceTable, 1};
    return S_OK;
}
