#include "devices/hid/hid_devices.h"

#include <dbt.h>
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include <cstdio>
#include <cstring>

#include "controls/joysticks/joy_scan.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/timers/ticks.h"
#include "lua_host/events/event_nodes.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/plugins/plugin_records.h"

namespace {

uint32_t LastRescanTick;
bool RescanDone;

HANDLE OpenPath(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

void ReadString(BOOLEAN(__stdcall* get)(HANDLE, PVOID, ULONG), HANDLE h, ULONG size, char* out) {
    wchar_t text[129] = {};
    out[0] = 0;
    if (!get(h, text, size < sizeof text ? size : sizeof text - sizeof(wchar_t))) return;
    text[128] = 0;
    WideCharToMultiByte(CP_ACP, 0, text, -1, out, 128, nullptr, nullptr);
    out[127] = 0;
}

void FreePreparsed(DeviceRecord* r) {
    if (r->preparsedData) HidD_FreePreparsedData(static_cast<PHIDP_PREPARSED_DATA>(r->preparsedData));
    r->preparsedData = nullptr;
}

int32_t SignExtend(uint32_t value, int bits, bool negativeRange) {
    if (negativeRange && bits < 32 && (value & (1u << (bits - 1)))) value |= ~((1u << bits) - 1);
    return static_cast<int32_t>(value);
}

void RaiseHidConnection(DeviceRecord* r, uint8_t state) {
    if (!PluginLocksReady()) return;
    uint32_t number = DeviceHandleNumber(r);
    if (!number) return;
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode* n = LuaEventLists[EvHidConnection]; n; n = n->nextOfKind)
        if (n->u.hid.handle == number) {
            n->u.hid.state = state;
            n->pending |= 1;
        }
    LeaveCriticalSection(&LuaEventLock);
}

}  // namespace

int HidSlotOfUsage(uint16_t usage) {
    if (usage >= 0x30 && usage <= 0x39) return usage - 0x30;
    if (usage >= 0xBA && usage <= 0xBF) return (usage & 0x0F);
    return -1;
}

void ReadHidDeviceStrings(DeviceRecord* r, bool log) {
    r->vendorId = r->productId = 0;
    if (log) LogF("Device at \"%s\"", r->name);
    HIDD_ATTRIBUTES a = {};
    a.Size = sizeof a;
    if (HidD_GetAttributes(r->handle, &a)) {
        if (log)
            LogF("HID: Vendor=%04X, Product=%04X (Version %d.%d)", a.VendorID, a.ProductID, a.VersionNumber >> 8,
                 a.VersionNumber & 0xFF);
        r->vendorId = a.VendorID;
        r->productId = a.ProductID;
        r->version = a.VersionNumber;
    }
    ReadString(HidD_GetManufacturerString, r->handle, 256, r->manufacturer);
    ReadString(HidD_GetProductString, r->handle, 128, r->product);
    ReadString(HidD_GetSerialNumberString, r->handle, 128, r->serialNumber);
    if (log) {
        LogF("Manufacturer= %s", r->manufacturer);
        LogF("Product= %s", r->product);
        LogF("Serial Number= %s", r->serialNumber);
    }
}

int ReadHidCaps(DeviceRecord* r) {
    r->buttonCount = 0;
    PHIDP_PREPARSED_DATA pp = nullptr;
    if (!HidD_GetPreparsedData(r->handle, &pp)) return 0;
    r->preparsedData = pp;
    HIDP_CAPS caps = {};
    bool read = HidP_GetCaps(pp, &caps) == HIDP_STATUS_SUCCESS;
    if (!read) return 0;
    r->inputReportLength = caps.InputReportByteLength;
    r->featureReportLength = caps.FeatureReportByteLength;
    r->outputReportLength = caps.OutputReportByteLength;
    USHORT buttons = caps.NumberInputButtonCaps, values = caps.NumberInputValueCaps;
    USHORT most = buttons > values ? buttons : values;
    if (!most) return 1;
    void* entries = MyAllocMem(static_cast<uint32_t>(most) * sizeof(HIDP_VALUE_CAPS));
    if (!entries) return 1;
    auto* bc = static_cast<HIDP_BUTTON_CAPS*>(entries);
    USHORT n = buttons;
    if (n && HidP_GetButtonCaps(HidP_Input, bc, &n, pp) == HIDP_STATUS_SUCCESS) {
        for (USHORT i = 0; i < n; i++) {
            if (bc[i].UsagePage != 9) continue;
            if (bc[i].IsRange) r->buttonCount += bc[i].Range.UsageMax - bc[i].Range.UsageMin + 1;
            else if (!bc[i].IsStringRange && !bc[i].IsDesignatorRange) r->buttonCount++;
        }
    }
    auto* vc = static_cast<HIDP_VALUE_CAPS*>(entries);
    n = values;
    int highest = -1;
    if (n && HidP_GetValueCaps(HidP_Input, vc, &n, pp) == HIDP_STATUS_SUCCESS) {
        for (USHORT i = 0; i < n; i++) {
            const HIDP_VALUE_CAPS& v = vc[i];
            int first = v.IsRange ? v.Range.UsageMin : v.NotRange.Usage;
            int last = v.IsRange ? v.Range.UsageMax : v.NotRange.Usage;
            for (int u = first; u <= last && u - first < 256; u++) {
                int slot = HidSlotOfUsage(static_cast<uint16_t>(u));
                if (slot < 0) continue;
                HidValueSlot& s = r->slots[slot];
                s.bitSize = v.BitSize;
                s.reportCount = v.ReportCount;
                s.logicalMinimum = v.LogicalMin;
                s.logicalMaximum = v.LogicalMax;
                s.dataIndex = v.IsRange ? v.Range.DataIndexMin + (u - first) : v.NotRange.DataIndex;
                if (s.dataIndex > highest) highest = s.dataIndex;
            }
        }
    }
    // Positions as if the report held just these values in data-index order:
    // only the array fallback of the decoding uses them.
    int bit = 0;
    for (int index = 0; index <= highest && index < 4096; index++)
        for (HidValueSlot& s : r->slots)
            if (s.bitSize && s.dataIndex == index) {
                s.bytePosition = bit / 8;
                s.bitPosition = bit % 8;
                bit += s.reportCount * s.bitSize;
                break;
            }
    MyFree(entries);
    return 1;
}

int OpenHidDevicePath(const char* path, DeviceRecord* record, uint32_t* remaining) {
    auto* s = static_cast<DeviceRecord*>(MyAllocMem(sizeof(DeviceRecord)));
    if (!s) return 0;
    memset(s, 0, sizeof *s);
    snprintf(s->name, sizeof s->name, "%s", path);
    s->handle = OpenPath(path);
    int taken = 0;
    if (s->handle && ReadHidCaps(s)) {
        if (!record) {
            if (LogOn(13)) ReadHidDeviceStrings(s, true);
        } else {
            ReadHidDeviceStrings(s, false);
            bool match = s->vendorId == record->vendorId && s->productId == record->productId;
            if (!match && record->manufacturer[0] && record->product[0])
                match = strstr(s->manufacturer, record->manufacturer) && strstr(s->product, record->product);
            if (match && (!remaining || *remaining == 0)) {
                memcpy(record, s, sizeof *s);
                record->readHandle = OpenPath(path);
                taken = record->readHandle != nullptr;
                if (!taken) {
                    CloseHandle(record->handle);
                    record->handle = nullptr;
                    FreePreparsed(record);
                }
                MyFree(s);
                return taken;
            }
            if (match) --*remaining;
        }
    }
    if (s->handle) CloseHandle(s->handle);
    FreePreparsed(s);
    MyFree(s);
    return 0;
}

int EnumerateHidDevices(DeviceRecord* record, uint32_t index) {
    GUID guid;
    HidD_GetHidGuid(&guid);
    HDEVINFO set = SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return 0;
    int taken = 0;
    uint32_t remaining = index;
    SP_DEVICE_INTERFACE_DATA data = {};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data); i++) {
        char buffer[sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) + 300] = {};
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer);
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, sizeof buffer - 1, nullptr, nullptr)) continue;
        taken = OpenHidDevicePath(detail->DevicePath, record, &remaining);
        if (record && taken) break;
    }
    SetupDiDestroyDeviceInfoList(set);
    return taken;
}

DeviceRecord* OpenHidComms(uint16_t vendorId, uint16_t productId, uint32_t index, lua_State* owner,
                           const char* manufacturer, const char* product, uint32_t reportId) {
    auto* r = static_cast<DeviceRecord*>(MyAllocMem(sizeof(DeviceRecord)));
    if (!r) return nullptr;
    memset(r, 0, sizeof *r);
    r->vendorId = vendorId;
    r->productId = productId;
    snprintf(r->manufacturer, sizeof r->manufacturer, "%s", manufacturer ? manufacturer : "");
    snprintf(r->product, sizeof r->product, "%s", product ? product : "");
    if (!EnumerateHidDevices(r, index)) {
        MyFree(r);
        return nullptr;
    }
    r->writeSend = r->writeRing;
    r->writeFill = r->writeRing;
    r->writeEnd = r->writeRing + DeviceRingSize;
    r->writeChunk = 512;
    r->owner = owner;
    r->reportId = reportId & 0xFF;
    r->hidState = 1;
    r->stop = -1;
    // The first input report, kept at the ring's start until the first write.
    if (r->inputReportLength && r->inputReportLength <= DeviceRingSize) {
        uint8_t report[DeviceRingSize] = {};
        report[0] = static_cast<uint8_t>(r->reportId);
        if (HidD_GetInputReport(r->readHandle, report, r->inputReportLength))
            memcpy(r->writeRing, report, r->inputReportLength);
        else
            r->writeRing[0] = 0;
    }
    StartDeviceThreads(r, true);
    return r;
}

bool HidArrayFromReport(const uint8_t* report, uint32_t length, const HidValueSlot& slot, uint8_t* out,
                        uint32_t bytes) {
    uint32_t start = static_cast<uint32_t>(slot.bytePosition) + 1;   // after the report id
    if (slot.bytePosition < 0 || slot.bitPosition < 0 || slot.bitPosition > 7 || start + bytes > length) return false;
    for (uint32_t i = 0; i < bytes; i++) {
        uint32_t low = report[start + i];
        uint32_t high = start + i + 1 < length ? report[start + i + 1] : 0;
        out[i] = static_cast<uint8_t>(((high << 8 | low) >> slot.bitPosition) & 0xFF);
    }
    return true;
}

void UnpackHidValues(const uint8_t* bytes, uint32_t byteCount, const HidValueSlot& s, uint32_t result[16]) {
    int count = s.reportCount < 16 ? s.reportCount : 16;
    bool negative = s.logicalMinimum < 0;
    for (int i = 0; i < count; i++) {
        uint32_t value = 0;
        for (int b = 0; b < s.bitSize; b++) {
            uint32_t bit = static_cast<uint32_t>(i * s.bitSize + b);
            if (bit / 8 < byteCount && (bytes[bit / 8] >> (bit % 8) & 1)) value |= 1u << b;
        }
        result[i] = static_cast<uint32_t>(SignExtend(value, s.bitSize, negative) - s.logicalMinimum);
    }
}

int DecodeHidReport(DeviceRecord* record, int mode, uint8_t usage, const uint8_t* report, uint32_t reportLength,
                    int reportType, uint32_t result[16]) {
    memset(result, 0, 16 * sizeof(uint32_t));
    DeviceRecord* r = AcquireDevice(record);
    if (!r) return 0;
    auto* pp = static_cast<PHIDP_PREPARSED_DATA>(r->preparsedData);
    uint32_t length = r->inputReportLength;
    if (!pp || !length || length > DeviceRingSize || !report) {
        ReleaseDevice(r);
        return 0;
    }
    // The library reads a whole report: a shorter one is padded with zeros.
    char padded[DeviceRingSize] = {};
    memcpy(padded, report, reportLength < length ? reportLength : length);
    auto type = static_cast<HIDP_REPORT_TYPE>(reportType);
    int answer = 16;
    if (mode) {
        USAGE usages[512];
        ULONG count = 512;
        if (HidP_GetUsages(type, 9, 0, usages, &count, pp, padded, length) == HIDP_STATUS_SUCCESS)
            for (ULONG i = 0; i < count && i < 512; i++)
                if (usages[i] >= 1 && usages[i] <= 512) result[(usages[i] - 1) / 32] |= 1u << ((usages[i] - 1) % 32);
        answer = 8;
    } else {
        USAGE page = usage >= 0x80 ? 2 : 1;
        int slot = HidSlotOfUsage(usage);
        if (slot < 0) {
            LONG scaled = 0;
            if (HidP_GetScaledUsageValue(type, page, 0, usage, &scaled, pp, padded, length) == HIDP_STATUS_SUCCESS)
                result[0] = static_cast<uint32_t>(scaled);
        } else {
            const HidValueSlot& s = r->slots[slot];
            if (s.reportCount <= 1) {
                ULONG raw = 0;
                if (s.bitSize >= 1 && s.bitSize <= 31 &&
                    HidP_GetUsageValue(type, page, 0, usage, &raw, pp, padded, length) == HIDP_STATUS_SUCCESS)
                    result[0] = static_cast<uint32_t>(SignExtend(raw, s.bitSize, s.logicalMinimum < 0) - s.logicalMinimum);
            } else if (s.bitSize >= 1 && s.bitSize <= 31) {
                uint32_t bytes = (s.reportCount * s.bitSize + 7) / 8;
                uint8_t array[256] = {};
                if (bytes <= 256) {
                    bool got = HidP_GetUsageValueArray(type, page, 0, usage, reinterpret_cast<PCHAR>(array),
                                                       static_cast<USHORT>(bytes), pp, padded,
                                                       length) == HIDP_STATUS_SUCCESS;
                    if (!got) got = HidArrayFromReport(reinterpret_cast<uint8_t*>(padded), length, s, array, bytes);
                    if (got) UnpackHidValues(array, bytes, s, result);
                }
            }
        }
    }
    ReleaseDevice(r);
    return answer;
}

void OnDeviceChange(WPARAM event, LPARAM header) {
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return;
    auto* h = reinterpret_cast<const DEV_BROADCAST_HDR*>(header);
    if (!h || h->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
    auto* d = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(h);
    // The name within the broadcast's own size.
    char path[260] = {};
    size_t room = h->dbch_size > offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name)
                      ? h->dbch_size - offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name)
                      : 0;
    size_t n = 0;
    while (n < room && n < sizeof path - 1 && d->dbcc_name[n]) {
        path[n] = d->dbcc_name[n];
        n++;
    }
    bool arrival = event == DBT_DEVICEARRIVAL;
    uint8_t state = arrival ? 3 : 2;
    DeviceRecord* found = nullptr;
    if (DeviceList) {
        EnterCriticalSection(&DeviceListLock);
        for (DeviceRecord* r = DeviceList; r && !found; r = r->next)
            // By name alone: a removal acknowledged through com.connected
            // leaves state 0, and the arrival must still find the record.
            if (_stricmp(r->name, path) == 0) found = r;
        if (found) {
            found->hidState = state;
            InterlockedIncrement(&found->users);
        }
        LeaveCriticalSection(&DeviceListLock);
    }
    if (found) {
        RaiseHidConnection(found, state);   // LuaEventLock only after the list walk
        ReleaseDevice(found);
    }
    bool logging = LogOn(13) || LogOn(25);
    if (!arrival) {
        if (logging) {
            WriteLogLine("***** This device has been removed:");
            LogF("Device at \"%s\"", path);
        }
        return;
    }
    if (logging) {
        WriteLogLine("***** A device has been attached!");
        OpenHidDevicePath(path, nullptr, nullptr);
    }
    uint32_t now = TickNow;   // the scan itself refreshes the tick
    if (RescanDone && now - LastRescanTick < 201) return;
    RescanDone = true;
    LastRescanTick = now;
    WriteLogLine("--------------------------------------------------------------------");
    WriteLogLine("***** HID USB device reconnected: re-initialising TAVRIX connections");
    InitAxisScanning(1, "CheckDeviceChange");
}
