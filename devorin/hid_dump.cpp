#include "devorin/hid_dump.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "devorin/devorin_log.h"

namespace {

constexpr size_t MaxStringLine = 400;

struct UsageNameEntry {
    uint8_t usage;
    const char* name;
};
const UsageNameEntry UsageNames[] = {
    {0x30, "X"},    {0x31, "Y"},    {0x32, "Z"},    {0xBA, "Rdr"},  {0x33, "U/RX"}, {0x34, "V/RY"},
    {0x35, "R/RZ"}, {0x36, "Sldr"}, {0x37, "Dial"}, {0x38, "Wh"},   {0xBB, "Thr"},  {0x39, "POV"},
};

// The capability counts, in the order the log lists them.
struct CountLine {
    const char* label;
    USHORT HIDP_CAPS::*count;
};
const CountLine CountLines[] = {
    {"Input Report Byte Length: ", &HIDP_CAPS::InputReportByteLength},
    {"Output Report Byte Length: ", &HIDP_CAPS::OutputReportByteLength},
    {"Feature Report Byte Length: ", &HIDP_CAPS::FeatureReportByteLength},
    {"Number of Link Collection Nodes: ", &HIDP_CAPS::NumberLinkCollectionNodes},
    {"Number of Input Button Caps: ", &HIDP_CAPS::NumberInputButtonCaps},
    {"Number of InputValue Caps: ", &HIDP_CAPS::NumberInputValueCaps},
    {"Number of InputData Indices: ", &HIDP_CAPS::NumberInputDataIndices},
    {"Number of Output Button Caps: ", &HIDP_CAPS::NumberOutputButtonCaps},
    {"Number of Output Value Caps: ", &HIDP_CAPS::NumberOutputValueCaps},
    {"Number of Output Data Indices: ", &HIDP_CAPS::NumberOutputDataIndices},
    {"Number of Feature Button Caps: ", &HIDP_CAPS::NumberFeatureButtonCaps},
    {"Number of Feature Value Caps: ", &HIDP_CAPS::NumberFeatureValueCaps},
    {"Number of Feature Data Indices: ", &HIDP_CAPS::NumberFeatureDataIndices},
};

constexpr USAGE GenericDesktopPage = 1;
constexpr USAGE ButtonPage = 9;

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

std::string StringLine(const char* label, const std::string& text) {
    std::string line = label + text;
    if (line.size() > MaxStringLine) line.resize(MaxStringLine);
    return line;
}

void AddButtonLines(std::vector<std::string>& lines, const HIDP_BUTTON_CAPS& b) {
    if (b.UsagePage != ButtonPage) return;
    if (b.IsRange)
        lines.push_back(Printf("Buttons range %d -> %d at indices %d -> %d", b.Range.UsageMin, b.Range.UsageMax,
                               b.Range.DataIndexMin, b.Range.DataIndexMax));
    else if (!b.IsStringRange && !b.IsDesignatorRange)
        lines.push_back(Printf("Buttons %d at index %d", b.NotRange.Usage, b.NotRange.DataIndex));
}

void AddValueLines(std::vector<std::string>& lines, const HIDP_VALUE_CAPS& v) {
    // An int counter: a range that ends at 0xFFFF must still end.
    int first = v.IsRange ? v.Range.UsageMin : v.NotRange.Usage;
    int last = v.IsRange ? v.Range.UsageMax : v.NotRange.Usage;
    int index = v.IsRange ? v.Range.DataIndexMin : v.NotRange.DataIndex;
    for (int usage = first; usage <= last; ++usage)
        lines.push_back(Printf("Value %s at index %d, range %d -> %d, using %d bits",
                               UsageName(static_cast<USAGE>(usage)).c_str(), index, static_cast<int>(v.LogicalMin),
                               static_cast<int>(v.LogicalMax), v.BitSize));
}

void ReadCapabilities(PHIDP_PREPARSED_DATA preparsed, HidDeviceFacts& facts) {
    if (HidP_GetCaps(preparsed, &facts.caps) != HIDP_STATUS_SUCCESS) return;
    facts.haveCaps = true;
    USHORT count = facts.caps.NumberInputButtonCaps;
    facts.inputButtons.resize(count);
    if (count && HidP_GetButtonCaps(HidP_Input, facts.inputButtons.data(), &count, preparsed) != HIDP_STATUS_SUCCESS)
        count = 0;
    facts.inputButtons.resize(count);
    count = facts.caps.NumberInputValueCaps;
    facts.inputValues.resize(count);
    if (count && HidP_GetValueCaps(HidP_Input, facts.inputValues.data(), &count, preparsed) != HIDP_STATUS_SUCCESS)
        count = 0;
    facts.inputValues.resize(count);
}

}  // namespace

std::string ReadHidString(HidStringCall call, HANDLE device) {
    // One character more than the device may fill, so the text always ends.
    WCHAR text[HidStringBytes / sizeof(WCHAR) + 1] = {};
    if (!call(device, text, HidStringBytes)) return "";
    text[HidStringBytes / sizeof(WCHAR)] = 0;
    char local[HidStringBytes * 2 + 1] = "";
    WideCharToMultiByte(CP_ACP, 0, text, -1, local, sizeof local, nullptr, nullptr);
    local[sizeof local - 1] = 0;
    return local;
}

std::string UsageName(USAGE usage) {
    uint8_t low = static_cast<uint8_t>(usage & 0xFF);
    for (const UsageNameEntry& e : UsageNames)
        if (e.usage == low) return e.name;
    return Printf("0x%02X", low);
}

std::vector<std::string> FormatHidDump(const HidDeviceFacts& facts) {
    std::vector<std::string> lines;
    const HIDD_ATTRIBUTES& a = facts.attributes;
    lines.push_back("");
    lines.push_back("Device at \"" + facts.path + "\"");
    lines.push_back(Printf("Vendor=%04X, Product=%04X (Version %d.%d)", a.VendorID, a.ProductID,
                           a.VersionNumber >> 8, a.VersionNumber & 0xFF));
    lines.push_back(StringLine("Manufacturer= ", facts.manufacturer));
    lines.push_back(StringLine("Product= ", facts.product));
    lines.push_back(StringLine("Serial Number= ", facts.serialNumber));
    if (facts.haveCaps) {
        const HIDP_CAPS& c = facts.caps;
        if (c.UsagePage == GenericDesktopPage && c.Usage == HID_USAGE_GENERIC_KEYBOARD)
            lines.push_back("Device is a keyboard");
        else if (c.UsagePage == GenericDesktopPage && c.Usage == HID_USAGE_GENERIC_MOUSE)
            lines.push_back("Device is a mouse");
        lines.push_back(Printf("%s%X", "Usage Page: ", c.UsagePage));
        for (const CountLine& l : CountLines) lines.push_back(Printf("%s%d", l.label, c.*l.count));
        for (const HIDP_BUTTON_CAPS& b : facts.inputButtons) AddButtonLines(lines, b);
        for (const HIDP_VALUE_CAPS& v : facts.inputValues) AddValueLines(lines, v);
    }
    lines.push_back(std::string(74, '*'));
    return lines;
}

void DumpHidDevice(const char* path) {
    HANDLE device = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        ErrorLine(GetLastError(), "CreateFile: ", path);
        return;
    }
    HidDeviceFacts facts;
    facts.path = path;
    facts.haveAttributes = HidD_GetAttributes(device, &facts.attributes) != 0;
    if (!facts.haveAttributes) ErrorLine(GetLastError(), "HidD_GetAttributes: ", path);
    facts.manufacturer = ReadHidString(HidD_GetManufacturerString, device);
    facts.product = ReadHidString(HidD_GetProductString, device);
    facts.serialNumber = ReadHidString(HidD_GetSerialNumberString, device);
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (HidD_GetPreparsedData(device, &preparsed)) {
        ReadCapabilities(preparsed, facts);
        HidD_FreePreparsedData(preparsed);
    } else {
        ErrorLine(GetLastError(), "HidD_GetPreparsedData: ", path);
    }
    for (const std::string& line : FormatHidDump(facts)) PlainLine(line.c_str());
    CloseHandle(device);
}
