// A hid.dll of ours: the HID calls of the joystick scan answered for fixture
// files named fakehid_<slot>.dev, whose slot picks a scripted controller of
// fake_devices.h. Any other handle is a device this fake does not know.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "fake_devices.h"

namespace {

FakeDevicesArea* Area() {
    static FakeDevicesArea* area = OpenFakeDevices(false);
    return area;
}

FakeJoystick* StickOf(HANDLE h) {
    wchar_t path[MAX_PATH] = {};
    if (!Area() || !GetFinalPathNameByHandleW(h, path, MAX_PATH, 0)) return nullptr;
    const wchar_t* name = wcsrchr(path, L'\\');
    int slot = -1;
    if (!name || swscanf(name + 1, L"fakehid_%d.dev", &slot) != 1) return nullptr;
    if (slot < 0 || slot >= static_cast<int>(Area()->count) || slot >= FakeDeviceSlots) return nullptr;
    return &Area()->sticks[slot];
}

struct Preparsed {
    uint16_t usagePage, usage;
};

// Copies a string the way the driver does: at most the buffer, and not
// terminated when it fills it.
BOOLEAN CopyString(const wchar_t* text, size_t most, void* buffer, ULONG length) {
    size_t n = wcsnlen(text, most) * sizeof(wchar_t);
    if (n == most * sizeof(wchar_t) && length >= n) {
        memcpy(buffer, text, length < n ? length : n);
        return TRUE;
    }
    size_t copy = n + sizeof(wchar_t) <= length ? n + sizeof(wchar_t) : length;
    memcpy(buffer, text, copy);
    return TRUE;
}

}  // namespace

extern "C" {

__declspec(dllexport) void WINAPI HidD_GetHidGuid(GUID* guid) {
    static const GUID Hid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    *guid = Hid;
}

__declspec(dllexport) BOOLEAN WINAPI HidD_GetAttributes(HANDLE h, void* attributes) {
    FakeJoystick* s = StickOf(h);
    if (!s || s->attributesFail) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    struct Attributes {
        ULONG size;
        USHORT vendor, product, version;
    }* a = static_cast<Attributes*>(attributes);
    a->vendor = s->vendorId;
    a->product = s->productId;
    a->version = s->version;
    return TRUE;
}

__declspec(dllexport) BOOLEAN WINAPI HidD_GetPreparsedData(HANDLE h, void** data) {
    FakeJoystick* s = StickOf(h);
    if (!s) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    *data = new Preparsed{s->usagePage, s->usage};
    return TRUE;
}

__declspec(dllexport) BOOLEAN WINAPI HidD_FreePreparsedData(void* data) {
    delete static_cast<Preparsed*>(data);
    return TRUE;
}

__declspec(dllexport) LONG WINAPI HidP_GetCaps(void* data, void* caps) {
    memset(caps, 0, 64);
    auto* p = static_cast<Preparsed*>(data);
    auto* c = static_cast<USHORT*>(caps);
    c[0] = p->usage;
    c[1] = p->usagePage;
    return 0x00110000;   // HIDP_STATUS_SUCCESS
}

__declspec(dllexport) BOOLEAN WINAPI HidD_GetProductString(HANDLE h, void* buffer, ULONG length) {
    FakeJoystick* s = StickOf(h);
    if (!s) return FALSE;
    return CopyString(s->product, 200, buffer, length);
}

__declspec(dllexport) BOOLEAN WINAPI HidD_GetManufacturerString(HANDLE h, void* buffer, ULONG length) {
    FakeJoystick* s = StickOf(h);
    if (!s) return FALSE;
    return CopyString(s->manufacturer, 64, buffer, length);
}

__declspec(dllexport) BOOLEAN WINAPI HidD_GetSerialNumberString(HANDLE, void*, ULONG) { return FALSE; }

}
