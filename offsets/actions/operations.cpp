#include "offsets/actions/operations.h"

#include <cstdio>
#include <cstring>

#include "controls/calibration/calibration.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/flights/flight_files.h"
#include "offsets/received/received_events.h"
#include "offsets/actions/flight_controls.h"
#include "offsets/actions/action_common.h"
#include "simconnect/simconnect.h"

namespace {

// Toe brakes.
volatile uint8_t ToeBrake[2];
uint8_t LastSent[2];
uint16_t LastApplied;
bool BrakesApplied, ReleaseArmed;
int32_t LastToe[2];

// Slope calibration per axis.
const char* const AxisNames[3] = {"Rudder", "Elevator", "Aileron"};
int32_t SlopeMax[3] = {16383, 16383, 16383};
uint16_t SlopeSetting[3];
double SlopeA[3], SlopeB[3];

uint8_t WatchTicks;   // 0x0FF0 countdown
uint8_t LastTakeOver;

bool UnsafeSaveName(const char* name) {
    return strstr(name, "..") || strchr(name, ':') || strchr(name, '/') || name[0] == '\\';
}

void Keystroke() {
    uint32_t code = PeekWriteImage<uint32_t>(0x3200);
    if (code != 0x100 && code != 0x101) return;
    HWND sim = SimWindowHandle;
    // Typing into whatever has the focus could do anything: only the simulator gets keys.
    if (!sim || !IsWindow(sim)) {
        LogF("Keystroke from offset 0x3200 not sent: the simulator's window is not known (VK=%d)",
             PeekWriteImage<uint16_t>(0x3204));
        return;
    }
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = PeekWriteImage<uint16_t>(0x3204);
    in.ki.wScan = OffsetWriteImage[0x320A];
    if (PeekWriteImage<uint32_t>(0x3208) & (1u << 12)) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    if (code == 0x101) in.ki.dwFlags |= KEYEVENTF_KEYUP;
    HWND before = GetForegroundWindow();
    DWORD simThread = GetWindowThreadProcessId(sim, nullptr), me = GetCurrentThreadId();
    bool attached = simThread != me && AttachThreadInput(me, simThread, TRUE);
    SetForegroundWindow(sim);
    SetFocus(sim);
    if (GetForegroundWindow() == sim) {
        SendInput(1, &in, sizeof in);
    } else {
        // The window would not take the focus: the key goes to it alone.
        LPARAM l = 1 | (LPARAM(in.ki.wScan) << 16) | ((in.ki.dwFlags & KEYEVENTF_EXTENDEDKEY) ? (1 << 24) : 0);
        if (code == 0x101) l |= (LPARAM(3) << 30);
        PostMessageA(sim, code == 0x101 ? WM_KEYUP : WM_KEYDOWN, in.ki.wVk, l);
    }
    if (attached) AttachThreadInput(me, simThread, FALSE);
    if (before && before != sim) SetForegroundWindow(before);
}

void SwitchBytes(uint32_t offset, uint32_t size) {
    if (Covers(offset, size, 0x3100) && OffsetWriteImage[0x3100]) {
        SendNamed("TOGGLE_PRIMER", 0);
        OffsetWriteImage[0x3100] = 0;
    }
    if (Covers(offset, size, 0x3101) && OnOffDiffers(0x3101, 1)) SendNamed("TOGGLE_MASTER_ALTERNATOR", 0);
    if (Covers(offset, size, 0x3103) && OnOffDiffers(0x3103, 1)) SendNamed("AVIONICS_MASTER_SET", OffsetWriteImage[0x3103]);
    if (Covers(offset, size, 0x3104) && OnOffDiffers(0x3104, 1)) {
        SendNamed("TOGGLE_ELECT_FUEL_PUMP1", 0);
        TakeWritten(0x3104, 1);
    }
}

void Radios(uint32_t offset, uint32_t size) {
    if (offset + size <= 0x3119) return;
    struct Radio {
        uint16_t at;
        const char* control;
    };
    static const Radio radios[5] = {{0x3118, "COM2_RADIO_SET"},
                                    {0x311A, "COM_STBY_RADIO_SET"},
                                    {0x311C, "COM2_STBY_RADIO_SET"},
                                    {0x311E, "NAV1_STBY_SET"},
                                    {0x3120, "NAV2_STBY_SET"}};
    for (const Radio& r : radios)
        if (Covers(offset, size, r.at)) SendNamed(r.control, PeekWriteImage<uint16_t>(r.at));
    static const Radio idents[3] = {{0x3105, "RADIO_VOR1_IDENT_SET"}, {0x3106, "RADIO_VOR2_IDENT_SET"}, {0x3107, "RADIO_ADF_IDENT_SET"}};
    for (const Radio& r : idents) {
        if (offset > r.at) continue;
        SendNamed(r.control, OffsetWriteImage[r.at] != 0);
        TakeWritten(r.at, 1);
    }
}

void RadioSound(uint32_t offset, uint32_t size) {
    if (!Covers(offset, size, 0x3122)) return;
    uint8_t now = OffsetWriteImage[0x3122], c = now ^ OffsetReadImage[0x3122];
    if (c & 0xC0) {
        if ((c & 0x80) && (now & 0x80)) {
            SendNamed("COM1_TRANSMIT_SELECT", 0);
            now &= uint8_t(~0x40);
        } else if (now & 0x40) {
            SendNamed("COM2_TRANSMIT_SELECT", 0);
            now &= uint8_t(~0x80);
        }
    }
    static const char* const bits[6] = {"RADIO_ADF_IDENT_SET", "RADIO_DME1_IDENT_SET", "MARKER_SOUND_TOGGLE",
                                        "RADIO_VOR2_IDENT_SET", "RADIO_VOR1_IDENT_SET", "COM_RECEIVE_ALL_SET"};
    for (int bit = 5; bit >= 0; bit--)
        if (c & (1 << bit)) SendNamed(bits[bit], (now >> bit) & 1);
    OffsetWriteImage[0x3122] = now;
    OffsetReadImage[0x3122] = now;
}

void RadioSwaps(uint32_t offset, uint32_t size) {
    if (!Covers(offset, size, 0x3123)) return;
    static const char* const swaps[4] = {"NAV2_RADIO_SWAP", "NAV1_RADIO_SWAP", "COM2_RADIO_SWAP", "COM_STBY_RADIO_SWAP"};
    uint8_t v = OffsetWriteImage[0x3123];
    for (int bit = 3; bit >= 0; bit--)
        if (v & (1 << bit)) SendNamed(swaps[bit], 0);
}

uint8_t BrakeByte(int side) { return OffsetWriteImage[side ? 0x0C00 : 0x0C01]; }

}  // namespace

void LoadOrSaveFlightByOffset(uint16_t command, char* name, size_t size) {
    if (!size) return;
    name[size - 1] = 0;
    const char* description = "";
    size_t length = strlen(name);
    if ((command >> 8) && length + 1 < size) description = name + length + 1;
    if (char* dot = strchr(name, '.'); dot && dot[1] == '.') *dot = 0;
    bool save = (command & 0xFF) != 0;
    char path[MAX_PATH * 2];
    if (!save) {
        if (!strchr(name, '\\'))
            snprintf(path, sizeof path, "%.259s%s", reinterpret_cast<const char*>(OffsetReadImage + 0x1000), name);
        else
            snprintf(path, sizeof path, "%s", name);
        char* ext = strrchr(path, '.');
        if (ext && _stricmp(ext, ".flt") == 0) *ext = 0;
        if (LogExtrasFlag) LogF("Loading Flight \"%s\"", path);
        SimSendLock lock;
        if (SimConnectHandle) SimConnect_FlightLoad(SimConnectHandle, path);
        return;
    }
    const char* file = name;
    if (const char* slash = strchr(name, '\\')) file = slash + 1;
    // The name comes from any offset writer: it must stay a plain file name.
    if (UnsafeSaveName(file)) {
        LogF("Flight save from offset 0x3F00 refused: \"%s\" is not a plain file name", file);
        return;
    }
    if (LogExtrasFlag) LogF("Saving Flight \"%s\" (Descr \"%s\")", file, description);
    FlightSave(file, description, 0);
}

void SendKeyOrControlOffset(uint32_t offset, uint32_t size) {
    if (offset <= 0x3200 && Covers(offset, size, 0x3200)) Keystroke();
    SwitchBytes(offset, size);
    Radios(offset, size);
    RadioSound(offset, size);
    RadioSwaps(offset, size);
}

void SetToeBrakeValue(int side, int32_t value) {
    ToeBrake[side & 1] = uint8_t(value < 0 ? 0 : value > 200 ? 200 : value);
}

int ToeBrakeValue(int side) { return ToeBrake[side & 1]; }

void ExSetToeBrake(DWORD side, BYTE value) { ToeBrake[side & 1] = value > 200 ? 200 : value; }

void SetToeBrakeFromAxis(int side, int32_t value) {
    side &= 1;
    int32_t v = ((value + 16384) * 200 + 16383) / 32768;
    if (v < 0) v = 0;
    if (v > 200) v = 200;
    bool changed = ToeBrake[side] != v;
    ToeBrake[side] = uint8_t(v);
    OffsetWriteImage[side ? 0x0C00 : 0x0C01] = uint8_t(v);
    LastToe[side] = v;
    if (LogOn(60) && changed)
        LogF("*** TOE BRAKE AXIS, %s set = %d (IN=%d, OUT=%d)", side ? "Right" : "Left", v,
             Calibration[side ? AxRightBrake : AxLeftBrake].reversedInput, value);
    if (LastToe[0] < 5 && LastToe[1] < 5) {
        if (LogOn(60) && BrakeReleaseStored && !ReleaseArmed) WriteLogLine("*** Both toe brakes off ... Release Armed");
        ReleaseArmed = true;
    }
}

bool ToeBrakeReleaseArmed() { return ReleaseArmed; }
void DisarmToeBrakeRelease() { ReleaseArmed = false; }

void ApplyToeBrakes() {
    // A brake calibrated before the options dialog and no longer after it is released.
    for (int side = 0; side < 2; side++) {
        AxisCalibration& brake = Calibration[side ? AxRightBrake : AxLeftBrake];
        if (!(brake.flags & CalFlagBrakeRelease)) continue;
        brake.flags = 0;
        ToeBrake[side] = 0;
    }
    if (PeekOffset<uint16_t>(0x0BC8)) return;
    for (int side = 0; side < 2; side++) {
        if (!ToeBrake[side]) continue;
        OffsetWriteImage[side ? 0x0C00 : 0x0C01] = ToeBrake[side];
        LastApplied = side ? uint16_t((LastApplied & 0xFF00) | ToeBrake[side]) : uint16_t((LastApplied & 0xFF) | (ToeBrake[side] << 8));
    }
    if (PeekWriteImage<uint16_t>(0x0C00) == 0 && LastApplied == 0) {
        if (BrakesApplied && (PeekOffset<uint16_t>(0x0BCA) || PeekOffset<uint32_t>(0x0BC4))) {
            SendNamed("AXIS_RIGHT_BRAKE_SET", -16383, true);
            SendNamed("AXIS_LEFT_BRAKE_SET", -16383, true);
            BrakesApplied = false;
        }
    } else {
        uint8_t stored[2];
        for (int side = 0; side < 2; side++) {
            int applied = side ? (LastApplied & 0xFF) : (LastApplied >> 8);
            int v = BrakeByte(side) > applied ? BrakeByte(side) : applied;
            if (v > 200) v = 200;
            if (v < 5) v = 0;
            if (v != LastSent[side])
                SendNamed(side ? "AXIS_RIGHT_BRAKE_SET" : "AXIS_LEFT_BRAKE_SET", v * 32766 / 200 - 16383, true);
            if (v > LastSent[side]) {
                PokeOffset<uint8_t>(0x32F9, 0xFF);
                MarkBrakeIncrease();
            }
            LastSent[side] = uint8_t(v);
            // A released brake ramps down by 10 a heartbeat.
            stored[side] = uint8_t(ToeBrake[side] ? v : (v > 10 ? v - 10 : 0));
        }
        OffsetWriteImage[0x0C01] = stored[0];
        OffsetWriteImage[0x0C00] = stored[1];
        LastApplied = uint16_t((stored[0] << 8) | stored[1]);
        BrakesApplied = true;
    }
    PokeOffset<uint16_t>(0x0C00, PeekWriteImage<uint16_t>(0x0C00));
}

void RestoreTrimsOnRelease(uint8_t takeOver) {
    if ((LastTakeOver & 1) && !(takeOver & 1)) {
        int16_t v = TrimOffsetValue(PeekOffset<double>(0x0480));
        WriteOffsetsInternal(0x0C02, 2, &v, 1);
    }
    if ((LastTakeOver & 2) && !(takeOver & 2)) {
        int16_t v = TrimOffsetValue(PeekOffset<double>(0x0488));
        WriteOffsetsInternal(0x0C04, 2, &v, 1);
    }
    LastTakeOver = takeOver;
}

void UpdatePressureAltitude() {
    double v = (PeekOffset<uint16_t>(0x3542) / 16.0 - PeekOffset<uint16_t>(0x0EC6) / 16.0) * 29.51 +
               double(PeekOffset<int64_t>(0x0570)) * 3.28084 / 4294967296.0 + 1.64042;
    if (PeekOffset<uint16_t>(0x0C18) == 2) v /= 3.28084;
    PokeOffset<uint32_t>(0x3544, uint32_t(int64_t(v + 0.5)));
}

void StartWatchCountdown(bool on) {
    WatchTicks = on ? 255 : 0;
    PokeWriteImage<uint32_t>(0x0FF0, on ? 0xFFFFFFFF : 0);
}

void CountWatchDown() {
    if (!WatchTicks) return;
    if (--WatchTicks == 0) {
        PokeOffset<uint32_t>(0x0FF0, 0);
        PokeWriteImage<uint32_t>(0x0FF0, 0);
    }
}

void ComputeSlopeCoefficients(int axis, int maximum, int slope) {
    if (axis < 0 || axis > 2) return;
    SlopeMax[axis] = maximum;
    SlopeSetting[axis] = uint16_t(slope);
    double p = 1, q = 0;
    if (slope) {
        p = slope < 50 ? (50 - slope) * 100.0 : 0;
        q = slope > 50 ? (slope - 50) * 100.0 : 1.0;
    }
    double m = maximum;
    double denominator = m * q * m + m * p;
    // A maximum of 0 leaves values uncalibrated rather than dividing by zero.
    double k = denominator != 0 ? 16383.0 / denominator : 0;
    SlopeB[axis] = k * p;
    SlopeA[axis] = k * q;
    if (LogOn(2)) LogF("%s calibration, slope %d: max=%d, a=%f, b=%f", AxisNames[axis], slope, maximum, SlopeA[axis], SlopeB[axis]);
}

void SlopeCoefficients(int axis, double* a, double* b) {
    *a = SlopeA[axis];
    *b = SlopeB[axis];
}

int32_t SlopeCalibrateOffsetValue(int axis, int32_t value) {
    if (axis < 0 || axis > 2 || (OffsetWriteImage[0x3109] & 1)) return value;
    int32_t x = value < 0 ? -value : value;
    if (x > SlopeMax[axis]) ComputeSlopeCoefficients(axis, x, SlopeSetting[axis]);
    if (SlopeA[axis] == 0 && SlopeB[axis] == 0) return value;
    double r = SlopeB[axis] * x;
    if (SlopeA[axis] != 0) r += SlopeA[axis] * x * x;
    int32_t out = int32_t(r);
    if (value < 0) out = -out;
    if (LogOn(2)) LogF("%s input=%d, calibrated to %d", AxisNames[axis], value, out);
    return out;
}
