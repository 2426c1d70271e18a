// The preset picker with the program's own template and bitmaps, over presets
// loaded from events files: driven by real keys (xdotool at the X server),
// by its buttons, and opened on hostile category paths.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "options_ui/list_line/list_line.h"
#include "options_ui/preset_picker/preset_picker.h"
#include "resources/resource_ids.h"
#include "dialog_layout.h"
#include "test_support.h"
#include "wasm/presets.h"

namespace {

std::string Folder() {
    static std::string folder = FreshFolder("preset_picker");
    return folder;
}

void LoadPresets(const std::string& events, const std::string& myEvents = "") {
    FreePresets();
    std::string e = Folder() + "events.txt", m = Folder() + "myevents.txt";
    ASSERT_TRUE(WriteTextFile(e, events));
    ASSERT_GE(LoadPresetFile(e.c_str(), "MobiFlight"), 0);
    if (!myEvents.empty()) {
        ASSERT_TRUE(WriteTextFile(m, myEvents));
        ASSERT_GE(LoadPresetFile(m.c_str(), "Personal"), 0);
    }
}

std::string ItemText(HWND tree, HTREEITEM item) {
    char text[128] = "";
    TVITEMA it = {};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = text;
    it.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return text;
}

HTREEITEM Next(HWND tree, HTREEITEM item, UINT how) {
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM Caret(HWND tree) { return Next(tree, nullptr, TVGN_CARET); }

// Every item of the tree, depth first.
void Walk(HWND tree, HTREEITEM first, const std::function<void(HTREEITEM)>& visit) {
    for (HTREEITEM i = first; i; i = Next(tree, i, TVGN_NEXT)) {
        visit(i);
        Walk(tree, Next(tree, i, TVGN_CHILD), visit);
    }
}

HTREEITEM FindItem(HWND tree, const std::string& text) {
    HTREEITEM found = nullptr;
    Walk(tree, Next(tree, nullptr, TVGN_ROOT), [&](HTREEITEM i) {
        if (!found && ItemText(tree, i) == text) found = i;
    });
    return found;
}

// The folders above an item, from the top.
std::vector<std::string> PathOf(HWND tree, HTREEITEM item) {
    std::vector<std::string> path;
    for (HTREEITEM p = Next(tree, item, TVGN_PARENT); p; p = Next(tree, p, TVGN_PARENT))
        path.insert(path.begin(), ItemText(tree, p));
    return path;
}

bool Expanded(HWND tree, HTREEITEM item) {
    return (SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

// A picture of the dialog as shown, kept in the build tree for a look.
void Screenshot(HWND dialog, const char* name) {
    static const std::string folder = FreshFolder("screenshots_preset_picker");
    EXPECT_TRUE(SaveDialogShot(dialog, folder + name + ".bmp")) << name;
}

// Keys typed at the X server into the dialog, as a user types them. Wine
// starts the Unix program without a handle to wait on: callers wait for what
// the keys do.
bool TypeKeys(HWND dialog, const std::string& keys) {
    auto xid = reinterpret_cast<uintptr_t>(GetPropA(dialog, "__wine_x11_whole_window"));
    if (!xid) {
        ADD_FAILURE() << "the dialog has no X window";
        return false;
    }
    Process xdotool;
    std::string args = "windowfocus --sync " + std::to_string(xid) + " key --delay 40 " + keys;
    if (!xdotool.Start("Z:\\usr\\bin\\xdotool", args)) {
        ADD_FAILURE() << "xdotool not started: " << GetLastError();
        return false;
    }
    return true;
}

// Runs the picker on this thread; `drive` gets the dialog and its tree once
// the tree is filled, on another thread.
INT_PTR RunPicker(const char* listText, const std::function<void(HWND, HWND)>& drive) {
    HMODULE exe = LoadLibraryExA(BuiltProgram("bin\\TAVRIX7.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!exe) return -99;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    SetPresetPreselection(listText);
    std::atomic<bool> returned{false};
    std::thread driver([&] {
        HWND dialog = nullptr;
        WaitFor(
            [&] {
                if (returned) return true;
                dialog = FindWindowA("#32770", "Find Preset");
                DWORD pid = 0;
                if (dialog) GetWindowThreadProcessId(dialog, &pid);
                if (pid != GetCurrentProcessId() || !IsWindowVisible(dialog)) dialog = nullptr;
                return dialog != nullptr;
            },
            60000);
        if (!dialog) return;
        drive(dialog, GetDlgItem(dialog, IDC_PRESET_TREE));
        // Whatever the steps left, the dialog ends.
        if (IsWindow(dialog)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    INT_PTR result = DialogBoxParamA(exe, MAKEINTRESOURCEA(IDD_FIND_PRESET), nullptr, FindPresetDlg, 0);
    returned = true;
    driver.join();
    FreeLibrary(exe);
    return result;
}

const char* const Events =
    "//Aircraft/Alpha\r\n"
    "Alpha_Gear_Up#(>K:GEAR_UP)\r\n"
    "Alpha_Gear_Down#(>K:GEAR_DOWN)\r\n"
    "//Aircraft/Bravo\r\n"
    "Bravo_Lights#1 (>L:LIGHTS)\r\n";
const char* const MyEvents = "My_Own#(>K:PAUSE_TOGGLE)\r\n";

struct PresetPicker : ::testing::Test {
    void SetUp() override {
        LoadPresets(Events, MyEvents);
        PresetLastChoice[0] = 0;
    }
};

TEST_F(PresetPicker, FoldersFromCategoryPathsSharedAndSorted) {
    RunPicker("", [](HWND, HWND tree) {
        // 4 presets, folders MobiFlight, Aircraft, Alpha, Bravo, Personal.
        EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 9);
        HTREEITEM up = FindItem(tree, "Alpha Gear Up"), lights = FindItem(tree, "Bravo Lights");
        ASSERT_TRUE(up && lights);
        EXPECT_EQ(PathOf(tree, up), (std::vector<std::string>{"MobiFlight", "Aircraft", "Alpha"}));
        EXPECT_EQ(PathOf(tree, lights), (std::vector<std::string>{"MobiFlight", "Aircraft", "Bravo"}));
        EXPECT_EQ(PathOf(tree, FindItem(tree, "My Own")), (std::vector<std::string>{"Personal"}));
        // Presets sorted within their folder.
        HTREEITEM alpha = Next(tree, up, TVGN_PARENT);
        EXPECT_EQ(ItemText(tree, Next(tree, alpha, TVGN_CHILD)), "Alpha Gear Down");
    });
}

// Home, Enter on a folder (the picker stays), down through the folders with
// Right to open each, Enter on the preset: its control number.
TEST_F(PresetPicker, DrivenByKeys) {
    bool stayedOpen = false;
    std::string caretBeforeSelect;
    INT_PTR result = RunPicker("", [&](HWND dialog, HWND tree) {
        // Keys are served in order: once Right has opened the folder, the
        // Enter before it ("Select" on a folder) has been served too.
        ASSERT_TRUE(TypeKeys(dialog, "Home Return Right"));
        ASSERT_TRUE(WaitFor([&] { return Caret(tree) && Expanded(tree, Caret(tree)); }));
        EXPECT_EQ(ItemText(tree, Caret(tree)), "MobiFlight");
        stayedOpen = IsWindowVisible(dialog) != 0;
        Screenshot(dialog, "picker_folder");
        ASSERT_TRUE(TypeKeys(dialog, "Down Right Down Right Down"));
        ASSERT_TRUE(WaitFor([&] { return ItemText(tree, Caret(tree)) == "Alpha Gear Down"; }))
            << ItemText(tree, Caret(tree));
        caretBeforeSelect = ItemText(tree, Caret(tree));
        Screenshot(dialog, "picker_preset");
        ASSERT_TRUE(TypeKeys(dialog, "Return"));
        WaitFor([&] { return !IsWindowVisible(dialog); });
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(caretBeforeSelect, "Alpha Gear Down");
    EXPECT_EQ(result, INT_PTR(1 | PresetControlFlag));
    EXPECT_STREQ(PresetLastChoice, "Alpha Gear Down");
    EXPECT_STREQ(PresetPreselectName, "");

    // Opened again from an empty list: the last choice's folder, open.
    result = RunPicker("", [&](HWND dialog, HWND tree) {
        HTREEITEM caret = Caret(tree);
        ASSERT_NE(caret, nullptr);
        EXPECT_EQ(ItemText(tree, caret), "Alpha");
        EXPECT_TRUE(Expanded(tree, caret));
        ASSERT_TRUE(TypeKeys(dialog, "Escape"));
        WaitFor([&] { return !IsWindowVisible(dialog); });
    });
    EXPECT_EQ(result, -1);
    EXPECT_STREQ(PresetLastChoice, "Alpha Gear Down");
}

// Cancel, and "Select" on a folder or with nothing chosen, leave the last
// choice; a named preset comes up chosen and "Select" gives it.
TEST_F(PresetPicker, ButtonsAndPreselection) {
    std::string listLine = FormatListLine("Bravo_Lights", 2 | PresetControlFlag);
    struct Case {
        const char* listText;   // what the page hands over
        const char* pick;       // item made the caret before the button, or null
        int button;
        INT_PTR result;
        const char* lastChoice;
    } cases[] = {
        {"", nullptr, IDOK, -1, ""},                    // nothing chosen: stays open, then Cancel
        {"", "Aircraft", IDOK, -1, ""},                 // a folder: stays open
        {"", "Alpha Gear Up", IDCANCEL, -1, ""},        // Cancel changes nothing
        {"", "My Own", IDOK, INT_PTR(3 | PresetControlFlag), "My Own"},
        {listLine.c_str(), nullptr, IDOK, INT_PTR(2 | PresetControlFlag),
         "Bravo Lights"},
        {"Bravo Lights  \r\nrest", nullptr, IDOK, INT_PTR(2 | PresetControlFlag), "Bravo Lights"},
        {"No Such Preset", nullptr, IDCANCEL, -1, "Bravo Lights"},   // last choice stays
    };
    for (const Case& c : cases) {
        bool openAfterButton = false;
        INT_PTR result = RunPicker(c.listText, [&](HWND dialog, HWND tree) {
            if (c.pick) {
                HTREEITEM item = FindItem(tree, c.pick);
                ASSERT_NE(item, nullptr) << c.pick;
                SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
            }
            SendMessageA(dialog, WM_COMMAND, c.button, 0);
            openAfterButton = IsWindowVisible(dialog) != 0;
        });
        SCOPED_TRACE(std::string(c.listText) + " / " + (c.pick ? c.pick : "-"));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(openAfterButton, c.button == IDOK && c.result == -1);
        EXPECT_STREQ(PresetLastChoice, c.lastChoice);
        EXPECT_STREQ(PresetPreselectName, "");
    }
}

TEST_F(PresetPicker, NamedPresetIsTheCaret) {
    RunPicker("Alpha Gear Up", [](HWND dialog, HWND tree) {
        EXPECT_EQ(ItemText(tree, Caret(tree)), "Alpha Gear Up");
        Screenshot(dialog, "picker_preselected");
    });
}

// Hostile category paths from events.txt: the picker opens, no folder is
// nameless, names hold 63 characters, 50 levels deep stay whole.
TEST(PresetPickerHostile, CategoryPaths) {
    std::string levels, deep{"MobiFlight"};
    for (int i = 1; i <= 50; i++) {
        levels += "/L" + std::to_string(i);
        deep += "|L" + std::to_string(i);
    }
    std::string long64(64, 'F'), long63(63, 'F');
    struct Case {
        std::string categoryLine;
        std::string preset;
        std::string path;   // '|'-separated folders
    } cases[] = {
        {"//", "Slash_Alone", "MobiFlight"},
        {"//a//b/", "Empty_Parts", "MobiFlight|a|b"},
        {"//" + long64 + "/x", "Long_Folder", "MobiFlight|" + long63 + "|x"},
        {"//" + long63 + "Z/y", "Long_Folder_Two", "MobiFlight|" + long63 + "|y"},
        {"/" + levels, "Deep", deep},
    };
    std::string events;
    for (const Case& c : cases) events += c.categoryLine + "\r\n" + c.preset + "#(>K:PAUSE_ON)\r\n";
    LoadPresets(events);
    ASSERT_EQ(PresetCount, 5);
    PresetLastChoice[0] = 0;
    bool opened = false;
    INT_PTR result = RunPicker("Deep", [&](HWND dialog, HWND tree) {
        opened = true;
        Walk(tree, Next(tree, nullptr, TVGN_ROOT), [&](HTREEITEM i) { EXPECT_NE(ItemText(tree, i), ""); });
        for (const Case& c : cases) {
            std::string display = FormatListLine(c.preset.c_str(), 0);
            display.resize(display.find_last_not_of(' ', ListLineNameColumns - 1) + 1);
            HTREEITEM item = FindItem(tree, display);
            ASSERT_NE(item, nullptr) << display;
            std::string path;
            for (const std::string& f : PathOf(tree, item)) path += (path.empty() ? "" : "|") + f;
            EXPECT_EQ(path, c.path) << c.preset;
        }
        EXPECT_EQ(ItemText(tree, Caret(tree)), "Deep");
        Screenshot(dialog, "picker_hostile");
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(result, INT_PTR(4 | PresetControlFlag));
}

}  // namespace
