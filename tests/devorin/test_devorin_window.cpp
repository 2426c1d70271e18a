// The window procedure in this process, with device changes sent as Windows
// sends them: WM_DEVICECHANGE with a record in the sender's memory. Removals and
// unopenable arrivals go to the running program in test_devorin_program.
#include <gtest/gtest.h>

#include <windows.h>
#include <setupapi.h>

#include "devorin/devorin_log.h"
#include "devorin/hid_dump.h"
#include "devorin/scanner.h"
#include "devorin_test_helpers.h"
#include "test_support.h"

namespace {

GUID HidClass() {
    GUID id;
    HidD_GetHidGuid(&id);
    return id;
}

class DeviceChange : public ::testing::Test {
protected:
    void SetUp() override {
        log = FreshFolder("devorin_window") + "Devorin.log";
        ASSERT_TRUE(OpenDevorinLog(log));
        window = ScannerWindow() ? ScannerWindow() : CreateScannerWindow(GetModuleHandleA(nullptr));
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { CloseDevorinLog(); }

    LRESULT Send(WPARAM event, const std::string& path) {
        std::vector<char> record = InterfaceRecord(path, HidClass());
        return SendMessageA(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record.data()));
    }
    std::vector<std::string> Lines() { return LogLines(ReadTextFile(log)); }

    std::string log;
    HWND window = nullptr;
};

TEST_F(DeviceChange, ArrivalOfAPresentDeviceDumpsIt) {
    // The first HID interface Wine lists stands in for a device just attached.
    GUID hid = HidClass();
    HDEVINFO list = SetupDiGetClassDevsA(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(list, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA item{};
    item.cbSize = sizeof item;
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(list, nullptr, &hid, 0, &item)) << "no HID device in this prefix";
    char buffer[1024];
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer);
    detail->cbSize = sizeof *detail;
    ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailA(list, &item, detail, sizeof buffer, nullptr, nullptr));
    std::string path = detail->DevicePath;
    SetupDiDestroyDeviceInfoList(list);

    EXPECT_EQ(Send(DBT_DEVICEARRIVAL, path), TRUE);
    std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], "  A device has been attached!");
    EXPECT_EQ(lines[2], "  ");
    EXPECT_EQ(lines[3], "  Device at \"" + path + "\"");
    EXPECT_EQ(lines[4].rfind("  Vendor=", 0), 0u) << lines[4];
    EXPECT_EQ(lines.back(), "  " + std::string(74, '*'));
}

TEST_F(DeviceChange, OtherNotificationsOnlyNoteTheChange) {
    DEV_BROADCAST_HDR volume{sizeof volume, DBT_DEVTYP_VOLUME, 0};
    EXPECT_EQ(SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume)), TRUE);
    EXPECT_EQ(SendMessageA(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0), TRUE);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& l : lines) EXPECT_TRUE(IsTimedLine(l, "Device change detected ...")) << l;
}

TEST(DevorinLog, NothingIsWrittenWithoutAFileAndClosingWritesTheLastLine) {
    std::string log = FreshFolder("devorin_closing") + "Devorin.log";
    EXPECT_FALSE(DevorinLogOpen());
    PlainLine("dropped");   // no file: the line goes nowhere, and nothing breaks
    ASSERT_TRUE(OpenDevorinLog(log));
    WriteBanner();
    CloseDevorinLog();
    EXPECT_EQ(ReadTextFile(log),
              "********* Devorin, Version 2.00 by Kesvar *********\r\n"
              "********* Devorin Log file closed *********\r\n");
    EXPECT_FALSE(OpenDevorinLog(FreshFolder("devorin_closing") + "missing\\Devorin.log"));
    PlainLine("dropped");
}

}  // namespace
