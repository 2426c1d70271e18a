#include "devorin/scanner.h"

#include <setupapi.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "devorin/devorin_log.h"
#include "devorin/hid_dump.h"

namespace {

constexpr char WindowClass[] = "Devorn.byQZR";
constexpr char WindowTitle[] = "Devorn";

HWND Window;
HDEVNOTIFY Notification;

GUID HidClass() {
    GUID id;
    HidD_GetHidGuid(&id);
    return id;
}

// Reads the detail of one interface and dumps its device; false ends the scan.
bool DumpInterface(HDEVINFO list, SP_DEVICE_INTERFACE_DATA* item) {
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailA(list, item, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return true;   // nothing to read for this one
    auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(malloc(size));
    if (!detail) {
        TimedLine("Failed to obtain enough memory!");
        return false;
    }
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (SetupDiGetDeviceInterfaceDetailA(list, item, detail, size, nullptr, nullptr)) DumpHidDevice(detail->DevicePath);
    free(detail);
    return true;
}

void LogRemoval(const DEV_BROADCAST_DEVICEINTERFACE_A* record) {
    PlainLine("***** This device has been removed:");
    PlainLine(("Device at \"" + NotificationPath(record) + "\"").c_str());
}

void LogArrival(const DEV_BROADCAST_DEVICEINTERFACE_A* record) {
    PlainLine("A device has been attached!");
    DumpHidDevice(NotificationPath(record).c_str());
}

void OnDeviceChange(WPARAM event, LPARAM data) {
    TimedLine("Device change detected ...");
    // Only arrivals and removals are logged; other events' lParam need not be a record.
    if (event != DBT_DEVICEREMOVECOMPLETE && event != DBT_DEVICEARRIVAL) return;
    auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (!header || header->dbch_size < sizeof *header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
    auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(data);
    if (event == DBT_DEVICEREMOVECOMPLETE) LogRemoval(record);
    else LogArrival(record);
}

}  // namespace

HWND CreateScannerWindow(HINSTANCE instance) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ScannerWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = WindowClass;
    RegisterClassA(&wc);
    Window = CreateWindowExA(0, WindowClass, WindowTitle, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    return Window;
}

HWND ScannerWindow() { return Window; }

void ScanHidDevices() {
    GUID hid = HidClass();
    HDEVINFO list = SetupDiGetClassDevsA(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (list == INVALID_HANDLE_VALUE) return;
    SP_DEVICE_INTERFACE_DATA item{};
    item.cbSize = sizeof item;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(list, nullptr, &hid, i, &item); ++i)
        if (!DumpInterface(list, &item)) break;
    SetupDiDestroyDeviceInfoList(list);
}

void RegisterHidNotification() {
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = HidClass();
    Notification = RegisterDeviceNotificationA(Window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!Notification) ErrorLine(GetLastError(), "RegisterDeviceNotification", "");
}

void UnregisterHidNotification() {
    if (Notification) UnregisterDeviceNotification(Notification);
    Notification = nullptr;
}

std::string NotificationPath(const DEV_BROADCAST_DEVICEINTERFACE_A* record) {
    constexpr size_t nameAt = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
    if (!record || record->dbcc_size <= nameAt) return "";
    size_t room = record->dbcc_size - nameAt;
    return std::string(record->dbcc_name, strnlen(record->dbcc_name, room));
}

LRESULT CALLBACK ScannerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DEVICECHANGE:
        OnDeviceChange(wParam, lParam);
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
