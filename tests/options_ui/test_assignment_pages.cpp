// The buttons and switches page and the key presses page as real windows of
// TAVRIX7.exe flying against the stand-in: virtual buttons pressed by an IPC
// client, real keys typed through the X server, the lines they leave in the
// settings file, and the dialogs' layout in each state that shows or hides
// controls (with a picture of each under screenshots\).
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "dialog_layout.h"
#include "layout_in_program.h"
#include "resources/assignment_ids.h"
#include "resources/resource_ids.h"
#include "tests/controls/connected_program.h"

namespace {

const char* const Ini =
    "[General]\r\n"
    "ShowSplash=No\r\n"
    "[Buttons]\r\n"
    "10=P64,4,C65752,0\r\n"
    "11=P64,4,C65753,0\r\n"
    "12=P64,5,K81,8\r\n"
    "13=U64,5,C65752,0\r\n"
    "14=CP(+64,0)64,6,C65752,0\r\n"
    "15=B66C0=1 P64,7,C65752,0\r\n"
    "16=P64,2,C65752,0\r\n"
    "[Keys]\r\n"
    "0=81,8,65752,0\r\n"
    "1=87,8,65753,0\r\n"
    "2=69,8,65754,0\r\n";

const char* const ButtonsCaption = "Button & Switch Assignments";
const char* const KeysCaption = "Key Assignments";

// The list line of a control as the pages show it: the name in 120 columns, then the number.
std::string ListLine(const std::string& name, uint32_t number) {
    std::string line = name;
    line.resize(120, ' ');
    return line + " " + std::to_string(static_cast<int>(number)) + " ";
}

std::string Section(const std::string& text, const std::string& name) {
    size_t at = text.find("[" + name + "]\r\n");
    if (at == std::string::npos) return "";
    size_t end = text.find("\r\n[", at + 1);
    return text.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at);
}

// The text with section `name` holding `body` (lines ending in CR LF): replaced where it is, else added last.
std::string WithSection(const std::string& text, const std::string& name, const std::string& body) {
    std::string head = "[" + name + "]\r\n";
    size_t at = text.find(head);
    if (at == std::string::npos) return text + head + body;
    size_t end = text.find("\r\n[", at);
    return text.substr(0, at) + head + body + (end == std::string::npos ? "" : text.substr(end + 2));
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// The pop-up menu the program shows (class "#32768"), once visible.
HWND ShownMenu(DWORD process) {
    struct Search {
        DWORD process;
        HWND found;
    } s{process, nullptr};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD owner = 0;
            char name[16] = "";
            GetWindowThreadProcessId(w, &owner);
            if (owner != s->process || !IsWindowVisible(w) || !GetClassNameA(w, name, sizeof name) ||
                strcmp(name, "#32768") != 0)
                return TRUE;
            s->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

struct AssignmentPages : ::testing::Test {
    static ConnectedProgram* program;
    static DialogDriver driver;

    static void SetUpTestSuite() {
        CreateDirectoryA("screenshots", nullptr);
        program = StartDialogProgram(driver, "assignment_pages", Ini, 40015, "Miscellaneous");
    }
    static void TearDownTestSuite() { StopDialogProgram(program); }
    // A failed test leaves no page open for the next.
    void TearDown() override {
        if (HWND menu = ShownMenu(driver.process)) {
            PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            WaitFor([] { return ShownMenu(driver.process) == nullptr; });
        }
        for (const char* caption :
             {"Profiles Restricted", "Provide custom control value ", "Find Preset", ButtonsCaption, KeysCaption})
            if (HWND d = driver.Find(caption)) {
                PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                WaitFor([&] { return !IsWindow(d); });
            }
        driver.Settle();
    }
    static std::string Settings() { return ProgramSettings(*program); }

    static void Buttons(uint32_t mask) { ASSERT_TRUE(program->WriteBytes(0x3340, &mask, 4)); }
    // Presses and releases a virtual button of joystick 64 and waits until the page shows it.
    static bool Press(HWND d, int button) {
        Buttons(1u << button);
        bool shown = WaitFor([&] { return DialogDriver::Text(d, IDC_BTN_BUTTON) == std::to_string(button); });
        Buttons(0);
        return shown && driver.Settle();
    }
    static void DropDown(HWND d, int id) {
        DWORD_PTR ignored;
        SendMessageTimeoutA(d, WM_COMMAND, MAKEWPARAM(id, CBN_DROPDOWN), reinterpret_cast<LPARAM>(GetDlgItem(d, id)),
                            SMTO_NORMAL, Patience, &ignored);
    }
    static bool Choose(HWND d, int id, const std::string& name, uint32_t number) {
        DropDown(d, id);
        return DialogDriver::Select(d, id, ListLine(name, number).c_str());
    }
    // The layout check and a picture of the dialog in one of its states.
    static void Look(HWND d, const char* state) {
        std::string problems;
        for (const std::string& p : LayoutInProgram(*program, d)) problems += p + "\n";
        EXPECT_TRUE(problems.empty()) << state << ":\n" << problems;
        EXPECT_TRUE(SaveDialogShot(d, std::string("screenshots\\") + state + ".bmp")) << state;
    }
    static size_t ControlsSent(uint32_t control) {
        size_t n = 0;
        std::string event = "TransmitClientEvent 0 " + std::to_string(control) + " ";
        for (const std::string& l : program->sim.Journal())
            if (l.find(event) != std::string::npos) n++;
        return n;
    }
    // Runs xdotool against the X server the program's windows live on.
    static bool XdoTool(const std::string& args) {
        std::string command = "/usr/bin/xdotool " + args;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return false;
        WaitForSingleObject(pi.hProcess, Patience);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return true;
    }
    // "Set" on the key page and a key typed: the capture runs inside the click,
    // so it is posted. The X server gives keys to the window that has its
    // focus, and a loaded machine can pass the focus late (which also ends a
    // capture), so the capture starts again when the key was not seen. A key
    // taken (the log says so) for which no entry can be made leaves the field empty.
    // A key lost to another window never shows, so that wait is bounded
    // shorter than Patience to leave room for the next tries; the log line is
    // written before the field changes, so it is only looked for briefly.
    static std::string CaptureKey(HWND d, const std::function<void()>& type) {
        std::string shown;
        auto taken = [] { return Count(program->folder->Log(), "**** Setting keystate"); };
        for (int attempt = 0; attempt < 3; attempt++) {
            int seen = taken();
            XdoTool("search --name \"^Key Assignments\" windowfocus --sync");
            PostMessageA(GetDlgItem(d, IDC_AS_KEY_SET), BM_CLICK, 0, 0);
            if (!WaitFor([&] { return DialogDriver::Text(d, IDC_AS_KEY) == "PRESS KEY"; })) continue;
            type();
            WaitFor([&] { return (shown = DialogDriver::Text(d, IDC_AS_KEY)) != "PRESS KEY"; }, Patience / 3);
            if (shown != "PRESS KEY" && !shown.empty()) return shown;
            if (shown.empty() && WaitFor([&] { return taken() > seen; }, 2000)) return shown;
            // Unseen or ended: the capture is ended by a command before the next try.
            PostMessageA(d, WM_COMMAND, IDC_AS_KEY_CLEAR, 0);
            driver.Settle();
        }
        return shown;
    }
};
ConnectedProgram* AssignmentPages::program;
DialogDriver AssignmentPages::driver;

const uint32_t ParkingBrakes = 65752;

TEST_F(AssignmentPages, VirtualButtonIsAssignedAControlThatThenActs) {
    std::string before = Settings();
    HWND d = driver.Open(40010, ButtonsCaption);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DialogDriver::Text(d, IDC_BTN_PROMPT), "Press the joystick button you wish to program");
    EXPECT_FALSE(DialogDriver::Visible(d, IDC_AS_PRESS_FIND));
    Look(d, "buttons_waiting");

    ASSERT_TRUE(Press(d, 0));
    EXPECT_EQ(DialogDriver::Text(d, IDC_BTN_JOYSTICK), "64");
    EXPECT_EQ(DialogDriver::Text(d, IDC_BTN_JOYSTICK_LABEL), "Joy#");
    EXPECT_EQ(DialogDriver::Text(d, IDC_BTN_PROMPT),
              "Choose the action for this button: either keypress or FS control?");
    EXPECT_FALSE(DialogDriver::Enabled(d, IDC_BTN_CLEAR_ALL));

    DialogDriver::Click(d, IDC_BTN_MODE_CONTROL);
    EXPECT_TRUE(DialogDriver::Enabled(d, IDC_AS_PRESS_LIST));
    EXPECT_FALSE(DialogDriver::Enabled(d, IDC_AS_KEY_SET));
    ASSERT_TRUE(Choose(d, IDC_AS_PRESS_LIST, "Parking Brakes", ParkingBrakes));
    DialogDriver::SetText(d, IDC_AS_PRESS_PARAM, "0");
    EXPECT_FALSE(DialogDriver::Visible(d, IDC_AS_PRESS_OFFSET));
    Look(d, "buttons_control");

    // An offset control shows its offset field.
    ASSERT_TRUE(Choose(d, IDC_BTN_RELEASE_LIST, "Offset Byte Set", 0x01000000));
    EXPECT_TRUE(DialogDriver::Visible(d, IDC_BTN_RELEASE_OFFSET));
    Look(d, "buttons_offset_control");
    ASSERT_TRUE(Choose(d, IDC_BTN_RELEASE_LIST, "Parking Brakes", ParkingBrakes));
    DialogDriver::Click(d, IDC_BTN_RELEASE_CLEAR);

    // Another button commits the first; it is left unassigned.
    ASSERT_TRUE(Press(d, 1));
    EXPECT_EQ(DialogDriver::Text(d, IDC_BTN_PROMPT),
              "Choose the action for this button: either keypress or FS control?");
    ASSERT_TRUE(driver.Close(d, IDOK));

    std::string buttons = Section(Settings(), "Buttons");
    EXPECT_EQ(Count(buttons, "=P64,0,C65752,0"), 1) << buttons;
    EXPECT_EQ(Count(buttons, "64,1,"), 0) << buttons;
    EXPECT_EQ(Count(buttons, "\r\n"), Count(Section(before, "Buttons"), "\r\n") + 1) << buttons;

    size_t sent = ControlsSent(ParkingBrakes);
    Buttons(1);
    EXPECT_TRUE(WaitFor([&] { return ControlsSent(ParkingBrakes) > sent; }));
    Buttons(0);
}

TEST_F(AssignmentPages, ButtonsTheFileHoldsShowWhyTheyCannotBeEditedHere) {
    HWND d = driver.Open(40010, ButtonsCaption);
    ASSERT_NE(d, nullptr);
    size_t sent = ControlsSent(ParkingBrakes);
    struct Row {
        int button;
        const char* prompt;
        bool clear;
    } rows[] = {
        {4, "This has multiple actions already! Please edit it in TAVRIX7.INI", false},
        {5, "This has mixed actions already! Please edit it in TAVRIX7.INI", false},
        {6, "This is compound (dependent on another button). Please edit it in TAVRIX7.INI", false},
        {7, "This has conditions attached! Please edit it in TAVRIX7.INI", false},
        {2, "Set up or review the action you want for this button", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.button);
        ASSERT_TRUE(Press(d, r.button));
        EXPECT_EQ(DialogDriver::Text(d, IDC_BTN_PROMPT), r.prompt);
        EXPECT_EQ(DialogDriver::Enabled(d, IDC_BTN_CLEAR_ALL), r.clear);
    }
    // Button 2 shows its control; pressing it sent nothing while the page was open.
    EXPECT_EQ(ListLine("Parking Brakes", ParkingBrakes), DialogDriver::Text(d, IDC_AS_PRESS_LIST));
    EXPECT_TRUE(DialogDriver::Checked(d, IDC_BTN_MODE_CONTROL));
    Look(d, "buttons_review");
    EXPECT_EQ(ControlsSent(ParkingBrakes), sent);
    ASSERT_TRUE(driver.Close(d, IDCANCEL));
}

TEST_F(AssignmentPages, PresetModeShowsTheFinderWhoseCancelChangesNothing) {
    std::string before = Settings();
    HWND d = driver.Open(40010, ButtonsCaption);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(Press(d, 3));
    DialogDriver::Click(d, IDC_AS_PRESETS);
    EXPECT_TRUE(DialogDriver::Visible(d, IDC_AS_PRESS_FIND));
    EXPECT_TRUE(DialogDriver::Visible(d, IDC_AS_RELEASE_FIND));
    EXPECT_FALSE(DialogDriver::Enabled(d, IDC_AS_PM));
    Look(d, "buttons_presets");
    // The picker runs inside the click: Cancel there changes nothing.
    PostMessageA(GetDlgItem(d, IDC_AS_PRESS_FIND), BM_CLICK, 0, 0);
    HWND picker = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (picker = driver.Find("Find Preset")) != nullptr; }));
    PostMessageA(picker, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(picker); }));
    ASSERT_TRUE(driver.Settle());
    EXPECT_EQ(DialogDriver::Text(d, IDC_AS_PRESS_LIST), "");
    DialogDriver::Click(d, IDC_BTN_MODE_KEY);
    EXPECT_FALSE(DialogDriver::Visible(d, IDC_AS_PRESS_FIND));
    EXPECT_TRUE(DialogDriver::Enabled(d, IDC_AS_KEY_SET));
    Look(d, "buttons_keys");
    ASSERT_TRUE(driver.Close(d, IDOK));
    EXPECT_EQ(Settings(), before);
}

TEST_F(AssignmentPages, TypedListTextNamingNoPresetOrInputEventIsRefused) {
    // No presets are loaded and the stand-in lists no input events: every
    // index is past the end. Short text holds no number at all.
    struct Row {
        int mode;
        std::string text;
    } rows[] = {
        {IDC_AS_PRESETS, ListLine("Nothing", 0x400000)},
        {IDC_AS_PRESETS, ListLine("Far", 0x400000 + 5000)},
        {IDC_AS_INPUT_EVENTS, ListLine("Zero", 0x200000)},
        {IDC_AS_INPUT_EVENTS, ListLine("Past", 0x200000 + 0xFFFF)},
        {IDC_BTN_MODE_CONTROL, "65752"},
    };
    std::string before = Settings();
    HWND d = driver.Open(40010, ButtonsCaption);
    ASSERT_NE(d, nullptr);
    int button = 9;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.substr(0, 10));
        ASSERT_TRUE(Press(d, button++));   // commits the row before
        DialogDriver::Click(d, r.mode);
        DialogDriver::SetText(d, IDC_AS_PRESS_LIST, r.text.c_str());
        DWORD_PTR ignored;
        SendMessageTimeoutA(d, WM_COMMAND, MAKEWPARAM(IDC_AS_PRESS_LIST, CBN_KILLFOCUS),
                            reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_AS_PRESS_LIST)), SMTO_NORMAL, Patience, &ignored);
    }
    ASSERT_TRUE(driver.Close(d, IDOK));
    EXPECT_EQ(Settings(), before);
}

TEST_F(AssignmentPages, ClearingANewAssignmentLeavesNoTraceAndAnOldOneLosesItsLine) {
    std::string before = Settings();
    HWND d = driver.Open(40010, ButtonsCaption);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(Press(d, 3));
    DialogDriver::Click(d, IDC_BTN_MODE_CONTROL);
    ASSERT_TRUE(Choose(d, IDC_AS_PRESS_LIST, "Parking Brakes", ParkingBrakes));
    DialogDriver::Click(d, IDC_BTN_CLEAR_ALL);
    EXPECT_EQ(DialogDriver::Text(d, IDC_BTN_PROMPT),
              "Choose the action for this button: either keypress or FS control?");
    ASSERT_TRUE(driver.Close(d, IDOK));
    EXPECT_EQ(Settings(), before);

    d = driver.Open(40010, ButtonsCaption);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(Press(d, 2));
    DialogDriver::Click(d, IDC_BTN_CLEAR_ALL);
    ASSERT_TRUE(driver.Close(d, IDOK));
    std::string was = Section(before, "Buttons"), now = Section(Settings(), "Buttons");
    EXPECT_EQ(Count(now, "P64,2,"), 0) << now;
    EXPECT_EQ(Count(now, "\r\n"), Count(was, "\r\n") - 1) << now;
    EXPECT_EQ(Count(now, "=P64,4,C65752,0"), 1) << now;
}

TEST_F(AssignmentPages, CancelAfterEditsAndOkWithoutChangeKeepTheFile) {
    struct Row {
        UINT command;
        const char* caption;
        void (*edit)(HWND);
    } rows[] = {
        {40010, ButtonsCaption,
         [](HWND d) {
             ASSERT_TRUE(Press(d, 8));
             DialogDriver::Click(d, IDC_BTN_MODE_CONTROL);
             ASSERT_TRUE(Choose(d, IDC_AS_PRESS_LIST, "Parking Brakes", ParkingBrakes));
             ASSERT_TRUE(Press(d, 4));   // commits button 8
             ASSERT_TRUE(Press(d, 2));
             DialogDriver::Click(d, IDC_BTN_CLEAR_ALL);
         }},
        {40011, KeysCaption,
         [](HWND d) {
             DialogDriver::Click(d, IDC_KEY_DELETE);
             DialogDriver::Click(d, IDC_KEY_DELETE);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption);
        std::string before = Settings();
        HWND d = driver.Open(r.command, r.caption);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(driver.Close(d, IDOK));
        EXPECT_EQ(Settings(), before);
        d = driver.Open(r.command, r.caption);
        ASSERT_NE(d, nullptr);
        r.edit(d);
        ASSERT_TRUE(driver.Close(d, IDCANCEL));
        EXPECT_EQ(Settings(), before);
        // The tables went back too: OK now writes nothing either.
        d = driver.Open(r.command, r.caption);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(driver.Close(d, IDOK));
        EXPECT_EQ(Settings(), before);
    }
}

TEST_F(AssignmentPages, ReviewWrapsAndDeleteRemovesTheLine) {
    HWND d = driver.Open(40011, KeysCaption);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DialogDriver::Text(d, IDC_KEY_REVIEW_KEY), "Q");
    struct Step {
        int button;
        const char* shown;
    } steps[] = {{IDC_KEY_PREVIOUS, "E"}, {IDC_KEY_NEXT, "Q"}, {IDC_KEY_NEXT, "W"}, {IDC_KEY_PREVIOUS, "Q"}};
    for (const Step& s : steps) {
        DialogDriver::Click(d, s.button);
        EXPECT_EQ(DialogDriver::Text(d, IDC_KEY_REVIEW_KEY), s.shown) << s.button;
    }
    EXPECT_EQ(DialogDriver::Text(d, IDC_KEY_REVIEW_PRESS), ListLine("Parking Brakes", ParkingBrakes));
    DialogDriver::Click(d, IDC_KEY_DELETE);
    EXPECT_EQ(DialogDriver::Text(d, IDC_KEY_REVIEW_KEY), "W");
    // A simulator number the table has no name for is shown by its number.
    EXPECT_EQ(DialogDriver::Text(d, IDC_KEY_REVIEW_PRESS), ListLine("<65753>", 65753));
    ASSERT_TRUE(driver.Close(d, IDOK));
    std::string keys = Section(Settings(), "Keys");
    EXPECT_EQ(Count(keys, "81,8,65752"), 0) << keys;
    EXPECT_EQ(Count(keys, "87,8,65753"), 1) << keys;
}

TEST_F(AssignmentPages, RealCtrlF5IsCapturedAndConfirmedIntoAKeysLine) {
    HWND d = driver.Open(40011, KeysCaption);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DialogDriver::Text(d, IDC_KEY_PROMPT), "Program keyboard controls here");
    Look(d, "keys_opened");
    ASSERT_EQ(CaptureKey(d, [] { XdoTool("key --clearmodifiers ctrl+F5"); }), "lctl+F5");
    EXPECT_EQ(DialogDriver::Text(d, IDC_AS_KEY), "lctl+F5");
    EXPECT_FALSE(DialogDriver::Enabled(d, IDC_KEY_RELEASE_LIST));   // until a press control is chosen
    ASSERT_TRUE(Choose(d, IDC_AS_PRESS_LIST, "Parking Brakes", ParkingBrakes));
    EXPECT_TRUE(DialogDriver::Enabled(d, IDC_KEY_RELEASE_LIST));
    ASSERT_TRUE(Choose(d, IDC_KEY_RELEASE_LIST, "Offset Byte Set", 0x01000000));
    EXPECT_TRUE(DialogDriver::Visible(d, IDC_KEY_RELEASE_OFFSET));
    Look(d, "keys_entry_offset_control");
    ASSERT_TRUE(Choose(d, IDC_KEY_RELEASE_LIST, "Parking Brakes", ParkingBrakes));
    DialogDriver::Click(d, IDC_KEY_CONFIRM);
    EXPECT_EQ(DialogDriver::Text(d, IDC_KEY_REVIEW_KEY), "lctl+F5");
    DialogDriver::Click(d, IDC_AS_PRESETS);
    EXPECT_TRUE(DialogDriver::Visible(d, IDC_AS_PRESS_FIND));
    EXPECT_FALSE(DialogDriver::Enabled(d, IDC_AS_INPUT_EVENTS));
    Look(d, "keys_presets");
    ASSERT_TRUE(driver.Close(d, IDOK));
    std::string keys = Section(Settings(), "Keys");
    EXPECT_EQ(Count(keys, "=116,10,65752,0,65752,0"), 1) << keys;
}

TEST_F(AssignmentPages, AKeySetButLeftWithoutAControlLeavesNoLine) {
    struct Row {
        const char* how;
        int dropWith;   // 0: OK at once
    } rows[] = {{"Cancel of the entry", IDC_KEY_DROP}, {"Clear", IDC_AS_KEY_CLEAR}, {"OK", 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.how);
        std::string before = Settings();
        HWND d = driver.Open(40011, KeysCaption);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(CaptureKey(d, [&] { PostMessageA(GetDlgItem(d, IDC_AS_KEY), WM_KEYDOWN, VK_F7, 0); }), "F7");
        if (r.dropWith) DialogDriver::Click(d, r.dropWith);
        ASSERT_TRUE(driver.Close(d, IDOK));
        EXPECT_EQ(Settings(), before);
    }
}

TEST_F(AssignmentPages, ReloadAllKeysRewritesTheSection) {
    HWND d = driver.Open(40011, KeysCaption);
    ASSERT_NE(d, nullptr);
    DialogDriver::Click(d, IDC_KEY_RELOAD);
    std::string keys = Section(Settings(), "Keys");
    // Written back: every line now carries its generated description.
    EXPECT_GE(Count(keys, "-{"), 2) << keys;
    EXPECT_EQ(Count(keys, "=87,8,65753,0"), 1) << keys;
    EXPECT_EQ(DialogDriver::Text(d, IDC_KEY_REVIEW_KEY), "W");
    ASSERT_TRUE(driver.Close(d, IDCANCEL));
}

// Presets loaded from the program folder's events.txt through the menu's
// reload; an empty text unloads them again. Returns the count now loaded.
int ReloadPresets(const std::string& events) {
    const std::string line = " Calculator Code presets have been re-loaded";
    std::string path = AssignmentPages::program->folder->folder + "events.txt";
    if (events.empty())
        DeleteFileA(path.c_str());
    else
        WriteTextFile(path, events);
    int seen = Count(AssignmentPages::program->folder->Log(), line);
    PostMessageA(AssignmentPages::program->main, WM_COMMAND, 40083, 0);
    std::string log;
    if (!WaitFor([&] { return Count(log = AssignmentPages::program->folder->Log(), line) > seen; })) return -1;
    size_t at = log.rfind(line);
    while (at > 0 && isdigit(static_cast<unsigned char>(log[at - 1]))) at--;
    return atoi(log.c_str() + at);
}

// A dialog that the page runs inside a command (picker, custom value): the
// command is posted, and the dialog found once it shows.
HWND PostAndFind(HWND target, UINT message, WPARAM wParam, LPARAM lParam, const char* caption) {
    PostMessageA(target, message, wParam, lParam);
    HWND found = nullptr;
    WaitFor([&] { return (found = AssignmentPages::driver.Find(caption)) != nullptr; });
    return found;
}

// Keys at the picker's tree as a user presses them, each served before the next.
void TreeKeys(HWND tree, std::initializer_list<int> keys) {
    DWORD_PTR ignored;
    for (int vk : keys) {
        SendMessageTimeoutA(tree, WM_KEYDOWN, static_cast<WPARAM>(vk), 1, SMTO_NORMAL, Patience, &ignored);
        SendMessageTimeoutA(tree, WM_KEYUP, static_cast<WPARAM>(vk), 0xC0000001, SMTO_NORMAL, Patience, &ignored);
    }
}

LRESULT TreeSelection(HWND tree) { return SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0); }

TEST_F(AssignmentPages, APresetFoundInThePickerIsAssignedByItsName) {
    ASSERT_EQ(ReloadPresets("//Lights\r\n"
                            "BEACON_on#(>K:BEACON_LIGHTS_ON)\r\n"
                            "Beacon_off#(>K:BEACON_LIGHTS_OFF)\r\n"),
              2);
    HWND d = driver.Open(40010, ButtonsCaption);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(Press(d, 12));
    DialogDriver::Click(d, IDC_AS_PRESETS);
    HWND picker = PostAndFind(GetDlgItem(d, IDC_AS_PRESS_FIND), BM_CLICK, 0, 0, "Find Preset");
    ASSERT_NE(picker, nullptr);
    HWND tree = GetDlgItem(picker, IDC_PRESET_TREE);
    // The file's category folder, opened; Select on a folder keeps the picker open.
    TreeKeys(tree, {VK_HOME, VK_RIGHT, VK_DOWN, VK_RIGHT});
    LRESULT folder = TreeSelection(tree);
    ASSERT_NE(folder, 0);
    DialogDriver::Click(picker, IDOK);
    ASSERT_TRUE(IsWindow(picker));
    Look(picker, "picker_folder");
    // Sorted, the second preset of the folder is "BEACON On".
    TreeKeys(tree, {VK_DOWN, VK_DOWN});
    ASSERT_NE(TreeSelection(tree), folder);
    DialogDriver::Click(picker, IDOK);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(picker); }));
    ASSERT_TRUE(driver.Settle());
    EXPECT_EQ(DialogDriver::Text(d, IDC_AS_PRESS_LIST), ListLine("BEACON On", 0x400000));
    ASSERT_TRUE(Press(d, 13));   // commits button 12
    ASSERT_TRUE(driver.Close(d, IDOK));
    std::string buttons = Section(Settings(), "Buttons");
    EXPECT_EQ(Count(buttons, "=P64,12,CPBEACON_on,0 "), 1) << buttons;
    EXPECT_EQ(ReloadPresets(""), 0);
}

TEST_F(AssignmentPages, TheCustomLineTakesOnlySimulatorNumbers) {
    std::string before = Settings();
    HWND d = driver.Open(40010, ButtonsCaption);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(Press(d, 24));
    DialogDriver::Click(d, IDC_BTN_MODE_CONTROL);
    DialogDriver::SetText(d, IDC_AS_PRESS_LIST, ListLine("Custom", 0x1FFFF).c_str());
    HWND custom = PostAndFind(d, WM_COMMAND, MAKEWPARAM(IDC_AS_PRESS_LIST, CBN_KILLFOCUS),
                              reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_AS_PRESS_LIST)), "Provide custom control value ");
    ASSERT_NE(custom, nullptr);
    struct Row {
        const char* typed;
        bool taken;   // else refused: the field is emptied and the dialog stays
    } rows[] = {{"x20000", false}, {"xFFFF", false}, {"-1", false}, {"x1FFFE", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        DialogDriver::SetText(custom, IDC_CUSTOM_VALUE, r.typed);
        DialogDriver::Click(custom, IDOK);
        if (r.taken) {
            EXPECT_TRUE(WaitFor([&] { return !IsWindow(custom); }));
        } else {
            EXPECT_TRUE(IsWindow(custom));
            EXPECT_EQ(DialogDriver::Text(custom, IDC_CUSTOM_VALUE), "");
        }
    }
    ASSERT_TRUE(driver.Settle());
    EXPECT_EQ(DialogDriver::Text(d, IDC_AS_PRESS_LIST), ListLine("<131070>", 0x1FFFE));
    ASSERT_TRUE(driver.Close(d, IDOK));
    std::string was = Section(before, "Buttons"), now = Section(Settings(), "Buttons");
    EXPECT_EQ(Count(now, "=P64,24,C131070,0 "), 1) << now;
    EXPECT_EQ(Count(now, "\r\n"), Count(was, "\r\n") + 1) << now;
}

// "Reload all buttons" reads the file anew: a [Buttons] section written
// meanwhile with the table's 2048 assignments fills it, so that a new button
// finds no room (prompt 18).
TEST_F(AssignmentPages, ReloadReadsTheFileAndAFullTableTakesNoNewButton) {
    std::string before = Settings();
    std::string full;
    for (int i = 1; i <= 2048; i++)
        full += std::to_string(i) + "=P" + std::to_string(65 + i % 8) + "," + std::to_string(i / 8 % 32) + ",C65752,0\r\n";
    ASSERT_NE(before.find("[Buttons]\r\n"), std::string::npos);
    std::string swapped = WithSection(before, "Buttons", full);

    HWND d = driver.Open(40010, ButtonsCaption);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(WriteTextFile(program->folder->folder + "TAVRIX7.ini", swapped));
    DialogDriver::Click(d, IDC_BTN_RELOAD);
    EXPECT_EQ(DialogDriver::Text(d, IDC_BTN_PROMPT), "Press the joystick button you wish to program");
    // A new button, and one the old file had: neither finds room.
    for (int button : {20, 4}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(Press(d, button));
        EXPECT_EQ(DialogDriver::Text(d, IDC_BTN_PROMPT), "Sorry, you have already reached the button programming limit!");
        EXPECT_FALSE(DialogDriver::Enabled(d, IDC_BTN_MODE_CONTROL));
    }
    Look(d, "buttons_full_table");
    // A reload is no change: OK leaves the file as it was written.
    ASSERT_TRUE(driver.Close(d, IDOK));
    std::string buttons = Section(Settings(), "Buttons");
    EXPECT_EQ(Count(buttons, ",C65752,0\r\n"), 2048);
    EXPECT_EQ(Count(buttons, "P64,"), 0) << buttons.substr(0, 200);

    // The old file back through another reload: its buttons show again.
    ASSERT_TRUE(WriteTextFile(program->folder->folder + "TAVRIX7.ini", before));
    d = driver.Open(40010, ButtonsCaption);
    ASSERT_NE(d, nullptr);
    DialogDriver::Click(d, IDC_BTN_RELOAD);
    ASSERT_TRUE(Press(d, 4));
    EXPECT_EQ(DialogDriver::Text(d, IDC_BTN_PROMPT), "This has multiple actions already! Please edit it in TAVRIX7.INI");
    ASSERT_TRUE(driver.Close(d, IDCANCEL));
    EXPECT_EQ(Count(Section(Settings(), "Buttons"), "=P64,4,C65752,0"), 1);
}

std::string IniPath() { return AssignmentPages::program->folder->folder + "TAVRIX7.ini"; }

// A page opened whose title may name the profile it edits.
HWND OpenPage(UINT command, const char* caption) {
    PostMessageA(AssignmentPages::driver.main, WM_COMMAND, command, 0);
    HWND found = nullptr;
    WaitFor([&] { return (found = AssignmentPages::driver.Find(caption, true)) != nullptr; });
    return found;
}

// The page's "Reload all ..." run on the file as it stands, then Cancel: the
// tables, the profile and the macro files are those of the file again.
void ReloadAndCancel(UINT command, const char* caption, int reload) {
    HWND d = OpenPage(command, caption);
    ASSERT_NE(d, nullptr);
    DialogDriver::Click(d, reload);
    ASSERT_TRUE(AssignmentPages::driver.Close(d, IDCANCEL));
}

// "Set" answered with a plain key posted to the field.
std::string SetKey(HWND d, int vk) {
    return AssignmentPages::CaptureKey(d, [&] { PostMessageA(GetDlgItem(d, IDC_AS_KEY), WM_KEYDOWN, vk, 0); });
}

// A section reads keys 0-999 back and the key table holds 1024 assignments:
// a general section of 1000 keys has no number left for a new one, and with
// 24 keys of the aircraft's profile the table is full too. A new key is
// refused either way (a line under key 1000 would be lost at the next start).
TEST_F(AssignmentPages, FullKeysTakeNoNewKeyButAnOldOneIsStillEdited) {
    std::string before = Settings();
    // The general keys carry modifiers (shift numbers 9-12), so that the plain
    // keys posted here are new; plain Q is the one edited.
    std::string general = "0=81,8,65752,0\r\n", profile;
    for (int i = 1; i < 1000; i++)
        general += std::to_string(i) + "=" + std::to_string(1 + i % 250) + "," + std::to_string(9 + i / 250) +
                   ",65752,0\r\n";
    for (int i = 0; i < 24; i++) profile += std::to_string(i) + "=" + std::to_string(65 + i) + ",24,65752,0\r\n";
    std::string sectionFull = WithSection(before, "Keys", general);
    std::string tableFull = WithSection(WithSection(sectionFull, "Profile.Full", "1=Standin Trainer 172\r\n"),
                                        "Keys.Full", profile);
    struct Row {
        const char* what;
        const std::string& file;
        int profileKeys;   // also tried in the profile's part when there is one
    } rows[] = {{"section full", sectionFull, 0}, {"table full", tableFull, 24}};
    std::string written;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        HWND d = driver.Open(40011, KeysCaption);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(WriteTextFile(IniPath(), r.file));
        DialogDriver::Click(d, IDC_KEY_RELOAD);
        written = Settings();
        ASSERT_EQ(Count(Section(written, "Keys"), ",65752,0"), 1000);
        ASSERT_EQ(Count(Section(written, "Keys.Full"), ",65752,0"), r.profileKeys);
        // No entry is made, so a control chosen and Confirm store nothing either.
        for (bool specific : {false, true}) {
            if (specific && !r.profileKeys) break;
            SCOPED_TRACE(specific ? "profile" : "general");
            if (specific) {
                DialogDriver::Click(d, IDC_AS_SPECIFIC);
                ASSERT_NE(driver.Find("Key Assignments - Full"), nullptr);
            }
            ASSERT_EQ(SetKey(d, VK_F7), "");
            ASSERT_TRUE(Choose(d, IDC_AS_PRESS_LIST, "Parking Brakes", ParkingBrakes));
            DialogDriver::Click(d, IDC_KEY_CONFIRM);
            EXPECT_NE(DialogDriver::Text(d, IDC_KEY_REVIEW_KEY), "F7");
        }
        ASSERT_TRUE(driver.Close(d, IDOK));
        EXPECT_EQ(Settings(), written);
    }

    HWND d = driver.Open(40011, KeysCaption);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(SetKey(d, 'Q'), "Q");
    EXPECT_EQ(DialogDriver::Text(d, IDC_AS_PRESS_LIST), ListLine("Parking Brakes", ParkingBrakes));
    DialogDriver::SetText(d, IDC_AS_PRESS_PARAM, "5");
    DialogDriver::Click(d, IDC_KEY_CONFIRM);
    EXPECT_EQ(DialogDriver::Text(d, IDC_KEY_REVIEW_KEY), "Q");
    ASSERT_TRUE(driver.Close(d, IDOK));
    std::string keys = Section(Settings(), "Keys");
    EXPECT_EQ(Count(keys, "=81,8,65752,5"), 1) << keys.substr(0, 300);
    EXPECT_EQ(Count(keys, ",65752,"), 1000);
    EXPECT_EQ(Section(Settings(), "Keys.Full"), Section(written, "Keys.Full"));

    ASSERT_TRUE(WriteTextFile(IniPath(), before));
    ReloadAndCancel(40011, KeysCaption, IDC_KEY_RELOAD);
    EXPECT_EQ(Count(Section(Settings(), "Keys"), "\r\n"), Count(Section(before, "Keys"), "\r\n"));
}

// Files whose paths may pass MAX_PATH, through the wide functions.
std::wstring Wide(const std::string& path) {
    std::wstring wide(path.size(), L'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), static_cast<int>(path.size()), wide.data(),
                                static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(n));
    return wide;
}

bool WriteLongNamedFile(const std::string& path, const std::string& text) {
    HANDLE h =
        CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(h);
    return ok;
}

LRESULT ListCount(HWND d, int id) { return DialogDriver::Send(GetDlgItem(d, id), CB_GETCOUNT, 0, 0); }
bool ListHas(HWND d, int id, const std::string& line) {
    return DialogDriver::Send(GetDlgItem(d, id), CB_FINDSTRINGEXACT, WPARAM(-1),
                              reinterpret_cast<LPARAM>(line.c_str())) != CB_ERR;
}

// Macro and Lua files with names longer than their 16 characters (as long as
// the file system allows) are passed over; names at the limit are listed in
// full, a macro's name from inside its file is cut to its field; a settings
// file naming a macro file with 300 characters names it cut.
TEST_F(AssignmentPages, FileNamesFromDiskAreCutOrPassedOverInTheLists) {
    std::string before = Settings(), folder = program->folder->folder;
    std::string lvar = "L:" + std::string(62, 'V');
    struct File {
        std::string name, text;
    } files[] = {
        {std::string(250, 'M') + ".mcro", "[Macros]\r\n1=Gear=C65752\r\n"},
        {"Abcdefghijklmnop.mcro", "[Macros]\r\n1=" + lvar + "=TOG\r\n2=Twentycharactername1=C65752\r\n"},
        {std::string(251, 'L') + ".lua", "ipc.log('x')\r\n"},
        {"Luafileabcdefghi.lua", "ipc.log('x')\r\n"},
    };
    std::string hostile = WithSection(before, "MacroFiles", "1=" + std::string(300, 'X') + "\r\n");
    hostile = WithSection(hostile, "Buttons", Section(before, "Buttons").substr(11) + "90=P64,26,CM1:1,0\r\n");

    HWND d = driver.Open(40010, ButtonsCaption);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(Press(d, 25));
    DialogDriver::Click(d, IDC_BTN_MODE_CONTROL);
    DropDown(d, IDC_AS_PRESS_LIST);
    LRESULT listed = ListCount(d, IDC_AS_PRESS_LIST);
    for (const File& f : files) ASSERT_TRUE(WriteLongNamedFile(folder + f.name, f.text)) << f.name.size();
    ASSERT_TRUE(WriteTextFile(IniPath(), hostile));
    DialogDriver::Click(d, IDC_BTN_RELOAD);
    std::string numbers = Settings();
    // The short files take the first free numbers; the long ones none.
    std::string macroFiles = Section(numbers, "MacroFiles"), luaFiles = Section(numbers, "LuaFiles");
    EXPECT_EQ(Count(macroFiles, "\r\n2=Abcdefghijklmnop\r\n"), 1) << macroFiles;
    EXPECT_EQ(Count(luaFiles, "\r\n1=Luafileabcdefghi\r\n"), 1) << luaFiles;
    EXPECT_EQ(Count(numbers, std::string(17, 'M')) + Count(numbers, std::string(17, 'L')), 0);

    ASSERT_TRUE(Press(d, 25));
    DialogDriver::Click(d, IDC_BTN_MODE_CONTROL);
    DropDown(d, IDC_AS_PRESS_LIST);
    const std::string macro = ListLine("Abcdefghijklmnop: " + lvar + " Tgl", 0x800000 | 2 << 16 | 1);
    std::vector<std::string> lines = {macro, ListLine("Abcdefghijklmnop: Twentycharactern", 0x800000 | 2 << 16 | 2)};
    for (const char* verb : {"", "Kill", "Set", "Clear", "Toggle", "Debug", "Value"})
        lines.push_back(ListLine(std::string("Lua") + verb + " Luafileabcdefghi",
                                 0x80800000u | 1 << 16 | static_cast<uint32_t>(lines.size() - 2)));
    for (const std::string& l : lines) EXPECT_TRUE(ListHas(d, IDC_AS_PRESS_LIST, l)) << l;
    EXPECT_EQ(ListCount(d, IDC_AS_PRESS_LIST), listed + static_cast<LRESULT>(lines.size()));
    ASSERT_TRUE(DialogDriver::Select(d, IDC_AS_PRESS_LIST, macro.c_str()));
    // The button of the file-number that names no file: shown by its number.
    ASSERT_TRUE(Press(d, 26));   // commits button 25
    EXPECT_EQ(DialogDriver::Text(d, IDC_AS_PRESS_LIST), ListLine("", 0x800000 | 1 << 16 | 1));
    ASSERT_TRUE(driver.Close(d, IDOK));

    std::string buttons = Section(Settings(), "Buttons");
    EXPECT_EQ(Count(buttons, "=P64,25,CM2:1,0 "), 1) << buttons;
    size_t at = buttons.find("=P64,26,CM1:1,0");
    ASSERT_NE(at, std::string::npos) << buttons;
    std::string line = buttons.substr(at, buttons.find("\r\n", at) - at);
    EXPECT_NE(line.find(std::string(100, 'X')), std::string::npos) << line;
    EXPECT_EQ(line.find(std::string(300, 'X')), std::string::npos) << line.size();
    // Shown again from the table: the name the lists gave it.
    d = driver.Open(40010, ButtonsCaption);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(Press(d, 25));
    EXPECT_EQ(DialogDriver::Text(d, IDC_AS_PRESS_LIST), macro);
    ASSERT_TRUE(driver.Close(d, IDCANCEL));

    for (const File& f : files) EXPECT_TRUE(DeleteFileW(Wide(folder + f.name).c_str())) << f.name.size();
    ASSERT_TRUE(WriteTextFile(IniPath(), before));
    ReloadAndCancel(40010, ButtonsCaption, IDC_BTN_RELOAD);
}

// The specific box switched on while no profile is current shows the profile
// menu ("<< Cancel", ">> New ...", ">> New, based on ...", then the profiles
// in file order); item `item` (from 0) is reached with the arrow key and chosen.
bool ChooseProfileItem(HWND d, int item) {
    PostMessageA(GetDlgItem(d, IDC_AS_SPECIFIC), BM_CLICK, 0, 0);
    HWND menu = nullptr;
    if (!WaitFor([&] { return (menu = ShownMenu(AssignmentPages::driver.process)) != nullptr; })) return false;
    for (int i = 0; i <= item; i++) PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(menu, WM_CHAR, '\r', 0);
    return WaitFor([] { return ShownMenu(AssignmentPages::driver.process) == nullptr; }) &&
           AssignmentPages::driver.Settle();
}

// A profile chosen in a page's menu and the page cancelled: the profile stays
// chosen (the aircraft joins its list), its sections stay as they were, a
// later OK without change writes nothing, and a later change of the general
// assignments keeps the profile's.
TEST_F(AssignmentPages, AProfileChosenInAPageThenCancelledKeepsItsSections) {
    std::string before = Settings();
    // Button 27 is a general assignment of this test's own.
    std::string profiled =
        WithSection(before, "Buttons", Section(before, "Buttons").substr(11) + "90=P64,27,C65752,0\r\n");
    profiled = WithSection(profiled, "Profile.Heavy", "1=Another Aircraft\r\n");
    profiled = WithSection(profiled, "Buttons.Heavy", "0=P64,30,C65753,0\r\n");
    profiled = WithSection(profiled, "Keys.Heavy", "0=82,8,65753,0\r\n");
    struct Row {
        UINT command;
        const char* caption;
        int reload;
        const char* general;
        const char* section;
        void (*edit)(HWND);          // in the profile, before Cancel
        void (*editGeneral)(HWND);   // later, with OK
    } rows[] = {
        {40010, ButtonsCaption, IDC_BTN_RELOAD, "Buttons", "Buttons.Heavy",
         [](HWND d) {
             ASSERT_TRUE(Press(d, 30));
             EXPECT_EQ(DialogDriver::Text(d, IDC_AS_PRESS_LIST), ListLine("<65753>", 65753));
             DialogDriver::Click(d, IDC_BTN_CLEAR_ALL);
             ASSERT_TRUE(Press(d, 31));
             DialogDriver::Click(d, IDC_BTN_MODE_CONTROL);
             ASSERT_TRUE(Choose(d, IDC_AS_PRESS_LIST, "Parking Brakes", ParkingBrakes));
             ASSERT_TRUE(Press(d, 30));   // commits button 31
         },
         [](HWND d) {
             // The page kept the profile's part; the box is left off for later openings.
             ASSERT_TRUE(DialogDriver::Checked(d, IDC_AS_SPECIFIC));
             DialogDriver::Click(d, IDC_AS_SPECIFIC);
             ASSERT_TRUE(Press(d, 27));
             EXPECT_EQ(DialogDriver::Text(d, IDC_AS_PRESS_LIST), ListLine("Parking Brakes", ParkingBrakes));
             DialogDriver::Click(d, IDC_BTN_CLEAR_ALL);
         }},
        {40011, KeysCaption, IDC_KEY_RELOAD, "Keys", "Keys.Heavy",
         [](HWND d) {
             EXPECT_EQ(DialogDriver::Text(d, IDC_KEY_REVIEW_KEY), "R");
             DialogDriver::Click(d, IDC_KEY_DELETE);
             EXPECT_EQ(DialogDriver::Text(d, IDC_KEY_REVIEW_KEY), "");
         },
         [](HWND d) {
             // The general part is back: its first key is under review.
             EXPECT_FALSE(DialogDriver::Text(d, IDC_KEY_REVIEW_KEY).empty());
             EXPECT_NE(DialogDriver::Text(d, IDC_KEY_REVIEW_KEY), "R");
             DialogDriver::Click(d, IDC_KEY_DELETE);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption);
        HWND d = driver.Open(r.command, r.caption);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(WriteTextFile(IniPath(), profiled));
        DialogDriver::Click(d, r.reload);   // no profile is current
        ASSERT_TRUE(ChooseProfileItem(d, 3));
        ASSERT_NE(driver.Find((std::string(r.caption) + " - Heavy").c_str()), nullptr);
        r.edit(d);
        ASSERT_TRUE(driver.Close(d, IDCANCEL));

        std::string cancelled = Settings();
        EXPECT_EQ(Section(cancelled, r.section), Section(profiled, r.section));
        EXPECT_EQ(Section(cancelled, "Profile.Heavy"),
                  Section(profiled, "Profile.Heavy") + "2=Standin Trainer 172\r\n");
        d = OpenPage(r.command, r.caption);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(driver.Close(d, IDOK));
        EXPECT_EQ(Settings(), cancelled);

        d = OpenPage(r.command, r.caption);
        ASSERT_NE(d, nullptr);
        r.editGeneral(d);
        ASSERT_TRUE(driver.Close(d, IDOK));
        std::string edited = Settings();
        EXPECT_NE(Section(edited, r.general), Section(cancelled, r.general));
        EXPECT_EQ(Section(edited, r.section), Section(profiled, r.section));

        ASSERT_TRUE(WriteTextFile(IniPath(), before));
        ReloadAndCancel(r.command, r.caption, r.reload);
    }
    // Each choice read the other table's profile part as well.
    ReloadAndCancel(40010, ButtonsCaption, IDC_BTN_RELOAD);
    EXPECT_EQ(Settings(), before);
}

// Last: it takes the program off the simulator.
TEST_F(AssignmentPages, SpecificBoxWithoutASimulatorSaysProfilesRestricted) {
    PostMessageA(program->main, WM_COMMAND, 40064, 0);
    ASSERT_TRUE(WaitFor(
        [] {
            char title[200] = {};
            GetWindowTextA(program->main, title, sizeof title);
            return strstr(title, "Not connected") != nullptr;
        }));
    HWND d = driver.Open(40010, ButtonsCaption);
    ASSERT_NE(d, nullptr);
    PostMessageA(GetDlgItem(d, IDC_AS_SPECIFIC), BM_CLICK, 0, 0);
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = driver.Find("Profiles Restricted")) != nullptr; }));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));
    ASSERT_TRUE(driver.Settle());
    EXPECT_FALSE(DialogDriver::Checked(d, IDC_AS_SPECIFIC));
    EXPECT_EQ(DialogDriver::Text(d, IDC_AS_SPECIFIC), "Profile specific?");   // profiles are on by default
    ASSERT_TRUE(driver.Close(d, IDCANCEL));
}

}  // namespace
