// Devorin.exe as a user runs it: the scan of the HID devices Wine exposes,
// compared with what the HID calls report here, device changes sent to its
// window, and the end through WM_CLOSE.
#include <gtest/gtest.h>

#include <windows.h>
#include <setupapi.h>

#include <cstdio>

#include "devorin/hid_dump.h"
#include "devorin_test_helpers.h"
#include "test_support.h"

namespace {

const char Banner[] = "********* Devorin, Version 2.00 by Kesvar *********";
const char ClosingLine[] = "********* Devorin Log file closed *********";

GUID HidClass() {
    GUID id;
    HidD_GetHidGuid(&id);
    return id;
}

// Devorin's message-only window in the given process.
HWND FindDevorinWindow(DWORD processId, DWORD waitMs) {
    HWND found = nullptr;
    WaitFor([&] {
        for (HWND w = nullptr; (w = FindWindowExA(HWND_MESSAGE, w, "Devorn.byQZR", nullptr));) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == processId) found = w;
        }
        return found != nullptr;
    }, waitMs);
    return found;
}

// Devorin copied into a fresh folder and started; ready once its message loop answers.
struct RunningDevorin {
    std::string folder, exe;
    Process process;
    HWND window = nullptr;

    explicit RunningDevorin(const std::string& name, const std::string& exeName = "Devorin.exe") {
        folder = FreshFolder(name);
        exe = folder + exeName;
        EXPECT_TRUE(CopyFileA(BuiltProgram("bin\\Devorin.exe").c_str(), exe.c_str(), FALSE));
        EXPECT_TRUE(process.Start(exe));
        window = FindDevorinWindow(process.Id(), Patience);
        DWORD_PTR result = 0;
        // The window answers only once the scan is done and the loop runs.
        if (window) SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_BLOCK, Patience, &result);
    }
    std::vector<std::string> Lines(const std::string& logName = "Devorin.log") const {
        return LogLines(ReadTextFile(folder + logName));
    }
    long Close() {
        PostMessageA(window, WM_CLOSE, 0, 0);
        long code = process.Wait(Patience);
        if (code == -1) process.Kill();
        return code;
    }
};

// What the HID calls report for one device, gathered here independently.
struct Reported {
    std::string path;
    HIDD_ATTRIBUTES attributes{sizeof(HIDD_ATTRIBUTES), 0, 0, 0};
    std::string product;
    HIDP_CAPS caps{};
};

std::string ProductString(HANDLE device) {
    WCHAR text[200] = {};
    if (!HidD_GetProductString(device, text, 254)) return "";
    char local[400] = "";
    WideCharToMultiByte(CP_ACP, 0, text, -1, local, sizeof local, nullptr, nullptr);
    return local;
}

std::vector<Reported> PresentHidDevices() {
    std::vector<Reported> out;
    GUID hid = HidClass();
    HDEVINFO list = SetupDiGetClassDevsA(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (list == INVALID_HANDLE_VALUE) return out;
    SP_DEVICE_INTERFACE_DATA item{};
    item.cbSize = sizeof item;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(list, nullptr, &hid, i, &item); ++i) {
        char buffer[2048];
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer);
        detail->cbSize = sizeof *detail;
        if (!SetupDiGetDeviceInterfaceDetailA(list, &item, detail, sizeof buffer, nullptr, nullptr)) continue;
        Reported r;
        r.path = detail->DevicePath;
        HANDLE h = CreateFileA(r.path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << r.path;
        if (h == INVALID_HANDLE_VALUE) continue;
        EXPECT_TRUE(HidD_GetAttributes(h, &r.attributes));
        r.product = ProductString(h);
        PHIDP_PREPARSED_DATA pp = nullptr;
        EXPECT_TRUE(HidD_GetPreparsedData(h, &pp));
        if (pp) {
            HidP_GetCaps(pp, &r.caps);
            HidD_FreePreparsedData(pp);
        }
        CloseHandle(h);
        out.push_back(r);
    }
    SetupDiDestroyDeviceInfoList(list);
    return out;
}

std::string Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0) {
    char text[256];
    snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

TEST(DevorinScan, EveryHidDeviceIsDumpedWithWhatWindowsReports) {
    std::vector<Reported> devices = PresentHidDevices();
    ASSERT_GE(devices.size(), 1u) << "Wine exposes no HID device here";

    RunningDevorin d("devorin_scan");
    ASSERT_NE(d.window, nullptr);
    std::vector<std::string> lines = d.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], Banner);
    size_t dumps = 0;
    for (const std::string& l : lines) dumps += l.rfind("  Device at \"", 0) == 0;
    EXPECT_EQ(dumps, devices.size());

    for (const Reported& r : devices) {
        SCOPED_TRACE(r.path);
        size_t at = IndexOf(lines, "  Device at \"" + r.path + "\"");
        ASSERT_NE(at, std::string::npos);
        size_t end = IndexOf(lines, "  " + std::string(74, '*'), at);
        ASSERT_NE(end, std::string::npos);
        std::vector<std::string> dump(lines.begin() + at, lines.begin() + end);
        ASSERT_GE(dump.size(), 8u);
        const HIDD_ATTRIBUTES& a = r.attributes;
        EXPECT_EQ(dump[1], Format("  Vendor=%04X, Product=%04X (Version %d.%d)", a.VendorID, a.ProductID,
                                  a.VersionNumber >> 8, a.VersionNumber & 0xFF));
        EXPECT_EQ(dump[3], "  Product= " + r.product);
        const char* kind = r.caps.UsagePage == 1 && r.caps.Usage == 6   ? "  Device is a keyboard"
                           : r.caps.UsagePage == 1 && r.caps.Usage == 2 ? "  Device is a mouse"
                                                                        : nullptr;
        size_t page = IndexOf(dump, Format("  Usage Page: %X", r.caps.UsagePage));
        ASSERT_NE(page, std::string::npos);
        if (kind) EXPECT_EQ(dump[page - 1], kind);
        else EXPECT_EQ(dump[page - 1].rfind("  Device is a", 0), std::string::npos);
        EXPECT_EQ(dump[page + 1], Format("  Input Report Byte Length: %d", r.caps.InputReportByteLength));
        EXPECT_EQ(dump[page + 5], Format("  Number of Input Button Caps: %d", r.caps.NumberInputButtonCaps));
        EXPECT_EQ(dump[page + 6], Format("  Number of InputValue Caps: %d", r.caps.NumberInputValueCaps));
        EXPECT_EQ(dump[page + 7], Format("  Number of InputData Indices: %d", r.caps.NumberInputDataIndices));
    }
    EXPECT_EQ(d.Close(), 0);
}

TEST(DevorinWindow, ClosingItWritesTheClosingLineAndExitsZero) {
    RunningDevorin d("devorin_close");
    ASSERT_NE(d.window, nullptr);
    EXPECT_EQ(d.Close(), 0);
    std::vector<std::string> lines = d.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), Banner);
    EXPECT_EQ(lines.back(), ClosingLine);
}

// Windows sends WM_DEVICECHANGE to the registered window with the record in the
// sender's memory and carries the record across for the arrival and removal
// events; the test sends exactly that, from its own process.
DWORD_PTR SendDeviceChange(HWND window, WPARAM event, const std::string& path) {
    std::vector<char> record = InterfaceRecord(path, HidClass());
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutA(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record.data()),
                                    SMTO_BLOCK, Patience, &result));
    return result;
}

TEST(DevorinWindow, ARemovalLogsThePath) {
    RunningDevorin d("devorin_removal");
    ASSERT_NE(d.window, nullptr);
    size_t before = d.Lines().size();
    const std::string gone = "\\\\?\\hid#vid_06a3&pid_0762#7&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    EXPECT_EQ(SendDeviceChange(d.window, DBT_DEVICEREMOVECOMPLETE, gone), static_cast<DWORD_PTR>(TRUE));

    std::vector<std::string> lines = d.Lines();
    ASSERT_EQ(lines.size(), before + 3);
    EXPECT_TRUE(IsTimedLine(lines[before], "Device change detected ...")) << lines[before];
    EXPECT_EQ(lines[before + 1], "  ***** This device has been removed:");
    EXPECT_EQ(lines[before + 2], "  Device at \"" + gone + "\"");
    EXPECT_EQ(d.Close(), 0);
}

TEST(DevorinWindow, AnArrivalThatCannotBeOpenedLogsTheError) {
    const std::string path = "\\\\?\\hid#vid_dead&pid_beef#0&0&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_EQ(h, INVALID_HANDLE_VALUE);
    DWORD code = GetLastError();

    RunningDevorin d("devorin_arrival");
    ASSERT_NE(d.window, nullptr);
    size_t before = d.Lines().size();
    EXPECT_EQ(SendDeviceChange(d.window, DBT_DEVICEARRIVAL, path), static_cast<DWORD_PTR>(TRUE));

    std::vector<std::string> lines = d.Lines();
    ASSERT_EQ(lines.size(), before + 3);
    EXPECT_TRUE(IsTimedLine(lines[before], "Device change detected ...")) << lines[before];
    EXPECT_EQ(lines[before + 1], "  A device has been attached!");
    EXPECT_TRUE(IsTimedLine(lines[before + 2], ErrorLineText(code, "CreateFile: ", path))) << lines[before + 2];
    EXPECT_EQ(d.Close(), 0);
}

TEST(DevorinLogName, AProgramWithoutExtensionInADottedFolderLogsBesideItself) {
    std::string wrongLog = BuildDir() + "\\testdata\\devorin.log";
    DeleteFileA(wrongLog.c_str());
    RunningDevorin d("devorin.tools", "Devorin");
    ASSERT_NE(d.window, nullptr);
    EXPECT_EQ(d.Close(), 0);
    std::vector<std::string> lines = d.Lines("Devorin.log");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), Banner);
    EXPECT_FALSE(FileExists(wrongLog));
}

}  // namespace
