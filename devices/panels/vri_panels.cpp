#include "devices/panels/vri_panels.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "controls/buttons/button_table.h"
#include "controls/buttons/device_buttons.h"
#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "core/threads.h"
#include "devices/panels/vri_tables.h"
#include "devices/records/device_records.h"
#include "lua_host/events/event_nodes.h"
#include "lua_host/plugins/plugin_records.h"
#include "options_ui/framework/options_dialogs.h"

VriPort VriPortTable[VriPortCount];
volatile uint32_t VriRunFlag;

namespace {

constexpr uint16_t NoTerminator = 0xFFFF;
constexpr DWORD PartialSilenceMs = 100;   // an incomplete message older than this is dropped
constexpr DWORD StopWaitMs = 5000;

bool AnyThreadStarted;

void SendCommand(DeviceRecord* port, const char* text) {
    uint8_t message[8] = {};
    memcpy(message, text, strnlen(text, 8));
    QueueDeviceWrite(port, message, 8, WriteFromStartup);
}

// One whole 8-byte message from the port's own read ring; false when fewer
// bytes are held.
bool TakeMessage(DeviceRecord* port, uint8_t message[9]) {
    memset(message, 0, 9);
    return port && ReadDeviceRing(port, message, 8, 8, NoTerminator, true) == 8;
}

int32_t HeldBytes(DeviceRecord* port) {
    DeviceRecord* r = AcquireDevice(port);
    if (!r) return 0;
    int32_t held = r->readCount;
    ReleaseDevice(r);
    return held;
}

// Bytes short of a message that stay unchanged for PartialSilenceMs are
// stray: they are dropped so that the next message starts in step.
void DropStaleFragment(int index, int which, DeviceRecord* port) {
    VriPort& p = VriPortTable[index];
    int32_t held = HeldBytes(port);
    uint32_t now = GetTickCount();
    if (held <= 0 || held >= 8) {
        p.partialCount[which] = 0;
        return;
    }
    if (held != p.partialCount[which]) {
        p.partialCount[which] = held;
        p.partialSince[which] = now;
        return;
    }
    if (now - p.partialSince[which] < PartialSilenceMs) return;
    uint8_t scrap[8];
    int dropped = ReadDeviceRing(port, scrap, 0, held, NoTerminator, true);
    p.partialCount[which] = 0;
    LogF("VRI port %d: incomplete message of %d bytes from the %s dropped", index + 1, dropped,
         which ? "driver port" : "panel");
}

bool StartsWithCmd(const uint8_t message[9]) { return memcmp(message, "CMD", 3) == 0; }

void RaiseVriReadEvents(DeviceRecord* port, const uint8_t message[9]) {
    if (fInOptions || !LuaEventTypeUsed[EvVriRead] || !PluginLocksReady()) return;
    uint32_t number = DeviceHandleNumber(port);
    if (!number) return;
    EnterCriticalSection(&LuaEventLock);
    for (LuaEventNode* n = LuaEventLists[EvVriRead]; n; n = n->nextOfKind)
        if (n->u.vri.handle == number) {
            memcpy(n->u.vri.message, message, 8);
            n->u.vri.message[8] = 0;
            n->pending |= 1;
        }
    LeaveCriticalSection(&LuaEventLock);
}

// The value of a [VRInsight.<code>] relay key as 0 absent, 1 NO, 2 YES, 3 FILTER.
int RelayMode(const char* section, const char* key) {
    char value[64];
    ReadIniKey(section, key, "", value, sizeof value, IniFilePath);
    if (_strnicmp(value, "NO", 2) == 0) return 1;
    if (_strnicmp(value, "YES", 3) == 0) return 2;
    if (_strnicmp(value, "FILTER", 6) == 0) return 3;
    return 0;
}

void ApplyRelayMode(VriPort& p, int mode, uint8_t noBit, uint8_t filterBit, const char* section, const char* prefix,
                    VriFilterList* list) {
    if (mode == 1) p.relayFlags |= noBit;
    else if (mode == 2) p.relayFlags &= static_cast<uint8_t>(~noBit);
    else if (mode == 3) {
        // FILTER opens the direction its own list filters.
        ReadVriFilterList(section, prefix, list);
        p.relayFlags &= static_cast<uint8_t>(~filterBit);
    }
}

void PanelMessage(int index, const uint8_t message[9]) {
    VriPort& p = VriPortTable[index];
    IdentifyVriDevice(index, message);
    if (TrapVriCommand(message, p.deviceType)) return;
    QueueSharedPortMessage(p.device, message);
    RaiseVriReadEvents(p.device, message);
    if (!p.driver) return;
    if ((p.relayFlags & 2) && !StartsWithCmd(message)) return;
    if (MatchVriFilter(&p.readFilter, p.readFilter.count, message)) QueueDeviceWrite(p.driver, message, 8, WriteFromVriDriver);
}

void DriverMessage(int index, const uint8_t message[9]) {
    VriPort& p = VriPortTable[index];
    QueueSharedPortMessage(p.driver, message);
    RaiseVriReadEvents(p.driver, message);
    if ((p.relayFlags & 1) && !StartsWithCmd(message)) return;
    if (MatchVriFilter(&p.writeFilter, p.writeFilter.count, message)) QueueDeviceWrite(p.device, message, 8, WriteFromDevice);
}

// Handshake steps 2 and 3: a reply moves on; silence goes back to "CMDCON"
// at most four times in the thread's life.
bool RetryAfter(VriPort& p, uint32_t now, DWORD wait) {
    if (now - p.stateTime < wait || p.retries >= 4) return false;
    p.handshakeState = 1;
    p.retries++;
    return true;
}

void Handshake(int index) {
    VriPort& p = VriPortTable[index];
    uint32_t now = GetTickCount();
    uint8_t message[9];
    switch (p.handshakeState) {
    case 0:
        if (VRIDisableCMDRST == 1) {
            p.stateTime = now - 1200;
        } else {
            SendCommand(p.device, "CMDRST");
            p.stateTime = now;
        }
        p.handshakeState = 1;
        break;
    case 1:
        if (now - p.stateTime >= 1200) {
            SendCommand(p.device, "CMDCON");
            p.stateTime = now;
            p.handshakeState = 2;
        }
        break;
    case 2:
        if (TakeMessage(p.device, message)) {
            SendCommand(p.device, "CMDFUN");
            p.stateTime = now;
            p.handshakeState = 3;
        } else {
            RetryAfter(p, now, 500);
        }
        break;
    case 3:
        if (TakeMessage(p.device, message)) {
            SendCommand(p.device, "CMDVER");
            IdentifyVriDevice(index, message);
            p.stateTime = now;
            p.handshakeState = 4;
        } else {
            RetryAfter(p, now, 1000);
        }
        break;
    case 4:
        if (TakeMessage(p.device, message) || now - p.stateTime >= 1000) {
            SendCommand(p.device, "CMDFR");
            p.stateTime = now;
            p.handshakeState = 5;
        }
        break;
    default: break;
    }
}

void Relay(int index) {
    VriPort& p = VriPortTable[index];
    // Only whole messages keep the loop going: stray bytes short of a
    // message wait for the next pass (and are dropped when they stay).
    for (;;) {
        bool any = false;
        uint8_t message[9];
        if (TakeMessage(p.device, message)) {
            PanelMessage(index, message);
            any = true;
        }
        if (p.driver && TakeMessage(p.driver, message)) {
            DriverMessage(index, message);
            any = true;
        }
        if (!any || !VriRunFlag) break;
        Sleep(0);
    }
}

// "Yes", "No" or another text read as the flag of [General] VRIDisableCMDRST
// when the options have not been read yet (the threads start before them).
void ReadDisableResetEarly() {
    if (VRIDisableCMDRST != -1) return;
    char value[32];
    if (ReadIniKey("General", "VRIDisableCMDRST", "", value, sizeof value, IniFilePath) > 0)
        VRIDisableCMDRST = _stricmp(value, "Yes") == 0 ? 1 : 0;
}

// Field k (0-2) of a [VRInsight] value, trimmed of blanks and control characters.
void Field(const char* value, int k, char* out, size_t size) {
    out[0] = 0;
    const char* start = value;
    for (int i = 0; i < k; i++) {
        start = strchr(start, ',');
        if (!start) return;
        start++;
    }
    const char* end = strchr(start, ',');
    if (!end) end = start + strlen(start);
    while (start < end && static_cast<unsigned char>(*start) <= ' ') start++;
    while (end > start && static_cast<unsigned char>(end[-1]) <= ' ') end--;
    size_t n = static_cast<size_t>(end - start);
    if (n >= size) n = size - 1;
    memcpy(out, start, n);
    out[n] = 0;
}

void ClosePorts(VriPort& p) {
    p.closing = 1;
    if (p.device) {
        CloseDevice(p.device, true, false);
        p.device = nullptr;
    }
    if (p.driver) {
        Sleep(1000);
        CloseDevice(p.driver, true, false);
        p.driver = nullptr;
    }
    p.closing = 0;
}

}  // namespace

int ReadVriFilterList(const char* section, const char* prefix, VriFilterList* list) {
    list->count = 0;
    memset(list->entries, 0, sizeof list->entries);
    for (int k = 1; k <= VriFilterSize; k++) {
        char key[40], value[64];
        snprintf(key, sizeof key, "%s.%d", prefix, k);
        if (ReadIniKey(section, key, "", value, sizeof value, IniFilePath) <= 0 || !value[0]) continue;
        memcpy(list->entries[list->count], value, strnlen(value, 8));
        list->count++;
    }
    return list->count;
}

int MatchVriFilter(const VriFilterList* list, int count, const uint8_t message[9]) {
    const char* m = reinterpret_cast<const char*>(message);
    if (count > VriFilterSize) count = VriFilterSize;
    for (int i = 0; i < count; i++) {
        const char* e = list->entries[i];
        size_t length = strnlen(e, 8);
        if (!length) continue;
        bool plus = length > 1 && e[length - 1] == '+';
        size_t pattern = plus ? length - 1 : length;
        char last = e[pattern - 1];
        if (last == '*') {
            if (strncmp(m, e, pattern - 1) == 0) return 0;
        } else if (last == '?') {
            if (strncmp(m, e, pattern - 1) != 0) continue;
            if (!plus) return 0;
            size_t k = pattern - 1;
            while (k < 8 && isdigit(static_cast<unsigned char>(m[k]))) k++;
            if (k >= 8 || m[k] == 0 || m[k] == '+' || m[k] == '-') return 0;
        } else if (strncmp(m, e, 9) == 0) {
            return 0;
        }
    }
    return 1;
}

int TrapVriCommand(const uint8_t message[9], int deviceType) {
    const VriTypeInfo* type = VriType(deviceType);
    if (!type || !type->commandCount) return 0;
    const char* m = reinterpret_cast<const char*>(message);
    auto digit = [&](size_t i) { return isdigit(static_cast<unsigned char>(m[i])) != 0; };
    for (int n = 0; n < type->commandCount; n++) {
        const char* e = type->commands[n];
        size_t length = strlen(e);
        bool anyCase = length && e[length - 1] == '#';
        size_t b = anyCase ? length - 1 : length;
        size_t compare = b;
        bool value = false;
        if (length >= 5 && e[4] == ' ' && e[3] == '+' && digit(4)) compare = 4, value = true;
        else if (b >= 1 && e[b - 1] == ' ' && digit(b - 1)) compare = b - 1;
        else if (length >= 4 && e[3] == ' ' && digit(3)) compare = 3, value = true;
        if ((anyCase ? _strnicmp(m, e, compare) : strncmp(m, e, compare)) != 0) continue;
        if (value) {
            if (length <= 6) continue;
            bool tail = length >= 8 && e[6] == ' ' && e[7] == m[7];
            if (!tail && memcmp(m + 6, e + 6, length - 6) != 0) continue;
        }
        // The action: the message's last character, or what follows the entry.
        const char* rest = length < 8 ? m + length : "";
        size_t messageLength = strnlen(m, 8);
        char lastChar = messageLength ? m[messageLength - 1] : 0;
        int action = 0;   // 0 toggle, 1 press, 2 release
        if (lastChar == '+' && messageLength > length) action = 1;
        else if (lastChar == '-' && messageLength > length) action = 2;
        else if (strcmp(rest, "NO") == 0) action = 1;
        else if (strcmp(rest, "FO") == 0) action = 2;
        int joystick, bit;
        if (deviceType == 2 && oldMpanelButtons) {
            joystick = 259 + n / 32;
            bit = (n + 19) % 32;
        } else {
            joystick = type->firstJoystick + (type->firstBit + n) / 32;
            bit = (type->firstBit + n) % 32;
        }
        if (joystick < 0 || joystick >= 300) return 0;
        if (!fInOptions && !(AssignedVirtualButtons[joystick] & (1u << bit))) return 0;
        uint32_t word = DeviceButtonWords[joystick];
        uint32_t mask = 1u << bit;
        DeviceButtonWords[joystick] = action == 1 ? word | mask : action == 2 ? word & ~mask : word ^ mask;
        static const char* const ActionNames[3] = {"Toggle", "Press (On)", "Release (Off)"};
        if (LogOn(6)) LogF("VRI command %.8s trapped as Joy %d Btn %d %s", m, joystick, bit, ActionNames[action]);
        return 1;
    }
    return 0;
}

void IdentifyVriDevice(int index, const uint8_t message[9]) {
    if (index < 0 || index >= VriPortCount) return;
    VriPort& p = VriPortTable[index];
    if (p.deviceType || !StartsWithCmd(message)) return;
    char code[6] = {};
    memcpy(code, message + 3, strnlen(reinterpret_cast<const char*>(message) + 3, 5));
    int type = VriTypeOfCode(code);
    if (!type) return;
    p.deviceType = static_cast<uint8_t>(type);
    memcpy(p.modelCode, code, sizeof code);
    LogF("VRI %s (\"%s\") detected on port %s", code, VriType(type)->name, p.device ? p.deviceName : "");
    char section[40];
    snprintf(section, sizeof section, "VRInsight.%s", code);
    ApplyRelayMode(p, RelayMode(section, "DriverReads"), 1, 2, section, "RdFilter", &p.readFilter);
    ApplyRelayMode(p, RelayMode(section, "DriverWrites"), 2, 1, section, "WrFilter", &p.writeFilter);
    char lua[MAX_PATH];
    if (ReadIniKey(section, "Lua", "", lua, sizeof lua - 4, IniFilePath) > 0 && lua[0]) {
        strcat(lua, ".lua");
        int32_t logMode = LogOn(5) || LogOn(6) || LogOn(62) ? 1 : 0;
        StartLuaPlugin(lua, logMode, 0, -(index + 1), 0, 0);
    }
}

void VriDeviceLoop(int index) {
    VriPort& p = VriPortTable[index];
    if (!p.device) return;
    if (p.handshakeState < 5) Handshake(index);
    else Relay(index);
    DropStaleFragment(index, 0, p.device);
    if (p.driver) DropStaleFragment(index, 1, p.driver);
}

DWORD WINAPI VriPortThread(void* context) {
    int index = static_cast<int>(reinterpret_cast<uintptr_t>(context));
    VriPort& p = VriPortTable[index];
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    p.running = 1;
    p.device = OpenComPort(p.devicePort, 115200, 0, nullptr);
    if (p.device) snprintf(p.deviceName, sizeof p.deviceName, "%s", p.device->name);
    LogF("VRI port %d \"%s\" %s", index + 1, p.devicePort, p.device ? "opened" : "failed to open");
    if (p.driverPort[0]) {
        p.driver = OpenComPort(p.driverPort, 115200, 0, nullptr);
        if (p.driver) snprintf(p.driverName, sizeof p.driverName, "%s", p.driver->name);
        LogF("VRI driver port %d \"%s\" %s", index + 1, p.driverPort, p.driver ? "also opened" : "failed to open");
        if (p.driver) p.handshakeState = 8;   // the driver program does the handshake
    }
    while (VriRunFlag && p.device) {
        Sleep(5);
        VriDeviceLoop(index);
    }
    if (p.device && p.handshakeState > 4 && !p.driver) {
        SendCommand(p.device, "CMDEXIT");
        Sleep(100);
        if (VRIDisableCMDRST != 1) {
            SendCommand(p.device, "CMDRST");
            Sleep(750);
        }
    }
    ClosePorts(p);
    p.running = 0;
    return 0;
}

void StartVriDevices() {
    ReadDisableResetEarly();
    for (int k = 1; k <= VriPortCount; k++) {
        char key[4], value[256];
        snprintf(key, sizeof key, "%d", k);
        if (ReadIniKey("VRInsight", key, "", value, 255, IniFilePath) <= 0) continue;
        VriPort& p = VriPortTable[k - 1];
        memset(&p, 0, sizeof p);
        char flag[16];
        Field(value, 0, p.devicePort, sizeof p.devicePort);
        Field(value, 1, p.driverPort, sizeof p.driverPort);
        Field(value, 2, flag, sizeof flag);
        if (!p.devicePort[0]) continue;
        if (_strnicmp(flag, "NOR", 3) == 0) p.relayFlags = 1;
        else if (_strnicmp(flag, "NOW", 3) == 0) p.relayFlags = 2;
        else if (_strnicmp(flag, "BLOCKED", 7) == 0) p.relayFlags = 3;
        VriRunFlag = 1;
        AnyThreadStarted = true;
        p.running = 1;   // until the thread itself says otherwise
        p.thread = CreateNamedThread(VriPortThread, reinterpret_cast<void*>(static_cast<uintptr_t>(k - 1)), nullptr,
                                     "VRI");
        if (!p.thread) p.running = 0;
    }
}

void StopVriDevices() {
    if (!AnyThreadStarted) return;
    VriRunFlag = 0;
    // Each thread says goodbye to its panel and closes its ports (about 2 s
    // with a driver port); they do so side by side. The wait is on the threads
    // themselves: one that has cleared its flag is still on its way out.
    HANDLE threads[VriPortCount];
    DWORD count = 0;
    for (VriPort& p : VriPortTable)
        if (p.thread) threads[count++] = p.thread;
    if (count) WaitForMultipleObjects(count, threads, TRUE, StopWaitMs);
    for (int i = 0; i < VriPortCount; i++) {
        VriPort& p = VriPortTable[i];
        if (!p.thread) continue;
        // A thread inside a port close, or past its last step, is let finish:
        // a kill there would leave a lock held (the record's, or the loader's
        // while the thread ends) and hang the next thread that needs it.
        DWORD since = GetTickCount();
        while ((p.closing || !p.running) && WaitForSingleObject(p.thread, 10) == WAIT_TIMEOUT &&
               GetTickCount() - since < StopWaitMs) {
        }
        if (WaitForSingleObject(p.thread, 0) == WAIT_TIMEOUT && p.running && !p.closing) {
            if (LogOn(6)) LogF("#%c Terminating VRI thread", 'A' + i);
            Sleep(10);
            TerminateThread(p.thread, 0);
            if (LogOn(6)) WriteLogLine("... returned okay!");
            Sleep(10);
        }
        CloseHandle(p.thread);
        p.thread = nullptr;
        p.running = 0;
    }
    AnyThreadStarted = false;
}

void AttachVriPanel(LuaPluginRecord* record, int panel) {
    if (!record || panel < 0 || panel >= VriPortCount) return;
    VriPort& p = VriPortTable[panel];
    record->vriModel = p.modelCode;
    record->vriDevice = FindDevice(p.device) ? p.deviceName : "";
    record->vriDriver = FindDevice(p.driver) ? p.driverName : "";
}
