#include "options_ui/axes/axes_page.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "controls/axes/axis_poll.h"
#include "controls/axes/axis_table.h"
#include "controls/calibration/calibration.h"
#include "controls/joysticks/joy_letters.h"
#include "controls/joysticks/joy_poll.h"
#include "controls/joysticks/joy_scan.h"
#include "controls/params.h"
#include "controls/profiles/profiles.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "core/window/main_window.h"
#include "core/window/tray.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_dispatch.h"
#include "offsets/simvars/controls_table.h"
#include "options_ui/framework/axes_copy.h"
#include "options_ui/framework/options_dialogs.h"
#include "options_ui/key_capture/key_capture.h"
#include "options_ui/list_line/control_lists.h"
#include "options_ui/list_line/list_line.h"
#include "options_ui/page_timer/page_timer.h"
#include "resources/resource_ids.h"
#include "wasm/presets.h"

namespace {

constexpr uint32_t CustomControl = 0x1FFFF;
const int ControlBoxes[4] = {5008, 5011, 5013, 5015}, ControlLists[4] = {5010, 5012, 5014, 5016};

int Slot = -1, Axis = -1;
int Mode;             // 1 direct to calibration, 0 to the simulator or preset, -1 to an offset
bool RawMode, Assigned, Selecting, NotConnectedSaid, EntryLogged, CustomOpen;
int Range;            // 0-9, kept between openings
int Rescan;           // 0 idle, 1 first tick, 2 looking
int DeltaStep;
int32_t DeltaFirst;
DWORD DeltaStart;
int32_t LastOut;
bool LastOutKnown;

AxisEntry* Entry() { return Slot >= 0 && Axis >= 0 ? &AxisTable[Slot * AxesPerSlot + Axis] : nullptr; }
uint32_t& ModeMask(int slot) { return RawMode ? RawAxisScanMask[slot] : AxisScanMask[slot]; }
HWND Item(HWND d, int id) { return GetDlgItem(d, id); }
void Show(HWND d, int id, bool on) { ShowWindow(Item(d, id), on ? SW_SHOW : SW_HIDE); }
void EnableId(HWND d, int id, bool on) { EnableWindow(Item(d, id), on); }
void Check(HWND d, int id, bool on) { CheckDlgButton(d, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool IsChecked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }

void SetNumber(HWND d, int id, int32_t v) {
    char t[16];
    snprintf(t, sizeof t, "%d", v);
    SetDlgItemTextA(d, id, t);
}

int32_t Number(HWND d, int id) {
    char t[32] = "";
    GetDlgItemTextA(d, id, t, sizeof t);
    return static_cast<int32_t>(strtol(t, nullptr, 10));
}

// The number of the list's text: the selected line, or what was typed.
uint32_t ListNumber(HWND d, int id) {
    char t[ListLineNameColumns + 40] = "";
    GetDlgItemTextA(d, id, t, sizeof t);
    return ListLineNumber(t);
}

const char* ControlLineName(uint32_t number, int calibrationMode) {
    if (calibrationMode > 0 || (number >= 1 && number <= 48 && !ControlsTableName(number))) {
        if (number < 1 || number > 48) return nullptr;
        const char* n = CalibrationAxisNames[number - 1];
        return _strnicmp(n, "SPARE", 5) == 0 ? nullptr : n;
    }
    if (number == CustomControl) return "<Custom control>";
    return ControlName(number);
}

// The four control lists: in direct mode the calibration axes, else the
// assignment pages' filler with axis controls (or the offset kind) and the
// presets that take a parameter when 5029 is checked.
void FillActionList(HWND d, HWND list) {
    if (Mode != 1) {
        FillAxisControlList(list, d, Mode == -1 ? -1 : 1, 1);
        return;
    }
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (uint32_t n = 1; n <= 48; n++)
        if (const char* name = ControlLineName(n, 1))
            SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FormatListLine(name, n)));
}

void ClearAxisActionFields(HWND d) {
    for (int k = 0; k < 4; k++) {
        Check(d, ControlBoxes[k], false);
        SendDlgItemMessageA(d, ControlLists[k], CB_RESETCONTENT, 0, 0);
        SetDlgItemTextA(d, ControlLists[k], "");
        EnableId(d, ControlLists[k], false);
    }
    for (int id : {5074, 5076}) {
        SetDlgItemTextA(d, id, "");
        EnableId(d, id, false);
    }
    Check(d, 4438, false);
    Check(d, 4439, false);
}

int32_t CurrentValue() {
    if (Slot < 0 || Axis < 0) return 0;
    alignas(8) uint8_t state[JoystickStateSize];
    if (PollJoystick(Slot, state, RawMode ? 1 : 0) != 0) return 0;
    int32_t v = AxisStateValue(state, Axis);
    if (RawMode) return v;
    if (Axis < 8) return static_cast<int32_t>((32767 - int64_t(v)) / 2);
    return (v & 0x8000) ? -1 : v / 100;
}

void ShowRangeControl(HWND d, int list, int offsetId, int paramId, uint32_t c, int32_t param, double value) {
    if (!c) {
        SendDlgItemMessageA(d, list, CB_RESETCONTENT, 0, 0);
        SetDlgItemTextA(d, list, "");
        SetDlgItemTextA(d, paramId, "");
        SetDlgItemTextA(d, offsetId, "");
        return;
    }
    SelectControlInList(Item(d, list), c, 0);
    char t[40];
    if ((c & 0x200000) && !(c & 0x80000000u)) snprintf(t, sizeof t, "%lf", value);
    else snprintf(t, sizeof t, "%d", param);
    SetDlgItemTextA(d, paramId, t);
    if ((c & 0xFF000000u) && c != 0x80000000u) {
        snprintf(t, sizeof t, "x%04X", c & 0xFFFF);
        SetDlgItemTextA(d, offsetId, t);
    } else {
        SetDlgItemTextA(d, offsetId, "");
    }
}

bool RangeInUse(const AxisRange& r) { return (r.kind & 3) != 0; }

void ShowAxisRange(HWND d, bool keep) {
    AxisEntry* e = Entry();
    bool sel = e != nullptr;
    for (int id : {4610, 4420, 5020, 5021, 5017, 5019, 4418, 4419, 5024, 5026, 5025, 5027}) EnableId(d, id, sel);
    for (int id : {1104, 1110, 4424, 4425, 4434, 4494}) EnableId(d, id, false);
    if (!e) {
        SetNumber(d, 5022, Range + 1);
        return;
    }
    if (!keep && !RangeInUse(e->ranges[Range])) {
        int found = -1;
        for (int i = 1; i <= 10 && found < 0; i++)
            if (RangeInUse(e->ranges[(Range + i) % 10])) found = (Range + i) % 10;
        if (found >= 0) Range = found;
        else {
            e->flags &= ~AxisHasRanges;
            if (!(e->flags & AxisActionsSet)) ModeMask(Slot) &= ~(1u << Axis);
            Check(d, 5017, false);
            Check(d, 5019, false);
        }
    }
    SetNumber(d, 5022, Range + 1);
    const AxisRange& r = e->ranges[Range];
    if ((e->flags & AxisHasRanges) && RangeInUse(r)) {
        SetNumber(d, 5025, r.from);
        SetNumber(d, 5027, r.to);
        Check(d, 4418, r.kind & 1);
        Check(d, 4419, r.kind & 2);
        Check(d, 4420, r.kind & 4);
        Check(d, 5017, r.enter != 0);
        Check(d, 5019, r.leave != 0);
        ShowRangeControl(d, 1104, 4434, 4424, r.enter, r.enterParameter, r.enterValue);
        ShowRangeControl(d, 1110, 4494, 4425, r.leave, r.leaveParameter, r.leaveValue);
        for (int id : {1104, 4424, 4434}) EnableId(d, id, r.enter != 0);
        for (int id : {1110, 4425, 4494}) EnableId(d, id, r.leave != 0);
        ModeMask(Slot) |= 1u << Axis;
    } else {
        for (int id : {5025, 5027}) SetDlgItemTextA(d, id, "");
        for (int id : {4418, 4419, 4420, 5017, 5019}) Check(d, id, false);
        ShowRangeControl(d, 1104, 4434, 4424, 0, 0, 0);
        ShowRangeControl(d, 1110, 4494, 4425, 0, 0, 0);
    }
}

void ReadRangeControl(HWND d, int box, int list, int offsetId, int paramId, uint32_t* c, char* name, int32_t* param,
                      double* value) {
    *c = 0;
    char text[ListLineNameColumns + 40] = "";
    GetDlgItemTextA(d, list, text, sizeof text);
    if (IsChecked(d, box) && text[0]) *c = ListLineNumber(text);
    if (!*c) return;
    if ((*c & 0x200000) && !(*c & 0x80000000u)) {
        size_t n = strnlen(text, ListLineNameColumns);
        while (n && text[n - 1] == ' ') n--;
        snprintf(name, 65, "%.*s", int(n < 64 ? n : 64), text);
    }
    if (!RangeControlKnown(*c, name)) {
        MessageBeep(MB_ICONEXCLAMATION);
        *c = 0;
        return;
    }
    char p[64] = "";
    GetDlgItemTextA(d, paramId, p, sizeof p);
    if ((*c & 0x200000) && !(*c & 0x80000000u)) *value = strtod(p, nullptr);
    else *param = ParseParamValue(p);
    if ((*c & 0xFF000000u) && *c != 0x80000000u) {
        GetDlgItemTextA(d, offsetId, p, sizeof p);
        *c = (*c & 0xFFFF0000u) | (uint32_t(ParseParamValue(p)) & 0xFFFF);
    }
}

void ReadAxisEntryFields(HWND d, bool keepChecks) {
    AxisEntry* e = Entry();
    if (!e) return;
    AxisRange& r = e->ranges[Range];
    ReadRangeControl(d, 5017, 1104, 4434, 4424, &r.enter, r.enterName, &r.enterParameter, &r.enterValue);
    ReadRangeControl(d, 5019, 1110, 4494, 4425, &r.leave, r.leaveName, &r.leaveParameter, &r.leaveValue);
    if (!r.enter && !r.leave) {
        r.kind = 0;
        return;
    }
    e->flags |= AxisHasRanges;
    if (!keepChecks) {
        Check(d, 5017, r.enter != 0);
        Check(d, 5019, r.leave != 0);
    }
    r.from = Number(d, 5025);
    r.to = Number(d, 5027);
    r.kind = (IsChecked(d, 4420) ? 4u : 0u) | (IsChecked(d, 4418) ? 1u : 0u) | (IsChecked(d, 4419) ? 2u : 0u);
    NormaliseAxisRange(&r.from, &r.to, &r.kind);
    if ((r.kind & 3) == 3) {
        Check(d, 4418, true);
        Check(d, 4419, true);
    }
}

void SetSheetTitle(HWND d) {
    char title[400];
    char name[260] = "";
    if (ProfileMode && CurrentProfileName[0]) snprintf(name, sizeof name, "%s", CurrentProfileName);
    else if (SimConnectReady) snprintf(name, sizeof name, "%s", SpecificAxesName);
    if (name[0]) snprintf(title, sizeof title, "Axis Assignments & Calibration - %s", name);
    else snprintf(title, sizeof title, "Axis Assignments & Calibration");
    SetWindowTextA(GetParent(d), title);
}

void ShowAxisEntry(HWND d, int slot, int axis) {
    Slot = slot;
    Axis = axis;
    Assigned = false;
    Selecting = true;
    SendDlgItemMessageA(d, 4610, UDM_SETRANGE32, 1, 10);
    char j[8] = "";
    if (slot >= 0) {
        if (slot < 16) JoystickIdText(slot, j, sizeof j);
        else snprintf(j, sizeof j, "%d", slot);
    }
    SetDlgItemTextA(d, 5004, j);
    char a[2] = {axis >= 0 ? AxisLetters[axis] : '\0', '\0'};
    SetDlgItemTextA(d, 5003, a);
    EnableId(d, 4428, Rescan == 0);
    AxisEntry* e = Entry();
    char label[16];
    if (!e) {
        LoadStringA(ProgramInstance, 145, label, sizeof label);
        SetDlgItemTextA(d, 4422, label);
        LoadStringA(ProgramInstance, 146, label, sizeof label);
        SetDlgItemTextA(d, 4417, label);
        for (int id : {4427, 4429, 5005, 5006, 5072, 5029, 5009}) EnableId(d, id, false);
        SetDlgItemTextA(d, 4010, "");
        EnableId(d, 5018, true);
        ClearAxisActionFields(d);
        for (int id : ControlBoxes) EnableId(d, id, false);
        for (int id : {5073, 5074, 5075, 5076}) Show(d, id, false);
        for (int k : {1, 3}) {
            Show(d, ControlBoxes[k], true);
            Show(d, ControlLists[k], true);
        }
    } else {
        LoadStringA(ProgramInstance, 67, label, sizeof label);
        SetDlgItemTextA(d, 4422, label);
        LoadStringA(ProgramInstance, 147, label, sizeof label);
        SetDlgItemTextA(d, 4417, label);
        EnableId(d, 4427, true);
        EnableId(d, 4429, true);
        EnableId(d, 5009, axis < 8);
        if (RawAxisScanMask[slot]) {
            AxisScanMask[slot] = 0;
            RawMode = true;
        } else if (AxisScanMask[slot]) {
            RawAxisScanMask[slot] = 0;
            RawMode = false;
        } else {
            RawMode = IsChecked(d, 5018);
        }
        Assigned = (ModeMask(slot) >> axis) & 1;
        Mode = (e->flags & AxisDirect) ? 1 : (e->flags & AxisOffsetMode) ? -1 : 0;
        if (e->delta == 0) e->delta = DefaultAxisDelta(slot, axis, RawMode);
        SetNumber(d, 4010, e->delta);
        bool offsetMode = Mode == -1;
        for (int id : {5073, 5074, 5075, 5076}) Show(d, id, offsetMode);
        for (int k : {1, 3}) {
            Show(d, ControlBoxes[k], !offsetMode);
            Show(d, ControlLists[k], !offsetMode);
        }
        ClearAxisActionFields(d);
        bool any = false;
        e->flags &= ~AxisActionsSet;
        for (int k = 0; k < 4; k++) {
            EnableId(d, ControlBoxes[k], true);
            uint32_t c = e->actions[k];
            if (!Assigned || !c) continue;
            any = true;
            Check(d, ControlBoxes[k], true);
            EnableId(d, ControlLists[k], true);
            SelectControlInList(Item(d, ControlLists[k]), c, Mode);
            if (offsetMode && (k == 0 || k == 2)) {
                char t[16];
                snprintf(t, sizeof t, "x%04X", c & 0xFFFF);
                SetDlgItemTextA(d, k ? 5076 : 5074, t);
                EnableId(d, k ? 5076 : 5074, true);
            }
        }
        if (any) e->flags |= AxisActionsSet;
        for (int id : {5005, 5006, 5072, 5029}) EnableId(d, id, !any);
        bool preset = (e->flags & AxisPreset) != 0;
        Check(d, 5005, Mode == 1 && !preset);
        Check(d, 5006, Mode == 0 && !preset);
        Check(d, 5072, Mode == -1 && !preset);
        Check(d, 5029, preset);
    }
    EnableId(d, 5018, !e || (!Assigned && !AxisScanMask[slot] && !RawAxisScanMask[slot]));
    Check(d, 5018, RawMode);
    char caption[64];
    LoadStringA(ProgramInstance, ProfileMode ? 174 : 173, caption, sizeof caption);
    SetDlgItemTextA(d, 4497, caption);
    bool specific = SpecificAxesName[0] && (!ProfileMode || CurrentProfileName[0]);
    Check(d, 4497, specific);
    EnableId(d, 4497, !specific);
    SetSheetTitle(d);
    bool ignores = false;
    for (uint32_t m : IgnoredAxisMask) ignores = ignores || m;
    EnableId(d, 4430, ignores);
    ShowAxisRange(d, false);
    Selecting = false;
}

void Redisplay(HWND d) { ShowAxisEntry(d, Slot, Axis); }

void StartRescan(HWND d) {
    Rescan = 1;
    ShowAxisEntry(d, -1, -1);
}

void StopTicks() { StopMyTimer(); }

void Leave() {
    AxisScanInMenu = false;
    AxisScanHold = false;
    if (EntryLogged) WriteLogLine("*** Exiting Axes option page ***");
    EntryLogged = false;
}

void Tick(HWND d) {
    if (DeltaStep == 1 && GetTickCount() - DeltaStart > 5000) PostMessageA(d, WM_COMMAND, MAKEWPARAM(5009, BN_CLICKED), 0);
    if (!Rescan && Entry()) {
        int32_t v = CurrentValue();
        SetNumber(d, 4011, v);
        AxisEntry* e = Entry();
        if (!LastOutKnown || llabs(int64_t(v) - LastOut) >= Number(d, 4010)) {
            LastOut = v;
            LastOutKnown = true;
        }
        if (e) SetNumber(d, 4016, LastOut);
        return;
    }
    if (!Rescan) return;
    SetDlgItemTextA(d, 4011, "");
    SetDlgItemTextA(d, 4016, "");
    LastOutKnown = false;
    FindMovedAxis();
    if (Rescan == 1) {
        // The first look only remembers where every axis stands. A look takes
        // in only the axis that moved most, so it is repeated until none has
        // moved since: a second lever that had moved less would otherwise be
        // taken for moved on the next tick although it stands still.
        for (int n = 0; n < AxisEntries && MovedAxisSlot >= 0; n++) FindMovedAxis();
        Rescan = 2;
        return;
    }
    if (MovedAxisSlot >= 0) {
        Rescan = 0;
        ShowAxisEntry(d, MovedAxisSlot, MovedAxisIndex);
    }
}

void ModeRadio(HWND d, int id) {
    AxisEntry* e = Entry();
    if (!e) return;
    int old = Mode;
    bool oldPreset = (e->flags & AxisPreset) != 0;
    Mode = id == 5005 ? 1 : id == 5072 ? -1 : 0;
    e->flags &= ~(AxisDirect | AxisOffsetMode | AxisPreset);
    e->flags |= id == 5005 ? AxisDirect : id == 5072 ? AxisOffsetMode : id == 5029 ? AxisPreset : 0;
    if (old != Mode || oldPreset != (id == 5029)) Redisplay(d);
}

void ControlBox(HWND d, int k) {
    AxisEntry* e = Entry();
    if (!e) return;
    bool on = IsChecked(d, ControlBoxes[k]);
    EnableId(d, ControlLists[k], on);
    if (Mode == -1 && (k == 0 || k == 2)) EnableId(d, k ? 5076 : 5074, on);
    if (on) return;
    e->actions[k] = 0;
    ReadAxisEntryFields(d, true);
    bool other = false;
    for (uint32_t c : e->actions) other = other || c;
    if (other) e->flags |= AxisActionsSet;
    else {
        e->flags &= ~AxisActionsSet;
        if (!(e->flags & AxisHasRanges)) ModeMask(Slot) &= ~(1u << Axis);
    }
    SendDlgItemMessageA(d, ControlLists[k], CB_RESETCONTENT, 0, 0);
    SetDlgItemTextA(d, ControlLists[k], "");
    EnableId(d, ControlLists[k], false);
}

uint32_t AskCustomValue(HWND d) {
    if (CustomOpen) return 0;
    CustomOpen = true;
    INT_PTR v = DialogBoxParamA(ProgramInstance, MAKEINTRESOURCEA(IDD_CUSTOM_VALUE), d, CustomValueDlg, 0);
    CustomOpen = false;
    return v > 0 ? uint32_t(v) : 0;
}

void ControlChosen(HWND d, int k, bool selChange) {
    AxisEntry* e = Entry();
    if (!e || Selecting) return;
    HWND list = Item(d, ControlLists[k]);
    if (selChange) {
        int i = int(SendMessageA(list, CB_GETCURSEL, 0, 0));
        char text[ListLineNameColumns + 40] = "";
        if (i >= 0 && SendMessageA(list, CB_GETLBTEXTLEN, i, 0) < LRESULT(sizeof text))
            SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        e->actions[k] = ListLineNumber(text);
    } else {
        e->actions[k] = ListNumber(d, ControlLists[k]);
    }
    uint32_t c = e->actions[k];
    if (Mode == 1 && c && (c > 48 || !ControlLineName(c, 1))) {
        MessageBeep(MB_ICONEXCLAMATION);   // typed text naming no calibration axis
        c = e->actions[k] = 0;
    }
    if (c == CustomControl) c = e->actions[k] = AskCustomValue(d);
    if (c && Mode == -1 && (k == 0 || k == 2)) {
        char t[32] = "";
        GetDlgItemTextA(d, k ? 5076 : 5074, t, sizeof t);
        e->actions[k] = (c & 0xFFFF0000u) | (uint32_t(ParseParamValue(t)) & 0xFFFF);
    }
    if (c && selChange) {
        e->flags |= AxisActionsSet;
        ModeMask(Slot) |= 1u << Axis;
    }
}

void RangeListChosen(HWND d, int list) {
    AxisEntry* e = Entry();
    if (!e) return;
    if (ListNumber(d, list) == CustomControl) {
        uint32_t c = AskCustomValue(d);
        if (!c) return;
        SelectControlInList(Item(d, list), c, 0);
    }
    ReadAxisEntryFields(d, false);
    ShowAxisRange(d, true);
}

void DeltaPress(HWND d) {
    AxisEntry* e = Entry();
    if (!e) return;
    int32_t v = CurrentValue();
    if (DeltaStep == 0) {
        DeltaStep = 1;
        DeltaFirst = v;
        DeltaStart = GetTickCount();
        return;
    }
    DeltaStep = 0;
    int32_t delta = static_cast<int32_t>(llabs(int64_t(DeltaFirst) - v));
    e->delta = delta ? delta : 1;
    SetNumber(d, 4010, e->delta);
}

void ReloadAssignments(HWND d) {
    InitAxisScanning(1, "AxesDlg");
    ShowWaitPopup();
    if (ProfileMode) ListProfiles(1, 0);
    char name[260] = "";
    LoadedAircraftName(name, sizeof name);
    ReadAxesSection(name);
    WriteAxesSection(0);
    RetakeAxesAssignmentsCopy();
    Assigned = false;
    DeltaStep = 0;
    Rescan = 1;
    ShowAxisEntry(d, -1, -1);
    CloseWaitPopup();
}

void SpecificBox(HWND d) {
    if (!SimConnectReady) {
        CenteredMessageBox(d, "You cannot currently use Profiles as\nyou are not connected to the FS", "Profiles Restricted",
                           MB_OK | MB_ICONEXCLAMATION);
        Check(d, 4497, false);
        return;
    }
    bool on = IsChecked(d, 4497);
    // Making specific names the loaded aircraft; making general goes back to [Axes].
    if (on) {
        Slot = Axis = -1;
        if (ProfileMode && !CurrentProfileName[0]) {
            AxesPageChanged = ChooseProfileMenu(d, 4497, 0, 4);
            if (!AxesPageChanged) SpecificAxesName[0] = 0;
        } else {
            LoadedAircraftName(SpecificAxesName, sizeof SpecificAxesName);
        }
    } else if (!ProfileMode && SpecificAxesName[0]) {
        char caption[300], format[64];
        LoadStringA(ProgramInstance, 151, format, sizeof format);
        snprintf(caption, sizeof caption, format, SpecificAxesName);
        char text[96];
        LoadStringA(ProgramInstance, 154, text, sizeof text);
        if (CenteredMessageBox(d, text, caption, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) {
            Check(d, 4497, true);
            return;
        }
        WriteAxesSection(1);
        ReadAxesSection(nullptr);
        Slot = Axis = -1;
    }
    if (SpecificAxesName[0]) AxesPageChanged = 1;
    Redisplay(d);
}

void Command(HWND d, int id, int code) {
    AxisEntry* e = Entry();
    for (int k = 0; k < 4; k++) {
        if (id == ControlBoxes[k] && code == BN_CLICKED) return ControlBox(d, k);
        if (id != ControlLists[k]) continue;
        if (code == CBN_DROPDOWN) FillActionList(d, Item(d, id));
        else if (code == CBN_SELCHANGE) ControlChosen(d, k, true);
        else if (code == CBN_KILLFOCUS) ControlChosen(d, k, false);
        return;
    }
    if ((id == 5074 || id == 5076) && code == EN_KILLFOCUS && e) {
        char t[32] = "";
        GetDlgItemTextA(d, id, t, sizeof t);
        uint32_t& c = e->actions[id == 5074 ? 0 : 2];
        c = (c & 0xFFFF0000u) | (uint32_t(ParseParamValue(t)) & 0xFFFF);
        return;
    }
    if (id == 1104 || id == 1110) {
        if (code == CBN_DROPDOWN) FillAxisControlList(Item(d, id), d, 0, 0);
        else if (code == CBN_SELCHANGE) RangeListChosen(d, id);
        return;
    }
    if (code != BN_CLICKED) return;
    switch (id) {
    case 5005: case 5006: case 5072: case 5029: ModeRadio(d, id); return;
    case 5017: case 5019: {
        int list = id == 5017 ? 1104 : 1110;
        bool on = IsChecked(d, id);
        SendDlgItemMessageA(d, list, CB_RESETCONTENT, 0, 0);
        SetDlgItemTextA(d, list, "");
        static const int Enter[3] = {1104, 4424, 4434}, Leave[3] = {1110, 4425, 4494};
        for (int f : id == 5017 ? Enter : Leave) EnableId(d, f, on);
        if (e) (id == 5017 ? e->ranges[Range].enter : e->ranges[Range].leave) = 0;
        ReadAxisEntryFields(d, true);
        return;
    }
    case 4420:
        if (e) {
            if (IsChecked(d, 4420)) e->ranges[Range].kind |= 4;
            else e->ranges[Range].kind &= ~4u;
        }
        return;
    case 4418: case 4419: ReadAxisEntryFields(d, true); return;
    case 5024: case 5026:
        SetNumber(d, id == 5024 ? 5025 : 5027, CurrentValue());
        ReadAxisEntryFields(d, false);
        return;
    case 5020:
        if (e) memset(&e->ranges[Range], 0, sizeof e->ranges[Range]);
        break;
    case 5021:
        if (e) {
            memset(e->ranges, 0, sizeof e->ranges);
            e->flags &= ~AxisHasRanges;
            Range = 0;
        }
        break;
    case 5009: DeltaPress(d); return;
    case 5018: {
        RawMode = IsChecked(d, 5018);
        int32_t delta = !RawMode && Axis >= 0 && Axis < 8 ? 256 : 0;
        if (Slot >= 16) delta *= 2;
        if (e) e->delta = delta;
        SetNumber(d, 4010, delta);
        return;
    }
    case 4427:
        if (e) {
            AxisScanMask[Slot] &= ~(1u << Axis);
            RawAxisScanMask[Slot] &= ~(1u << Axis);
            memset(e->actions, 0, sizeof e->actions);
            if (Slot >= 16 && Axis < 6) OffsetAxisMaximum[Slot - 16][Axis] = 0;
            ClearAxisActionFields(d);
        }
        break;
    case 4428: StartRescan(d); return;
    case 4429:
        if (!Rescan && e) IgnoredAxisMask[Slot] |= 1u << Axis;
        StartRescan(d);
        return;
    case 4430: memset(IgnoredAxisMask, 0, sizeof IgnoredAxisMask); break;
    case 4497: SpecificBox(d); return;
    case 4514: ReloadAssignments(d); return;
    default: return;
    }
    Redisplay(d);
}

LRESULT Notify(HWND d, NMHDR* n) {
    switch (n->code) {
    case PSN_SETACTIVE:
        if (!SimConnectReady && !NotConnectedSaid) {
            NotConnectedSaid = true;
            CenteredMessageBox(d,
                               "Please note that as you are not connected to the FS, you can\nonly calibrate axes that "
                               "have been assigned in TAVRIX",
                               "Calibration Restricted", MB_OK | MB_ICONEXCLAMATION);
        }
        Rescan = 1;
        AxisScanHold = true;
        memset(IgnoredAxisMask, 0, sizeof IgnoredAxisMask);
        AxisScanInMenu = false;
        ShowAxisEntry(d, -1, -1);
        StartMyTimer(d);
        SetWindowLongPtrA(d, DWLP_MSGRESULT, 0);
        return 1;
    case PSN_APPLY:
    case PSN_KILLACTIVE:
        if (!DontResetAxes) memset(LastAxisValues, 0x3F, sizeof LastAxisValues);
        ReadAxisEntryFields(d, false);
        SetDirectAxisList();
        StopTicks();
        Leave();
        SetWindowLongPtrA(d, DWLP_MSGRESULT, n->code == PSN_APPLY ? PSNRET_NOERROR : FALSE);
        return 1;
    case PSN_RESET:
        StopTicks();
        RestoreOptionsCopy(OptionsAxes);
        Leave();
        return 1;
    case UDN_DELTAPOS: {
        auto* u = reinterpret_cast<NMUPDOWN*>(n);
        if (n->idFrom != 4610) return 0;
        ReadAxisEntryFields(d, false);
        if (u->iDelta > 0 && Range < 9) Range++;
        if (u->iDelta < 0 && Range > 0) Range--;
        ShowAxisRange(d, true);
        SetWindowLongPtrA(d, DWLP_MSGRESULT, 1);   // the page sets the number itself
        return 1;
    }
    }
    return 0;
}

}  // namespace

int32_t DefaultAxisDelta(int slot, int axis, bool raw) {
    if (slot >= 16) return raw ? 2 : 512;
    if (raw) return 0;
    return axis < 8 ? 256 : 0;
}

void NormaliseAxisRange(int32_t* from, int32_t* to, uint32_t* kind) {
    if (*from > *to) {
        int32_t t = *from;
        *from = *to;
        *to = t;
    }
    if (!(*kind & 3)) *kind |= 3;
}

bool RangeControlKnown(uint32_t c, const char* name) {
    if ((c & 0xFF000000u) || (c & 0x80000000u)) return true;   // offset and program controls
    if (c & 0x200000) {
        uint32_t index = c & 0xFFFF;   // 1-based; 0 is looked up by its name when used
        return index ? index <= InputEventTableCount : name && name[0];
    }
    if (c & PresetControlFlag) return (c & 0xFFFFF) < uint32_t(PresetCount > 0 ? PresetCount : 0);
    return true;
}

uint32_t SelectControlInList(HWND list, uint32_t number, int calibrationMode) {
    const char* name = ControlLineName(number, calibrationMode);
    const char* line = FormatListLine(name, number);
    char copy[ListLineNameColumns + 32];
    snprintf(copy, sizeof copy, "%s", line);
    LRESULT at = SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(copy));
    if (at == CB_ERR) at = SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(copy));
    SendMessageA(list, CB_SETCURSEL, WPARAM(at), 0);
    return number;
}

INT_PTR CALLBACK AxesDlg(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        Rescan = 1;
        Assigned = false;
        DeltaStep = 0;
        Slot = Axis = -1;
        CentreDialog(d);
        if (LogOn(16) || LogOn(62)) {
            WriteLogLine("*** Entered Axes option page ***");
            EntryLogged = true;
        }
        return TRUE;
    case WM_TIMER:
        if (wParam != PageTimerId) return FALSE;
        SetPageTimerBusy(true);   // the page is served: the ticks stay quick
        [[fallthrough]];
    case WM_PAGETICK:
        Tick(d);
        return TRUE;
    case WM_COMMAND:
        Command(d, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
        return Notify(d, reinterpret_cast<NMHDR*>(lParam));
    }
    return FALSE;
}
