#include "options_ui/calibration/calibration_page.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "controls/axes/axis_poll.h"
#include "controls/axes/axis_table.h"
#include "controls/calibration/axis_output.h"
#include "controls/calibration/calibration.h"
#include "controls/joysticks/joy_poll.h"
#include "controls/profiles/profiles.h"
#include "controls/slope_curves.h"
#include "core/settings/options.h"
#include "core/window/main_window.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simvars/simvar_receive.h"
#include "core/settings/settings.h"
#include "options_ui/calibration/slope_dialog.h"
#include "options_ui/framework/axes_copy.h"
#include "options_ui/framework/options_dialogs.h"
#include "options_ui/page_timer/page_timer.h"
#include "simconnect/simconnect.h"

namespace {

// Which of a panel's controls an axis shows: bits 0-8 the value controls
// (Set min, Set centre, Set max, min, centre low, centre high, max, -, the
// "No centre" note); the rest name labels and panel kinds.
const uint16_t AxisKind[CalibrationAxes] = {
    0x7F,   0x7F,   0x7F,   0x414D, 0x414D, 0x414D, 0x14D,  0x14D,  0x307F, 0x707F, 0x707F,
    0x707F, 0x107F, 0x507F, 0x507F, 0x507F, 0x87F,  0x487F, 0x487F, 0x487F, 0x7F,   0x7F,
    0x14D,  0x8000, 0x34D,  0x400,  0x7F,   0x7F,   0x14D,  0x414D, 0x414D, 0x414D, 0x7F,
    0x7F,   0x7F,   0x7F,   0x7F,   0x7F,   0x7F,   0x7F,   0x34D,  0x34D,  0x434D, 0x434D};
constexpr uint16_t KindReverseLabel = 0x200, KindFeather = 0x800, KindIdle = 0x1000, KindMapping = 0x4000,
                   KindOptions = 0x400, KindFlapDetails = 0x8000;
const int PageTitle[CalibrationPages] = {21, 22, 23, 24, 25, 26, 73, 115, 130, 131, 140};

struct Mapping {
    int axis;          // index
    bool CalibrationOptions::*on;
    int caption;
    int fed[3];        // axes whose calibration checking it clears (-1 none)
};
const Mapping Mappings[] = {
    {AxThrottle, &CalibrationOptions::mapThrottle, 57, {AxThrottle, -1, -1}},
    {AxPropPitch, &CalibrationOptions::mapProp, 58, {AxPropPitch, -1, -1}},
    {AxMixture, &CalibrationOptions::mapMixture, 124, {AxMixture, -1, -1}},
    {AxThrottle2, &CalibrationOptions::mapThr1to234, 176, {AxThrottle2, -1, -1}},
    {AxThrottle3, &CalibrationOptions::mapThr12to123, 60, {AxThrottle3, AxThrottle4, -1}},
    {AxThrottle4, &CalibrationOptions::mapThr12to34, 59, {AxThrottle4, -1, -1}},
    {AxMixture2, &CalibrationOptions::mapMix1to234, 176, {AxMixture2, -1, -1}},
    {AxMixture3, &CalibrationOptions::mapMix12to123, 60, {AxMixture3, AxMixture4, -1}},
    {AxMixture4, &CalibrationOptions::mapMix12to34, 59, {AxMixture4, -1, -1}},
    {AxPropPitch2, &CalibrationOptions::mapProp1to234, 176, {AxPropPitch2, -1, -1}},
    {AxPropPitch3, &CalibrationOptions::mapProp12to123, 60, {AxPropPitch3, AxPropPitch4, -1}},
    {AxPropPitch4, &CalibrationOptions::mapProp12to34, 59, {AxPropPitch4, -1, -1}},
    {AxCowlFlaps2, &CalibrationOptions::mapCowl1to1234, 120, {AxCowlFlaps2, AxCowlFlaps3, AxCowlFlaps4}},
    {AxCowlFlaps3, &CalibrationOptions::mapCowl12to123, 60, {AxCowlFlaps3, AxCowlFlaps4, -1}},
    {AxCowlFlaps4, &CalibrationOptions::mapCowl12to34, 59, {AxCowlFlaps4, -1, -1}},
    {AxReverser3, &CalibrationOptions::mapRev12to123, 60, {AxReverser3, AxReverser4, -1}},
    {AxReverser4, &CalibrationOptions::mapRev12to34, 59, {AxReverser4, -1, -1}},
};

int Page;                      // 0-10
bool CentreHighNext[CalibrationAxes];
int Detent = 1;
bool DetentHighNext;
int TickDivider;
HBITMAP Arrows[2];             // next (119), previous (120)

int PanelId(int k, int n) { return 4000 + 100 * k + n; }
int AxisOf(int k) { return 4 * Page + k; }
HWND Item(HWND d, int id) { return GetDlgItem(d, id); }
void Show(HWND d, int id, bool on) { ShowWindow(Item(d, id), on ? SW_SHOW : SW_HIDE); }
void Check(HWND d, int id, bool on) { CheckDlgButton(d, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool IsChecked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }

void SetString(HWND d, int id, int string) {
    char t[128] = "";
    LoadStringA(ProgramInstance, UINT(string), t, sizeof t);
    SetDlgItemTextA(d, id, t);
}

void SetNumber(HWND d, int id, int32_t v) {
    char t[16];
    snprintf(t, sizeof t, "%d", v);
    SetDlgItemTextA(d, id, t);
}

const Mapping* MappingOf(int axis) {
    for (const Mapping& m : Mappings)
        if (m.axis == axis) return &m;
    return nullptr;
}

bool FlapDetentMode(int axis) { return axis == AxFlaps && FlapDetents.on; }

bool SlopeApplies(int axis) {
    return axis < 16 || CalibrationAxisTable[axis].kind == CalCentred || Calibration[axis].slope != 0;
}

// The note a mapping puts in place of an axis's controls, 0 for none.
int MappingNote(int axis) {
    struct Note {
        bool CalibrationOptions::*on;
        int single, singleNote, first, last, copyNote;
    };
    static const Note Notes[3] = {{&CalibrationOptions::mapThrottle, AxThrottle, 61, AxThrottle2, AxThrottle4, 62},
                                  {&CalibrationOptions::mapProp, AxPropPitch, 63, AxPropPitch2, AxPropPitch4, 64},
                                  {&CalibrationOptions::mapMixture, AxMixture, 122, AxMixture2, AxMixture4, 123}};
    for (const Note& n : Notes) {
        if (!(CalOptions.*n.on)) continue;
        if (axis == n.single) return n.singleNote;
        if (axis >= n.first && axis <= n.last) return n.copyNote;
    }
    return 0;
}

bool FedByEngineMapping(int axis) {
    for (const Mapping& m : Mappings)
        if (m.axis != AxThrottle && m.axis != AxPropPitch && m.axis != AxMixture && CalOptions.*m.on)
            for (int f : m.fed)
                if (f == axis) return true;
    return false;
}

void ShowValues(HWND d, int k) {
    int axis = AxisOf(k);
    const AxisCalibration& a = Calibration[axis];
    if (FlapDetentMode(axis)) {
        const FlapDetentTable& t = FlapDetents;
        SetNumber(d, PanelId(k, 8), t.start[0]);
        SetNumber(d, PanelId(k, 9), t.start[Detent]);
        SetNumber(d, PanelId(k, 10), t.end[Detent]);
        SetNumber(d, PanelId(k, 11), t.start[t.count - 1]);
        return;
    }
    SetNumber(d, PanelId(k, 8), a.inMin);
    SetNumber(d, PanelId(k, 9), a.centreLow);
    SetNumber(d, PanelId(k, 10), a.centreHigh);
    SetNumber(d, PanelId(k, 11), a.inMax);
}

void ShowLabels(HWND d, int k) {
    int axis = AxisOf(k);
    uint16_t kind = AxisKind[axis];
    bool nrz = (Calibration[axis].flags & CalFlagNoReverseZone) != 0;
    if (FlapDetentMode(axis)) {
        char t[16];
        SetDlgItemTextA(d, PanelId(k, 15), "#0");
        snprintf(t, sizeof t, "#%d", Detent);
        SetDlgItemTextA(d, 4440 + k, t);
        snprintf(t, sizeof t, "#%d", FlapDetents.count - 1);
        SetDlgItemTextA(d, PanelId(k, 16), t);
        return;
    }
    SetString(d, PanelId(k, 15), (kind & KindReverseLabel) && !nrz ? 51 : (kind & KindFeather) ? 52 : 53);
    SetString(d, 4440 + k, (kind & KindFeather) ? 55 : (kind & KindIdle) ? 54 : 56);
    SetString(d, PanelId(k, 16), (kind & KindReverseLabel) ? 54 : 82);
}

// Fewer than three detents become three; reaching the last one adds a top one.
void PrepareDetents() {
    FlapDetentTable& t = FlapDetents;
    AxisCalibration& a = Calibration[AxFlaps];
    if (Detent < 1) Detent = 1;
    if (t.count < 3) {
        t.count = 3;
        t.start[0] = -16384, t.end[0] = a.inMin;
        t.start[1] = a.inMin + 1, t.end[1] = a.inMax;
        t.start[2] = a.inMax - 1, t.end[2] = 16384;
    }
    if (Detent >= t.count - 1 && t.count < 16) {
        t.start[t.count] = t.end[t.count - 1];
        t.end[t.count] = 16384;
        t.count++;
    }
    if (Detent > t.count - 2) Detent = t.count - 2;
}

const int PanelControls[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 23, 24};

void HidePanel(HWND d, int k) {
    for (int n : PanelControls) Show(d, PanelId(k, n), false);
    for (int id : {4440 + k, 4505 + k, 4509 + k, 4325 + k, 4601 + k}) Show(d, id, false);
}

void PaintPage(HWND d) {
    if (!Arrows[0]) Arrows[0] = LoadBitmapA(ProgramInstance, MAKEINTRESOURCEA(119));
    if (!Arrows[1]) Arrows[1] = LoadBitmapA(ProgramInstance, MAKEINTRESOURCEA(120));
    SendDlgItemMessageA(d, 4402, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(Arrows[0]));
    SendDlgItemMessageA(d, 4403, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(Arrows[1]));
    SetString(d, 4401, PageTitle[Page]);
    Show(d, 4403, Page > 0);
    Show(d, 4402, Page < CalibrationPages - 1);
    for (int id : {4434, 4435, 4436, 4437, 4317, 4318, 4319, 4320, 4321, 4322, 4606, 4608, 4609, 4610}) Show(d, id, false);
    bool levers = Page >= 2 && Page <= 4;
    Show(d, 4516, levers);
    Show(d, 5079, levers);
    if (levers) {
        SetString(d, 4516, 159 + Page - 2);
        Check(d, 4516, (CalOptions.exclusions >> (Page - 2)) & 1);
    }
    Show(d, 4517, Page == 10);
    Check(d, 4517, CalOptions.sepRevsJetsOnly);
}

void PaintPanel(HWND d, int k) {
    int axis = AxisOf(k);
    AxisCalibration& a = Calibration[axis];
    uint16_t kind = AxisKind[axis];
    HidePanel(d, k);
    if (kind & KindOptions) {
        for (int i = 0; i < 4; i++) Show(d, 4434 + i, true);
        Check(d, 4434, Calibration[AxReverser].flags & CalFlagJetsOnly);
        Check(d, 4435, Calibration[AxReverser].flags & CalFlagInvert);
        Check(d, 4436, Calibration[AxAileronTrim].flags & CalFlagInvert);
        Check(d, 4437, Calibration[AxRudderTrim].flags & CalFlagInvert);
        Show(d, PanelId(k, 1), true);
        SetString(d, PanelId(k, 1), 75);
        return;
    }
    char title[160] = "";
    LoadStringA(ProgramInstance, UINT(CalibrationAxisTitleId(axis)), title, sizeof title);
    if (DirectAxisList[axis + 1]) {
        char direct[32] = "";
        LoadStringA(ProgramInstance, 148, direct, sizeof direct);
        strncat(title, direct, sizeof title - strlen(title) - 1);
    }
    static const int Pfc[] = {AxThrottle, AxThrottle1, AxThrottle2, AxThrottle3, AxThrottle4, AxReverser,
                              AxReverser1, AxReverser2, AxReverser3, AxReverser4};
    if (PeekOffset<uint16_t>(0x310E) == 0x5E5E && CalOptions.allowSuppressForPfcQuad)
        for (int p : Pfc)
            if (p == axis) strncat(title, ": but using PFC", sizeof title - strlen(title) - 1);
    SetDlgItemTextA(d, PanelId(k, 1), title);
    Show(d, PanelId(k, 1), true);
    if (kind & KindFlapDetails) {
        for (int id = 4317; id <= 4322; id++) Show(d, id, true);
        char name[256] = "";
        snprintf(name, sizeof name, "%.*s", 255, reinterpret_cast<const char*>(OffsetReadImage + 0x3D00));
        SetDlgItemTextA(d, 4318, name);
        uint16_t increment = PeekOffset<uint16_t>(0x3BFA);
        SetNumber(d, 4320, increment ? 16384 / increment + 1 : 0);
        SetNumber(d, 4322, increment * 2);
        return;
    }
    bool locked = DirectAxisList[axis + 1] == 0x80;
    if (locked) a.flags &= uint8_t(~CalFlagSet);
    EnableWindow(Item(d, PanelId(k, 2)), !locked);
    bool detents = FlapDetentMode(axis);
    if (detents) PrepareDetents();
    Show(d, PanelId(k, 2), true);
    for (int n : {3, 4, 23, 24}) Show(d, PanelId(k, n), true);   // the values and their labels
    const Mapping* m = MappingOf(axis);
    if (m) {
        Show(d, PanelId(k, 12), true);
        SetString(d, PanelId(k, 12), m->caption);
        Check(d, PanelId(k, 12), CalOptions.*m->on);
    }
    int note = MappingNote(axis);
    bool fed = FedByEngineMapping(axis);
    bool calibrated = a.flags != 0 && !note && !fed;
    SetString(d, PanelId(k, 2), a.flags ? 69 : 70);
    if (calibrated) {
        uint16_t shown = kind & 0x1FF;
        if (a.flags & CalFlagNoReverseZone) shown &= uint16_t(~(0x2 | 0x10 | 0x20));
        if (axis == AxFlaps) shown &= uint16_t(~0x100);
        static const int Bits[9] = {5, 6, 7, 8, 9, 10, 11, 0, 13};
        for (int b = 0; b < 9; b++)
            if (Bits[b] && (shown >> b) & 1) Show(d, PanelId(k, Bits[b]), true);
        Show(d, PanelId(k, 15), true);
        Show(d, PanelId(k, 16), true);
        Show(d, 4440 + k, (shown & 0x30) != 0 || detents);
        for (int id : {4505 + k, 4509 + k, 4325 + k}) Show(d, id, true);
        Check(d, 4505 + k, (a.flags & (CalFlagFilter | CalFlagSet)) == (CalFlagFilter | CalFlagSet));
        Check(d, 4325 + k, (a.flags & (CalFlagReverse | CalFlagSet)) == (CalFlagReverse | CalFlagSet));
        Show(d, 4601 + k, SlopeApplies(axis));
        ShowLabels(d, k);
        if (detents) {
            for (int id : {PanelId(k, 10), 4606, 4608, 4609, 4610}) Show(d, id, id != PanelId(k, 10));
            SendDlgItemMessageA(d, 4610, UDM_SETRANGE32, 1, 15);
            SetNumber(d, 4609, Detent);
        }
    } else if (!fed) {
        Show(d, PanelId(k, 14), true);
        SetString(d, PanelId(k, 14), note ? note : 71);
    }
    if (axis == AxFlaps && !detents && calibrated) Show(d, 4606, true);
}

bool ShowNoReverseZoneBox(HWND d) {
    bool levers = Page >= 2 && Page <= 4;
    Show(d, 5066, levers);
    if (!levers) return false;
    bool any = false, on = false;
    for (int k = 0; k < 4; k++) {
        any = any || Calibration[AxisOf(k)].flags;
        on = on || (Calibration[AxisOf(k)].flags & CalFlagNoReverseZone);
    }
    EnableWindow(Item(d, 5066), any);
    Check(d, 5066, on);
    return on;
}

void SetSheetTitle(HWND d) {
    char title[400], name[256] = "";
    if (ProfileMode && CurrentProfileName[0]) snprintf(name, sizeof name, "%s", CurrentProfileName);
    else if (SimConnectReady) snprintf(name, sizeof name, "%.*s", 255, reinterpret_cast<const char*>(OffsetReadImage + 0x3D00));
    if (name[0]) snprintf(title, sizeof title, "Axes Assignments & Calibration - %s", name);
    else snprintf(title, sizeof title, "Axes Assignments & Calibration");
    SetWindowTextA(GetParent(d), title);
}

void ResetCalibrationPage(HWND d) {
    char caption[64] = "";
    LoadStringA(ProgramInstance, ProfileMode ? 174 : 173, caption, sizeof caption);
    SetDlgItemTextA(d, 4518, caption);
    Check(d, 4518, SpecificCalibration);
    EnableWindow(Item(d, 4518), PeekOffset<uint8_t>(0x3D00) != 0);
    SetSheetTitle(d);
    if (ShowNoReverseZoneBox(d))
        for (int k = 0; k < 4; k++)
            if (Calibration[AxisOf(k)].flags) Calibration[AxisOf(k)].flags |= CalFlagNoReverseZone;
    PaintPage(d);
    for (int k = 0; k < 4; k++) {
        PaintPanel(d, k);
        ShowValues(d, k);
    }
}

// The centre stays inside the range after every change.
void KeepCentreInside(int axis) {
    AxisCalibration& a = Calibration[axis];
    if (a.centreLow < a.inMin) a.centreLow = a.inMin;
    if (a.centreHigh < a.inMin) a.centreHigh = a.inMin;
    if (a.centreLow > a.inMax) a.centreLow = a.inMax;
    if (a.centreHigh > a.inMax) a.centreHigh = a.inMax;
}

void SetFromLive(HWND d, int k, int what) {
    int axis = AxisOf(k);
    AxisCalibration& a = Calibration[axis];
    int32_t live = a.reversedInput;
    if (FlapDetentMode(axis)) {
        FlapDetentTable& t = FlapDetents;
        bool ok = false;
        if (what == 0 && live < t.start[t.count - 1]) t.start[0] = t.end[0] = live, ok = true;
        if (what == 2 && live > t.start[0]) t.start[t.count - 1] = live, ok = true;
        if (what == 1 && live > t.end[Detent - 1] && live <= t.start[Detent + 1]) {
            (DetentHighNext ? t.end[Detent] : t.start[Detent]) = live;
            DetentHighNext = !DetentHighNext;
            if (t.end[Detent] < t.start[Detent]) std::swap(t.start[Detent], t.end[Detent]);
            ok = true;
        }
        if (!ok) MessageBeep(MB_ICONEXCLAMATION);
        ShowValues(d, k);
        return;
    }
    int32_t v[4] = {a.inMin, a.centreLow, a.centreHigh, a.inMax};
    if (!SetCalibrationValue(v, what, live, &CentreHighNext[axis])) {
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    a.inMin = v[0], a.centreLow = v[1], a.centreHigh = v[2], a.inMax = v[3];
    ShowValues(d, k);
}

void ToggleCalibration(HWND d, int k) {
    int axis = AxisOf(k);
    AxisCalibration& a = Calibration[axis];
    if (a.flags) {
        a.flags = 0;
        if (axis == AxFlaps) FlapDetents.on = false;
    } else {
        a.flags = IsChecked(d, 5066) ? CalFlagSet | CalFlagNoReverseZone : CalFlagSet;
    }
    if (const Mapping* m = MappingOf(axis)) {
        CalOptions.*m->on = false;
        if (axis == AxThrottle) Calibration[AxThrottle1].flags = 0;
        if (axis == AxPropPitch) Calibration[AxPropPitch1].flags = 0;
        if (axis == AxMixture) Calibration[AxMixture1].flags = 0;
    }
    if (!a.flags) {
        int32_t v[4];
        CalibrationDefaults(axis, v);
        a.inMin = v[0], a.centreLow = v[1], a.centreHigh = v[2], a.inMax = v[3];
        a.slope = 0;
        static const int SlopeAxes[4] = {AxAileron, AxElevator, AxRudder, AxSteeringTiller};
        for (int s = 0; s < 4; s++)
            if (SlopeAxes[s] == axis) PokeOffset<uint8_t>(uint16_t(0x08A2 + s), 0);
    }
    ResetCalibrationPage(d);
}

void MappingBox(HWND d, int k) {
    const Mapping* m = MappingOf(AxisOf(k));
    if (!m) return;
    bool on = IsChecked(d, PanelId(k, 12));
    CalOptions.*m->on = on;
    if (m->axis == AxThrottle || m->axis == AxPropPitch || m->axis == AxMixture) {
        int engine1 = m->axis == AxThrottle ? AxThrottle1 : m->axis == AxPropPitch ? AxPropPitch1 : AxMixture1;
        Calibration[on ? m->axis : engine1].flags = 0;
    } else if (on) {
        for (int f : m->fed)
            if (f >= 0) Calibration[f].flags = 0;
    }
    ResetCalibrationPage(d);
}

void ReadCalibrationChecks(HWND d) {
    SpecificCalibration = IsChecked(d, 4518);
    if (Page == 6) {
        auto Bit = [&](int axis, uint8_t bit, int id) {
            if (!Calibration[axis].flags) return;
            Calibration[axis].flags = uint8_t((Calibration[axis].flags & ~bit) | (IsChecked(d, id) ? bit : 0));
        };
        Bit(AxReverser, CalFlagJetsOnly, 4434);
        Bit(AxReverser, CalFlagInvert, 4435);
        Bit(AxAileronTrim, CalFlagInvert, 4436);
        Bit(AxRudderTrim, CalFlagInvert, 4437);
    }
    for (int k = 0; k < 4; k++) {
        AxisCalibration& a = Calibration[AxisOf(k)];
        if (!(a.flags & CalFlagSet) || (AxisKind[AxisOf(k)] & (KindOptions | KindFlapDetails))) continue;
        a.flags &= uint8_t(~(CalFlagFilter | CalFlagReverse));
        if (IsChecked(d, 4505 + k)) a.flags |= CalFlagFilter;
        if (IsChecked(d, 4325 + k)) a.flags |= CalFlagReverse;
    }
    if (Page >= 2 && Page <= 4) {
        uint32_t bit = 1u << (Page - 2);
        CalOptions.exclusions = IsChecked(d, 4516) ? CalOptions.exclusions | bit : CalOptions.exclusions & ~bit;
    }
    if (Page == 10) CalOptions.sepRevsJetsOnly = IsChecked(d, 4517);
    SaveOptions();
}

void StopTicks() {
    StopMyTimer();
    ClearSyncCapture();
}

void Tick(HWND d, bool pageTick) {
    if (pageTick && ++TickDivider % 11) return;
    fInScanJoy++;
    SetPageTimerBusy(true);   // the page is served: the ticks stay quick
    if (!SimConnectReady || !SimConnectHandle) {
        alignas(8) uint8_t state[JoystickStateSize];
        for (int slot = 0; slot < AxisSlots; slot++) {
            if (AxisScanMask[slot] && PollJoystick(slot, state, 0) == 0)
                ProcessAxisValue(slot, state, AxisScanMask[slot], 0, 12);
            if (RawAxisScanMask[slot] && PollJoystick(slot, state, 1) == 0)
                ProcessAxisValue(slot, state, RawAxisScanMask[slot], 1, 12);
        }
    } else {
        SimConnect_RequestNotificationGroup(SimConnectHandle, 2, 0, 0);
    }
    fInScanJoy--;
    for (int k = 0; k < 4; k++) {
        SetNumber(d, PanelId(k, 3), Calibration[AxisOf(k)].reversedInput);
        SetNumber(d, PanelId(k, 4), Calibration[AxisOf(k)].lastCalibrated);
    }
}

void SpecificBox(HWND d) {
    SpecificCalibration = IsChecked(d, 4518);
    if (SpecificCalibration && ProfileMode && !CurrentProfileName[0] && !ChooseProfileMenu(d, 4518, 1, 1)) {
        SpecificCalibration = 0;
        Check(d, 4518, false);
        return;
    }
    if (SpecificCalibration) LoadedAircraftName(CalibrationSpecificName, sizeof CalibrationSpecificName);
    else CalibrationSpecificName[0] = 0;
    ResetCalibrationPage(d);
}

void Reload(HWND d) {
    ClearSyncCapture();
    ShowWaitPopup();
    if (ProfileMode) ListProfiles(1, 0);
    char name[260] = "";
    LoadedAircraftName(name, sizeof name);
    if (!ReadJoystickCalibration(name)) ReadJoystickCalibration(nullptr);
    SpecificCalibration = CalibrationSpecificName[0] != 0;
    WriteJoystickCalibration();
    ResetCalibrationPage(d);
    CloseWaitPopup();
}

void ChangePage(HWND d, int step) {
    int next = Page + step;
    if (next < 0 || next >= CalibrationPages) return;
    ReadCalibrationChecks(d);
    Page = next;
    ClearSyncCapture();
    ResetCalibrationPage(d);
}

void Command(HWND d, int id) {
    for (int k = 0; k < 4; k++) {
        int axis = AxisOf(k);
        if (id == PanelId(k, 2)) return ToggleCalibration(d, k);
        if (id >= PanelId(k, 5) && id <= PanelId(k, 7)) {
            SetFromLive(d, k, id - PanelId(k, 5));
            KeepCentreInside(axis);
            ShowValues(d, k);
            return;
        }
        if (id == PanelId(k, 12)) return MappingBox(d, k);
        if (id == 4505 + k || id == 4325 + k) {
            uint8_t bit = id == 4505 + k ? CalFlagFilter : CalFlagReverse;
            Calibration[axis].flags &= uint8_t(~bit);
            if (IsChecked(d, id) && (Calibration[axis].flags & CalFlagSet)) Calibration[axis].flags |= bit;
            return;
        }
        if (id == 4601 + k) {
            ShowSlopeDialog(d, axis);
            if (!SlopeApplies(axis) && Calibration[axis].slope < 16) Show(d, id, false);
            else ResetCalibrationPage(d);
            return;
        }
    }
    switch (id) {
    case 4402: ChangePage(d, 1); return;
    case 4403: ChangePage(d, -1); return;
    case 5066:
        for (int k = 0; k < 4; k++) {
            AxisCalibration& a = Calibration[AxisOf(k)];
            if (!a.flags) continue;
            a.flags = IsChecked(d, 5066) ? a.flags | CalFlagNoReverseZone : a.flags & uint8_t(~CalFlagNoReverseZone);
        }
        ResetCalibrationPage(d);
        return;
    case 4516:
    case 4517: ReadCalibrationChecks(d); return;
    case 5079: {
        bool was = CalOptions.useAxisControlsForNrz;
        CalOptions.useAxisControlsForNrz = false;
        CaptureSyncPosition(Page, MainWindowHandle);
        CalOptions.useAxisControlsForNrz = was;
        ResetCalibrationPage(d);
        return;
    }
    case 4606:
        FlapDetents.on = !FlapDetents.on;
        ResetCalibrationPage(d);
        return;
    case 4608:
        Detent = 1;
        FlapDetents.count = 0;
        ResetCalibrationPage(d);
        return;
    case 4518: SpecificBox(d); return;
    case 4514: Reload(d); return;
    }
}

LRESULT Notify(HWND d, NMHDR* n) {
    switch (n->code) {
    case PSN_SETACTIVE:
        AxisScanInMenu = true;
        AxisScanHold = false;
        ResetCalibrationPage(d);
        StartMyTimer(d);
        SetWindowLongPtrA(d, DWLP_MSGRESULT, 0);
        return 1;
    case PSN_KILLACTIVE:
    case PSN_APPLY:
        AxisScanInMenu = false;
        ReadCalibrationChecks(d);
        StopTicks();
        SetWindowLongPtrA(d, DWLP_MSGRESULT, n->code == PSN_APPLY ? PSNRET_NOERROR : FALSE);
        return 1;
    case PSN_RESET:
        StopTicks();
        AxisScanInMenu = false;
        RestoreOptionsCopy(OptionsAxes);
        return 1;
    case UDN_DELTAPOS: {
        if (n->idFrom != 4610) return 0;
        auto* u = reinterpret_cast<NMUPDOWN*>(n);
        int positions = FlapPositions;
        if (u->iDelta > 0 && (Detent < FlapDetents.count - 2 || (positions >= 1 && positions <= 64 && Detent < positions - 1)))
            Detent++;
        if (u->iDelta < 0 && Detent > 1) Detent--;
        ResetCalibrationPage(d);
        SetWindowLongPtrA(d, DWLP_MSGRESULT, 1);
        return 1;
    }
    }
    return 0;
}

}  // namespace

int CalibrationPageIndex() { return Page; }

void FreeCalibrationArrows() {
    for (HBITMAP& b : Arrows) {
        if (b) DeleteObject(b);
        b = nullptr;
    }
}

void CalibrationDefaults(int axis, int32_t* v) {
    v[0] = (axis >= 12 && axis <= 19) || axis == 22 || (axis >= 28 && axis <= 31) ? 0 : -16380;
    v[1] = -512, v[2] = 512;
    if (axis >= 12 && axis <= 15) v[1] = v[2] = 8192;
    if (axis == 21) v[1] = v[2] = -512;
    v[3] = 16380;
}

bool SetCalibrationValue(int32_t* v, int what, int32_t live, bool* highNext) {
    switch (what) {
    case 0:
        if (live > v[3]) return false;
        v[0] = live;
        return true;
    case 2:
        if (live < v[0]) return false;
        v[3] = live;
        return true;
    case 1:
        if (live < v[0] || live > v[3]) return false;
        v[*highNext ? 2 : 1] = live;
        *highNext = !*highNext;
        if (v[2] < v[1]) {
            std::swap(v[1], v[2]);
            *highNext = !*highNext;
        }
        return true;
    }
    return false;
}

INT_PTR CALLBACK CalibrationDlg(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: CentreDialog(d); return TRUE;
    case WM_TIMER:
        if (wParam != PageTimerId) return FALSE;
        Tick(d, false);
        return TRUE;
    case WM_PAGETICK: Tick(d, true); return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) Command(d, LOWORD(wParam));
        return TRUE;
    case WM_NOTIFY: return Notify(d, reinterpret_cast<NMHDR*>(lParam));
    }
    return FALSE;
}
