// The GPS Out dialog's working copy: the enable switches and both outputs'
// settings, taken before the dialog and put back by Cancel.
#include "core/settings/options.h"
#include "options_ui/gps_out/gps_out_page.h"

void GetGpsOutOptions(GpsOutOptions* out) {
    out->mask = GpsOutSwitches & 3;
    out->outputs[0] = GpsOutputs[0];
    out->outputs[1] = GpsOutputs[1];
    out->interval = GpsInterval;
}

void SetGpsOutOptions(const GpsOutOptions& in) {
    GpsOutSwitches = (GpsOutSwitches & ~3u) | (in.mask & 3);
    GpsOutputs[0] = in.outputs[0];
    GpsOutputs[1] = in.outputs[1];
    GpsInterval = in.interval;
}
