// What the GPS Out dialog needs of the GPS output: a working copy of its
// settings, their writer, the ports, and the page functions that fill and read
// the dialog (devices/gps_out).
#pragma once
#include <windows.h>

#include <cstdint>

#include "devices/gps_out/gps_out.h"
#include "devices/gps_out/gps_out_page.h"

struct GpsOutOptions {
    uint32_t mask;          // bit 0 output 1, bit 1 output 2
    GpsOutput outputs[2];
    int32_t interval;       // ms, shared by both outputs
};
void GetGpsOutOptions(GpsOutOptions* out);
void SetGpsOutOptions(const GpsOutOptions& in);
