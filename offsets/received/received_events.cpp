#include "offsets/received/received_events.h"

#include "controls/control_send.h"
#include "core/control_lists.h"
#include "core/log.h"
#include "core/timers/ticks.h"
#include "lua_host/events/event_nodes.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/received/previous_flight.h"
#include "offsets/simtext/sim_text.h"
#include "offsets/actions/helo_trim.h"
#include "offsets/simvars/controls_table.h"

namespace {

// The controls this feature reacts to, resolved by name from the controls
// table once, so that the reactions read like the simulator's own names.
enum Named {
    Exit, ReloadUserAircraft, ToggleAirportNameDisplay, ReverseThrustToggle,
    ToggleReverse1, ToggleReverse2, ToggleReverse3, ToggleReverse4,
    ReverseOn1, ReverseOn2, ReverseOn3, ReverseOn4,
    ReverseOff1, ReverseOff2, ReverseOff3, ReverseOff4,
    AxisLeftBrakeSet, AxisRightBrakeSet, BrakesLeft, BrakesRight,
    FlapsSet, FlapsIncr, FlapsDecr, AxisFlapsSet, FlapsUp, Flaps1, Flaps2, Flaps3, FlapsDown,
    SpoilersSet, SpoilersToggle, AxisSpoilerSet, SpoilersOn, SpoilersOff,
    SpoilersArmToggle, SpoilersArmOn, SpoilersArmSet, SpoilersArmOff,
    GearUp, GearSet, GearToggle, GearDown,
    ThrottleDecr, ThrottleDecrSmall,
    Throttle1Decr, Throttle2Decr, Throttle3Decr, Throttle4Decr,
    Throttle1DecrSmall, Throttle2DecrSmall, Throttle3DecrSmall, Throttle4DecrSmall,
    Throttle1Set, Throttle2Set, Throttle3Set, Throttle4Set,
    NamedCount
};

const char* const Names[NamedCount] = {
    "EXIT", "RELOAD_USER_AIRCRAFT", "TOGGLE_AIRPORT_NAME_DISPLAY", "THROTTLE_REVERSE_THRUST_TOGGLE",
    "TOGGLE_THROTTLE1_REVERSE_THRUST", "TOGGLE_THROTTLE2_REVERSE_THRUST", "TOGGLE_THROTTLE3_REVERSE_THRUST",
    "TOGGLE_THROTTLE4_REVERSE_THRUST",
    "SET_THROTTLE1_REVERSE_THRUST_ON", "SET_THROTTLE2_REVERSE_THRUST_ON", "SET_THROTTLE3_REVERSE_THRUST_ON",
    "SET_THROTTLE4_REVERSE_THRUST_ON",
    "SET_THROTTLE1_REVERSE_THRUST_OFF", "SET_THROTTLE2_REVERSE_THRUST_OFF", "SET_THROTTLE3_REVERSE_THRUST_OFF",
    "SET_THROTTLE4_REVERSE_THRUST_OFF",
    "AXIS_LEFT_BRAKE_SET", "AXIS_RIGHT_BRAKE_SET", "BRAKES_LEFT", "BRAKES_RIGHT",
    "FLAPS_SET", "FLAPS_INCR", "FLAPS_DECR", "AXIS_FLAPS_SET", "FLAPS_UP", "FLAPS_1", "FLAPS_2", "FLAPS_3",
    "FLAPS_DOWN",
    "SPOILERS_SET", "SPOILERS_TOGGLE", "AXIS_SPOILER_SET", "SPOILERS_ON", "SPOILERS_OFF",
    "SPOILERS_ARM_TOGGLE", "SPOILERS_ARM_ON", "SPOILERS_ARM_SET", "SPOILERS_ARM_OFF",
    "GEAR_UP", "GEAR_SET", "GEAR_TOGGLE", "GEAR_DOWN",
    "THROTTLE_DECR", "THROTTLE_DECR_SMALL",
    "THROTTLE1_DECR", "THROTTLE2_DECR", "THROTTLE3_DECR", "THROTTLE4_DECR",
    "THROTTLE1_DECR_SMALL", "THROTTLE2_DECR_SMALL", "THROTTLE3_DECR_SMALL", "THROTTLE4_DECR_SMALL",
    "THROTTLE1_SET", "THROTTLE2_SET", "THROTTLE3_SET", "THROTTLE4_SET",
};

uint32_t Numbers[NamedCount];
bool NumbersReady;

uint32_t N(Named n) {
    if (!NumbersReady) {
        NumbersReady = true;
        for (int i = 0; i < NamedCount; i++) Numbers[i] = ControlNumberByName(Names[i]);
    }
    return Numbers[n];
}

// Which of `count` consecutive names (from `first`) the control is: 0-based, or -1.
int Among(uint32_t control, Named first, int count) {
    for (int i = 0; i < count; i++)
        if (N(static_cast<Named>(first + i)) == control) return i;
    return -1;
}

bool Is(uint32_t control, Named n) { return control && N(n) == control; }

constexpr uint16_t ThrottleLevers[4] = {0x088C, 0x0924, 0x09BC, 0x0A54};

int32_t HeldFlaps, HeldGear;
int32_t LastBrake[2];
uint32_t BrakeMarkTick, ExitMarkTick;

bool ReverseAllowed() { return PeekOffset<uint16_t>(0x0366) != 0 && PeekOffset<int16_t>(0x0B00) < 0; }

void ReverseThrust(uint32_t control) {
    if (!ReverseAllowed()) return;
    uint8_t bits = PeekOffset<uint8_t>(0x0B4B);
    int n;
    if (Is(control, ReverseThrustToggle)) {
        uint8_t all = PeekOffset<uint8_t>(0x0B4A) ? 0 : 1;
        PokeOffset<uint8_t>(0x0B4A, all);
        PokeWriteImage<uint8_t>(0x0B4A, all);
        return;
    } else if ((n = Among(control, ToggleReverse1, 4)) >= 0) {
        bits ^= static_cast<uint8_t>(1u << n);
    } else if ((n = Among(control, ReverseOn1, 4)) >= 0) {
        bits |= static_cast<uint8_t>(1u << n);
    } else if (Among(control, ReverseOff1, 4) >= 0) {
        bits = 0;
    } else {
        return;
    }
    PokeOffset<uint8_t>(0x0B4B, bits);
    PokeWriteImage<uint8_t>(0x0B4B, bits);
}

void BrakeIndicator(uint32_t control, uint32_t p1) {
    int side = Is(control, AxisLeftBrakeSet) ? 0 : Is(control, AxisRightBrakeSet) ? 1 : -1;
    bool raise = Is(control, BrakesLeft) || Is(control, BrakesRight);
    if (side >= 0) {
        int32_t v = static_cast<int32_t>(p1);
        raise = int64_t(v) - LastBrake[side] > 1024;
        LastBrake[side] = v;
    }
    if (raise) MarkBrakeIncrease();
}

// Sends the counter-control of a held lever; true when the event was answered.
bool EnforceHolds(uint32_t control, uint32_t p1) {
    uint8_t hold = PeekOffset<uint8_t>(0x32F8);
    bool inhibited = false;
    if ((hold & 1) && ((Is(control, FlapsSet) && static_cast<int32_t>(p1) != HeldFlaps) ||
                       Among(control, FlapsIncr, 8) >= 0)) {
        ExSendEvent(N(FlapsSet), static_cast<uint32_t>(HeldFlaps), 0);
        inhibited = true;
    }
    if (hold & 2) {
        if (Among(control, SpoilersSet, 4) >= 0) {
            ExSendEvent(N(SpoilersOff), 0, 0);
            inhibited = true;
        } else if (Among(control, SpoilersArmToggle, 3) >= 0) {
            ExSendEvent(N(SpoilersArmOff), 0, 0);
            inhibited = true;
        }
    }
    if (hold & 4) {
        bool down = HeldGear != 0;
        bool against = Is(control, GearSet) || Is(control, GearToggle) || Is(control, down ? GearUp : GearDown);
        if (against) {
            ExSendEvent(N(down ? GearDown : GearUp), 0, 0);
            inhibited = true;
        }
    }
    if (hold & 0xF0) {
        int engine = -1;
        bool all = Is(control, ThrottleDecr) || Is(control, ThrottleDecrSmall);
        if (!all && (engine = Among(control, Throttle1Decr, 4)) < 0) engine = Among(control, Throttle1DecrSmall, 4);
        for (int e = 0; e < 4; e++) {
            if (!(all || e == engine) || !(hold & (0x10 << e))) continue;
            if (PeekOffset<int16_t>(ThrottleLevers[e]) > 0) continue;
            ExSendEvent(N(static_cast<Named>(Throttle1Set + e)), 0, -256);
            PokeOffset<uint16_t>(0x3410, PeekOffset<uint16_t>(0x3410) | (0x10 << e));
            inhibited = true;
        }
    }
    return inhibited;
}

void WriteEventLine(uint32_t control, const uint32_t p[5], int fiveWords, bool axis, bool inhibited,
                    const char* name) {
    const char* kind = axis ? " AXIS" : "EVENT";
    const char* mark = inhibited ? " (inhibited)" : "";
    int c = static_cast<int>(control);
    if (!fiveWords)
        LogF("*** %s%s: Cntrl= %d (0x%08x), Param= %d (0x%08x) %s", kind, mark, c, unsigned(control),
             static_cast<int>(p[0]), unsigned(p[0]), name);
    else if (!p[2] && !p[3] && !p[4])
        LogF("*** %s%s: Cntrl= %d (0x%08x), Param1= %d (0x%08x), Param2= %d (0x%08x) %s", kind, mark, c,
             unsigned(control), static_cast<int>(p[0]), unsigned(p[0]), static_cast<int>(p[1]), unsigned(p[1]), name);
    else
        LogF("*** %s%s: Cntrl= %d (0x%08x), Param1= %d (0x%08x), Param2= %d (0x%08x), Param3= %d (0x%08x), "
             "Param4= %d (0x%08x), Param5= %d (0x%08x) %s",
             kind, mark, c, unsigned(control), static_cast<int>(p[0]), unsigned(p[0]), static_cast<int>(p[1]),
             unsigned(p[1]), static_cast<int>(p[2]), unsigned(p[2]), static_cast<int>(p[3]), unsigned(p[3]),
             static_cast<int>(p[4]), unsigned(p[4]), name);
}

}  // namespace

void LogReceivedEvent(uint32_t control, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5,
                      int fiveWords) {
    if (control >= 0x20000 && !LogOn(8)) return;
    bool axis = InAxisControlList(control);
    const char* name = nullptr;
    if (LogOn(8) || LogOn(axis ? 60 : 61)) {
        name = ControlName(control);
        if (!name) name = "<unknown>";
    }
    if (LogOn(8))
        LogF("*** Intercepted %s (%s): Cntrl= %d (0x%08x), Param= %d (0x%08x) %s", axis ? " AXIS" : "EVENT",
             "from dispatch", static_cast<int>(control), unsigned(control), static_cast<int>(p1), unsigned(p1), name);

    if (Is(control, Exit)) {
        PokeOffset<uint16_t>(0x330C, PeekOffset<uint16_t>(0x330C) | 8);
        SavePreviousFlightOnExit();
        ClearSimDisplays(1);
        ExitMarkTick = TickNow ? TickNow : 1;
    } else if (Is(control, ReloadUserAircraft)) {
        PokeOffset<uint16_t>(0x32FC, PeekOffset<uint16_t>(0x32FC) + 1);
    } else if (Is(control, ToggleAirportNameDisplay)) {
        PokeOffset<uint8_t>(0x305D, PeekOffset<uint8_t>(0x305D) + 1);
    } else {
        ReverseThrust(control);
    }
    HeloTrimControlReceived(control, static_cast<int32_t>(p1));
    BrakeIndicator(control, p1);
    bool inhibited = EnforceHolds(control, p1);

    if (LogOn(axis ? 60 : 61) && !ControlListHolds(DontLogTheseList, control)) {
        const uint32_t p[5] = {p1, p2, p3, p4, p5};
        WriteEventLine(control, p, fiveWords, axis, inhibited, name);
    }
    SignalControlEvents(control, static_cast<int32_t>(p1));
}

void HoldByteWrite(uint32_t, uint32_t) {
    uint8_t before = PeekOffset<uint8_t>(0x32F8), now = PeekWriteImage<uint8_t>(0x32F8);
    PokeOffset<uint8_t>(0x32F8, now);
    if ((now & 1) && !(before & 1)) HeldFlaps = PeekOffset<int32_t>(0x0BDC);
    if ((now & 4) && !(before & 4)) HeldGear = PeekOffset<int32_t>(0x0BE8);
}

void MarkBrakeIncrease() {
    PokeOffset<uint8_t>(0x32F9, 0xFF);
    BrakeMarkTick = TickNow ? TickNow : 1;
}

void ClearReceivedEventMarks() {
    if (BrakeMarkTick && TickNow - BrakeMarkTick >= 1000) {
        BrakeMarkTick = 0;
        PokeOffset<uint8_t>(0x32F9, 0);
    }
    if (ExitMarkTick && TickNow - ExitMarkTick >= 20000) {
        ExitMarkTick = 0;
        PokeOffset<uint16_t>(0x330C, PeekOffset<uint16_t>(0x330C) & ~8);
    }
}

void ResetReceivedEvents() {
    HeldFlaps = HeldGear = 0;
    LastBrake[0] = LastBrake[1] = 0;
    BrakeMarkTick = ExitMarkTick = 0;
}
