// The plug-ins' com library: serial ports and USB HID devices as small
// handle numbers over the device records. Misuse gives empty results, never
// a Lua error.
#include <windows.h>
extern "C" {
#include <hidsdi.h>
}

#include <cstring>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

#include "core/log.h"
#include "devices/hid/hid_devices.h"
#include "devices/records/device_records.h"
#include "lua_host/libs/ipc_lib.h"
#include "lua_host/libs/plugin_libs.h"
#include "lua_host/plugins/plugin_log.h"
#include "lua_host/plugins/plugin_records.h"

namespace {

constexpr int64_t MostBytes = 1024;
constexpr uint16_t NoTerminator = 0xFFFF;

int Args(lua_State* L) { return lua_gettop(L); }

int64_t Clip(int64_t v) { return v < 0 ? 0 : v > MostBytes ? MostBytes : v; }

// The state that owns a plug-in's devices: its main state, also when a
// coroutine calls.
lua_State* Owner(lua_State* L) {
    LuaPluginRecord* r = PluginOf(L);
    return r && r->state ? r->state : L;
}

uint32_t HandleArg(lua_State* L, int index) {
    int64_t n = LuaIntegerArg(L, index);
    return n >= 1 && n <= 1023 ? static_cast<uint32_t>(n) : 0;
}

DeviceRecord* RecordOf(lua_State* L, int index) {
    uint32_t n = HandleArg(L, index);
    return n ? static_cast<DeviceRecord*>(HandleOf(n, 1)) : nullptr;
}

// The record held for the call (ReleaseDevice after), or null.
DeviceRecord* HoldRecord(lua_State* L, int index) { return AcquireDevice(RecordOf(L, index)); }

int PushBytes(lua_State* L, const void* data, int64_t count) {
    lua_pushlstring(L, static_cast<const char*>(data), static_cast<size_t>(count > 0 ? count : 0));
    lua_pushnumber(L, static_cast<lua_Number>(count > 0 ? count : 0));
    return 2;
}

int PushNumber(lua_State* L, double v) {
    lua_pushnumber(L, v);
    return 1;
}

// Enters a freshly opened record; a full table closes it again.
uint32_t Enter(DeviceRecord* r) {
    if (!r) return 0;
    uint32_t n = AddHandle(r, 1);
    if (!n) CloseDevice(r, false, false);
    return n;
}

int Open(lua_State* L) {
    const char* port = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
    if (!port) return PushNumber(L, 0);
    int64_t speed = LuaIntegerArg(L, 2);
    int64_t handshake = LuaIntegerArg(L, 3);
    DeviceRecord* r = OpenComPort(port, static_cast<int32_t>(speed), static_cast<uint32_t>(handshake) & 3, Owner(L));
    return PushNumber(L, Enter(r));
}

int OpenHid(lua_State* L) {
    int64_t vendor = 0, product = 0;
    const char* maker = nullptr;
    const char* name = nullptr;
    if (lua_type(L, 1) == LUA_TSTRING) {
        maker = lua_tostring(L, 1);
        if (lua_type(L, 2) == LUA_TSTRING) name = lua_tostring(L, 2);
    } else {
        vendor = LuaIntegerArg(L, 1);
        product = LuaIntegerArg(L, 2);
    }
    int64_t index = Args(L) > 2 ? LuaIntegerArg(L, 3) : 0;
    int64_t reportId = Args(L) > 3 ? LuaIntegerArg(L, 4) : 1;
    uint32_t n = 0;
    DeviceRecord* opened = nullptr;
    if ((vendor & 0xFFFF) || (product & 0xFFFF) || (maker && name)) {
        opened = OpenHidComms(static_cast<uint16_t>(vendor), static_cast<uint16_t>(product),
                              static_cast<uint32_t>(index < 0 ? 0xFFFFFFFF : index), Owner(L), maker, name,
                              static_cast<uint32_t>(reportId));
        n = Enter(opened);
    }
    lua_pushnumber(L, n);
    DeviceRecord* r = n ? AcquireDevice(opened) : nullptr;
    if (!r) return 1;
    lua_pushnumber(L, r->inputReportLength);
    lua_pushnumber(L, r->featureReportLength);
    lua_pushnumber(L, r->outputReportLength);
    int results = 4;
    if (r->writeRing[0]) {
        // The first input report, kept at the write ring's start by the open.
        size_t length = r->inputReportLength < DeviceRingSize ? r->inputReportLength : DeviceRingSize;
        lua_pushlstring(L, reinterpret_cast<const char*>(r->writeRing), length);
        results = 5;
    }
    ReleaseDevice(r);
    return results;
}

int Close(lua_State* L) {
    uint32_t n = HandleArg(L, 1);
    if (!n) return 0;
    void* device = HandleOf(n, 1);
    void* held = device ? device : HandleOf(n, 2);
    // A closed record has freed its own entry; a port shared with a
    // VRInsight thread is refused here, stays open and only its entry goes.
    if (device && CloseDevice(static_cast<DeviceRecord*>(device), false, false)) return 0;
    if (held) FreeHandleNumber(n, 0, held);
    return 0;
}

uint16_t TerminatorArg(lua_State* L, int index) {
    int64_t t = LuaIntegerArg(L, index);
    return t >= 0 && t < 256 ? static_cast<uint16_t>(t) : NoTerminator;
}

int Read(lua_State* L) {
    DeviceRecord* r = RecordOf(L, 1);
    int64_t maximum = LuaIntegerArg(L, 2);
    if (maximum > MostBytes) maximum = MostBytes;
    int64_t minimum = Args(L) >= 3 ? LuaIntegerArg(L, 3) : 0;
    uint16_t terminator = Args(L) >= 4 ? TerminatorArg(L, 4) : NoTerminator;
    char buffer[MostBytes];
    if (!r || maximum < 1) return PushBytes(L, buffer, 0);
    if (minimum > maximum) minimum = maximum;
    if (minimum < INT32_MIN) minimum = INT32_MIN;
    int got = ReadDeviceRing(r, buffer, static_cast<int32_t>(minimum), static_cast<int32_t>(maximum), terminator, false);
    return PushBytes(L, buffer, got);
}

int ReadLast(lua_State* L) {
    DeviceRecord* r = RecordOf(L, 1);
    int64_t size = LuaIntegerArg(L, 2);
    if (size > MostBytes) size = MostBytes;
    char buffer[MostBytes], last[MostBytes];
    int64_t kept = 0, blocks = 0;
    if (r && size >= 1) {
        int32_t capacity = static_cast<int32_t>(MostBytes - MostBytes % size);
        // Bounded: a device that keeps sending cannot hold the plug-in here.
        for (int pass = 0; pass < 64; pass++) {
            int got = ReadDeviceRing(r, buffer, static_cast<int32_t>(size), capacity, NoTerminator, false);
            if (got <= 0) break;
            int64_t whole = got / size;
            if (!whole) continue;
            memcpy(last, buffer + (whole - 1) * size, static_cast<size_t>(size));
            kept = size;
            blocks += whole;
        }
    }
    PushBytes(L, last, kept);
    lua_pushnumber(L, static_cast<lua_Number>(blocks ? blocks - 1 : 0));
    return 3;
}

void LogHidFailure(const char* call) {
    if (LogOn(13)) LogF("**** ERROR: \"%s\" failure [%08X]", call, static_cast<unsigned>(GetLastError()));
}

// A report read of either kind: the report id in the first byte, the
// device's whole report in the buffer, at most 1024 bytes handed back.
int ReadHidReport(lua_State* L, bool feature) {
    DeviceRecord* r = HoldRecord(L, 1);
    uint16_t length = r ? (feature ? r->featureReportLength : r->inputReportLength) : 0;
    if (!length) {
        ReleaseDevice(r);
        return PushBytes(L, "", 0);
    }
    int64_t id = Args(L) >= 2 ? LuaIntegerArg(L, 2) : -1;
    if (id == -1) id = feature ? 1 : r->reportId;
    std::vector<uint8_t> report(length, 0);
    report[0] = static_cast<uint8_t>(id);
    BOOLEAN ok = feature ? HidD_GetFeature(r->handle, report.data(), length)
                         : HidD_GetInputReport(r->handle, report.data(), length);
    ReleaseDevice(r);
    if (!ok) {
        LogHidFailure(feature ? "GetFeature" : "GetInputReport");
        return PushBytes(L, "", 0);
    }
    return PushBytes(L, report.data(), length < MostBytes ? length : MostBytes);
}

int ReadReport(lua_State* L) { return ReadHidReport(L, false); }
int ReadFeature(lua_State* L) { return ReadHidReport(L, true); }

// The data of a write: the text, cut or filled with zeros to the length.
int64_t WriteBuffer(lua_State* L, uint8_t* buffer) {
    size_t given = 0;
    const char* data = IpcTextArg(L, 2, &given);
    if (!data) given = 0;
    int64_t length = Args(L) >= 3 ? LuaIntegerArg(L, 3) : static_cast<int64_t>(given);
    length = Clip(length);
    size_t copy = given < static_cast<size_t>(length) ? given : static_cast<size_t>(length);
    memset(buffer, 0, MostBytes);
    if (copy) memcpy(buffer, data, copy);
    return length;
}

int Write(lua_State* L) {
    uint8_t buffer[MostBytes];
    int64_t length = WriteBuffer(L, buffer);
    return PushNumber(L, QueueDeviceWrite(RecordOf(L, 1), buffer, static_cast<uint32_t>(length), WriteFromPlugin));
}

int WriteFeature(lua_State* L) {
    uint8_t buffer[MostBytes];
    int64_t length = WriteBuffer(L, buffer);
    DeviceRecord* r = HoldRecord(L, 1);
    uint16_t size = r ? r->featureReportLength : 0;
    if (!size) {
        ReleaseDevice(r);
        return PushNumber(L, 0);
    }
    std::vector<uint8_t> report(size > MostBytes ? size : MostBytes, 0);
    memcpy(report.data(), buffer, MostBytes);
    double result = 0;
    if (HidD_SetFeature(r->handle, report.data(), size)) {
        result = static_cast<double>(length < size ? length : size);
    } else {
        LogHidFailure("SetFeature");
        if (r->stop == 0) PurgeComm(r->handle, PURGE_TXABORT | PURGE_TXCLEAR);
    }
    ReleaseDevice(r);
    return PushNumber(L, result);
}

int Test(lua_State* L) {
    DeviceRecord* r = HoldRecord(L, 1);
    int32_t held = 0;
    if (r) held = r->owner ? r->readCount : r->sharedCount;
    ReleaseDevice(r);
    return PushNumber(L, held);
}

int Connected(lua_State* L) {
    DeviceRecord* r = HoldRecord(L, 1);
    uint8_t state = 0;
    if (r) {
        // Reading the state acknowledges a removal or a return.
        state = r->hidState;
        if (state == 3 || state == 2)
            __sync_val_compare_and_swap(&r->hidState, state, static_cast<uint8_t>(state == 3 ? 1 : 0));
    }
    ReleaseDevice(r);
    return PushNumber(L, state);
}

struct UsageName {
    const char* name;
    uint8_t usage;
};
const UsageName UsageNames[] = {
    {"X", 0x30},      {"Y", 0x31},    {"Z", 0x32},      {"Rudder", 0xBA}, {"U", 0x33},      {"RX", 0x33},
    {"V", 0x34},      {"RY", 0x34},   {"R", 0x35},      {"RZ", 0x35},     {"Slider", 0x36}, {"Dial", 0x37},
    {"Wheel", 0x38},  {"POV", 0x39},  {"Hat", 0x39},    {"Throttle", 0xBB},
};

// A usage number, or one of the names; anything else is usage 0.
uint8_t UsageArg(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING && !lua_isnumber(L, index)) {
        const char* name = lua_tostring(L, index);
        for (const UsageName& u : UsageNames)
            if (_stricmp(name, u.name) == 0) return u.usage;
        return 0;
    }
    int64_t usage = LuaIntegerArg(L, index);
    return usage >= 0 && usage <= 0xFF ? static_cast<uint8_t>(usage) : 0;
}

int ReportTypeArg(lua_State* L, int index) {
    int64_t type = Args(L) >= index ? LuaIntegerArg(L, index) : 0;
    return type >= 0 && type <= 2 ? static_cast<int>(type) : 0;   // input, output, feature
}

// Decodes the report argument at reportArg; -1 when there is none.
int Decode(lua_State* L, int mode, uint8_t usage, int reportArg, uint32_t result[16]) {
    memset(result, 0, 16 * sizeof(uint32_t));
    size_t length = 0;
    const char* report = lua_type(L, reportArg) == LUA_TSTRING ? lua_tolstring(L, reportArg, &length) : nullptr;
    if (!report) return -1;
    return DecodeHidReport(RecordOf(L, 1), mode, usage, reinterpret_cast<const uint8_t*>(report),
                           static_cast<uint32_t>(length), ReportTypeArg(L, reportArg + 1), result);
}

int GetHidValue(lua_State* L) {
    uint32_t result[16];
    int count = Decode(L, 0, UsageArg(L, 2), 3, result);
    if (count <= 0) return PushNumber(L, 0);
    for (int i = 0; i < count; i++) lua_pushnumber(L, static_cast<int32_t>(result[i]));
    return count;
}

int GetHidButtons(lua_State* L) {
    uint32_t result[16];
    int count = Decode(L, 1, 0, 2, result);
    if (count <= 0) return PushNumber(L, 0);
    for (int i = 0; i < count; i++) lua_pushnumber(L, result[i]);
    return count;
}

int TestHidButton(lua_State* L) {
    uint32_t result[16];
    int count = Decode(L, 1, 0, 3, result);
    if (count < 0) return PushNumber(L, 0);
    uint32_t button = static_cast<uint32_t>(LuaIntegerArg(L, 2)) & 0xFF;
    lua_pushboolean(L, (result[button / 32] >> (button % 32)) & 1);
    return 1;
}

int GetHidButtonCount(lua_State* L) {
    DeviceRecord* r = HoldRecord(L, 1);
    uint32_t count = r ? r->buttonCount : 0;
    ReleaseDevice(r);
    return PushNumber(L, count);
}

int GetHidCount(lua_State* L) {
    DeviceRecord* r = HoldRecord(L, 1);
    int slot = HidSlotOfUsage(UsageArg(L, 2));
    double count = 0, range = 0;
    if (r && slot >= 0) {
        count = r->slots[slot].reportCount;
        range = static_cast<double>(r->slots[slot].logicalMaximum) - r->slots[slot].logicalMinimum;
    }
    ReleaseDevice(r);
    lua_pushnumber(L, count);
    lua_pushnumber(L, range);
    return 2;
}

struct Names {
    const char* lower;
    const char* upper;
    lua_CFunction f;
};
const Names ComFunctions[] = {
    {"open", "Open", Open},
    {"openhid", "OpenHid", OpenHid},
    {"close", "Close", Close},
    {"read", "Read", Read},
    {"readlast", "ReadLast", ReadLast},
    {"readreport", "ReadReport", ReadReport},
    {"readfeature", "ReadFeature", ReadFeature},
    {"write", "Write", Write},
    {"writefeature", "WriteFeature", WriteFeature},
    {"test", "Test", Test},
    {"connected", "Connected", Connected},
    {"gethidvalue", "GetHidValue", GetHidValue},
    {"gethidbuttons", "GetHidButtons", GetHidButtons},
    {"testhidbutton", "TestHidButton", TestHidButton},
    {"gethidbuttoncount", "GetHidButtonCount", GetHidButtonCount},
    {"gethidcount", "GetHidCount", GetHidCount},
};

}  // namespace

void OpenComLibrary(lua_State* L) {
    lua_newtable(L);
    for (const Names& n : ComFunctions) {
        lua_pushcfunction(L, n.f);
        lua_setfield(L, -2, n.lower);
        lua_pushcfunction(L, n.f);
        lua_setfield(L, -2, n.upper);
    }
    lua_setglobal(L, "com");
}
