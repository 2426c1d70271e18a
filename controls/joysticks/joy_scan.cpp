#define DIRECTINPUT_VERSION 0x0800
#include "controls/joysticks/joy_scan.h"

#include <windows.h>
#include <dinput.h>
#include <dinputd.h>
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "controls/buttons/button_scan.h"
#include "controls/joysticks/joy_letters.h"
#include "controls/joysticks/joy_poll.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "core/window/main_window.h"

JoystickProductRecord JoystickProducts[MaxJoystickProducts];
int JoystickProductCount;
JoystickCandidate JoystickCandidates[MaxJoystickCandidates];
int JoystickCandidateCount;
uint16_t JoystickIdsInUse;
uint16_t RegistryJoystickIds;
uint16_t ConflictReported;
int32_t JoystickConflict[16];
int32_t JoystickProductOf[16];
int32_t JoystickCandidateOf[16];
bool ScanPending = true;
bool RegistryUseCurrentUser;

namespace {

struct DirectInputConfig {
    GUID instance;
    char typeName[33];
    uint32_t buttons;
    uint32_t flags;
    JOYREGHWVALUES values;   // 92 bytes: ranges, four hats, calibration flags
    bool taken;
};

DirectInputConfig Configs[MaxDirectInputConfigs];
int ConfigCount;
IDirectInput8A* DirectInput;
HANDLE ScanReport = INVALID_HANDLE_VALUE;

const char Dashes[] = "-------------------------------------------------------------------";
const char CalibrationKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\DirectInput\\VID_%04X&PID_%04X\\Calibration\\";
const char OemKey[] = "SYSTEM\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM\\VID_%04X&PID_%04X";

bool Log25() { return LogOn(25); }

struct ResultName {
    uint32_t code;
    const char* name;
};

const char* NameOf(HRESULT hr, const ResultName* names, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (names[i].code == static_cast<uint32_t>(hr)) return names[i].name;
    return "Unknown Error";
}

void ErrorLine(const char* operation, const char* path) {
    DWORD e = GetLastError();
    if (Log25()) LogF("Error %lu [%08lX] returned on %s (%s)", e, e, operation, path);
}

std::string WideText(const wchar_t* text, size_t most) {
    char out[260] = {};
    size_t n = wcsnlen(text, most);
    WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(n), out, sizeof out - 1, nullptr, nullptr);
    return out;
}

HKEY Root() { return RegistryUseCurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

void InsertCandidate(int product, int at) {
    memmove(&JoystickCandidates[at + 1], &JoystickCandidates[at],
            static_cast<size_t>(JoystickCandidateCount - at) * sizeof(JoystickCandidate));
    JoystickCandidateCount++;
    JoystickCandidates[at] = {};
    JoystickCandidates[at].registryEntry = -1;
    for (int p = product + 1; p < JoystickProductCount; p++) {
        JoystickProducts[p].firstCandidate++;
        JoystickProducts[p].lastCandidate++;
    }
    JoystickProducts[product].lastCandidate = at;
    if (JoystickProducts[product].firstCandidate > at) JoystickProducts[product].firstCandidate = at;
}

void FinishProductName(JoystickProductRecord& p) {
    size_t n = strlen(p.name);
    if (Log25()) {
        char hex[48] = {};
        for (size_t i = 0; i < 20 && i < n; i++) snprintf(hex + 2 * i, 3, "%02X", static_cast<unsigned char>(p.name[i]));
        LogF("OEMName found with length %d: '%s' (%s)", static_cast<int>(n), p.name, hex);
    }
    while (n && static_cast<unsigned char>(p.name[n - 1]) <= 32) p.name[--n] = 0;
}

bool ReadOemName(HKEY root, const char* key, JoystickProductRecord& p) {
    HKEY k;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    // The name is ours to bound: at most 255 bytes are kept, always terminated.
    DWORD size = 0, type = 0;
    LONG r = RegQueryValueExA(k, "OEMName", nullptr, &type, nullptr, &size);
    std::string name;
    if (r == ERROR_SUCCESS && size <= 65536) {
        name.assign(size + 1, '\0');
        r = RegQueryValueExA(k, "OEMName", nullptr, &type, reinterpret_cast<BYTE*>(&name[0]), &size);
    }
    RegCloseKey(k);
    if (r != ERROR_SUCCESS || name.empty()) return false;
    snprintf(p.name, sizeof p.name, "%.255s", name.c_str());
    FinishProductName(p);
    return true;
}

void ScanProductName(JoystickProductRecord& p) {
    char key[256];
    snprintf(key, sizeof key, OemKey, p.vendorId, p.productId);
    if (Log25()) LogF("   Finding name in \"%s%s\"", RegistryUseCurrentUser ? "HKCU\\" : "HKLM\\", key);
    HKEY first = Root();
    HKEY k;
    if (RegOpenKeyExA(first, key, 0, KEY_READ, &k) == ERROR_SUCCESS) {
        RegCloseKey(k);
    } else if (!RegistryUseCurrentUser) {
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) == ERROR_SUCCESS) {
            RegCloseKey(k);
            RegistryUseCurrentUser = true;
            WriteLogLine("Assuming running on Vista or later in compatibility mode!");
            first = HKEY_CURRENT_USER;
        }
    } else {
        if (Log25()) WriteLogLine("   Not in HKCU, checking HKLM");
        first = HKEY_LOCAL_MACHINE;
    }
    if (!ReadOemName(first, key, p))
        ReadOemName(first == HKEY_LOCAL_MACHINE ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, key, p);
    if (Log25()) LogF("   Joy Name = \"%s\"", p.name);
}

bool StateShowsValues(const DIJOYSTATE2& s) {
    DIJOYSTATE2 zero{}, centred{};
    for (auto& pov : centred.rgdwPOV) pov = 0xFFFFFFFF;
    return memcmp(&s, &zero, sizeof s) != 0 && memcmp(&s, &centred, sizeof s) != 0;
}

void CsvField(std::string& line, const char* text) {
    // A name with a comma or a quote stays one field.
    if (!strpbrk(text, ",\"\r\n")) {
        line += text;
        return;
    }
    line += '"';
    for (const char* p = text; *p; p++) {
        if (*p == '"') line += '"';
        line += *p;
    }
    line += '"';
}

}  // namespace

void GuidText(const GUID& g, char* text, size_t size) {
    snprintf(text, size, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(g.Data1),
             g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
             g.Data4[7]);
}

bool GuidIsNull(const GUID& g) {
    static const GUID Null{};
    return IsEqualGUID(g, Null) != 0;
}

bool ParseGuidText(const char* text, GUID* guid) {
    if (!text || !text[0]) return false;
    const char* p = text + 1;
    auto group = [&p](int digits, uint32_t* value) {
        uint32_t v = 0;
        int n = 0;
        for (; n < digits; n++, p++) {
            char c = *p;
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) break;
            v = (v << 4) | static_cast<uint32_t>(d);
        }
        *value = v;
        return *p != 0 || n == digits;
    };
    auto dash = [&p]() {
        if (*p != '-') return false;
        p++;
        return true;
    };
    GUID g{};
    uint32_t v;
    if (!group(8, &v)) return false;
    g.Data1 = v;
    if (!dash() || !group(4, &v)) return false;
    g.Data2 = static_cast<uint16_t>(v);
    if (!dash() || !group(4, &v)) return false;
    g.Data3 = static_cast<uint16_t>(v);
    if (!dash()) return false;
    for (int i = 0; i < 2; i++) {
        if (!group(2, &v)) return false;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    if (!dash()) return false;
    for (int i = 2; i < 8; i++) {
        if (!*p) return false;
        group(2, &v);
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    *guid = g;
    return true;
}

void ListHidInterfaces(void (*each)(const char* path)) {
    GUID hid;
    HidD_GetHidGuid(&hid);
    HDEVINFO set = SetupDiGetClassDevsA(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hid, i, &data); i++) {
        DWORD need = 0;
        SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &need, nullptr);
        if (need < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) || need > 65536) continue;
        auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(calloc(1, need + 2));
        if (!detail) {
            WriteLogLine("Failed to obtain enough memory!");
            break;
        }
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, need, nullptr, nullptr)) each(detail->DevicePath);
        free(detail);
    }
    SetupDiDestroyDeviceInfoList(set);
}

void (*HidInterfaceLister)(void (*each)(const char* path)) = ListHidInterfaces;

void ReleaseJoystickDevices() {
    LockJoystickDevices();
    ReleaseAllJoystickDevices();
    if (DirectInput) DirectInput->Release();
    DirectInput = nullptr;
    ConfigCount = 0;
    UnlockJoystickDevices();
}

void InitAxisScanning(int force, const char* caller) {
    InterlockedIncrement(&AxisPollSuspendCount);
    // Plug-in threads are not suspended: they never touch the devices (the device
    // lock and the suspend count keep the pollers out), and a thread stopped
    // while it holds the heap or the log would hang this thread.
    if (!ScanPending) {
        if (!force) {
            InterlockedDecrement(&AxisPollSuspendCount);
            return;
        }
        ReleaseJoystickDevices();
    }
    ScanPending = false;
    if (Log25()) {
        WriteLogLine("#### Initialising Dlrectinput Axis Scanning ...");
        LogF("   (Entry from %s)", caller ? caller : "");
    }
    JoystickProductCount = JoystickCandidateCount = ConfigCount = 0;
    memset(JoystickConflict, 0, sizeof JoystickConflict);
    ConflictReported = RegistryJoystickIds = JoystickIdsInUse = 0;
    WriteLogLine("---------------------- Joystick Device Scan -----------------------");
    HidInterfaceLister(ScanHidDevices);
    WriteLogLine(Dashes);
    WriteJoyScanCsv(0, "HIDscanning completed");
    ScanJoystickRegistry();
    WriteJoyScanCsv(0, "REGscanning completed");
    ImportUserDevices();
    WriteJoyScanCsv(0, "User settings imported");
    ReportJoystickAcquisition();
    WriteJoyScanCsv(1, "Values matched and decided");
    MakeJoyNamesSection();
    // The axes' settle counts restart from 7 here once the axis assignments exist.
    InterlockedDecrement(&AxisPollSuspendCount);
    if (Log25()) WriteLogLine("#### Completed Dlrectinput Axis Scanning");
}

namespace {

int ClassifyHidDevice(HANDLE device, const char* path) {
    PHIDP_PREPARSED_DATA data = nullptr;
    if (!HidD_GetPreparsedData(device, &data)) {
        ErrorLine("HidD_GetPreparsedData: ", path);
        return 0;
    }
    HIDP_CAPS caps{};
    NTSTATUS status = HidP_GetCaps(data, &caps);
    HidD_FreePreparsedData(data);
    if (status != HIDP_STATUS_SUCCESS) {
        ErrorLine("HidP_GetCaps: ", path);
        return 0;
    }
    int t = caps.UsagePage * 256 + caps.Usage;
    if ((t == 0x104 || t == 0x105 || t == 0x10C) && Log25()) {
        LogF("Checking: %s", path);
        LogF("   Usage=%d, UsagePage=%d, =%s", caps.Usage, caps.UsagePage,
             t == 0x10C ? "Flight Mode Switch" : "Game Controller");
    }
    return t == 0x104 || t == 0x105;
}

}  // namespace

void ScanHidDevices(const char* path) {
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ErrorLine("CreateFile: ", path);
        return;
    }
    char ignore[256] = {};
    ReadIniKey("JoyNames", "IgnoreDevice", "", ignore, 255, IniFilePath);
    unsigned long ignoreVendor = strtoul(ignore, nullptr, 16), ignoreProduct = 0;
    if (const char* comma = strchr(ignore, ',')) ignoreProduct = strtoul(comma + 1, nullptr, 16);
    if (!ClassifyHidDevice(h, path)) {
        CloseHandle(h);
        return;
    }
    // The strings come from the device: read into a bounded buffer, always terminated.
    wchar_t text[256];
    memset(text, 0, sizeof text);
    if (HidD_GetProductString(h, text, sizeof text - sizeof(wchar_t))) {
        LogF("Product= %s", WideText(text, 255).c_str());
    } else {
        ErrorLine("HidD_GetProductString: ", path);
        WriteLogLine("Product= <not readable at this time: maybe device disconnected?>");
    }
    memset(text, 0, sizeof text);
    if (HidD_GetManufacturerString(h, text, sizeof text - sizeof(wchar_t)) && text[0])
        LogF("   Manufacturer= %s", WideText(text, 255).c_str());
    memset(text, 0, sizeof text);
    if (HidD_GetSerialNumberString(h, text, sizeof text - sizeof(wchar_t)) && text[0])
        LogF("   Serial Number= %s", WideText(text, 255).c_str());
    HIDD_ATTRIBUTES a{};
    a.Size = sizeof a;
    if (!HidD_GetAttributes(h, &a)) {
        ErrorLine("HidD_GetAttributes: ", path);
        CloseHandle(h);
        return;
    }
    LogF("   Vendor=%04X, Product=%04X (Version %d.%d)", a.VendorID, a.ProductID, a.VersionNumber >> 8,
         a.VersionNumber & 0xFF);
    if (ignoreVendor && ignoreVendor == a.VendorID && (ignoreProduct == 0 || ignoreProduct == a.ProductID)) {
        LogF("**** Ignoring device with VendorId=%.4X, ProductId=%.4X ****", a.VendorID, a.ProductID);
        CloseHandle(h);
        return;
    }
    if (JoystickProductCount >= MaxJoystickProducts) {
        WriteLogLine("### ERROR: Too many devices! ###");
        CloseHandle(h);
        return;
    }
    JoystickProductRecord& next = JoystickProducts[JoystickProductCount];
    next = {};
    next.firstCandidate = JoystickCandidateCount;
    next.lastCandidate = JoystickCandidateCount - 1;
    if (ListDirectInputDevices(a.VendorID, a.ProductID)) {
        for (int p = 0; p < JoystickProductCount; p++)
            if (JoystickProducts[p].vendorId == a.VendorID && JoystickProducts[p].productId == a.ProductID)
                JoystickProducts[p].interfaceCount++;
    } else {
        next.vendorId = a.VendorID;
        next.productId = a.ProductID;
        next.interfaceCount = 1;
        JoystickProductCount++;
    }
    CloseHandle(h);
}

int ListDirectInputDevices(uint16_t vendorId, uint16_t productId) {
    if (!DirectInput) {
        HRESULT hr = DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                        reinterpret_cast<void**>(&DirectInput), nullptr);
        if (FAILED(hr) || !DirectInput) {
            static const ResultName Names[] = {{0x80070481, "Beta Dinput Version!"}, {0x80070057, "Invalid Param"},
                                               {0x8007047E, "Old Dinput Version"}, {0x8007000E, "Out of Memory"}};
            if (Log25()) LogF("*** JOY ERROR: DxCreate returned '%s'", NameOf(hr, Names, 4));
            DirectInput = nullptr;
            return 1;
        }
    }
    if (ConfigCount == 0) {
        IDirectInputJoyConfig8* config = nullptr;
        if (FAILED(DirectInput->QueryInterface(IID_IDirectInputJoyConfig8, reinterpret_cast<void**>(&config))) ||
            !config) {
            WriteLogLine("*** JOY ERROR: Can't get interface for this device!");
            return 1;
        }
        for (UINT id = 0; id < 64 && ConfigCount < MaxDirectInputConfigs; id++) {
            DIJOYCONFIG c{};
            c.dwSize = sizeof c;
            if (FAILED(config->GetConfig(id, &c, DIJC_GUIDINSTANCE | DIJC_REGHWCONFIGTYPE))) continue;
            DirectInputConfig& r = Configs[ConfigCount++];
            r = {};
            r.instance = c.guidInstance;
            snprintf(r.typeName, sizeof r.typeName, "%s", WideText(c.wszType, 32).c_str());
            r.buttons = c.hwc.hws.dwNumButtons;
            r.flags = c.hwc.hws.dwFlags;
            r.values = c.hwc.hwv;
        }
        config->Release();
    }
    char product[24];
    snprintf(product, sizeof product, "VID_%04X&PID_%04X", vendorId, productId);
    int result = 0;
    bool first = true;
    JoystickProductRecord& next = JoystickProducts[JoystickProductCount];
    for (int i = 0; i < ConfigCount; i++) {
        DirectInputConfig& r = Configs[i];
        if (strcmp(r.typeName, product) != 0) continue;
        if (r.taken) {
            result = 1;
            continue;
        }
        if (JoystickCandidateCount >= MaxJoystickCandidates) break;
        if (first) {
            LogF("   GUIDs returned for product: %s:", product);
            next.firstCandidate = JoystickCandidateCount;
            first = false;
        }
        char guid[48];
        GuidText(r.instance, guid, sizeof guid);
        LogF("%s%s%s", "      ", "GUID= ", guid);
        const JOYRANGE& range = r.values.jrvHardware;
        LogF("      Details: Btns=%u, POVs=(%u, %u, %u, %u), Cal=x%08X, Max=R%u,U%u,V%u,X%u,Y%u,Z%u",
             static_cast<unsigned>(r.buttons), static_cast<unsigned>(r.values.dwPOVValues[0]),
             static_cast<unsigned>(r.values.dwPOVValues[1]), static_cast<unsigned>(r.values.dwPOVValues[2]),
             static_cast<unsigned>(r.values.dwPOVValues[3]), static_cast<unsigned>(r.values.dwCalFlags),
             static_cast<unsigned>(range.jpMax.dwR), static_cast<unsigned>(range.jpMax.dwU),
             static_cast<unsigned>(range.jpMax.dwV), static_cast<unsigned>(range.jpMax.dwX),
             static_cast<unsigned>(range.jpMax.dwY), static_cast<unsigned>(range.jpMax.dwZ));
        JoystickCandidate& c = JoystickCandidates[JoystickCandidateCount];
        c = {};
        c.registryEntry = -1;
        c.hidGuid = r.instance;
        c.buttonCount = r.buttons;
        static const JOYREGHWVALUES NoValues{};
        c.valuesOk = (r.buttons == 0 && memcmp(&r.values, &NoValues, sizeof NoValues) == 0) ? 0 : 255;
        next.lastCandidate = JoystickCandidateCount++;
        r.taken = true;
    }
    return result;
}

int AcquireJoystick(const GUID& instance, int joystick) {
    if (!DirectInput) return 0;
    IDirectInputDevice8A* device = nullptr;
    if (FAILED(DirectInput->CreateDevice(instance, &device, nullptr)) || !device) return 0;
    HRESULT hr = device->SetCooperativeLevel(MainWindowHandle, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    if (FAILED(hr) && Log25()) {
        static const ResultName Names[] = {{0x80070015, "Not initialized"}, {0x80070057, "Invalid Param"},
                                           {0x80070006, "Handle?"}};
        LogF("*** JOY ERROR: SetCoopLevel for Joy #%d returned '%s'", joystick, NameOf(hr, Names, 3));
    }
    hr = device->SetDataFormat(&c_dfDIJoystick2);
    if (FAILED(hr) && Log25()) {
        static const ResultName Names[] = {{0x80070015, "Not initialized"}, {0x80070057, "Invalid Param"},
                                           {0x800700AA, "Acquired!"}};
        LogF("*** JOY ERROR: SetDataFormat for Joy #%d returned '%s'", joystick, NameOf(hr, Names, 3));
    }
    hr = device->Acquire();
    if (FAILED(hr)) {
        if (Log25()) LogF("   Acquire failed, return = %08lX", static_cast<unsigned long>(hr));
        device->Release();
        return 0;
    }
    if (Log25()) WriteLogLine("   Acquired device, GetDeviceState to check values");
    int result = 1;
    DIJOYSTATE2 s{};
    hr = device->GetDeviceState(sizeof s, &s);
    if (SUCCEEDED(hr)) {
        if (StateShowsValues(s)) result = -1;
    } else if (Log25()) {
        LogF("*** JOY ERROR: GetDeviceState returned '%s'", DirectInputErrorName(hr));
    }
    if (joystick < 0) {
        device->Unacquire();
        device->Release();
    } else {
        JoystickDevice[joystick] = device;
    }
    return result;
}

void ScanJoystickRegistry() {
    for (int p = 0; p < JoystickProductCount; p++) {
        JoystickProductRecord& product = JoystickProducts[p];
        if (Log25()) LogF("****** Registry scanning: VID=%04X, PID=%04X ******", product.vendorId, product.productId);
        char base[300];
        snprintf(base, sizeof base, CalibrationKey, product.vendorId, product.productId);
        HKEY k;
        bool present = false;
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
            if (!present && RegOpenKeyExA(root, base, 0, KEY_READ, &k) == ERROR_SUCCESS) {
                RegCloseKey(k);
                present = true;
            }
        if (!present) {
            if (Log25()) LogF("   Ignoring device!: no HKCU or HKLM key '%s'", base);
            continue;
        }
        for (int n = 0; n < 100; n++) {
            char key[320];
            snprintf(key, sizeof key, "%s%d", base, n);
            if (RegOpenKeyExA(Root(), key, 0, KEY_READ | KEY_WRITE, &k) != ERROR_SUCCESS) {
                if (RegistryUseCurrentUser) break;
                if (Log25()) WriteLogLine("   Missing key on HKLM? Trying HKCU (Vista or W7 in XP compatibility mode?) ...");
                if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ | KEY_WRITE, &k) != ERROR_SUCCESS) break;
                RegistryUseCurrentUser = true;
                WriteLogLine("Assuming running on Vista or later in compatibility mode!");
            }
            if (Log25()) LogF("Trying: \"%s%s\"", RegistryUseCurrentUser ? "HKCU\\" : "HKLM\\", key);
            GUID value{};
            DWORD size = sizeof value, type = 0;
            if (RegQueryValueExA(k, "GUID", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
                size != sizeof value) {
                RegCloseKey(k);
                continue;
            }
            char text[48];
            GuidText(value, text, sizeof text);
            if (Log25()) {
                WriteLogLine("   ... and a \"GUID\" value");
                LogF("%s%s%s", "   ", "GUID= ", text);
            }
            int found = -1;
            for (int c = product.firstCandidate; c <= product.lastCandidate && found < 0; c++)
                if (IsEqualGUID(JoystickCandidates[c].hidGuid, value) || IsEqualGUID(JoystickCandidates[c].iniGuid, value))
                    found = c;
            if (found >= 0) {
                JoystickCandidates[found].confirmed = 255;
            } else {
                if (Log25()) WriteLogLine("       NB: not valid for this device according to GetConfig!");
                if (JoystickCandidateCount >= MaxJoystickCandidates) {
                    RegCloseKey(k);
                    continue;
                }
                found = product.lastCandidate + 1;
                if (product.firstCandidate > product.lastCandidate) found = product.firstCandidate;
                InsertCandidate(p, found);
            }
            JoystickCandidate& c = JoystickCandidates[found];
            c.registryGuid = value;
            c.registryEntry = n;
            int32_t id = 0;
            size = sizeof id;
            if (RegQueryValueExA(k, "Joystick Id", nullptr, &type, reinterpret_cast<BYTE*>(&id), &size) == ERROR_SUCCESS &&
                size == sizeof id) {
                static const char* const Suffix[] = {"st", "nd", "rd"};
                if (Log25())
                    LogF("   %d%s registry entry has Joystick ID=%d%s", n + 1, n < 3 ? Suffix[n] : "th", id,
                         id >= 16 || id < 0 ? " (Ignored)" : "");
                if (id >= 0 && id < 16) {
                    c.registryId = id + 1;
                    if (RegistryJoystickIds & (1u << id))
                        LogF("   WARNING: Joystick ID %d is duplicated in Registry", id);
                    else
                        RegistryJoystickIds |= static_cast<uint16_t>(1u << id);
                }
            }
            RegCloseKey(k);
            if (Log25()) WriteLogLine("   Attempting to acquire this device for checking ...");
            int acquired = AcquireJoystick(value, -1);
            if (acquired) c.confirmed = 255;
            if (acquired < 0) c.readsOk = 255;
            if (Log25()) WriteLogLine("   ... Okay so far");
        }
        ScanProductName(product);
    }
    if (Log25()) WriteLogLine(Dashes);
}

int WriteRegistryJoystickId(int product, int candidate) {
    JoystickCandidate& c = JoystickCandidates[candidate];
    if (c.registryEntry < 0 || c.iniId <= 0) return 0;
    char key[320];
    snprintf(key, sizeof key, CalibrationKey, JoystickProducts[product].vendorId, JoystickProducts[product].productId);
    snprintf(key + strlen(key), sizeof key - strlen(key), "%d", c.registryEntry);
    HKEY k;
    if (RegOpenKeyExA(Root(), key, 0, KEY_READ | KEY_WRITE, &k) != ERROR_SUCCESS) return 0;
    DWORD id = static_cast<DWORD>(c.iniId - 1);
    LONG r = RegSetValueExA(k, "Joystick Id", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&id), sizeof id);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS) return 0;
    c.registryId = c.iniId;
    return 1;
}

void ReportJoystickAcquisition() {
    JoystickIdsInUse = 0;
    bool reported = false;
    LockJoystickDevices();
    for (int p = 0; p < JoystickProductCount; p++) {
        JoystickProductRecord& product = JoystickProducts[p];
        if (product.firstCandidate > product.lastCandidate) continue;
        for (int i = product.firstCandidate; i <= product.lastCandidate; i++) {
            JoystickCandidate& c = JoystickCandidates[i];
            c.scoreFlags = static_cast<uint8_t>((c.confirmed ? 16 : 0) | (c.readsOk ? 8 : 0) | (c.valuesOk ? 4 : 0) |
                                                (IsEqualGUID(c.registryGuid, c.hidGuid) ? 2 : 0) |
                                                (GuidIsNull(c.hidGuid) ? 1 : 0));
            if ((c.scoreFlags & 30) == 30) {
                c.good = 255;
                product.goodCount++;
            }
        }
        if (product.goodCount < product.interfaceCount)
            for (int i = product.firstCandidate; i <= product.lastCandidate; i++) {
                JoystickCandidate& c = JoystickCandidates[i];
                if (c.good != 255 && (c.scoreFlags & 16)) c.good = (c.scoreFlags & 15) >= 5 ? 63 : 0;
            }
        if (product.goodCount < product.interfaceCount)
            for (int i = product.firstCandidate; i <= product.lastCandidate; i++) {
                JoystickCandidate& c = JoystickCandidates[i];
                if (c.good != 63) continue;
                c.good = product.goodCount < product.interfaceCount ? 127 : 126;
                product.goodCount++;
            }
        for (int i = product.firstCandidate; i <= product.lastCandidate; i++) {
            JoystickCandidate& c = JoystickCandidates[i];
            if (c.good < 64) continue;
            int ini = c.iniId - 1, reg = c.registryId - 1;
            uint16_t taken = RegistryJoystickIds | JoystickIdsInUse;
            const char* status;
            if (ini >= 0 && ini != reg) {
                if (taken & (1u << ini)) {
                    status = "registry entry used";
                    if (reg >= 0) JoystickConflict[reg] = c.iniId;
                } else {
                    status = WriteRegistryJoystickId(p, i) ? "fixed" : "registry entry used";
                }
            } else if (ini >= 0) {
                status = "okay";
            } else if (reg >= 0 && !(JoystickIdsInUse & (1u << reg))) {
                c.iniId = c.registryId;
                status = "okay";
            } else {
                int free = -1;
                for (int n = 0; n < 16 && free < 0; n++)
                    if (!(taken & (1u << n))) free = n;
                if (free < 0) {
                    c.good = 0;
                    continue;
                }
                c.iniId = free + 1;
                status = WriteRegistryJoystickId(p, i) ? "fixed" : "registry entry used";
            }
            reg = c.registryId - 1;
            if (reg < 0) continue;
            int acquired = AcquireJoystick(c.registryGuid, reg);
            uint32_t most = EnableExtraButtons ? 128 : 32;
            JoystickButtonCount[reg] = static_cast<uint8_t>(c.buttonCount < most ? c.buttonCount : most);
            EnsureExtendedGroupRecords();
            LogF("Device %sacquired for use%s:", acquired ? "" : "NOT ",
                 !acquired ? " (GetDevice failed!)" : c.good == 126 ? " (as alternative possibility)" : "");
            if (strcmp(status, "registry entry used") == 0 && JoystickConflict[reg] && !(ConflictReported & (1u << reg))) {
                LogF("!!! ERROR: This device did have duplicated INI-set joy ID %d: assignments may need attention!",
                     JoystickConflict[reg] - 1);
                ConflictReported |= static_cast<uint16_t>(1u << reg);
            }
            char guid[48];
            GuidText(c.registryGuid, guid, sizeof guid);
            LogF("   Joystick ID = %d (Registry %s)", reg, status);
            LogF("   %d=%s", reg, product.name);
            LogF("   %d.GUID=%s", reg, guid);
            JoystickIdsInUse |= static_cast<uint16_t>(1u << reg);
            JoystickProductOf[reg] = p;
            JoystickCandidateOf[reg] = i;
            reported = true;
        }
    }
    UnlockJoystickDevices();
    if (reported) WriteLogLine(Dashes);
}

void WriteJoyScanCsv(int close, const char* title) {
    if (!JoyScanFile && !Log25()) return;
    if (ScanReport == INVALID_HANDLE_VALUE) {
        char path[MAX_PATH];
        ProgramFolderFile(path, sizeof path, "JoyScan.csv");
        ScanReport = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (ScanReport == INVALID_HANDLE_VALUE) return;
        const char header[] = "Good?, flags, VID, PID, Name, INIid, REGid, RegEntry, INIguid, REGguid, HIDguid, ValsOK?, ReadsOk?\r\n";
        DWORD written;
        WriteFile(ScanReport, header, sizeof header - 1, &written, nullptr);
    }
    std::string text = std::string("\r\n,,, ") + title + "\r\n\r\n";
    for (int p = 0; p < JoystickProductCount; p++) {
        const JoystickProductRecord& product = JoystickProducts[p];
        for (int i = product.firstCandidate; i <= product.lastCandidate; i++) {
            const JoystickCandidate& c = JoystickCandidates[i];
            char ini[48] = "{NULL}", reg[48] = "{NULL}", hid[48] = "{NULL}";
            if (!GuidIsNull(c.iniGuid)) GuidText(c.iniGuid, ini, sizeof ini);
            if (!GuidIsNull(c.registryGuid)) GuidText(c.registryGuid, reg, sizeof reg);
            if (!GuidIsNull(c.hidGuid)) GuidText(c.hidGuid, hid, sizeof hid);
            char head[64];
            snprintf(head, sizeof head, "%s, x%02X, x%04X, x%04X, ", c.good == 255 ? "Y" : c.good >= 64 ? "(Y)" : "N",
                     c.scoreFlags, product.vendorId, product.productId);
            text += head;
            CsvField(text, product.name);
            char tail[200];
            snprintf(tail, sizeof tail, ", %d, %d, %d, %s, %s, %s, %c, %c\r\n", c.iniId - 1, c.registryId - 1,
                     c.registryEntry, ini, reg, hid, c.valuesOk ? 'Y' : 'N', c.readsOk ? 'Y' : 'N');
            text += tail;
        }
    }
    DWORD written;
    WriteFile(ScanReport, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    if (close || JoystickProductCount == 0) {
        CloseHandle(ScanReport);
        ScanReport = INVALID_HANDLE_VALUE;
    }
}
