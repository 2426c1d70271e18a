#include "options_ui/keys/keys_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/buttons/button_table.h"
#include "controls/keys/key_codes.h"
#include "controls/keys/key_table.h"
#include "controls/params.h"
#include "controls/profiles/profiles.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simvars/controls_table.h"
#include "options_ui/framework/assignment_copies.h"
#include "options_ui/framework/options_dialogs.h"
#include "options_ui/key_capture/key_capture.h"
#include "options_ui/list_line/control_lists.h"
#include "options_ui/list_line/list_line.h"
#include "options_ui/list_line/page_helpers.h"
#include "resources/assignment_ids.h"
#include "resources/resource_ids.h"
#include "wasm/macros/macro_files.h"
#include "wasm/presets.h"

namespace {


int Specific;
KeyEntry EditCopy;
int EditIndex = -1;
int ReviewIndex = -1;
bool EntryLogged;
// The entry the current "Set" made (not one it found): dropped again when it
// is left without a press control, so that no control-less line and no
// used-up slot stays behind.
bool EditMade, EditAppended;
KeyEntry SlotBefore;

// The controls of the press and release lists in the entry part.
struct Side {
    int list, offset, label, param, find;
    bool release;
};
const Side PressSide = {IDC_AS_PRESS_LIST, IDC_AS_PRESS_OFFSET, IDC_AS_PRESS_OFFSET_LABEL, IDC_AS_PRESS_PARAM,
                        IDC_AS_PRESS_FIND, false};
const Side ReleaseSide = {IDC_KEY_RELEASE_LIST, IDC_KEY_RELEASE_OFFSET, IDC_KEY_RELEASE_OFFSET_LABEL,
                          IDC_KEY_RELEASE_PARAM, IDC_AS_RELEASE_FIND, true};

const int FindButtons[] = {IDC_AS_PRESS_FIND, IDC_AS_RELEASE_FIND};
const int EntryOffsets[] = {IDC_AS_PRESS_OFFSET, IDC_AS_PRESS_OFFSET_LABEL, IDC_KEY_RELEASE_OFFSET,
                            IDC_KEY_RELEASE_OFFSET_LABEL};
const int ReviewOffsets[] = {IDC_KEY_REVIEW_PRESS_OFFSET, IDC_KEY_REVIEW_PRESS_OFFSET_LABEL,
                             IDC_KEY_REVIEW_RELEASE_OFFSET, IDC_KEY_REVIEW_RELEASE_OFFSET_LABEL};
const int ReviewTexts[] = {IDC_KEY_REVIEW_KEY, IDC_KEY_REVIEW_PRESS, IDC_KEY_REVIEW_PRESS_PARAM,
                           IDC_KEY_REVIEW_RELEASE, IDC_KEY_REVIEW_RELEASE_PARAM};
const int ReleaseControls[] = {IDC_KEY_RELEASE_LIST, IDC_KEY_RELEASE_PARAM};
const int EditingControls[] = {IDC_AS_CONTROL_CLEAR, IDC_KEY_CONFIRM, IDC_KEY_DROP, IDC_AS_PRESS_LIST,
                               IDC_AS_PRESS_PARAM, IDC_KEY_NO_REPEATS};
const int LockedWhenConditional[] = {IDC_AS_CONTROL_CLEAR, IDC_KEY_CONFIRM,      IDC_KEY_DROP,
                                     IDC_AS_PRESS_LIST,    IDC_AS_PRESS_PARAM,   IDC_AS_PRESS_OFFSET,
                                     IDC_KEY_RELEASE_LIST, IDC_KEY_RELEASE_PARAM, IDC_KEY_RELEASE_OFFSET,
                                     IDC_KEY_NO_REPEATS};

template <size_t N>
constexpr int Count(const int (&)[N]) {
    return static_cast<int>(N);
}

bool Simulator(uint32_t c) { return c >= 0x10000 && c <= 0x1FFFF; }
bool Deleted(const KeyEntry& e) { return (e.flags & KeyEntryDeleted) != 0; }

int PartStart(bool specific) { return specific ? KeyTable.generalCount : 0; }
int PartEnd(bool specific) { return specific ? KeyTable.count : KeyTable.generalCount; }

void Prompt(HWND dialog, UINT id) { ShowStringText(dialog, IDC_KEY_PROMPT, id); }

// The list line of a key's control; false when it names nothing usable.
bool KeyControlLine(uint32_t c, const char* name, char* line, size_t size) {
    const char* text = nullptr;
    if (Simulator(c)) {
        const char* known = ControlsTableName(c);
        text = known ? FormatListLine(known, c) : GetControlDisplayName(c, 1);
    } else if (IsPresetControl(c) || (IsInputEventControl(c) && (c & 0xFFFF))) {
        text = FormatListLine(name, c);
    } else if (c <= 1000 || (c >= 0x10000 && c <= 0x7FFFFF)) {
        return false;
    } else {
        text = GetControlDisplayName(c, 1);
        if (!text) text = FormatListLine("", c);
    }
    snprintf(line, size, "%s", text);
    return true;
}

void ShowKeyOffsetField(HWND dialog, int controlField, int offsetField, int label, uint16_t offset, bool conditional) {
    uint32_t number = ListTextNumber(dialog, controlField);
    bool shown = IsOffsetControl(number);
    if (shown) {
        char text[16];
        snprintf(text, sizeof text, "x%04X", offset);
        SetDlgItemTextA(dialog, offsetField, text);
    }
    ShowWindow(GetDlgItem(dialog, offsetField), shown ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(dialog, label), shown ? SW_SHOW : SW_HIDE);
    if (controlField == IDC_AS_PRESS_LIST)
        EnableControls(dialog, ReleaseControls, Count(ReleaseControls), number != 0 && !conditional);
}

void ShowParam(HWND dialog, int field, uint32_t control, uint32_t parameter, double value) {
    if (IsInputEventControl(control)) {
        char text[40];
        snprintf(text, sizeof text, "%lf", value);
        SetDlgItemTextA(dialog, field, text);
    } else {
        ShowParamText(dialog, field, control, parameter);
    }
}

void ShowKeyEntry(HWND dialog, int index, bool entryPart) {
    const KeyEntry& e = index < 0 ? EditCopy : KeyTable.entries[index];
    bool conditional = e.condition.size != 0;
    char press[200] = "", release[200] = "";
    bool hasPress = KeyControlLine(e.pressControl, e.pressName, press, sizeof press);
    bool hasRelease = hasPress && KeyControlLine(e.releaseControl, e.releaseName, release, sizeof release);
    if (entryPart) {
        SendDlgItemMessageA(dialog, IDC_AS_PRESS_LIST, CB_RESETCONTENT, 0, 0);
        SendDlgItemMessageA(dialog, IDC_KEY_RELEASE_LIST, CB_RESETCONTENT, 0, 0);
        SetDlgItemTextA(dialog, IDC_AS_PRESS_PARAM, "");
        SetDlgItemTextA(dialog, IDC_KEY_RELEASE_PARAM, "");
        if (hasPress) {
            SelectListLine(dialog, IDC_AS_PRESS_LIST, press);
            ShowParam(dialog, IDC_AS_PRESS_PARAM, e.pressControl, e.pressParameter, e.pressValue);
        }
        if (hasRelease) {
            SelectListLine(dialog, IDC_KEY_RELEASE_LIST, release);
            ShowParam(dialog, IDC_KEY_RELEASE_PARAM, e.releaseControl, e.releaseParameter, e.releaseValue);
        }
        ShowKeyOffsetField(dialog, IDC_AS_PRESS_LIST, IDC_AS_PRESS_OFFSET, IDC_AS_PRESS_OFFSET_LABEL, e.pressTarget,
                           conditional);
        ShowKeyOffsetField(dialog, IDC_KEY_RELEASE_LIST, IDC_KEY_RELEASE_OFFSET, IDC_KEY_RELEASE_OFFSET_LABEL,
                           e.releaseTarget, conditional);
        SetChecked(dialog, IDC_KEY_NO_REPEATS, e.flags & KeyNoRepeat);
        if (!hasPress) EnableControls(dialog, ReleaseControls, Count(ReleaseControls), false);
    } else {
        SetDlgItemTextA(dialog, IDC_KEY_REVIEW_PRESS, press);
        SetDlgItemTextA(dialog, IDC_KEY_REVIEW_RELEASE, release);
        SetDlgItemTextA(dialog, IDC_KEY_REVIEW_PRESS_PARAM, "");
        SetDlgItemTextA(dialog, IDC_KEY_REVIEW_RELEASE_PARAM, "");
        if (hasPress) ShowParam(dialog, IDC_KEY_REVIEW_PRESS_PARAM, e.pressControl, e.pressParameter, e.pressValue);
        if (hasRelease)
            ShowParam(dialog, IDC_KEY_REVIEW_RELEASE_PARAM, e.releaseControl, e.releaseParameter, e.releaseValue);
        ShowKeyOffsetField(dialog, IDC_KEY_REVIEW_PRESS, IDC_KEY_REVIEW_PRESS_OFFSET, IDC_KEY_REVIEW_PRESS_OFFSET_LABEL,
                           e.pressTarget, conditional);
        ShowKeyOffsetField(dialog, IDC_KEY_REVIEW_RELEASE, IDC_KEY_REVIEW_RELEASE_OFFSET,
                           IDC_KEY_REVIEW_RELEASE_OFFSET_LABEL, e.releaseTarget, conditional);
    }
    FormatKeyCombo(dialog, entryPart ? IDC_AS_KEY : IDC_KEY_REVIEW_KEY, e.vk, static_cast<uint8_t>(e.shift), nullptr,
                   0);
    SetChecked(dialog, IDC_AS_PM, ShowPMcontrols);
}

bool Reviewable(const KeyEntry& e) { return e.vk && !Deleted(e) && e.keyNumber && e.pressControl; }

int ShowNextKeyEntry(HWND dialog, int start, bool specific, int direction) {
    int from = PartStart(specific), to = PartEnd(specific);
    if (from < to) {
        if (start >= to) start = from;
        if (start < from) start = to - 1;
        int step = direction >= 0 ? 1 : -1;
        for (int i = start, n = 0; n < to - from; n++) {
            if (Reviewable(KeyTable.entries[i])) {
                ShowKeyEntry(dialog, i, false);
                return i;
            }
            i += step;
            if (i >= to) i = from;
            if (i < from) i = to - 1;
        }
    }
    for (int id : ReviewTexts) SetDlgItemTextA(dialog, id, "");
    ShowControls(dialog, ReviewOffsets, Count(ReviewOffsets), false);
    return -1;
}

void ClearKeyFields(HWND dialog) {
    SetDlgItemTextA(dialog, IDC_AS_KEY, "");
    for (int id : {IDC_AS_PRESS_LIST, IDC_KEY_RELEASE_LIST}) {
        SendDlgItemMessageA(dialog, id, CB_RESETCONTENT, 0, 0);
        SetDlgItemTextA(dialog, id, "");
    }
    SetDlgItemTextA(dialog, IDC_AS_PRESS_PARAM, "");
    SetDlgItemTextA(dialog, IDC_KEY_RELEASE_PARAM, "");
    ShowControls(dialog, EntryOffsets, Count(EntryOffsets), false);
    EnableControls(dialog, ReleaseControls, Count(ReleaseControls), false);
    SetChecked(dialog, IDC_KEY_NO_REPEATS, false);
}

void ResetKeysPage(HWND dialog) {
    ShowSpecificBox(dialog, Specific != 0);
    ShowSpecificTitle(dialog, "Key Assignments", Specific != 0, KeysMatchPosition);
    EnableControls(dialog, EditingControls, Count(EditingControls), true);
    EnableControls(dialog, ReleaseControls, Count(ReleaseControls), true);
    ShowControls(dialog, FindButtons, Count(FindButtons), false);
    Prompt(dialog, IDS_KEY_PROGRAM);
    ClearKeyFields(dialog);
    ReviewIndex = ShowNextKeyEntry(dialog, PartStart(Specific != 0), Specific != 0, 1);
}

int KeySearchPosition = 1;

// 0 when the part uses every number its section reads back (keys 0-999): a
// line written under a higher key would be lost at the next reading.
uint32_t NextKeyLineNumber() {
    int from = PartStart(Specific != 0), to = PartEnd(Specific != 0);
    uint32_t highest = 0;
    for (int i = from; i < to; i++) highest = std::max(highest, KeyTable.entries[i].keyNumber);
    if (highest + 1 <= 1000) return highest + 1;
    for (int tries = 0; tries < 1000; tries++) {
        uint32_t candidate = static_cast<uint32_t>(KeySearchPosition);
        KeySearchPosition = KeySearchPosition >= 1000 ? 1 : KeySearchPosition + 1;
        bool used = false;
        for (int i = from; i < to && !used; i++) used = KeyTable.entries[i].keyNumber == candidate;
        if (!used) return candidate;
    }
    return 0;
}

// Takes back the entry the current "Set" made when it never got a press control.
void DropMadeEntry() {
    if (!EditMade || EditIndex < 0 || KeyTable.entries[EditIndex].pressControl) return;
    KeyTableData& t = KeyTable;
    if (EditAppended) {
        memmove(&t.entries[EditIndex], &t.entries[EditIndex + 1],
                sizeof(KeyEntry) * static_cast<size_t>(t.count - EditIndex - 1));
        memset(&t.entries[t.count - 1], 0, sizeof(KeyEntry));
        if (EditIndex < t.generalCount) t.generalCount--;
        t.count--;
    } else {
        t.entries[EditIndex] = SlotBefore;
    }
    EditMade = EditAppended = false;
}

void EmptyEditCopyControls() {
    EditCopy.pressControl = EditCopy.releaseControl = 0;
    EditCopy.pressParameter = EditCopy.releaseParameter = 0;
    EditCopy.pressValue = EditCopy.releaseValue = 0;
    EditCopy.pressTarget = EditCopy.releaseTarget = 0;
}

// "Clear" (1109) keeps the entry being edited; the other resets drop it.
void ResetEntryPart(HWND dialog, bool keepEdit) {
    if (!keepEdit) {
        DropMadeEntry();
        EditIndex = -1;
        EditMade = EditAppended = false;
        ClearKeyFields(dialog);
        EditCopy = {};
    }
    for (int id : {IDC_AS_PRESS_LIST, IDC_KEY_RELEASE_LIST}) {
        SendDlgItemMessageA(dialog, id, CB_RESETCONTENT, 0, 0);
        SetDlgItemTextA(dialog, id, "");
    }
    EnableControls(dialog, ReleaseControls, Count(ReleaseControls), false);
    EnableControls(dialog, EditingControls, Count(EditingControls), true);
    SetChecked(dialog, IDC_KEY_NO_REPEATS, false);
    Prompt(dialog, IDS_KEY_PROGRAM);
    SetDlgItemTextA(dialog, IDC_AS_PRESS_PARAM, "");
    SetDlgItemTextA(dialog, IDC_KEY_RELEASE_PARAM, "");
    EmptyEditCopyControls();
    ShowControls(dialog, EntryOffsets, Count(EntryOffsets), false);
}

void StartEntry(HWND dialog) {
    ResetEntryPart(dialog, false);
    int32_t code = CaptureKeyIntoField(dialog, IDC_AS_KEY);
    if (code == -1) {
        SetDlgItemTextA(dialog, IDC_AS_KEY, "");
        return;
    }
    EditCopy = {};
    EditCopy.vk = static_cast<uint16_t>(code & 0xFF);
    EditCopy.shift = KeyBitsToCompact(static_cast<uint32_t>(code));
    bool specific = Specific != 0;
    int from = PartStart(specific), to = PartEnd(specific), slot = -1, match = -1;
    for (int i = from; i < to && match < 0; i++) {
        const KeyEntry& e = KeyTable.entries[i];
        if (slot < 0 && !e.vk && !e.flags && !e.comment[0] && !e.keptLine[0]) slot = i;
        if (e.vk && !Deleted(e) && e.vk == EditCopy.vk && e.shift == EditCopy.shift) match = i;
    }
    // A new entry needs room in the table and a number its section reads back.
    uint32_t number = 0;
    if (match < 0) {
        bool room = slot >= 0 || KeyTable.count < KeyEntriesLoaded;
        if (room && !(slot >= 0 && KeyTable.entries[slot].keyNumber)) room = (number = NextKeyLineNumber()) != 0;
        if (!room) {
            // No entry is made, and the field no longer asks for a key.
            SetDlgItemTextA(dialog, IDC_AS_KEY, "");
            MessageBeep(MB_ICONEXCLAMATION);
            return;
        }
    }
    int index;
    if (match >= 0) {
        index = match;
        EditCopy = KeyTable.entries[match];
        ReviewIndex = ShowNextKeyEntry(dialog, match, specific, 1);
        if (EditCopy.condition.size) {
            EnableControls(dialog, LockedWhenConditional, Count(LockedWhenConditional), false);
            Prompt(dialog, IDS_KEY_CONDITIONAL);
        }
    } else if (slot >= 0) {
        index = slot;
        SlotBefore = KeyTable.entries[slot];
        KeyTable.entries[slot] = EditCopy;
        EditMade = true;
    } else {
        KeyTableData& t = KeyTable;
        index = specific ? t.count : t.generalCount;
        memmove(&t.entries[index + 1], &t.entries[index], sizeof(KeyEntry) * static_cast<size_t>(t.count - index));
        if (!specific) t.generalCount++;
        t.count++;
        t.entries[index] = EditCopy;
        EditMade = EditAppended = true;
    }
    EditIndex = index;
    if (!KeyTable.entries[index].keyNumber)
        KeyTable.entries[index].keyNumber = number ? number : NextKeyLineNumber();
    EditCopy.keyNumber = KeyTable.entries[index].keyNumber;
    ShowKeyEntry(dialog, -1, true);
}

// A control chosen for one side, into the edit copy and the entry being edited.
void TakeControl(HWND dialog, const Side& s, uint32_t number) {
    if (number && !ListedControlUsable(number)) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    char name[65] = "";
    if (IsPresetControl(number)) snprintf(name, sizeof name, "%.64s", PresetTable[number & 0x3FFFFF].name);
    if (IsInputEventControl(number)) InputEventNameAt(number & 0xFFFF, name, sizeof name);
    KeyEntry* targets[2] = {&EditCopy, EditIndex >= 0 ? &KeyTable.entries[EditIndex] : nullptr};
    for (KeyEntry* e : targets) {
        if (!e) continue;
        (s.release ? e->releaseControl : e->pressControl) = number;
        if (IsPresetControl(number) || IsInputEventControl(number))
            memcpy(s.release ? e->releaseName : e->pressName, name, sizeof name);
    }
    bool conditional = EditCopy.condition.size != 0;
    if (!s.release && EditCopy.pressControl && !conditional)
        EnableControls(dialog, ReleaseControls, Count(ReleaseControls), true);
    ShowKeyOffsetField(dialog, s.list, s.offset, s.label, s.release ? EditCopy.releaseTarget : EditCopy.pressTarget,
                       conditional);
}

void ListChoice(HWND dialog, const Side& s, bool lostFocus) {
    int64_t number = TakeListChoice(dialog, s.list, lostFocus);
    // The custom line cancelled changes nothing.
    if (number < 0 || (number == 0 && ListTextNumber(dialog, s.list) == 0x1FFFF)) return;
    TakeControl(dialog, s, static_cast<uint32_t>(number));
}

void FindPreset(HWND dialog, const Side& s) {
    if (uint32_t number = FindPresetIntoList(dialog, s.list)) TakeControl(dialog, s, number);
}

void ReadParam(HWND dialog, int field, uint32_t control, uint32_t* parameter, double* value) {
    char text[64] = {};
    GetDlgItemTextA(dialog, field, text, sizeof text);
    if (IsInputEventControl(control))
        *value = strtod(text, nullptr);
    else
        *parameter = static_cast<uint32_t>(ParseParamValue(text));
}

uint16_t ReadOffset(HWND dialog, int field) {
    char text[32] = {};
    GetDlgItemTextA(dialog, field, text, sizeof text);
    return static_cast<uint16_t>(ParseParamValue(text));
}

void Confirm(HWND dialog) {
    if (EditIndex < 0 || !EditCopy.vk) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    KeyEntry& entry = KeyTable.entries[EditIndex];
    if (!EditCopy.pressControl) {
        if (EditMade) {
            DropMadeEntry();
        } else {
            // A line read from the file: marked, so that the save removes it.
            uint32_t key = entry.keyNumber;
            entry = {};
            entry.keyNumber = key;
            entry.flags = KeyEntryDeleted;
            KeysPageChanged = 1;
        }
        ResetEntryPart(dialog, false);
        ReviewIndex = ShowNextKeyEntry(dialog, PartStart(Specific != 0), Specific != 0, 1);
        return;
    }
    ReadParam(dialog, IDC_AS_PRESS_PARAM, EditCopy.pressControl, &EditCopy.pressParameter, &EditCopy.pressValue);
    ReadParam(dialog, IDC_KEY_RELEASE_PARAM, EditCopy.releaseControl, &EditCopy.releaseParameter,
              &EditCopy.releaseValue);
    EditCopy.pressTarget = IsOffsetControl(EditCopy.pressControl) ? ReadOffset(dialog, IDC_AS_PRESS_OFFSET) : 0;
    EditCopy.releaseTarget = IsOffsetControl(EditCopy.releaseControl) ? ReadOffset(dialog, IDC_KEY_RELEASE_OFFSET) : 0;
    EditCopy.flags = static_cast<uint8_t>((EditCopy.flags & ~KeyNoRepeat) |
                                          (IsChecked(dialog, IDC_KEY_NO_REPEATS) ? KeyNoRepeat : 0));
    entry = EditCopy;
    if (!entry.keyNumber) entry.keyNumber = NextKeyLineNumber();
    EditCopy.keyNumber = entry.keyNumber;
    EditMade = EditAppended = false;
    ReviewIndex = ShowNextKeyEntry(dialog, EditIndex, Specific != 0, 1);
}

void DeleteReviewed(HWND dialog) {
    if (ReviewIndex < 0) return;
    KeyEntry& e = KeyTable.entries[ReviewIndex];
    KeysPageChanged = 1;
    e.flags |= KeyEntryDeleted;
    e.vk = 0;
    e.comment[0] = 0;
    if (ReviewIndex == EditIndex) ResetEntryPart(dialog, false);
    ReviewIndex = ShowNextKeyEntry(dialog, ReviewIndex + 1, Specific != 0, 1);
}

void Step(HWND dialog, int direction) {
    bool specific = Specific != 0;
    int start = ReviewIndex < 0 ? PartStart(specific) : ReviewIndex + direction;
    ReviewIndex = ShowNextKeyEntry(dialog, start, specific, direction);
}

void PresetBox(HWND dialog, int id) {
    int other = id == IDC_AS_PRESETS ? IDC_AS_INPUT_EVENTS : IDC_AS_PRESETS;
    bool on = IsChecked(dialog, id);
    if (on) {
        SetChecked(dialog, other, false);
        SetChecked(dialog, IDC_AS_PM, false);
    }
    EnableWindow(GetDlgItem(dialog, other), !on);
    EnableWindow(GetDlgItem(dialog, IDC_AS_PM), !on);
    ShowControls(dialog, FindButtons, Count(FindButtons), id == IDC_AS_PRESETS && on);
}

void SpecificBox(HWND dialog) {
    if (!SimConnectConnected()) {
        RefuseProfilesUnconnected(dialog);
        return;
    }
    int now = IsChecked(dialog, IDC_AS_SPECIFIC) ? 1 : 0;
    if (ProfileMode != 0 && now && !Specific && !CurrentProfileName[0]) {
        if (ChooseProfileMenu(dialog, IDC_AS_SPECIFIC, 0, 3) == Specific) {
            SetChecked(dialog, IDC_AS_SPECIFIC, Specific != 0);
            return;
        }
    }
    ResetEntryPart(dialog, false);
    Specific = now;
    ResetKeysPage(dialog);
}

void Reload(HWND dialog) {
    ResetEntryPart(dialog, false);
    ShowWaitPopup();
    if (ProfileMode != 0) ListProfiles(1, 0);
    ReadKeysSection(nullptr, 1);
    FreeMacroFiles();
    ScanLuaAndMacroFiles(0);
    ScanLuaAndMacroFiles(1);
    char aircraft[260];
    LoadedAircraftName(aircraft, sizeof aircraft);
    ReadKeysSection(aircraft, 1);
    WriteKeysSection();
    CopyKeyTable();   // a reload is no change
    CloseWaitPopup();
    ResetKeysPage(dialog);
}

void Close(HWND dialog, bool ok) {
    if (ok)
        DropMadeEntry();
    else
        RestoreOptionsCopy(OptionsKeys);
    EditIndex = -1;
    EditMade = EditAppended = false;
    if (EntryLogged) WriteLogLine("*** Exiting Keys option page ***");
    EntryLogged = false;
    EndDialog(dialog, ok ? 1 : 0);
}

void ListCommand(HWND dialog, const Side& s, int code) {
    if (code == CBN_DROPDOWN) {
        FillAxisControlList(GetDlgItem(dialog, s.list), dialog, 0, 0);
        ShowKeyOffsetField(dialog, s.list, s.offset, s.label, s.release ? EditCopy.releaseTarget : EditCopy.pressTarget,
                           EditCopy.condition.size != 0);
    } else if (code == CBN_SELCHANGE) {
        ListChoice(dialog, s, false);
    } else if (code == CBN_KILLFOCUS) {
        ListChoice(dialog, s, true);
    }
}

void Command(HWND dialog, int id, int code) {
    switch (id) {
    case IDOK: Close(dialog, true); break;
    case IDCANCEL: Close(dialog, false); break;
    case IDC_AS_KEY_SET: StartEntry(dialog); break;
    case IDC_AS_KEY_CLEAR:
    case IDC_KEY_DROP: ResetEntryPart(dialog, false); break;
    case IDC_AS_CONTROL_CLEAR: ResetEntryPart(dialog, true); break;
    case IDC_KEY_CONFIRM: Confirm(dialog); break;
    case IDC_KEY_DELETE: DeleteReviewed(dialog); break;
    case IDC_KEY_PREVIOUS: Step(dialog, -1); break;
    case IDC_KEY_NEXT: Step(dialog, 1); break;
    case IDC_AS_PRESETS:
    case IDC_AS_INPUT_EVENTS: PresetBox(dialog, id); break;
    case IDC_AS_PM: ShowPMcontrols = IsChecked(dialog, IDC_AS_PM); break;
    case IDC_AS_SPECIFIC: SpecificBox(dialog); break;
    case IDC_KEY_RELOAD: Reload(dialog); break;
    case IDC_AS_PRESS_FIND: FindPreset(dialog, PressSide); break;
    case IDC_AS_RELEASE_FIND: FindPreset(dialog, ReleaseSide); break;
    case IDC_AS_PRESS_LIST: ListCommand(dialog, PressSide, code); break;
    case IDC_KEY_RELEASE_LIST: ListCommand(dialog, ReleaseSide, code); break;
    default: break;
    }
}

}  // namespace

INT_PTR CALLBACK KeysDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        if (LogOn(62)) {
            WriteLogLine("*** Entered Keys option page ***");
            EntryLogged = true;
        }
        Specific = 0;
        EditIndex = -1;
        EditMade = EditAppended = false;
        EditCopy = {};
        CentreDialog(dialog);
        ResetKeysPage(dialog);
        ResetEntryPart(dialog, false);
        return TRUE;
    case WM_COMMAND:
        Command(dialog, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_CLOSE:
        Close(dialog, false);
        return TRUE;
    }
    return FALSE;
}
