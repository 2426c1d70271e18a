// HID decoding of value arrays and single values, the usage slots, device
// arrival and removal against open records, and hostile broadcasts.
#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/memory.h"
#include "core/timers/ticks.h"
#include "devices/hid/hid_devices.h"
#include "idle_record.h"
#include "program_log.h"

namespace {

HidValueSlot Slot(int bits, int count, int minimum, int maximum, int bytePos = 0, int bitPos = 0) {
    HidValueSlot s = {};
    s.bitSize = static_cast<uint16_t>(bits);
    s.reportCount = static_cast<uint16_t>(count);
    s.logicalMinimum = minimum;
    s.logicalMaximum = maximum;
    s.bytePosition = bytePos;
    s.bitPosition = bitPos;
    return s;
}

TEST(HidDecoding, ValueArraysUnpackLeastSignificantBitFirst) {
    struct Case {
        HidValueSlot slot;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {Slot(8, 2, -127, 127), {0xFF, 0x7F}, {126, 254}},        // -1 and 127 from -127
        {Slot(8, 1, 0, 255), {0xFF}, {255}},
        {Slot(4, 3, 0, 15), {0x21, 0x0F}, {1, 2, 15}},
        {Slot(12, 2, -2048, 2047), {0xFF, 0x0F, 0x80}, {2047, 0}},   // -1 and -2048 from -2048
        {Slot(3, 20, 0, 7), std::vector<uint8_t>(8, 0xFF), std::vector<uint32_t>(16, 7)},   // at most 16 values
        {Slot(8, 4, 0, 255), {1, 2}, {1, 2, 0, 0}},                // short: missing bytes read as zero
    };
    for (const Case& c : cases) {
        uint32_t result[16] = {};
        UnpackHidValues(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.slot, result);
        for (size_t i = 0; i < c.want.size(); i++) {
            EXPECT_EQ(result[i], c.want[i]) << "bits " << c.slot.bitSize << " value " << i;
        }
    }
}

TEST(HidDecoding, ArrayFallbackStaysInsideTheReport) {
    const uint8_t report[6] = {0x01, 0xF0, 0x3F, 0x00, 0xAA, 0x55};
    struct Case { int bytePos, bitPos; uint32_t bytes; bool ok; std::vector<uint8_t> want; };
    const Case cases[] = {
        {0, 4, 2, true, {0xFF, 0x03}},   // shifted down by the bit position, completed from the next byte
        {3, 0, 2, true, {0xAA, 0x55}},
        {3, 0, 3, false, {}},            // past the report's end
        {-1, 0, 1, false, {}},
        {0, 9, 1, false, {}},
    };
    for (const Case& c : cases) {
        uint8_t out[8] = {};
        HidValueSlot s = Slot(8, 2, 0, 255, c.bytePos, c.bitPos);
        EXPECT_EQ(HidArrayFromReport(report, sizeof report, s, out, c.bytes), c.ok) << c.bytePos << "/" << c.bitPos;
        for (size_t i = 0; i < c.want.size(); i++) EXPECT_EQ(out[i], c.want[i]);
    }
}

TEST(HidDecoding, UsageSlotsAndUnknownRecords) {
    struct Case { uint16_t usage; int slot; };
    const Case cases[] = {{0x30, 0}, {0x39, 9}, {0x3A, -1}, {0xBA, 10}, {0xBF, 15}, {0xC0, -1}, {0x2F, -1}, {0x80, -1}};
    for (const Case& c : cases) EXPECT_EQ(HidSlotOfUsage(c.usage), c.slot) << std::hex << c.usage;
    uint32_t result[16];
    memset(result, 0xEE, sizeof result);
    uint8_t report[9] = {};
    auto* stale = reinterpret_cast<DeviceRecord*>(report);
    EXPECT_EQ(DecodeHidReport(stale, 0, 0x30, report, sizeof report, 0, result), 0);
    for (uint32_t v : result) EXPECT_EQ(v, 0u);
    EXPECT_EQ(OpenHidComms(0xFEED, 0xBEEF, 0, nullptr, nullptr, nullptr, 0), nullptr) << "no such device";
}

void Broadcast(WPARAM event, const char* path, DWORD sizeOverride = 0) {
    std::vector<uint8_t> buf(sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) + strlen(path) + 1);
    auto* d = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(buf.data());
    d->dbcc_size = sizeOverride ? sizeOverride : static_cast<DWORD>(buf.size());
    d->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    memcpy(d->dbcc_name, path, strlen(path) + 1);
    OnDeviceChange(event, reinterpret_cast<LPARAM>(d));
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(HidChanges, RemovalAndArrivalWithLoggingOff) {
    std::string dir = StartTestLog("hid_");
    LogOptions = 0;
    const char* path = "\\\\?\\hid#vid_1234&pid_5678#7&1&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    DeviceRecord* r = IdleDeviceRecord(nullptr, path, 1, 9);
    Broadcast(DBT_DEVICEREMOVECOMPLETE, "\\\\?\\HID#VID_1234&PID_5678#7&1&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}");
    EXPECT_EQ(r->hidState, 2) << "the path matches ignoring case";
    TickNow = 50000;
    Broadcast(DBT_DEVICEARRIVAL, path);
    EXPECT_EQ(r->hidState, 3);
    TickNow = 50100;
    Broadcast(DBT_DEVICEARRIVAL, path);   // 100 ms later: no second rescan
    Broadcast(DBT_DEVICEQUERYREMOVE, path);
    EXPECT_EQ(r->hidState, 3) << "other events change nothing";
    Broadcast(DBT_DEVICEREMOVECOMPLETE, "\\\\?\\other");
    EXPECT_EQ(r->hidState, 3);
    // A broadcast whose size ends inside its name, and one shorter than its header.
    Broadcast(DBT_DEVICEREMOVECOMPLETE, path, sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) + 4);
    EXPECT_EQ(r->hidState, 3);
    Broadcast(DBT_DEVICEREMOVECOMPLETE, path, 8);
    OnDeviceChange(DBT_DEVICEARRIVAL, 0);
    EnterLogLock();
    FlushLogBuffer();
    LeaveLogLock();
    std::string log = ReadTextFile(dir + "TAVRIX7.log");
    EXPECT_EQ(Count(log, "***** HID USB device reconnected: re-initialising TAVRIX connections"), 1u) << log;
    TickNow = 50400;
    Broadcast(DBT_DEVICEARRIVAL, path);   // later than 200 ms: a rescan again
    EnterLogLock();
    FlushLogBuffer();
    LeaveLogLock();
    EXPECT_EQ(Count(ReadTextFile(dir + "TAVRIX7.log"), "***** HID USB device reconnected"), 2u);
    EXPECT_EQ(Count(log, "This device has been removed"), 0u) << "log lines only with HID or scan logging";
    r->handle = nullptr;
    EXPECT_EQ(CloseDevice(r, true, false), 1);
    CloseLogFile();
}

TEST(HidChanges, LoggedWithHidLogging) {
    std::string dir = StartTestLog("hidlog_");
    LogOptions = 1 | LogBit(13);
    Broadcast(DBT_DEVICEREMOVECOMPLETE, "\\\\?\\hid#gone");
    EnterLogLock();
    FlushLogBuffer();
    LeaveLogLock();
    std::string log = ReadTextFile(dir + "TAVRIX7.log");
    EXPECT_NE(log.find("***** This device has been removed:"), std::string::npos);
    EXPECT_NE(log.find("Device at \"\\\\?\\hid#gone\""), std::string::npos) << log;
    CloseLogFile();
}

}  // namespace
