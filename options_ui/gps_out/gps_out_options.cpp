// The GPS Out dialog's working copy: the enable switches and both outputs'
// settings, taken before the dialog and put back by Cancel.
#include <cstdio>

#include "core/settings/options.h"
#include "options_ui/gps_out/gps_out_page.h"

void GetGpsOutOptions(GpsOutOptions* out) {
    *out = GpsOutOptions{};
    out->mask = GpsOutSwitches & 3;
    for (int i = 0; i < 2; i++) {
        snprintf(out->port[i], sizeof out->port[i], "%s", GpsOutputs[i].portName);
        out->toLan[i] = GpsOutputs[i].toLan != 0;
        out->speed[i] = uint32_t(GpsOutputs[i].speed);
        out->sentences[i] = GpsOutputs[i].sentences;
    }
    out->interval = uint32_t(GpsInterval);
}

void SetGpsOutOptions(const GpsOutOptions& in) {
    GpsOutSwitches = (GpsOutSwitches & ~3u) | (in.mask & 3);
    for (int i = 0; i < 2; i++) {
        snprintf(GpsOutputs[i].portName, sizeof GpsOutputs[i].portName, "%s", in.port[i]);
        GpsOutputs[i].toLan = in.toLan[i];
        GpsOutputs[i].speed = int32_t(in.speed[i]);
        GpsOutputs[i].sentences = in.sentences[i];
    }
    GpsInterval = int32_t(in.interval);
}
