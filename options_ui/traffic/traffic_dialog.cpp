#include "options_ui/traffic/traffic_dialog.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "controls/profiles/profiles.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/ipc/offset_images.h"
#include "options_ui/framework/options_dialogs.h"
#include "options_ui/misc/zapper_controls.h"
#include "resources/resource_ids.h"

namespace {

struct Bar {
    int bar, label;
    int* value;
    int maximum;
    uint16_t offset;
    const char* text;
};
const Bar Bars[] = {
    {IDC_TRAF_FPS, IDC_TRAF_FPS_LABEL, &TargetFrameRate, 60, 0x86E2,
     "Target FPS. If zero the traffic limit is the upper limit"},
    {IDC_TRAF_AIRPORT, IDC_TRAF_AIRPORT_LABEL, &AirportPreference, 100, 0x86E5, "Airport preference %"},
    {IDC_TRAF_PLANNED, IDC_TRAF_PLANNED_LABEL, &PlannedAirportsPreference, 100, 0x86E4, "Planned airport preference %"},
    {IDC_TRAF_GROUND, IDC_TRAF_GROUND_LABEL, &GroundPreference, 100, 0x86E3, "Ground preference %"},
    {IDC_TRAF_NEARER, IDC_TRAF_NEARER_LABEL, &NearerPreference, 100, 0x86E6, "Nearer preference %"},
};

void PokeLimiter(uint16_t offset, uint8_t value) {
    PokeOffset<uint8_t>(offset, value);
    TrafficLimiterLastWritten[offset - 0x86E0] = value;
}

void ShowBars(HWND dialog) {
    for (const Bar& b : Bars) {
        HWND bar = GetDlgItem(dialog, b.bar);
        SetScrollRange(bar, SB_CTL, 0, b.maximum, FALSE);
        SetScrollPos(bar, SB_CTL, *b.value, TRUE);
        char text[128];
        snprintf(text, sizeof text, "%s = %d", b.text, *b.value);
        SetDlgItemTextA(dialog, b.label, text);
    }
    EnableWindow(GetDlgItem(dialog, IDC_TRAF_AIRPORT), TargetFrameRate != 0);
}

void ShowLimits(HWND dialog) {
    bool show = !AiTrafficInhibited;
    for (int id : {IDC_TRAF_UPPER, IDC_TRAF_NOTE, IDC_TRAF_LOWER}) ShowWindow(GetDlgItem(dialog, id), show ? SW_SHOW : SW_HIDE);
    if (!show) return;
    SetDlgItemInt(dialog, IDC_TRAF_UPPER, TrafficHiLimit, FALSE);
    SetDlgItemInt(dialog, IDC_TRAF_LOWER, TrafficLoLimit, FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_TRAF_LOWER), TargetFrameRate != 0);
}

void OnScroll(HWND dialog, HWND bar, int code, int thumb) {
    for (const Bar& b : Bars) {
        if (GetDlgItem(dialog, b.bar) != bar) continue;
        int before = *b.value;
        int v = TrafficScrollValue(before, code, thumb);
        *b.value = v < 0 ? 0 : v > b.maximum ? b.maximum : v;
        if (b.value == &TargetFrameRate && (before == 0) != (TargetFrameRate == 0)) {
            SaveTrafficPage(dialog);
            EnableWindow(GetDlgItem(dialog, IDC_TRAF_LOWER), TargetFrameRate != 0);
        }
    }
    ShowBars(dialog);
    for (const Bar& b : Bars) PokeLimiter(b.offset, uint8_t(*b.value));
}

}  // namespace

int TrafficScrollValue(int value, int code, int thumb) {
    switch (code) {
    case SB_LINELEFT: return value - 1;
    case SB_LINERIGHT: return value + 1;
    case SB_PAGELEFT: return value % 5 ? value - value % 5 : value - 5;
    case SB_PAGERIGHT: return value - value % 5 + 5;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return thumb;
    }
    return value;
}

void LoadTrafficPage(HWND dialog) {
    ShowBars(dialog);
    ShowLimits(dialog);
    LoadTcasControls(dialog);
    LoadZapperControls(dialog);
}

void SaveTrafficPage(HWND dialog) {
    SaveTcasControls(dialog);
    if (!AiTrafficInhibited) {
        int before[2] = {TrafficHiLimit, TrafficLoLimit};
        BOOL ok = FALSE;
        int upper = int(GetDlgItemInt(dialog, IDC_TRAF_UPPER, &ok, TRUE));
        if (ok) {
            TrafficHiLimit = upper < 0 ? 0 : upper > 2000 ? 2000 : upper;
            PokeOffset<uint16_t>(0x86E0, uint16_t(TrafficHiLimit));
            memcpy(TrafficLimiterLastWritten, OffsetReadImage + 0x86E0, 2);
        }
        int lower = int(GetDlgItemInt(dialog, IDC_TRAF_LOWER, &ok, TRUE));
        if (ok) {
            lower = lower < 0 ? 0 : lower > 255 ? 255 : lower;
            if (TrafficHiLimit && lower > TrafficHiLimit) lower = TrafficHiLimit;
            TrafficLoLimit = lower;
            PokeLimiter(0x86E7, uint8_t(lower));
        }
        // A limit set here needs the nearest airports; an untouched page leaves the switch alone.
        if (before[0] != TrafficHiLimit || before[1] != TrafficLoLimit) GetNearestAirports = true;
    }
    SaveZapperControls(dialog);
    SaveOptions();
}

INT_PTR CALLBACK TrafficDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        CentreDialog(dialog);
        LoadTrafficPage(dialog);
        return TRUE;
    case WM_HSCROLL:
        OnScroll(dialog, reinterpret_cast<HWND>(lParam), LOWORD(wParam), short(HIWORD(wParam)));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            SaveTrafficPage(dialog);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            // What the bars applied stays; the profile in use counts as accepted.
            snprintf(SavedProfileName, sizeof SavedProfileName, "%s", CurrentProfileName);
            SaveOptions();
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
