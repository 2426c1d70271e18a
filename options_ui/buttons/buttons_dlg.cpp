#include "options_ui/buttons/buttons_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/axes/axis_poll.h"
#include "controls/buttons/button_scan.h"
#include "controls/buttons/button_table.h"
#include "controls/joysticks/joy_letters.h"
#include "controls/joysticks/joy_scan.h"
#include "controls/keys/key_codes.h"
#include "controls/params.h"
#include "controls/profiles/profiles.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "devices/modules/goflight_driver.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simvars/controls_table.h"
#include "options_ui/framework/assignment_copies.h"
#include "options_ui/framework/options_dialogs.h"
#include "options_ui/key_capture/key_capture.h"
#include "options_ui/list_line/control_lists.h"
#include "options_ui/list_line/list_line.h"
#include "options_ui/list_line/page_helpers.h"
#include "options_ui/page_timer/page_timer.h"
#include "resources/assignment_ids.h"
#include "resources/resource_ids.h"
#include "wasm/macros/macro_files.h"
#include "wasm/presets.h"

namespace {

constexpr int PressScratch = ButtonEntriesLoaded, ReleaseScratch = ButtonEntriesLoaded + 1;

// The page's state outlives the dialog where the user expects it to (the
// specific box); the rest is set afresh at each opening.
int CurrentButton = -1;
int PressIndex = -1, ReleaseIndex = -1;
int Specific;
int HandlerDepth;
bool Selecting;

// The controls of one half of the page.
struct Half {
    int keyField, keySet, keyClear, list, listClear, offset, offsetLabel, param, find;
    bool release;
};
const Half PressHalf = {IDC_AS_KEY,          IDC_AS_KEY_SET,       IDC_AS_KEY_CLEAR,
                        IDC_AS_PRESS_LIST,   IDC_AS_CONTROL_CLEAR, IDC_AS_PRESS_OFFSET,
                        IDC_AS_PRESS_OFFSET_LABEL, IDC_AS_PRESS_PARAM, IDC_AS_PRESS_FIND, false};
const Half ReleaseHalf = {IDC_BTN_RELEASE_KEY,  IDC_BTN_RELEASE_KEY_SET, IDC_BTN_RELEASE_KEY_CLEAR,
                          IDC_BTN_RELEASE_LIST, IDC_BTN_RELEASE_CLEAR,   IDC_BTN_RELEASE_OFFSET,
                          IDC_BTN_RELEASE_OFFSET_LABEL, IDC_BTN_RELEASE_PARAM, IDC_AS_RELEASE_FIND, true};

const int ModeRadios[] = {IDC_BTN_MODE_KEY, IDC_BTN_MODE_CONTROL, IDC_AS_PRESETS, IDC_AS_INPUT_EVENTS};
const int FindButtons[] = {IDC_AS_PRESS_FIND, IDC_AS_RELEASE_FIND};
const int KeyHalfControls[] = {IDC_AS_KEY, IDC_AS_KEY_SET, IDC_AS_KEY_CLEAR, IDC_BTN_KEY_REPEAT, IDC_BTN_KEY_NOT_HELD,
                               IDC_BTN_RELEASE_KEY, IDC_BTN_RELEASE_KEY_SET, IDC_BTN_RELEASE_KEY_CLEAR};
const int ControlHalfControls[] = {IDC_AS_PRESS_LIST,    IDC_AS_PRESS_PARAM,    IDC_AS_CONTROL_CLEAR,
                                   IDC_BTN_CONTROL_REPEAT, IDC_BTN_RELEASE_LIST, IDC_BTN_RELEASE_PARAM,
                                   IDC_BTN_RELEASE_CLEAR};
const int OffsetControls[] = {IDC_AS_PRESS_OFFSET, IDC_AS_PRESS_OFFSET_LABEL, IDC_BTN_RELEASE_OFFSET,
                              IDC_BTN_RELEASE_OFFSET_LABEL};
const int TextFields[] = {IDC_AS_KEY, IDC_BTN_RELEASE_KEY, IDC_AS_PRESS_PARAM, IDC_BTN_RELEASE_PARAM,
                          IDC_AS_PRESS_OFFSET, IDC_BTN_RELEASE_OFFSET, IDC_AS_PRESS_LIST, IDC_BTN_RELEASE_LIST};
const int CheckBoxes[] = {IDC_BTN_KEY_REPEAT, IDC_BTN_KEY_NOT_HELD, IDC_BTN_CONTROL_REPEAT};

template <size_t N>
constexpr int Count(const int (&)[N]) {
    return static_cast<int>(N);
}

ButtonEntry* Entry(int index) { return index >= 0 && index < ButtonTableSize ? &ButtonTable.entries[index] : nullptr; }
bool Simulator(uint32_t c) { return c >= 0x10000 && c <= 0x1FFFF; }

void Prompt(HWND dialog, UINT id) { ShowStringText(dialog, IDC_BTN_PROMPT, id); }

void ShowTitle(HWND dialog) {
    ShowSpecificTitle(dialog, "Button & Switch Assignments", Specific != 0, ButtonsMatchPosition);
}

void ResetButtonsPage(HWND dialog, bool full) {
    if (full) {
        SetDlgItemTextA(dialog, IDC_BTN_JOYSTICK, "");
        SetDlgItemTextA(dialog, IDC_BTN_BUTTON, "");
        ShowStringText(dialog, IDC_BTN_JOYSTICK_LABEL, IDS_BTN_LABEL_PRESS);
        ShowStringText(dialog, IDC_BTN_BUTTON_LABEL, IDS_BTN_LABEL_BUTTON);
        EnableWindow(GetDlgItem(dialog, IDC_BTN_CLEAR_ALL), FALSE);
        Prompt(dialog, IDS_BTN_PRESS_BUTTON);
        for (int id : ModeRadios) SetChecked(dialog, id, false);
        EnableControls(dialog, ModeRadios, Count(ModeRadios), false);
        ShowControls(dialog, FindButtons, Count(FindButtons), false);
    }
    SetChecked(dialog, IDC_AS_PM, ShowPMcontrols);
    ShowSpecificBox(dialog, Specific != 0);
    ShowTitle(dialog);
    for (int id : TextFields) SetDlgItemTextA(dialog, id, "");
    for (int id : CheckBoxes) SetChecked(dialog, id, false);
    SendDlgItemMessageA(dialog, IDC_AS_PRESS_LIST, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(dialog, IDC_BTN_RELEASE_LIST, CB_RESETCONTENT, 0, 0);
    EnableControls(dialog, KeyHalfControls, Count(KeyHalfControls), false);
    EnableControls(dialog, ControlHalfControls, Count(ControlHalfControls), false);
    EnableControls(dialog, OffsetControls, Count(OffsetControls), false);
    ShowControls(dialog, OffsetControls, Count(OffsetControls), false);
}

void EnableButtonActionControls(HWND dialog, bool controlMode) {
    EnableControls(dialog, KeyHalfControls, Count(KeyHalfControls), !controlMode);
    EnableControls(dialog, ControlHalfControls, Count(ControlHalfControls), controlMode);
    EnableControls(dialog, OffsetControls, Count(OffsetControls), controlMode);
}

void ShowButtonOffsetField(HWND dialog, const Half& h, uint16_t offset) {
    bool shown = IsOffsetControl(ListTextNumber(dialog, h.list));
    if (shown) {
        char text[16];
        snprintf(text, sizeof text, "x%04X", offset);
        SetDlgItemTextA(dialog, h.offset, text);
    }
    ShowWindow(GetDlgItem(dialog, h.offset), shown ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(dialog, h.offsetLabel), shown ? SW_SHOW : SW_HIDE);
}

// The list line of an entry's control; empty when it names nothing usable.
bool ControlLine(ButtonEntry& e, char* line, size_t size) {
    uint32_t c = e.control;
    if (IsPresetControl(c) || IsInputEventControl(c)) {
        snprintf(line, size, "%s", FormatListLine(e.name, c));
        return true;
    }
    if (c <= 1000 || (c >= 0x10000 && c <= 0x7FFFFF && !Simulator(c))) {
        e.control = 0;
        e.targetOffset = 0;
        return false;
    }
    const char* name = Simulator(c) ? ControlsTableName(c) : nullptr;
    const char* shown = name ? FormatListLine(name, c) : GetControlDisplayName(c, 1);
    snprintf(line, size, "%s", shown ? shown : FormatListLine("", c));
    return true;
}

void ShowEntry(HWND dialog, int index, const Half& h) {
    ButtonEntry* e = Entry(index);
    if (!e || !e->joystick) return;
    if (!(e->flags & ButtonControl)) {
        SetChecked(dialog, IDC_BTN_MODE_KEY, true);
        SetDlgItemTextA(dialog, h.keyField, KeyCodeName(e->control));
        if (!h.release) {
            SetChecked(dialog, IDC_BTN_KEY_REPEAT, e->flags & ButtonRepeats);
            SetChecked(dialog, IDC_BTN_KEY_NOT_HELD, !(e->flags & ButtonHeld));
        }
        return;
    }
    char line[200];
    if (IsPresetControl(e->control)) {
        SetChecked(dialog, IDC_AS_PRESETS, true);
        ShowControls(dialog, FindButtons, Count(FindButtons), true);
    } else if (IsInputEventControl(e->control)) {
        SetChecked(dialog, IDC_AS_INPUT_EVENTS, true);
    } else {
        SetChecked(dialog, IDC_BTN_MODE_CONTROL, true);
        EnableWindow(GetDlgItem(dialog, IDC_AS_PM), TRUE);
    }
    if (!ControlLine(*e, line, sizeof line)) return;
    SelectListLine(dialog, h.list, line);
    ShowButtonOffsetField(dialog, h, e->targetOffset);
    if (IsInputEventControl(e->control)) {
        char value[40];
        snprintf(value, sizeof value, "%lf", e->value);
        SetDlgItemTextA(dialog, h.param, value);
    } else {
        ShowParamText(dialog, h.param, e->control, e->parameter);
    }
    if (!h.release) SetChecked(dialog, IDC_BTN_CONTROL_REPEAT, e->flags & ButtonRepeats);
}

void LogConditional(const ButtonEntry* e, int index) {
    if (!e || !e->condition.size) return;
    LogF("      Line %d, j=%d: flags=%d, ulValue=%d, lParam=%d", static_cast<int>(e->keyNumber), index, e->flags,
         static_cast<int>(e->control), static_cast<int>(e->parameter));
}

// release << 16 | press, or -1 when the button cannot be taken here.
int SelectButtonEntries(HWND dialog, int code, bool specific, bool profileOnly) {
    uint32_t pc = static_cast<uint32_t>(code) >> 24, joystick = (code >> 8) & 0xFFFF, button = code & 0xFF;
    ResetButtonsPage(dialog, true);
    char text[32];
    snprintf(text, sizeof text, "%u", button);
    SetDlgItemTextA(dialog, IDC_BTN_BUTTON, text);
    uint32_t shown = pc * 1000 + joystick;
    if (shown < 16 && JoystickLetterOf[shown])
        snprintf(text, sizeof text, "%c", JoystickLetterOf[shown]);
    else
        snprintf(text, sizeof text, "%u", shown);
    SetDlgItemTextA(dialog, IDC_BTN_JOYSTICK, text);
    ShowStringText(dialog, IDC_BTN_JOYSTICK_LABEL, IDS_BTN_LABEL_JOY);
    ShowStringText(dialog, IDC_BTN_BUTTON_LABEL, IDS_BTN_LABEL_BTN);

    int from = specific ? ButtonTable.generalCount : 0, to = specific ? ButtonTable.count : ButtonTable.generalCount;
    int press = -1, release = -1, free[2] = {-1, -1};
    bool compound = false, multiple = false;
    for (int i = from; i < to && i < ButtonEntriesLoaded; i++) {
        const ButtonEntry& e = ButtonTable.entries[i];
        if (e.flags == ButtonDeleted) continue;
        if (e.joystick && e.pc == pc && (e.joystick & 0x7FFF) == joystick && e.button == button) {
            int& slot = (e.flags & ButtonOnRelease) ? release : press;
            if (e.flags & ButtonCompound) {
                slot = i;
                compound = true;
            } else if (slot < 0) {
                slot = i;
            } else {
                multiple = true;
            }
        } else if (!e.joystick && !e.comment[0] && !e.keptLine[0]) {
            if (free[0] < 0)
                free[0] = i;
            else if (free[1] < 0)
                free[1] = i;
        }
    }
    memset(&ButtonTable.entries[PressScratch], 0, sizeof(ButtonEntry) * 2);
    if (profileOnly && press < 0 && release < 0) return -1;
    bool full = ButtonTable.count >= ButtonEntriesLoaded;
    bool noSlot = false;
    int nextFree = 0;
    if (press < 0) {
        if (free[nextFree] >= 0)
            press = free[nextFree++];
        else if (!full)
            press = PressScratch;
        else
            noSlot = true;
    }
    if (release < 0) {
        if (free[nextFree] >= 0)
            release = free[nextFree];
        else if (!full)
            release = press == PressScratch ? ReleaseScratch : PressScratch;
        else
            noSlot = true;
    }
    if (noSlot) {
        Prompt(dialog, IDS_BTN_FULL);
        return -1;
    }
    ShowEntry(dialog, press, PressHalf);
    ShowEntry(dialog, release, ReleaseHalf);
    ButtonEntry *p = Entry(press), *r = Entry(release);
    bool pressSet = p && p->joystick, releaseSet = r && r->joystick;
    if ((pressSet && p->condition.size) || (releaseSet && r->condition.size)) {
        EnableWindow(GetDlgItem(dialog, IDC_BTN_CLEAR_ALL), FALSE);
        Prompt(dialog, IDS_BTN_CONDITIONS);
        if (LogOn(5)) {
            WriteLogLine("*** Button Options: conditionals stop editing this:");
            LogConditional(p, press);
            LogConditional(r, release);
        }
    } else if (compound || multiple) {
        EnableWindow(GetDlgItem(dialog, IDC_BTN_CLEAR_ALL), FALSE);
        Prompt(dialog, compound ? IDS_BTN_COMPOUND : IDS_BTN_MULTIPLE);
    } else if (pressSet && releaseSet && ((p->flags ^ r->flags) & ButtonControl)) {
        EnableWindow(GetDlgItem(dialog, IDC_BTN_CLEAR_ALL), FALSE);
        Prompt(dialog, IDS_BTN_MIXED);
    } else {
        EnableControls(dialog, ModeRadios, Count(ModeRadios), true);
        if (!pressSet && !releaseSet) {
            EnableWindow(GetDlgItem(dialog, IDC_BTN_CLEAR_ALL), FALSE);
            Prompt(dialog, IDS_BTN_CHOOSE_ACTION);
        } else {
            EnableWindow(GetDlgItem(dialog, IDC_BTN_CLEAR_ALL), TRUE);
            Prompt(dialog, IDS_BTN_REVIEW);
            const ButtonEntry* kind = pressSet ? p : r;
            EnableButtonActionControls(dialog, (kind->flags & ButtonControl) != 0);
        }
    }
    return (release << 16) | (press & 0xFFFF);
}

int InsertButtonEntry(int scratch, bool specific) {
    ButtonTableData& t = ButtonTable;
    if (t.count >= ButtonEntriesLoaded) return scratch;
    int at = specific ? t.count : t.generalCount;
    memmove(&t.entries[at + 1], &t.entries[at], sizeof(ButtonEntry) * static_cast<size_t>(t.count - at));
    if (!specific) t.generalCount++;
    t.count++;
    t.entries[at] = t.entries[scratch];
    memset(&t.entries[scratch], 0, sizeof(ButtonEntry));
    return at;
}

int LineSearchPosition = 1;

uint32_t NextButtonLineNumber(bool specific) {
    int from = specific ? ButtonTable.generalCount : 0, to = specific ? ButtonTable.count : ButtonTable.generalCount;
    uint32_t highest = 0;
    for (int i = from; i < to; i++) highest = std::max(highest, ButtonTable.entries[i].keyNumber);
    int limit = MaxButtonAssignments;
    if (static_cast<int>(highest) < limit) return highest + 1;
    // Past the limit: the lowest number the part leaves free, found from where the last search stopped.
    for (int tries = 0; tries < 10000; tries++) {
        uint32_t candidate = static_cast<uint32_t>(LineSearchPosition);
        LineSearchPosition = LineSearchPosition >= 9999 ? 1 : LineSearchPosition + 1;
        bool used = false;
        for (int i = from; i < to && !used; i++) used = ButtonTable.entries[i].keyNumber == candidate;
        if (!used) return candidate;
    }
    return highest + 1;
}

void CommitSide(HWND dialog, int& index, const Half& h, bool specific, uint32_t code) {
    ButtonEntry* e = Entry(index);
    if (!e) return;
    if (e->control && !ListedControlUsable(e->control)) {
        MessageBeep(MB_ICONEXCLAMATION);
        e->control = 0;
    }
    if (!e->control) {
        if (index >= PressScratch || !e->keyNumber) memset(e, 0, sizeof *e);
        return;
    }
    if (index >= PressScratch) {
        index = InsertButtonEntry(index, specific);
        e = Entry(index);
    }
    if (e->flags == ButtonDeleted) e->flags = 0;
    e->flags = h.release ? (e->flags | ButtonOnRelease) : (e->flags & ~ButtonOnRelease);
    e->pc = static_cast<uint8_t>(code >> 24);
    e->joystick = static_cast<uint16_t>(((code >> 8) & 0x7FFF) | 0x8000);
    e->button = static_cast<uint8_t>(code & 0xFF);
    if (IsInputEventControl(e->control)) InputEventNameAt(e->control & 0xFFFF, e->name, sizeof e->name);
    if (IsPresetControl(e->control)) snprintf(e->name, sizeof e->name, "%.64s", PresetTable[e->control & 0x3FFFFF].name);
    if (!e->keyNumber) {
        e->keyNumber = NextButtonLineNumber(specific);
        e->comment[0] = 0;
    }
    if (e->flags & ButtonControl) {
        char text[64] = {};
        GetDlgItemTextA(dialog, h.param, text, sizeof text);
        if (IsInputEventControl(e->control))
            e->value = strtod(text, nullptr);
        else
            e->parameter = static_cast<uint32_t>(ParseParamValue(text));
        GetDlgItemTextA(dialog, h.offset, text, sizeof text);
        e->targetOffset = IsOffsetControl(e->control) ? static_cast<uint16_t>(ParseParamValue(text)) : 0;
    } else {
        e->parameter = 0;
        e->targetOffset = 0;
    }
    if (index >= ButtonTable.count) ButtonTable.count = index + 1;
}

void CommitButtonEntries(HWND dialog) {
    if (CurrentButton == -1) return;
    bool specific = IsChecked(dialog, IDC_AS_SPECIFIC);
    CommitSide(dialog, PressIndex, PressHalf, specific, static_cast<uint32_t>(CurrentButton));
    CommitSide(dialog, ReleaseIndex, ReleaseHalf, specific, static_cast<uint32_t>(CurrentButton));
}

// Empties an edited entry; one read from the file keeps its number and is
// marked, so that the save removes its line.
void EmptyEntry(int index, bool markRead) {
    ButtonEntry* e = Entry(index);
    if (!e) return;
    uint32_t key = index < PressScratch ? e->keyNumber : 0;
    memset(e, 0, sizeof *e);
    e->keyNumber = key;
    if (key && markRead) {
        e->flags = ButtonDeleted;
        ButtonsPageChanged = 1;
    }
}

void ClearAll(HWND dialog) {
    for (int id : ModeRadios) SetChecked(dialog, id, false);
    EnableWindow(GetDlgItem(dialog, IDC_AS_PM), TRUE);
    EmptyEntry(PressIndex, true);
    EmptyEntry(ReleaseIndex, true);
    ResetButtonsPage(dialog, false);
    Prompt(dialog, PressIndex < 0 && ReleaseIndex < 0 ? IDS_BTN_PRESS_BUTTON : IDS_BTN_CHOOSE_ACTION);
}

void ChooseMode(HWND dialog, int radio) {
    EmptyEntry(PressIndex, false);
    EmptyEntry(ReleaseIndex, false);
    ResetButtonsPage(dialog, false);
    if (!IsChecked(dialog, radio)) {
        Prompt(dialog, IDS_BTN_CHOOSE_ACTION);
        return;
    }
    bool keyMode = radio == IDC_BTN_MODE_KEY;
    EnableButtonActionControls(dialog, !keyMode);
    for (int id : ModeRadios)
        if (id != radio) SetChecked(dialog, id, false);
    EnableWindow(GetDlgItem(dialog, IDC_AS_PM), radio == IDC_BTN_MODE_CONTROL);
    if (radio != IDC_BTN_MODE_CONTROL) SetChecked(dialog, IDC_AS_PM, false);
    ShowControls(dialog, FindButtons, Count(FindButtons), radio == IDC_AS_PRESETS);
    for (int index : {PressIndex, ReleaseIndex})
        if (ButtonEntry* e = Entry(index)) e->flags = keyMode ? 0 : ButtonControl;
    if (keyMode) {
        SetChecked(dialog, IDC_BTN_KEY_NOT_HELD, true);
        if (ButtonEntry* e = Entry(PressIndex)) e->flags = 0;
    }
}

void SetKey(HWND dialog, const Half& h) {
    ButtonEntry* e = Entry(h.release ? ReleaseIndex : PressIndex);
    if (!e) return;
    int32_t code = CaptureKeyIntoField(dialog, h.keyField);
    if (code != -1) e->control = static_cast<uint32_t>(code);
    SetDlgItemTextA(dialog, h.keyField, e->control ? KeyCodeName(e->control) : "");
}

void ClearSide(HWND dialog, const Half& h, bool control) {
    ButtonEntry* e = Entry(h.release ? ReleaseIndex : PressIndex);
    if (!e) return;
    e->control = 0;
    e->targetOffset = 0;
    if (control) e->parameter = 0;
    if (e->keyNumber) {
        e->flags = ButtonDeleted;
        e->comment[0] = 0;
        ButtonsPageChanged = 1;
    }
    if (control) {
        SetDlgItemTextA(dialog, h.list, "");
        SetDlgItemTextA(dialog, h.param, "");
    } else {
        SetDlgItemTextA(dialog, h.keyField, "");
    }
}

void RepeatBoxes(HWND dialog, int clicked) {
    ButtonEntry* e = Entry(PressIndex);
    if (clicked == IDC_BTN_CONTROL_REPEAT) {
        if (!e) return;
        e->flags &= ~(ButtonRepeats | ButtonHeld);
        if (IsChecked(dialog, clicked)) e->flags |= ButtonRepeats;
        return;
    }
    int other = clicked == IDC_BTN_KEY_REPEAT ? IDC_BTN_KEY_NOT_HELD : IDC_BTN_KEY_REPEAT;
    if (IsChecked(dialog, clicked)) SetChecked(dialog, other, false);
    if (!e) return;
    e->flags &= ~(ButtonRepeats | ButtonHeld);
    if (IsChecked(dialog, IDC_BTN_KEY_REPEAT))
        e->flags |= ButtonRepeats;
    else if (!IsChecked(dialog, IDC_BTN_KEY_NOT_HELD))
        e->flags |= ButtonHeld;
}

void TakeChoice(HWND dialog, const Half& h, bool lostFocus) {
    ButtonEntry* e = Entry(h.release ? ReleaseIndex : PressIndex);
    int64_t number = TakeListChoice(dialog, h.list, lostFocus);
    if (!e || number < 0) return;
    e->control = static_cast<uint32_t>(number);
    if (number)
        e->flags |= ButtonControl;
    else
        e->flags &= ~ButtonControl;
    ShowButtonOffsetField(dialog, h, e->targetOffset);
}

void FindPreset(HWND dialog, const Half& h) {
    uint32_t number = FindPresetIntoList(dialog, h.list);
    ButtonEntry* e = Entry(h.release ? ReleaseIndex : PressIndex);
    if (!number || !e) return;
    e->control = number;
    e->flags |= ButtonControl;
}

void SpecificBox(HWND dialog) {
    if (!SimConnectConnected()) {
        RefuseProfilesUnconnected(dialog);
        return;
    }
    int now = IsChecked(dialog, IDC_AS_SPECIFIC) ? 1 : 0;
    if (now == Specific) return;
    if (ProfileMode != 0 && now && !CurrentProfileName[0]) {
        int chosen = ChooseProfileMenu(dialog, IDC_AS_SPECIFIC, 0, 2);
        if (chosen == Specific) {
            SetChecked(dialog, IDC_AS_SPECIFIC, Specific != 0);
            return;
        }
    }
    Specific = now;
    CurrentButton = PressIndex = ReleaseIndex = -1;
    ResetButtonsPage(dialog, true);
    ClearAll(dialog);
}

void LogButtonTable() {
    WriteLogLine("BUTTON TABLE:");
    for (int i = 0; i < ButtonTable.count; i++) {
        const ButtonEntry& e = ButtonTable.entries[i];
        char line[300] = "";
        if (e.joystick) FormatButtonLine(e, line, sizeof line);
        LogF("   %s:%d= %s%s;%s", i < ButtonTable.generalCount ? "Glob" : "Spec", i, line, e.joystick ? " " : "",
             e.comment);
    }
}

void Reload(HWND dialog) {
    InitAxisScanning(1, "ButtonsDlg");
    ForgetHatStates();
    if (!NoGFDEV) {
        // GoFlight modules: the driver is loaded anew from the program folder.
        char folder[MAX_PATH];
        ProgramFolderFile(folder, sizeof folder, "");
        LoadGoFlightDriver(folder, strlen(folder));
    }
    ShowWaitPopup();
    if (ProfileMode != 0) ListProfiles(1, 0);
    ReadButtonsSection(nullptr, 1);
    FreeMacroFiles();
    ScanLuaAndMacroFiles(0);
    ScanLuaAndMacroFiles(1);
    char aircraft[260];
    LoadedAircraftName(aircraft, sizeof aircraft);
    ReadButtonsSection(aircraft, 1);
    CopyButtonTable();   // a reload is no change
    if (LogOn(5)) LogButtonTable();
    CloseWaitPopup();
    // The indexes of the button on show belong to the table that was replaced.
    CurrentButton = PressIndex = ReleaseIndex = -1;
    ResetButtonsPage(dialog, true);
}

void Tick(HWND dialog) {
    if (HandlerDepth) return;
    HandlerDepth++;
    int code = FirstButtonChange();
    if (code != -1 && code != CurrentButton) {
        Selecting = true;
        if (CurrentButton != -1) CommitButtonEntries(dialog);
        CurrentButton = code;
        int result = -1;
        bool taken = false;
        if (ProfileMode != 0 && CurrentProfileName[0] && !Specific) {
            result = SelectButtonEntries(dialog, code, true, true);
            taken = result != -1;
        }
        if (!taken) {
            result = SelectButtonEntries(dialog, code, Specific != 0, false);
            if (result == -1) MessageBeep(MB_ICONEXCLAMATION);
        }
        PressIndex = result == -1 ? -1 : static_cast<int16_t>(result & 0xFFFF);
        ReleaseIndex = result == -1 ? -1 : static_cast<int16_t>(result >> 16);
        Selecting = false;
    }
    HandlerDepth--;
}

void Close(HWND dialog, bool ok) {
    if (ok)
        CommitButtonEntries(dialog);
    else
        RestoreOptionsCopy(OptionsButtons);
    CurrentButton = PressIndex = ReleaseIndex = -1;
    StopMyTimer();
    EndDialog(dialog, ok ? 1 : 0);
}

void Command(HWND dialog, int id, int code) {
    const Half* half = nullptr;
    switch (id) {
    case IDOK: Close(dialog, true); return;
    case IDCANCEL: Close(dialog, false); return;
    case IDC_BTN_MODE_KEY:
    case IDC_BTN_MODE_CONTROL:
    case IDC_AS_PRESETS:
    case IDC_AS_INPUT_EVENTS:
        if (code == BN_CLICKED) ChooseMode(dialog, id);
        return;
    case IDC_AS_KEY_SET: SetKey(dialog, PressHalf); return;
    case IDC_BTN_RELEASE_KEY_SET: SetKey(dialog, ReleaseHalf); return;
    case IDC_AS_KEY_CLEAR: ClearSide(dialog, PressHalf, false); return;
    case IDC_BTN_RELEASE_KEY_CLEAR: ClearSide(dialog, ReleaseHalf, false); return;
    case IDC_AS_CONTROL_CLEAR: ClearSide(dialog, PressHalf, true); return;
    case IDC_BTN_RELEASE_CLEAR: ClearSide(dialog, ReleaseHalf, true); return;
    case IDC_BTN_KEY_REPEAT:
    case IDC_BTN_KEY_NOT_HELD:
    case IDC_BTN_CONTROL_REPEAT: RepeatBoxes(dialog, id); return;
    case IDC_AS_PRESS_FIND: FindPreset(dialog, PressHalf); return;
    case IDC_AS_RELEASE_FIND: FindPreset(dialog, ReleaseHalf); return;
    case IDC_AS_PM: ShowPMcontrols = IsChecked(dialog, IDC_AS_PM); return;
    case IDC_AS_SPECIFIC: SpecificBox(dialog); return;
    case IDC_BTN_CLEAR_ALL: ClearAll(dialog); return;
    case IDC_BTN_RELOAD: Reload(dialog); return;
    case IDC_AS_PRESS_LIST: half = &PressHalf; break;
    case IDC_BTN_RELEASE_LIST: half = &ReleaseHalf; break;
    default: return;
    }
    if (code == CBN_DROPDOWN) {
        ButtonEntry* e = Entry(half->release ? ReleaseIndex : PressIndex);
        FillAxisControlList(GetDlgItem(dialog, half->list), dialog, 0, 0);
        ShowButtonOffsetField(dialog, *half, e ? e->targetOffset : 0);
    } else if (code == CBN_SELCHANGE) {
        TakeChoice(dialog, *half, false);
    } else if (code == CBN_KILLFOCUS && !Selecting) {
        TakeChoice(dialog, *half, true);
    }
}

}  // namespace

INT_PTR CALLBACK ButtonsDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        // An axes page left the axis scan held or running in menus: axes are
        // processed as usual while buttons are assigned.
        AxisScanHold = false;
        AxisScanInMenu = false;
        CentreDialog(dialog);
        CurrentButton = PressIndex = ReleaseIndex = -1;
        HandlerDepth = 0;
        ResetButtonsPage(dialog, true);
        FirstButtonChange();   // only changes from now on count
        StartMyTimer(dialog);
        return TRUE;
    case WM_TIMER:
        if (wParam != PageTimerId) return FALSE;
        SetPageTimerBusy(true);   // the page is served: the ticks stay quick
        Tick(dialog);
        return TRUE;
    case WM_PAGETICK:
        Tick(dialog);
        return TRUE;
    case WM_COMMAND:
        HandlerDepth++;
        Command(dialog, LOWORD(wParam), HIWORD(wParam));
        HandlerDepth--;
        return TRUE;
    case WM_CLOSE:
        Close(dialog, false);
        return TRUE;
    }
    return FALSE;
}
