#include "controls/axes/axis_poll.h"
#include "controls/joysticks/axis_values.h"

#include <cstdlib>
#include <cstring>

#include "controls/axes/axis_table.h"
#include "controls/calibration/axis_output.h"
#include "controls/calibration/calibration.h"
#include "controls/dispatcher/dispatcher.h"
#include "controls/joysticks/joy_letters.h"
#include "controls/joysticks/joy_poll.h"
#include "controls/joysticks/joy_scan.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "core/threads.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "wasm/input_events.h"

volatile bool AxisPollWhilePaused;
volatile bool AxisScanHold, AxisScanInMenu;
int MovedAxisSlot = -1, MovedAxisIndex = -1;

namespace {

HANDLE AxisThread;
volatile LONG RunFlag, RunningFlag, PassRunning;

struct Arbitration {
    int32_t value, slot, axis, inUse;
} DirectAxisArbitration[45];
bool ArbitrationClearPending = true;

int32_t MovedRemembered[AxisEntries];
bool MovedStarted;

// The state field of axis letter k.
const int StateOffset[12] = {0, 4, 8, 20, 12, 16, 24, 28, 32, 36, 40, 44};

// Offsets of the axes of slots 16-18 (0: none).
const uint16_t OffsetAxes[3][6] = {{0x3BA8, 0x3BAA, 0, 0x3BAC, 0x3BB4, 0x3BBC},
                                   {0x3BB2, 0x3BBA, 0x3BB0, 0x3BB8, 0x3BAE, 0x3BB6},
                                   {0x3BC0, 0x3BBE, 0, 0x3BC2, 0x3BC4, 0x3BC6}};

// Values of input-event range actions on their way to the GUI thread.
double RangeValues[256];
volatile LONG RangeNext;

int32_t StateValue(const void* state, int k) {
    int32_t v;
    memcpy(&v, static_cast<const uint8_t*>(state) + StateOffset[k], 4);
    return v;
}

bool PollingAllowed() {
    return !AxisScanHold && AxisPollSuspendCount == 0 &&
           (PeekOffset<uint16_t>(0x3364) == 0 || AxisPollWhilePaused || AxisScanInMenu);
}

void PollAllSlots(int count) {
    alignas(8) uint8_t state[JoystickStateSize];
    for (int slot = 0; slot < AxisSlots; slot++) {
        if (AxisScanMask[slot] && PollJoystick(slot, state, 0) == 0)
            ProcessAxisValue(slot, state, AxisScanMask[slot], 0, count);
        if (RawAxisScanMask[slot] && PollJoystick(slot, state, 1) == 0)
            ProcessAxisValue(slot, state, RawAxisScanMask[slot], 1, count);
    }
}

// One pass, unless the reader is rebuilding the table.
void Pass(int count) {
    InterlockedExchange(&PassRunning, 1);
    if (!AxesBeingRebuilt()) PollAllSlots(count);
    InterlockedExchange(&PassRunning, 0);
}

DWORD WINAPI ScanAxes(void*) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    InterlockedExchange(&RunningFlag, 1);
    int elapsed = 0;
    while (RunFlag) {
        Sleep(static_cast<DWORD>(AxisPollInterval));
        elapsed += AxisPollInterval;
        if (!PollingAllowed()) continue;
        int count = 8;
        if (elapsed >= 25) {
            elapsed = 0;
            count = 12;
        }
        Pass(count);
    }
    InterlockedExchange(&RunningFlag, 0);
    return 0;
}

void JoystickName(int slot, char* text) { JoystickIdText(slot, text, 8); }

void PostControl(uint32_t control, int32_t parameter) {
    if (InternalWindowHandle) PostMessageA(InternalWindowHandle, WM_SENDCONTROL, control, static_cast<LPARAM>(parameter));
}

void PostRangeAction(uint32_t c, int32_t p, double value) {
    if (!c) return;
    if ((c & 0x200000) && !(c & 0x80000000u)) {
        LONG slot = InterlockedIncrement(&RangeNext) & 255;
        RangeValues[slot] = value;
        if (InternalWindowHandle) PostMessageA(InternalWindowHandle, WM_AXISRANGEEVENT, c, slot);
        return;
    }
    PostControl(c, p);
}

// An input event named in the range whose index is still 0: looked up by name.
void ResolveInputEvent(uint32_t& c, const char* name, bool entering, bool repeating) {
    if (!(c & 0x200000) || (c & 0x80000000u) || (c & 0xFFFF)) return;
    int32_t i = FindInputEvent(name);
    if (i >= 0) {
        c |= static_cast<uint32_t>(i + 1);
        if (entering)
            WriteLogLine(repeating ? "*** Setting control number for axis range input event [in range repeating]"
                                   : "*** Setting control number for axis range input event [in range]");
    } else if (!entering) {
        LogF("*** Cannot find Input Event '%s' (assigned to leaving axes range)", name);
    } else {
        LogF(repeating ? "*** Cannot find Input Event '%s' (assigned to axes range) [in range repeating]"
                       : "*** Cannot find Input Event '%s' (assigned to axes range) [in range]",
             name);
    }
}

bool CentredAxis(int n) { return n == 1 || n == 2 || n == 3 || n == 21 || n == 27 || n == 28 || (n >= 33 && n <= 40); }

void DirectAction(int slot, int k, uint32_t a, int32_t w) {
    if (ArbitrationClearPending) {
        memset(DirectAxisArbitration, 0, sizeof DirectAxisArbitration);
        ArbitrationClearPending = false;
    }
    int n = static_cast<int>(a);
    if (n > 44) {
        n = PeekOffset<uint16_t>(0x05DC) ? n - 7 : n - 44;
        if (n == 41) n = 37;
    }
    if (n < 1 || n > 44) return;
    Arbitration& r = DirectAxisArbitration[n];
    if (!fInOptions && r.inUse && (r.slot != slot || r.axis != k)) {
        int64_t x = w, y = r.value;
        if (CentredAxis(n)) {
            x = llabs(x);
            y = llabs(y);
        }
        if (Calibration[n - 1].flags & CalFlagReverse) {
            x = -x;
            y = -y;
        }
        if (x < y) {
            if (LogOn(7)) {
                char j[8];
                JoystickName(r.slot, j);
                LogF("... not sent, arbitrated with Axis %s%c=%d", j, AxisLetters[r.axis & 15], r.value);
            }
            return;
        }
    }
    DirectAxisControl(n, w, 0);
    r = {w, slot, k, 1};
}

void RunActions(int slot, int k, const AxisEntry& e, int32_t v) {
    int64_t w = v;
    int64_t u = v;
    if (k < 8 && v != 32767) {
        if (e.scale != 0) w = static_cast<int64_t>(static_cast<double>(static_cast<float>(v) * e.scale));
        if (e.offset) w += e.offset;
        u = w;
        if (w < -16384) w = -16384;
        if (w > 16383) w = 16383;
    }
    for (uint32_t a : e.actions) {
        if (!a) continue;
        if (LogOn(7) && !fInOptions) {
            char j[8];
            JoystickName(slot, j);
            LogF("Axis %s%c=%d: Action=%d (%s)", j, AxisLetters[k], static_cast<int32_t>(w), static_cast<int>(a),
                 (e.flags & AxisDirect) ? "direct to calib" : (e.flags & AxisPreset) ? "preset to FS" : "control to FS");
        }
        if (e.flags & AxisDirect) DirectAction(slot, k, a, static_cast<int32_t>(w));
        else PostControl(a, static_cast<int32_t>((a & 0x7F000000) ? (u < INT32_MIN ? INT32_MIN : u > INT32_MAX ? INT32_MAX : u) : w));
    }
}

void RunRanges(AxisEntry& e, int32_t v, int32_t last, int64_t d, bool changed) {
    bool repeatingActive = false;
    for (AxisRange& r : e.ranges) {
        if (!(r.kind & 3)) continue;
        uint32_t kind = r.kind & 3;
        bool inside = r.from <= v && v <= r.to, wasInside = r.from <= last && last <= r.to;
        bool repeats = (r.kind & 4) != 0;
        if (!inside) {
            r.state = 0;
            if (changed && wasInside && (kind == 3 || (kind == 1 && d < 0) || (kind == 2 && d > 0))) {
                ResolveInputEvent(r.leave, r.leaveName, false, false);
                PostRangeAction(r.leave, r.leaveParameter, r.leaveValue);
            }
            continue;
        }
        bool due = false;
        if (r.state == 0) {
            due = changed && !wasInside && (kind == 3 || (kind == 1 && d < 0) || (kind == 2 && d > 0));
            if (due && repeats) {
                r.state = TickNow ? TickNow : 1;
                e.flags |= AxisRawOrRepeating;
                repeatingActive = true;
            }
        } else {
            repeatingActive = true;
            if (TickNow - r.state > static_cast<uint32_t>(RangeRepeatInterval)) {
                r.state = TickNow ? TickNow : 1;
                due = true;
            }
        }
        if (due) {
            ResolveInputEvent(r.enter, r.enterName, true, repeats);
            PostRangeAction(r.enter, r.enterParameter, r.enterValue);
        }
    }
    if (!repeatingActive) e.flags &= ~AxisRawOrRepeating;
}

}  // namespace

int32_t AxisStateValue(const void* state, int axis) { return axis >= 0 && axis < 12 ? StateValue(state, axis) : 0; }

void MarkArbitrationForClearing() { ArbitrationClearPending = true; }

void StartAxisScanning() {
    if (AxisThread || AxisPollInterval >= 50) return;
    RunFlag = 1;
    AxisThread = CreateNamedThread(ScanAxes, nullptr, nullptr, "ScanAxes");
    if (!AxisThread) RunFlag = 0;
}

void StopAxisScanning() {
    if (!AxisThread) return;
    RunFlag = 0;
    if (WaitForSingleObject(AxisThread, 100) == WAIT_TIMEOUT && RunningFlag) TerminateThread(AxisThread, 0);
    CloseHandle(AxisThread);
    AxisThread = nullptr;
    InterlockedExchange(&PassRunning, 0);
}

void InlineAxisPoll() {
    if (AxisPollInterval < 50 || !PollingAllowed()) return;
    Pass(12);
}

void WaitForAxisPass() {
    MemoryBarrier();
    // A pass takes a few device reads; a hung device read is not waited for long.
    for (int i = 0; i < 2000 && PassRunning; i++) Sleep(1);
}

int PollOffsetAxes(int slot, void* state, int raw) {
    if (slot < 16 || slot > 18 || !state) return 166;
    int s = slot - 16;
    for (int k = 0; k < 12; k++) {
        int32_t v;
        uint16_t at = k < 6 ? OffsetAxes[s][k] : 0;
        if (at) {
            v = PeekOffset<int16_t>(at);
            if (v >= 0 && !raw) {
                uint32_t m = OffsetAxisMaximum[s][k] ? OffsetAxisMaximum[s][k] : 127;
                if (static_cast<uint32_t>(v) > m && !((AxisScanMask[slot] >> k) & 1))
                    while (static_cast<uint32_t>(v) > m) m = m * 2 + 1;
                OffsetAxisMaximum[s][k] = m;
                int64_t scaled = (int64_t(v) << 16) / m;
                v = static_cast<int32_t>(scaled >= 65536 ? 65535 : scaled);
            }
        } else {
            v = raw ? 127 : 32767;
        }
        memcpy(static_cast<uint8_t*>(state) + StateOffset[k], &v, 4);
    }
    return 0;
}

void ProcessAxisValue(int slot, const void* state, uint32_t mask, int raw, int count) {
    if (slot < 0 || slot >= AxisSlots) return;
    for (int k = 0; k < count && k < AxesPerSlot; k++) {
        if (!((mask >> k) & 1)) continue;
        AxisEntry& e = AxisTable[slot * AxesPerSlot + k];
        int32_t& last = LastAxisValues[slot * AxesPerSlot + k];
        int32_t v = StateValue(state, k);
        // The plug-ins' ipc.axis reads the latest raw value.
        if (slot < AxisJoystickSlots && k < AxesPerJoystick) AxisValueTable[slot][k] = int16_t(v);
        if (raw) {
            if (v == 32767) v = last;
        } else if (k < 8) {
            v = static_cast<int32_t>((32767 - int64_t(v)) / 2);
        } else {
            v = (v & 0x8000) ? -1 : v / 100;
            e.settle = 11;
        }
        if (e.settle < 11) {
            if (e.settle == 10) last = v;
            e.settle++;
            continue;
        }
        if (e.delayLength && !fInOptions) {
            int n = e.delayLength;
            e.delayLine[(e.delayPosition - 1 + n) % n] = v;
            v = e.delayLine[e.delayPosition];
            e.delayPosition = static_cast<uint16_t>((e.delayPosition + 1) % n);
        }
        if (v == NoAxisValue) continue;
        int64_t d = int64_t(last) - v;
        bool changed;
        if (k < 8) changed = d != 0 && !(-int64_t(e.delta) < d && d < e.delta);
        else changed = !(v < 0 && last < 0);
        if (changed && (e.flags & AxisActionsSet)) RunActions(slot, k, e, v);
        if ((e.flags & AxisHasRanges) && (changed || (e.flags & AxisRawOrRepeating) ))
            RunRanges(e, v, last, d, changed);
        if (changed) last = v;
    }
}

void FindMovedAxis() {
    if (!MovedStarted) {
        for (int32_t& v : MovedRemembered) v = NoAxisValue;
        MovedStarted = true;
    }
    int64_t best = 0;
    MovedAxisSlot = MovedAxisIndex = -1;
    alignas(8) uint8_t state[JoystickStateSize];
    for (int slot = 0; slot < AxisSlots; slot++) {
        if (IgnoredAxisMask[slot] == 63) continue;
        if (PollJoystick(slot, state, 0) != 0) continue;
        for (int k = 0; k < AxesPerSlot; k++) {
            if ((IgnoredAxisMask[slot] >> k) & 1) continue;
            int32_t c = StateValue(state, k);
            int32_t& remembered = MovedRemembered[slot * AxesPerSlot + k];
            if (remembered == NoAxisValue) {
                remembered = c;
                continue;
            }
            int64_t diff = llabs(int64_t(remembered) - c);
            if (diff > 3840 && diff > best) {
                remembered = c;
                best = diff;
                MovedAxisSlot = slot;
                MovedAxisIndex = k;
            }
        }
    }
}

void SetDirectAxisList() {
    memset(DirectAxisList, 0, sizeof DirectAxisList);
    for (int slot = 0; slot < AxisSlots; slot++) {
        uint32_t masks = AxisScanMask[slot] | RawAxisScanMask[slot];
        if (!masks) continue;
        InitAxisScanning(0, "SetDirectAxisList");
        for (int k = 0; k < AxesPerSlot; k++) {
            const AxisEntry& e = AxisTable[slot * AxesPerSlot + k];
            if (!(e.flags & AxisDirect) || !((masks >> k) & 1)) continue;
            for (uint32_t a : e.actions)
                if (a >= 1 && a <= 48) DirectAxisList[a] = 255;
        }
    }
    static const int Combined[4][2] = {{38, 1}, {39, 2}, {40, 3}, {37, 4}};
    for (int c = 0; c < 4; c++)
        if (DirectAxisList[45 + c]) DirectAxisList[Combined[c][0]] = DirectAxisList[Combined[c][1]] = 255;
    if (DirectAxesToCalibs) {
        for (int a = 1; a <= 8; a++) DirectAxisList[a] = 255;
        if (DirectAxesToCalibs == 1) {
            DirectAxisList[7] = DirectAxisList[8] = 128;
            Calibration[AxLeftBrake].flags = Calibration[AxRightBrake].flags = 0;
        }
    }
}

LRESULT OnAxisRangeEvent(HWND, WPARAM wParam, LPARAM lParam) {
    double value = RangeValues[static_cast<size_t>(lParam) & 255];
    DispatchControl(static_cast<uint32_t>(wParam), 0, value, 0, 1, 1);
    return 0;
}
