// Key capture and the custom value dialog with real keys and clicks: typed at
// the X server (xdotool under Xvfb) into a dialog of the program's own
// templates, as a user presses them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "core/settings/options.h"
#include "options_ui/key_capture/key_capture.h"
#include "resources/resource_ids.h"
#include "test_support.h"

namespace {

HMODULE Program() {
    static HMODULE exe = LoadLibraryExA(BuiltProgram("bin\\TAVRIX7.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    return exe;
}

// Runs xdotool against the dialog's X window with the given actions. Wine
// starts the Unix program without a handle to wait on: callers wait for what
// the keys do.
bool XdoTool(HWND dialog, const std::string& actions) {
    auto xid = reinterpret_cast<uintptr_t>(GetPropA(dialog, "__wine_x11_whole_window"));
    if (!xid) return false;
    std::string args = actions;
    for (size_t at; (at = args.find("%w")) != std::string::npos;) args.replace(at, 2, std::to_string(xid));
    Process xdotool;
    return xdotool.Start("Z:\\usr\\bin\\xdotool", args);
}

// The dialog has the X focus and Wine has made it the active window. Each
// try waits a third of Patience, so that three fit in it.
bool Focused(HWND dialog) {
    for (int attempt = 0; attempt < 3; attempt++) {
        if (!XdoTool(dialog, "windowfocus --sync %w")) return false;
        if (WaitFor([&] { return GetForegroundWindow() == dialog; }, Patience / 3)) return true;
    }
    return false;
}

// The capture as the key pages start it: inside the dialog's procedure, on a
// message of its own; the dialog ends with the capture.
struct Capture {
    std::atomic<bool> started{false};
    int32_t result = -2;
};

INT_PTR CALLBACK CaptureHost(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    auto* capture = reinterpret_cast<Capture*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        return TRUE;
    case WM_APP:
        capture->started = true;
        capture->result = CaptureKeyPress(dialog);
        EndDialog(dialog, 1);
        return TRUE;
    case WM_COMMAND:
        return TRUE;   // only the capture ends this dialog
    }
    return FALSE;
}

HWND OwnDialog(const char* caption) {
    HWND w = nullptr;
    while ((w = FindWindowExA(nullptr, w, "#32770", caption)) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

// Shows the custom value template, focuses it at the X server, starts the
// capture and sends the actions; the capture's result, or -2 when the dialog
// or the focus could not be had.
int32_t CaptureReal(const std::string& actions) {
    Capture capture;
    std::atomic<bool> returned{false};
    std::thread driver([&] {
        HWND d = nullptr;
        WaitFor([&] { return returned || (d = OwnDialog("Provide custom control value ")) != nullptr; }, 60000);
        if (!d) return;
        bool ready = Focused(d);
        PostMessageA(d, WM_APP, 0, 0);
        if (!ready || !WaitFor([&] { return returned || capture.started; }) || returned) return;
        XdoTool(d, actions);
        // Keys the X server gave to another window never come: a command to
        // the dialog ends the capture then (-1, and the case is tried again).
        if (!WaitFor([&] { return returned.load(); })) PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    DialogBoxParamA(Program(), MAKEINTRESOURCEA(IDD_CUSTOM_VALUE), nullptr, CaptureHost,
                    reinterpret_cast<LPARAM>(&capture));
    returned = true;
    driver.join();
    // What the keys left behind (key-ups) is not the next capture's.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    return capture.result;
}

TEST(RealKeys, CaptureGivesTheKeyWithItsModifiers) {
    ASSERT_NE(Program(), nullptr);
    // Wine reads a right-hand Ctrl, Shift or Alt as its left twin too: those
    // twins are left out of the comparison ("ghosts"). Where AltGr exists, X
    // sends ISO_Level3_Shift, which Wine gives as a key of its own (0xDF), so
    // AltGr is pressed as a Windows keyboard with AltGr sends it: left Ctrl
    // with right Alt.
    struct Case {
        const char* actions;
        bool ignoreAltGr;
        int32_t expected;
        uint32_t ghosts;
    } cases[] = {
        {"key --delay 30 ctrl+shift+F5", false, int32_t(VK_F5 | 0x20000 | 0x40000), 0},
        {"key --delay 30 KP_Enter", false, 135, 0},
        {"key --delay 30 Return", false, VK_RETURN, 0},
        {"key --delay 30 Escape", false, -1, 0},
        {"mousemove --window %w 12 12 click 1", false, -1, 0},
        {"keydown Control_L keydown Alt_R key q keyup Alt_R keyup Control_L", true, int32_t('Q' | 0x100000), 0x10000},
        {"keydown Control_L keydown Alt_R key q keyup Alt_R keyup Control_L", false,
         int32_t('Q' | 0x100000 | 0x20000), 0x10000},
        {"keydown Alt_R key q keyup Alt_R", true, int32_t('Q' | 0x100000), 0x10000},
        {"keydown Control_R keydown Shift_R key a keyup Shift_R keyup Control_R", false,
         int32_t('A' | 0x400000 | 0x800000), 0x60000},
    };
    for (const Case& c : cases) {
        IgnoreAltGrande = c.ignoreAltGr;
        // A focus the X server moved elsewhere ends a capture with -1 as well:
        // a key that must give a code is pressed again then.
        auto capture = [&] {
            int32_t code = CaptureReal(c.actions);
            return code < 0 ? code : int32_t(uint32_t(code) & ~c.ghosts);
        };
        int32_t got = capture();
        for (int again = 0; again < 2 && got != c.expected && c.expected != -1 && (got == -1 || got == -2); again++)
            got = capture();
        EXPECT_EQ(got, c.expected) << c.actions << " ignoreAltGr=" << c.ignoreAltGr;
    }
    IgnoreAltGrande = false;
}

// The custom value dialog as the assignment pages show it, typed into at the
// X server: Enter is OK, a refused value beeps and empties the field, Escape
// is Cancel. The text is typed first and the key sent once the field shows it.
INT_PTR TypeIntoCustomValue(const char* text, const char* key, std::string* leftInField) {
    std::atomic<bool> returned{false};
    std::thread driver([&] {
        HWND d = nullptr;
        WaitFor([&] { return returned || ((d = OwnDialog("Provide custom control value ")) && GetDlgItem(d, IDC_CUSTOM_VALUE)); },
                60000);
        if (!d) return;
        auto field = [&] {
            char shown[64] = "";
            GetDlgItemTextA(d, IDC_CUSTOM_VALUE, shown, sizeof shown);
            return std::string(shown);
        };
        // The X server may pass the focus late: typed again into an emptied field.
        for (int attempt = 0; attempt < 3 && field() != text; attempt++) {
            SetDlgItemTextA(d, IDC_CUSTOM_VALUE, "");
            if (!Focused(d)) continue;
            XdoTool(d, std::string("type --delay 30 ") + text);
            WaitFor([&] { return field() == text; }, Patience / 3);
        }
        if (field() != text) {
            PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        XdoTool(d, std::string("key ") + key);
        // A refused value leaves the dialog shown with the field emptied. An
        // ending dialog is hidden first and its field then reads empty too, so
        // whether it is still shown is asked after the field.
        std::string left;
        WaitFor([&] { return returned || (left = field()).empty(); });
        if (returned || !IsWindowVisible(d)) return;
        *leftInField = left;
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    INT_PTR result = DialogBoxParamA(Program(), MAKEINTRESOURCEA(IDD_CUSTOM_VALUE), nullptr, CustomValueDlg, 0);
    returned = true;
    driver.join();
    return result;
}

TEST(RealKeys, CustomValueTypedAtTheKeyboard) {
    ASSERT_NE(Program(), nullptr);
    struct Case {
        const char* text;
        const char* key;
        INT_PTR expected;
        const char* left;   // the field when the dialog stayed open, else null
    } cases[] = {
        {"x1FFFE", "Return", 0x1FFFE, nullptr},
        {"65536", "KP_Enter", 65536, nullptr},
        {"65535", "Return", 0, ""},
        {"x1FF", "Escape", 0, nullptr},
    };
    for (const Case& c : cases) {
        std::string left = "(closed)";
        INT_PTR got = TypeIntoCustomValue(c.text, c.key, &left);
        EXPECT_EQ(got, c.expected) << c.text << " " << c.key;
        EXPECT_EQ(left, c.left ? c.left : "(closed)") << c.text << " " << c.key;
    }
}

}  // namespace
