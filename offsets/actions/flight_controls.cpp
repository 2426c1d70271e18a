#include "offsets/actions/flight_controls.h"

#include <windows.h>

#include "core/settings/options.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/magnetos/magnetos.h"
#include "offsets/actions/helo_trim.h"
#include "offsets/actions/operations.h"
#include "offsets/actions/action_common.h"

namespace {

const uint16_t Levers[4] = {0x088C, 0x0924, 0x09BC, 0x0A54};
const uint16_t ReverseLevers[4] = {0x089A, 0x0932, 0x09CA, 0x0A62};
const uint16_t EngineDisconnectBits[4] = {0x40, 0x80, 0x4000, 0x8000};

bool HoldBit(int bit) { return (PeekOffset<uint8_t>(0x32F8) >> bit) & 1; }
bool ParkingBrakeOn() { return PeekOffset<uint16_t>(0x0BC8) != 0; }

// A refused reverse: the lever reads -1 and the request flag is raised.
void RefuseReverse(uint16_t at, int engine) {
    PokeWriteImage<int16_t>(at, -1);
    PokeOffset<uint16_t>(0x3410, PeekOffset<uint16_t>(0x3410) | uint16_t(0x10 << engine));
}

void EngineLevers(uint32_t offset, uint32_t size) {
    for (int e = 0; e < 4; e++) {
        bool held = HoldBit(4 + e);
        if (Covers(offset, size, ReverseLevers[e])) {
            int16_t v = PeekWriteImage<int16_t>(ReverseLevers[e]);
            PokeOffset<int16_t>(uint16_t(0x3330 + 2 * e), v);
            if (v < 0 && held) {
                RefuseReverse(ReverseLevers[e], e);
                v = -1;
            }
            uint16_t disconnect = PeekWriteImage<uint16_t>(0x310A);
            if (!(disconnect & 8) && !(disconnect & EngineDisconnectBits[e])) WriteOffsetsInternal(Levers[e], 2, &v, 1);
        }
        if (Covers(offset, size, Levers[e]) && PeekWriteImage<int16_t>(Levers[e]) < 0 && held) RefuseReverse(Levers[e], e);
    }
}

void SlopeAndDirect(uint32_t offset, uint32_t size) {
    struct Surface {
        uint16_t at;
        int slopeAxis, calibAxis, heloAxis;   // heloAxis -1: no trim emulation
    };
    static const Surface surfaces[3] = {{0x0BB2, 1, 2, HeloElevator}, {0x0BB6, 2, 1, HeloAileron}, {0x0BBA, 0, 3, -1}};
    for (const Surface& s : surfaces) {
        if (!Covers(offset, size, s.at)) continue;
        if (SlopeCurveFlag >= 0) {
            int32_t v = SlopeCalibrateOffsetValue(s.slopeAxis, PeekWriteImage<int16_t>(s.at));
            PokeWriteImage<int16_t>(s.at, int16_t(v));
        }
        int32_t trimmed = PeekWriteImage<int16_t>(s.at);
        if (s.heloAxis >= 0 && HeloTrimAxisValue(HeloAxis(s.heloAxis), &trimmed)) {
            PokeWriteImage<int16_t>(s.at, int16_t(trimmed));
            PokeOffset<int16_t>(s.at, int16_t(trimmed));
        }
        if (DirectAxesToCalibs) DirectAxisControl(s.calibAxis, -PeekWriteImage<int16_t>(s.at), 1);
    }
}

void HandOver(uint32_t offset, uint32_t size, uint16_t at, int axis) {
    if (Covers(offset, size, at)) DirectAxisControl(axis, PeekWriteImage<int16_t>(at), 1);
}

}  // namespace

void ProcessAxisOffsetWrite(uint32_t offset, uint32_t size) {
    EngineLevers(offset, size);
    SlopeAndDirect(offset, size);
    if (DirectAxesToCalibs && !ParkingBrakeOn()) {
        HandOver(offset, size, 0x0BC4, 7);
        HandOver(offset, size, 0x0BC6, 8);
    }
    if (Covers(offset, size, 0x0BDC) && HoldBit(0)) UndoWritten(0x0BDC, 4);
    if (Covers(offset, size, 0x0BE8) && HoldBit(2)) UndoWritten(0x0BE8, 4);
    if (DirectAxesToCalibs) {
        HandOver(offset, size, 0x088C, 4);
        HandOver(offset, size, 0x088E, 5);
        HandOver(offset, size, 0x0890, 6);
    }
    if (Covers(offset, size, 0x0FF0)) StartWatchCountdown(PeekWriteImage<uint32_t>(0x0FF0) != 0);
}

void BrakeRowsWrite(uint32_t offset, uint32_t size) {
    for (int side = 0; side < 2; side++) {
        uint16_t at = side ? 0x0BC6 : 0x0BC4;
        if (!Covers(offset, size, at)) continue;
        if (ParkingBrakeOn()) {
            UndoWritten(at, 2);
        } else {
            int32_t v = PeekWriteImage<int16_t>(at);
            SetToeBrakeValue(side, v <= 0 ? 0 : (v > 16383 ? 16383 : v) * 200 / 16383);
        }
    }
    if (Covers(offset, size, 0x0C00) || Covers(offset, size, 0x0C01)) {
        for (uint16_t at = 0x0C00; at <= 0x0C01; at++) {
            if (ParkingBrakeOn()) {
                PokeWriteImage<uint8_t>(at, 0);
                PokeOffset<uint8_t>(at, 0);
            } else if (Covers(offset, size, at) && OffsetWriteImage[at] < 5) {
                OffsetWriteImage[at] = 0;
            }
        }
    }
}

void LeverRowsWrite(uint32_t offset, uint32_t size) {
    static const char* const throttles[4] = {"THROTTLE1_SET", "THROTTLE2_SET", "THROTTLE3_SET", "THROTTLE4_SET"};
    static const char* const props[4] = {"PROP_PITCH1_SET", "PROP_PITCH2_SET", "PROP_PITCH3_SET", "PROP_PITCH4_SET"};
    static const char* const mixtures[4] = {"MIXTURE1_SET", "MIXTURE2_SET", "MIXTURE3_SET", "MIXTURE4_SET"};
    for (int e = 0; e < 4; e++) {
        uint16_t lever = Levers[e];
        if (Covers(offset, size, lever)) {
            int16_t v = PeekWriteImage<int16_t>(lever);
            if (FiddleMachForPM && v < 0 && !PeekOffset<uint16_t>(0x0366)) PokeWriteImage<int16_t>(lever, v = 16383);
            SendNamed(throttles[e], v, true);
        }
    }
    for (int e = 0; e < 4; e++)
        if (Covers(offset, size, Levers[e] + 2)) SendNamed(props[e], PeekWriteImage<int16_t>(uint16_t(Levers[e] + 2)), true);
    for (int e = 0; e < 4; e++)
        if (Covers(offset, size, Levers[e] + 4)) SendNamed(mixtures[e], PeekWriteImage<int16_t>(uint16_t(Levers[e] + 4)), true);
    for (int e = 0; e < 4; e++)
        if (Covers(offset, size, Levers[e] + 6)) OnMagnetoOffsetWrite(e);
}

void SpoilerControls(uint32_t v, int32_t* arm, int32_t* handle) {
    if (v >= 4800 && v <= 5620) {
        *arm = 1;
        *handle = 0;
        return;
    }
    *arm = 0;
    *handle = v < 4800 ? 0 : int32_t((v - 5620) * (16383.0 / (16383 - 5620)));
    if (*handle > 16383) *handle = 16383;   // the handle ends at fully extended
}

void SurfaceRowsWrite(uint32_t offset, uint32_t size) {
    struct Surface {
        uint16_t at;
        const char *posted, *sent;
    };
    static const Surface surfaces[3] = {{0x0BB2, "AXIS_ELEVATOR_SET", "ELEVATOR_SET"},
                                        {0x0BB6, "AXIS_AILERONS_SET", "AILERON_SET"},
                                        {0x0BBA, "AXIS_RUDDER_SET", "RUDDER_SET"}};
    for (const Surface& s : surfaces) {
        if (!Covers(offset, size, s.at)) continue;
        int16_t v = PeekWriteImage<int16_t>(s.at);
        if (WriteAxesDirect < 0 && !RunningOnClientPC)
            PostMessageA(SimWindowHandle, WM_COMMAND, ControlNumber(s.posted), LPARAM(v));
        else
            SendNamed(s.sent, v, true);
    }
    if (Covers(offset, size, 0x0BC0)) SendNamed("ELEVATOR_TRIM_SET", PeekWriteImage<int16_t>(0x0BC0), true);
    if (Covers(offset, size, 0x0BBE)) HeloTrimOffsetWrite(HeloElevator);
    if (Covers(offset, size, 0x0C06)) HeloTrimOffsetWrite(HeloAileron);
    if (Covers(offset, size, 0x0BC8) && OnOffDiffers(0x0BC8, 2)) {
        int16_t v = PeekOffset<uint16_t>(0x0BC8) ? 0 : 32767;
        PokeWriteImage<int16_t>(0x0BC8, v);
        SendNamed("PARKING_BRAKES", v);
    }
    bool spoilersHeld = HoldBit(1);
    if (Covers(offset, size, 0x0BCC) && !spoilersHeld && Differs(0x0BCC, 2)) {
        TakeWritten(0x0BCC, 2);
        SendNamed("SPOILERS_ARM_SET", int16_t(Written(0x0BCC, 2)));
    }
    if (Covers(offset, size, 0x0BD0) && !spoilersHeld) {
        TakeWritten(0x0BD0, 2);
        int32_t arm, handle;
        SpoilerControls(Written(0x0BD0, 2), &arm, &handle);
        SendNamed("SPOILERS_ARM_SET", arm);
        SendNamed("SPOILERS_SET", handle, true);
    }
    if (Covers(offset, size, 0x0BDC) && !HoldBit(0) && Differs(0x0BDC, 2)) {
        TakeWritten(0x0BDC, 2);
        SendNamed("FLAPS_SET", int16_t(Written(0x0BDC, 2)), true);
    }
    if (Covers(offset, size, 0x0BE8) && !HoldBit(2) && Differs(0x0BE8, 2)) {
        TakeWritten(0x0BE8, 2);
        SendNamed(Written(0x0BE8, 2) ? "GEAR_DOWN" : "GEAR_UP", 0);
    }
}

int16_t TrimOffsetValue(double radians) { return int16_t(int32_t(radians * 16384 / 0.2)); }

void TrimRadiansWrite(uint32_t offset, uint32_t size) {
    struct TrimRow {
        uint16_t at, target;
        int takeOverBit;   // -1: always
    };
    static const TrimRow rows[4] = {{0x2EB0, 0x0C02, -1}, {0x2EC0, 0x0C04, -1}, {0x0490, 0x0C02, 0}, {0x0498, 0x0C04, 1}};
    for (const TrimRow& r : rows) {
        if (!Covers(offset, size, r.at + 7)) continue;
        if (r.takeOverBit >= 0 && !((OffsetWriteImage[0x04A0] >> r.takeOverBit) & 1)) continue;
        int16_t v = TrimOffsetValue(PeekWriteImage<double>(r.at));
        WriteOffsetsInternal(r.target, 2, &v, 1);
    }
}
