// Key capture with its modifiers, the key-combination text and the custom
// control value dialog, with the program's own dialog templates.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "core/settings/options.h"
#include "core/window/main_window.h"
#include "options_ui/key_capture/key_capture.h"
#include "resources/resource_ids.h"
#include "dialog_layout.h"
#include "test_support.h"

namespace {

struct KeyCapture : ::testing::Test {
    HWND window = nullptr;
    void SetUp() override {
        window = CreateWindowExA(0, "STATIC", "capture", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    void TearDown() override {
        BYTE none[256] = {};
        SetKeyboardState(none);
        DestroyWindow(window);
        IgnoreAltGrande = false;
    }
    void Hold(std::initializer_list<int> keys) {
        BYTE state[256] = {};
        for (int k : keys) state[k] = 0x80;
        SetKeyboardState(state);
    }
};

TEST_F(KeyCapture, KeysAndModifiersTable) {
    struct Case {
        std::initializer_list<int> held;
        bool ignoreAltGr;
        UINT message;
        WPARAM key;
        LPARAM flags;
        int32_t expected;
    } cases[] = {
        {{VK_LCONTROL, VK_LSHIFT}, false, WM_KEYDOWN, VK_F5, 0, int32_t(VK_F5 | 0x20000 | 0x40000)},
        {{}, false, WM_KEYDOWN, VK_ESCAPE, 0, -1},
        {{}, false, WM_KEYDOWN, VK_RETURN, 1 << 24, 135},
        {{}, false, WM_KEYDOWN, VK_RETURN, 0, VK_RETURN},
        {{VK_RMENU, VK_LCONTROL}, true, WM_SYSKEYDOWN, 'Q', 0, int32_t('Q' | 0x100000)},
        {{VK_RMENU, VK_LCONTROL}, false, WM_SYSKEYDOWN, 'Q', 0, int32_t('Q' | 0x100000 | 0x20000)},
        {{}, false, WM_LBUTTONDOWN, 0, 0, -1},
        {{}, false, WM_RBUTTONDBLCLK, 0, 0, -1},
    };
    for (const Case& c : cases) {
        Hold(c.held);
        IgnoreAltGrande = c.ignoreAltGr;
        PostMessageA(window, c.message, c.key, c.flags);
        EXPECT_EQ(CaptureKeyPress(window), c.expected) << c.key << " " << c.message;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}

TEST_F(KeyCapture, OtherMessagesAreServedWhileWaiting) {
    PostMessageA(window, WM_USER + 5, 0, 0);   // dispatched, not a key
    PostMessageA(window, WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(CaptureKeyPress(window), int32_t('A'));
}

// A key that arrives between the capture's look at the queue and its taking
// of the message looked at: it is captured, not typed into the field.
HWND RaceField;
bool RacePosted;
LRESULT CALLBACK PostKeysOnTimerLook(int code, WPARAM how, LPARAM lp) {
    const MSG* m = reinterpret_cast<const MSG*>(lp);
    if (code == HC_ACTION && how == PM_NOREMOVE && m->message == WM_TIMER && !RacePosted) {
        RacePosted = true;
        PostMessageA(RaceField, WM_KEYDOWN, 'Q', 0);
        PostMessageA(RaceField, WM_KEYDOWN, 'Z', 0);   // ends a capture that let Q through
    }
    return CallNextHookEx(nullptr, code, how, lp);
}

TEST_F(KeyCapture, AKeyPostedWhileATimerIsLookedAtIsCaptured) {
    RaceField = CreateWindowExA(0, "EDIT", "", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(RaceField, nullptr);
    RacePosted = false;
    HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, PostKeysOnTimerLook, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    SetTimer(window, 1, 1, nullptr);
    Sleep(20);
    EXPECT_EQ(CaptureKeyPress(window), int32_t('Q'));
    UnhookWindowsHookEx(hook);
    KillTimer(window, 1);
    EXPECT_TRUE(RacePosted);
    char text[16] = "";
    GetWindowTextA(RaceField, text, sizeof text);
    EXPECT_STREQ(text, "");
    DestroyWindow(RaceField);
}

TEST(KeyCombo, ModifierPrefixesInTheirOrder) {
    struct Case {
        uint8_t modifiers;
        const char* prefix;
    } cases[] = {{0x05, "lalt+lshift+"}, {0x80, "rshift+"}, {0x00, ""}, {0x6A, "lctl+tab+mnu+rctl+"}, {0x10, "ralt+"}};
    for (const Case& c : cases) {
        char text[128] = "keys: ";
        FormatKeyCombo(nullptr, 0, 'Q', c.modifiers, text, sizeof text);
        EXPECT_EQ(std::string(text), std::string("keys: ") + c.prefix + "Q") << int(c.modifiers);
    }
}

// The dialog with the program's template; a thread types and clicks OK for
// each entry, then the final button unless that is 0 (the last entry ends it).
INT_PTR RunCustomValue(const std::vector<std::string>& entries, int finalButton, std::vector<std::string>* shown) {
    HMODULE exe = LoadLibraryExA(BuiltProgram("bin\\TAVRIX7.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!exe) return -99;
    // Ours alone (another program under test may show the same dialog), once
    // shown: the window exists before its controls, and a text sent before
    // the field exists is lost. Waited for until then, or until the dialog
    // call has returned without it.
    std::atomic<bool> returned{false};
    auto ownDialog = [] {
        HWND w = nullptr;
        while ((w = FindWindowExA(nullptr, w, "#32770", "Provide custom control value ")) != nullptr) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == GetCurrentProcessId() && IsWindowVisible(w) && GetDlgItem(w, IDC_CUSTOM_VALUE)) return w;
        }
        return HWND(nullptr);
    };
    std::thread driver([&] {
        HWND d = nullptr;
        WaitFor([&] { return returned || (d = ownDialog()) != nullptr; }, 120000);
        if (!d) return;
        // The template's layout, captions at its font: the dialog is this process's.
        for (const std::string& p : LayoutProblems(d)) ADD_FAILURE() << "custom value dialog: " << p;
        for (const std::string& e : entries) {
            SendMessageA(GetDlgItem(d, IDC_CUSTOM_VALUE), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(e.c_str()));
            SendMessageA(d, WM_COMMAND, IDOK, 0);
            if (!IsWindow(d)) return;
            char text[64] = "";
            GetDlgItemTextA(d, IDC_CUSTOM_VALUE, text, sizeof text);
            shown->push_back(text);
        }
        if (finalButton) PostMessageA(d, WM_COMMAND, finalButton, 0);
    });
    INT_PTR result = DialogBoxParamA(exe, MAKEINTRESOURCEA(IDD_CUSTOM_VALUE), nullptr, CustomValueDlg, 0);
    returned = true;
    driver.join();
    FreeLibrary(exe);
    return result;
}

TEST(CustomValue, AcceptsOnlyControlsAboveTheSimulatorsOwn) {
    std::vector<std::string> shown;
    EXPECT_EQ(RunCustomValue({"65535", "", "x20000", "x1FFFE"}, 0, &shown), 0x1FFFE);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "");   // 65535 beeped and was cleared
    EXPECT_EQ(shown[1], "");   // an empty field does nothing
    EXPECT_EQ(shown[2], "");   // 0x20000 is past the custom range
    shown.clear();
    EXPECT_EQ(RunCustomValue({"65536"}, 0, &shown), 65536);
    shown.clear();
    EXPECT_EQ(RunCustomValue({"12"}, IDCANCEL, &shown), 0);   // refused, then Cancel
}

}  // namespace
