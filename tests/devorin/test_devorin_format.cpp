// The log name rule and the formatting of one device dump, fed with values
// as Windows reports them for a mouse and a joystick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "devorin/devorin_log.h"
#include "devorin/hid_dump.h"
#include "devorin/scanner.h"

namespace {

TEST(LogName, CutAtTheLastDotOfTheFileNameOnly) {
    struct { const char* program; const char* log; } cases[] = {
        {"C:\\Tools\\Devorin.exe", "C:\\Tools\\Devorin.log"},
        {"C:\\Tools\\scan.exe", "C:\\Tools\\scan.log"},
        {"C:\\my.tools\\Devorin.exe", "C:\\my.tools\\Devorin.log"},
        {"C:\\my.tools\\Devorin", "C:\\my.tools\\Devorin.log"},
        {"C:\\Tools\\Devorin", "C:\\Tools\\Devorin.log"},
        {"C:\\a.b\\c.d\\Devorin.v2.exe", "C:\\a.b\\c.d\\Devorin.v2.log"},
        {"Z:/home/user.name/Devorin", "Z:/home/user.name/Devorin.log"},
        {"Devorin.exe", "Devorin.log"},
    };
    for (auto& c : cases) EXPECT_EQ(LogPathForProgram(c.program), c.log) << c.program;
}

TEST(UsageName, AxesByNameOthersInHex) {
    struct { USAGE usage; const char* name; } cases[] = {
        {0x30, "X"},    {0x31, "Y"},    {0x32, "Z"},    {0x33, "U/RX"}, {0x34, "V/RY"}, {0x35, "R/RZ"},
        {0x36, "Sldr"}, {0x37, "Dial"}, {0x38, "Wh"},   {0x39, "POV"},  {0xBA, "Rdr"},  {0xBB, "Thr"},
        {0x40, "0x40"}, {0x00, "0x00"}, {0xFF, "0xFF"}, {0x0130, "X"},  {0xFFBB, "Thr"}, {0x2A5, "0xA5"},
    };
    for (auto& c : cases) EXPECT_EQ(UsageName(c.usage), c.name) << std::hex << c.usage;
}

HIDP_BUTTON_CAPS ButtonRange(USAGE page, USAGE first, USAGE last, USHORT index) {
    HIDP_BUTTON_CAPS b{};
    b.UsagePage = page;
    b.IsRange = TRUE;
    b.Range.UsageMin = first;
    b.Range.UsageMax = last;
    b.Range.DataIndexMin = index;
    b.Range.DataIndexMax = static_cast<USHORT>(index + last - first);
    return b;
}

HIDP_BUTTON_CAPS Button(USAGE page, USAGE usage, USHORT index) {
    HIDP_BUTTON_CAPS b{};
    b.UsagePage = page;
    b.NotRange.Usage = usage;
    b.NotRange.DataIndex = index;
    return b;
}

HIDP_VALUE_CAPS ValueRange(USAGE first, USAGE last, USHORT index, LONG min, LONG max, USHORT bits) {
    HIDP_VALUE_CAPS v{};
    v.UsagePage = 1;
    v.IsRange = TRUE;
    v.Range.UsageMin = first;
    v.Range.UsageMax = last;
    v.Range.DataIndexMin = index;
    v.Range.DataIndexMax = static_cast<USHORT>(index + last - first);
    v.LogicalMin = min;
    v.LogicalMax = max;
    v.BitSize = bits;
    return v;
}

HIDP_VALUE_CAPS Value(USAGE usage, USHORT index, LONG min, LONG max, USHORT bits) {
    HIDP_VALUE_CAPS v{};
    v.UsagePage = 1;
    v.NotRange.Usage = usage;
    v.NotRange.DataIndex = index;
    v.LogicalMin = min;
    v.LogicalMax = max;
    v.BitSize = bits;
    return v;
}

// The values Wine reports for its virtual mouse.
HidDeviceFacts WineMouse() {
    HidDeviceFacts d;
    d.path = "\\\\?\\hid#vid_845e&pid_0001#0&0000&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    d.haveAttributes = true;
    d.attributes.VendorID = 0x845E;
    d.attributes.ProductID = 0x0001;
    d.attributes.VersionNumber = 0;
    d.manufacturer = "The Wine Project";
    d.product = "Wine HID mouse";
    d.serialNumber = "0000";
    d.haveCaps = true;
    d.caps.UsagePage = 1;
    d.caps.Usage = 2;
    d.caps.InputReportByteLength = 2;
    d.caps.NumberLinkCollectionNodes = 1;
    d.caps.NumberInputButtonCaps = 1;
    d.caps.NumberInputDataIndices = 3;
    d.inputButtons = {ButtonRange(9, 1, 3, 0)};
    return d;
}

TEST(DeviceDump, AMouseAsWineReportsIt) {
    std::vector<std::string> expected = {
        "",
        "Device at \"\\\\?\\hid#vid_845e&pid_0001#0&0000&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}\"",
        "Vendor=845E, Product=0001 (Version 0.0)",
        "Manufacturer= The Wine Project",
        "Product= Wine HID mouse",
        "Serial Number= 0000",
        "Device is a mouse",
        "Usage Page: 1",
        "Input Report Byte Length: 2",
        "Output Report Byte Length: 0",
        "Feature Report Byte Length: 0",
        "Number of Link Collection Nodes: 1",
        "Number of Input Button Caps: 1",
        "Number of InputValue Caps: 0",
        "Number of InputData Indices: 3",
        "Number of Output Button Caps: 0",
        "Number of Output Value Caps: 0",
        "Number of Output Data Indices: 0",
        "Number of Feature Button Caps: 0",
        "Number of Feature Value Caps: 0",
        "Number of Feature Data Indices: 0",
        "Buttons range 1 -> 3 at indices 0 -> 2",
        std::string(74, '*'),
    };
    EXPECT_EQ(FormatHidDump(WineMouse()), expected);
}

std::vector<std::string> LinesAfterCounts(const HidDeviceFacts& d) {
    std::vector<std::string> lines = FormatHidDump(d);
    auto counts = std::find(lines.begin(), lines.end(), "Number of Feature Data Indices: " +
                            std::to_string(d.caps.NumberFeatureDataIndices));
    EXPECT_NE(counts, lines.end());
    if (counts == lines.end()) return {};
    return std::vector<std::string>(counts + 1, lines.end() - 1);
}

TEST(DeviceDump, JoystickButtonsAndValues) {
    HidDeviceFacts d = WineMouse();
    d.attributes = {sizeof(HIDD_ATTRIBUTES), 0x06A3, 0x0762, 0x0123};
    d.caps.UsagePage = 1;
    d.caps.Usage = 4;   // joystick: no "Device is a" line
    d.inputButtons = {
        ButtonRange(9, 1, 32, 0),
        Button(9, 33, 40),
        [] { HIDP_BUTTON_CAPS b = Button(9, 34, 41); b.IsStringRange = TRUE; return b; }(),
        [] { HIDP_BUTTON_CAPS b = Button(9, 35, 42); b.IsDesignatorRange = TRUE; return b; }(),
        Button(7, 4, 43),              // keyboard page: not a joystick button
        ButtonRange(0x0C, 1, 4, 44),   // consumer page
    };
    d.inputValues = {
        ValueRange(0x30, 0x32, 5, 0, 1023, 10),
        Value(0x39, 8, 0, 7, 4),
        Value(0x40, 9, -127, 127, 8),
        Value(0xBB, 10, 0, 65535, 16),
    };
    std::vector<std::string> expected = {
        "Buttons range 1 -> 32 at indices 0 -> 31",
        "Buttons 33 at index 40",
        "Value X at index 5, range 0 -> 1023, using 10 bits",
        "Value Y at index 5, range 0 -> 1023, using 10 bits",
        "Value Z at index 5, range 0 -> 1023, using 10 bits",
        "Value POV at index 8, range 0 -> 7, using 4 bits",
        "Value 0x40 at index 9, range -127 -> 127, using 8 bits",
        "Value Thr at index 10, range 0 -> 65535, using 16 bits",
    };
    EXPECT_EQ(LinesAfterCounts(d), expected);
    std::vector<std::string> all = FormatHidDump(d);
    EXPECT_EQ(all[2], "Vendor=06A3, Product=0762 (Version 1.35)");
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& l) { return l.rfind("Device is", 0) == 0; }),
              0);
}

TEST(DeviceDump, AValueRangeEndingAtTheLastUsageEnds) {
    HidDeviceFacts d = WineMouse();
    d.inputButtons.clear();
    d.inputValues = {ValueRange(0xFFFE, 0xFFFF, 3, 0, 1, 1), ValueRange(0x35, 0x31, 4, 0, 1, 1)};
    std::vector<std::string> expected = {
        "Value 0xFE at index 3, range 0 -> 1, using 1 bits",
        "Value 0xFF at index 3, range 0 -> 1, using 1 bits",
    };
    EXPECT_EQ(LinesAfterCounts(d), expected);   // and the reversed range gives nothing
}

TEST(DeviceDump, KeyboardLineAndHexUsagePage) {
    HidDeviceFacts d = WineMouse();
    d.caps.Usage = 6;
    EXPECT_EQ(FormatHidDump(d)[6], "Device is a keyboard");
    d.caps.UsagePage = 0xFF00;
    d.caps.Usage = 1;
    EXPECT_EQ(FormatHidDump(d)[6], "Usage Page: FF00");
}

TEST(DeviceDump, NoCapabilitiesGiveTheIdentityAndTheStars) {
    HidDeviceFacts d = WineMouse();
    d.haveCaps = false;
    std::vector<std::string> lines = FormatHidDump(d);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[6], std::string(74, '*'));
}

TEST(DeviceDump, StringLinesStopAt400Characters) {
    HidDeviceFacts d = WineMouse();
    d.product = std::string(500, 'p');
    std::string line = FormatHidDump(d)[4];
    EXPECT_EQ(line.size(), 400u);
    EXPECT_EQ(line.rfind("Product= ppp", 0), 0u);
}

// Device string calls standing in for a device.
BOOLEAN NTAPI FillsTheWholeBuffer(HANDLE, PVOID buffer, ULONG bytes) {
    auto* w = static_cast<WCHAR*>(buffer);
    for (ULONG i = 0; i < bytes / sizeof(WCHAR); ++i) w[i] = L'A';
    return TRUE;
}
BOOLEAN NTAPI ShortName(HANDLE, PVOID buffer, ULONG bytes) {
    const wchar_t name[] = L"Saitek Pro Flight Yoke";
    if (bytes < sizeof name) return FALSE;
    memcpy(buffer, name, sizeof name);
    return TRUE;
}
BOOLEAN NTAPI Fails(HANDLE, PVOID buffer, ULONG) {
    memcpy(buffer, L"stale", 12);
    return FALSE;
}

TEST(DeviceStrings, TerminatedEvenWhenTheDeviceFillsTheBuffer) {
    EXPECT_EQ(ReadHidString(FillsTheWholeBuffer, nullptr), std::string(HidStringBytes / 2, 'A'));
    EXPECT_EQ(ReadHidString(ShortName, nullptr), "Saitek Pro Flight Yoke");
    EXPECT_EQ(ReadHidString(Fails, nullptr), "");
}

TEST(NotificationPath, ReadsNoFurtherThanTheRecord) {
    struct {
        DEV_BROADCAST_DEVICEINTERFACE_A record;
        char more[64];
    } block;
    memset(&block, 'x', sizeof block);
    size_t nameAt = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
    memcpy(block.record.dbcc_name, "\\\\?\\hid#dev", 11);   // no terminator within the record
    block.record.dbcc_size = static_cast<DWORD>(nameAt + 11);
    EXPECT_EQ(NotificationPath(&block.record), "\\\\?\\hid#dev");
    block.record.dbcc_size = static_cast<DWORD>(nameAt);
    EXPECT_EQ(NotificationPath(&block.record), "");
    EXPECT_EQ(NotificationPath(nullptr), "");
}

}  // namespace
