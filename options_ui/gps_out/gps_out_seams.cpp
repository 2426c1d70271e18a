// Seams: the GPS output (its settings, ports and page functions) is built
// apart from the dialogs. Until it lands, the dialog shows the enable switches
// only and nothing is opened or written but [GPSout] GPSoutEnabled.
#include "core/settings/options.h"
#include "options_ui/gps_out/gps_out_page.h"
#include "resources/resource_ids.h"

void GetGpsOutOptions(GpsOutOptions* out) {
    *out = GpsOutOptions{};
    out->mask = GpsOutSwitches & 3;
}

void SetGpsOutOptions(const GpsOutOptions& in) { GpsOutSwitches = in.mask & 3; }

void WriteGpsOutSettings(int) {}
void CloseGpsOutPorts(int) {}
int OpenGpsOutPort(int) { return 0; }
void SetGpsOutReady(int) {}

void LoadGpsOutPage(HWND dialog, int output) {
    CheckDlgButton(dialog, IDC_GPS_ENABLE, (GpsOutSwitches >> output) & 1 ? BST_CHECKED : BST_UNCHECKED);
}

void SaveGpsOutPage(HWND dialog, int output) {
    uint32_t bit = 1u << output;
    if (IsDlgButtonChecked(dialog, IDC_GPS_ENABLE) == BST_CHECKED) GpsOutSwitches |= bit;
    else GpsOutSwitches &= ~bit;
}
