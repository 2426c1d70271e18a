#include "offsets/actions/systems.h"

#include <windows.h>

#include <cmath>

#include "controls/calibration/calibration.h"
#include "controls/control_send.h"
#include "core/log.h"
#include "core/settings/options.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_dispatch.h"
#include "offsets/actions/action_common.h"
#include "offsets/actions/switch_rows.h"
#include "simconnect/simconnect.h"

namespace {

const SwitchRow EngineSystems[] = {
    {0x02B2, 2, SendValue, "#65701", nullptr, 0, 0},
    {0x0328, 4, BoolWhenDiffers, "PRESSURIZATION_PRESSURE_DUMP_SWITCH", nullptr, 0, RowLow16},
    {0x0B20, 2, SendBool, "SOUND_SET", nullptr, 0, RowTakeRead},
};
const SwitchRow Rotor[] = {
    {0x0818, 4, SendValue, "AP_ALT_VAR_SET_ENGLISH", nullptr, 0, 0},
    {0x0889, 1, SendValue, "ROTOR_CLUTCH_SWITCH_SET", nullptr, 0, 0},
    {0x0824, 2, SendValue, "ROTOR_LATERAL_TRIM_SET", nullptr, 0, 0},
    {0x0826, 1, SendBool, "ROTOR_GOV_SWITCH_SET", nullptr, 0, 0},
    {0x0BFD, 1, ToggleWhenDiffers, "ANTISKID_BRAKES_TOGGLE", nullptr, 0, 0},
};
const SwitchRow Cabin[] = {
    {0x341C, 1, ToggleWhenDiffers, "CABIN_NO_SMOKING_ALERT_SWITCH_TOGGLE", nullptr, 0, RowTakeRead},
    {0x341D, 1, ToggleWhenDiffers, "CABIN_SEATBELTS_ALERT_SWITCH_TOGGLE", nullptr, 0, RowTakeRead},
    {0x341E, 1, ToggleBits, "HYDRAULIC_SWITCH_TOGGLE", nullptr, 0, RowTakeRead},
    {0x341F, 1, OnElseOff, "CROSS_FEED_OPEN", "CROSS_FEED_OFF", 0, 0},
};
const SwitchRow Slew[] = {
    {0x05D8, 2, OnElseOff, "SMOKE_ON", "SMOKE_OFF", 0, 0},
};
const SwitchRow Autopilot1[] = {
    {0x07B6, 2, ToggleOnOff, "FLY_BY_WIRE_ELAC_TOGGLE", nullptr, 0, RowReadBool},
    {0x07B8, 2, ToggleOnOff, "FLY_BY_WIRE_FAC_TOGGLE", nullptr, 0, RowReadBool},
    {0x07BA, 2, ToggleOnOff, "FLY_BY_WIRE_SEC_TOGGLE", nullptr, 0, RowReadBool},
    {0x07BC, 4, ToggleOnOff, "AP_MASTER", nullptr, 0, RowReadBool},
    {0x07C0, 4, PairWhenDiffers, "AP_WING_LEVELER_ON", "AP_WING_LEVELER_OFF", 0, RowLow16},
    {0x07C4, 4, PairOnOff, "AP_NAV1_HOLD_ON", "AP_NAV1_HOLD_OFF", 0, RowReadBool},
    {0x07C8, 4, PairOnOff, "AP_PANEL_HEADING_ON", "AP_PANEL_HEADING_OFF", 0, RowReadBool},
};
const SwitchRow Autopilot2[] = {
    {0x07D0, 4, PairOnOff, "AP_PANEL_ALTITUDE_ON", "AP_PANEL_ALTITUDE_OFF", 0, RowReadBool},
};
const SwitchRow Autopilot3[] = {
    {0x07D8, 4, PairOnOff, "AP_ATT_HOLD_ON", "AP_ATT_HOLD_OFF", 0, RowReadBool},
    {0x07DC, 4, OnElseOff, "AP_PANEL_SPEED_ON", "AP_PANEL_SPEED_OFF", 0, 0},
    {0x07E2, 2, SendValue, "AP_SPD_VAR_SET", nullptr, 0, 0},
    {0x07E4, 4, OnElseOff, "AP_PANEL_MACH_ON", "AP_PANEL_MACH_OFF", 0, 0},
};
const SwitchRow Autopilot4[] = {
    {0x07EC, 4, PairOnOff, "AP_PANEL_VS_ON", "AP_PANEL_VS_OFF", 0, RowReadBool},
    {0x07F4, 4, ToggleOnOff, "AP_N1_HOLD", nullptr, 0, 0},
};
const SwitchRow Autopilot5[] = {
    {0x0808, 4, PairOnOff, "YAW_DAMPER_ON", "YAW_DAMPER_OFF", 0, RowReadBool},
    {0x080C, 4, ToggleOnOff, "AUTO_THROTTLE_TO_GA", nullptr, 0, RowReadBool},
    {0x0810, 4, ToggleOnOff, "AUTO_THROTTLE_ARM", nullptr, 0, RowReadBool},
    {0x2EE0, 4, ToggleOnOff, "TOGGLE_FLIGHT_DIRECTOR", nullptr, 0, RowTakeRead},
};
const SwitchRow Radios[] = {
    {0x0378, 2, SendValue, "DME_SELECT", nullptr, 0, 0},
    {0x034E, 2, SendValue, "COM_RADIO_SET", nullptr, 0, 0},
    {0x0350, 2, SendValue, "NAV1_RADIO_SET", nullptr, 0, 0},
    {0x0352, 2, SendValue, "NAV2_RADIO_SET", nullptr, 0, 0},
    {0x0354, 2, SendValue, "XPNDR_SET", nullptr, 0, 0},
};
const SwitchRow Radios2[] = {
    {0x02FC, 4, SendValue, "VS_SLOT_INDEX_SET", nullptr, 0, 0},
    {0x0298, 4, SendValue, "SPEED_SLOT_INDEX_SET", nullptr, 0, 0},
    {0x05C4, 4, SendValue, "COM_RADIO_SET_HZ", nullptr, 0, 0},
    {0x05C8, 4, SendValue, "COM2_RADIO_SET_HZ", nullptr, 0, 0},
    {0x05CC, 4, SendValue, "COM_STBY_RADIO_SET_HZ", nullptr, 0, 0},
    {0x05D0, 4, SendValue, "COM2_STBY_RADIO_SET_HZ", nullptr, 0, 0},
    {0x0C4E, 2, SendValue, "VOR1_SET", nullptr, 0, 0},
    {0x0C5E, 2, SendValue, "VOR2_SET", nullptr, 0, 0},
    {0x0AF8, 2, SendValue, "FUEL_SELECTOR_SET", nullptr, 0, 0},
    {0x2054, 4, SendValue, "FUEL_SELECTOR_SET", nullptr, 0, RowLow16},
    {0x2154, 4, SendValue, "FUEL_SELECTOR_2_SET", nullptr, 0, RowLow16},
    {0x2254, 4, SendValue, "FUEL_SELECTOR_3_SET", nullptr, 0, RowLow16},
    {0x2354, 4, SendValue, "FUEL_SELECTOR_4_SET", nullptr, 0, RowLow16},
    {0x3880, 4, SendValue, "FUEL_SELECTOR_SET", nullptr, 0, RowLow16},
    {0x37C0, 4, SendValue, "FUEL_SELECTOR_2_SET", nullptr, 0, RowLow16},
    {0x3700, 4, SendValue, "FUEL_SELECTOR_3_SET", nullptr, 0, RowLow16},
    {0x3640, 4, SendValue, "FUEL_SELECTOR_4_SET", nullptr, 0, RowLow16},
};
const SwitchRow EngineSwitches[] = {
    {0x3B78, 4, ToggleOnOff, "TOGGLE_ALTERNATOR1", nullptr, 0, RowTakeRead},
    {0x3AB8, 4, ToggleOnOff, "TOGGLE_ALTERNATOR2", nullptr, 0, RowTakeRead},
    {0x39F8, 4, ToggleOnOff, "TOGGLE_ALTERNATOR3", nullptr, 0, RowTakeRead},
    {0x3938, 4, ToggleOnOff, "TOGGLE_ALTERNATOR4", nullptr, 0, RowTakeRead},
    {0x3B98, 4, ToggleOnOff, "TOGGLE_ELECT_FUEL_PUMP1", nullptr, 0, RowTakeRead},
    {0x3AD8, 4, ToggleOnOff, "TOGGLE_ELECT_FUEL_PUMP2", nullptr, 0, RowTakeRead},
    {0x3A18, 4, ToggleOnOff, "TOGGLE_ELECT_FUEL_PUMP3", nullptr, 0, RowTakeRead},
    {0x3958, 4, ToggleOnOff, "TOGGLE_ELECT_FUEL_PUMP4", nullptr, 0, RowTakeRead},
    {0x0330, 2, SendValue, "KOHLSMAN_SET", nullptr, 0, 0},
};
const SwitchRow AntiIce[] = {
    {0x08B2, 2, SendBool, "ANTI_ICE_SET_ENG1", nullptr, 0, 0},
    {0x094A, 2, SendBool, "ANTI_ICE_SET_ENG2", nullptr, 0, 0},
    {0x09E2, 2, SendBool, "ANTI_ICE_SET_ENG3", nullptr, 0, 0},
    {0x0A7A, 2, SendBool, "ANTI_ICE_SET_ENG4", nullptr, 0, 0},
    {0x337D, 1, ToggleOnOff, "TOGGLE_STRUCTURAL_DEICE", nullptr, 0, 0},
};
const SwitchRow Apu[] = {
    {0x0B51, 1, SendBool, "APU_GENERATOR_SWITCH_SET", nullptr, 0, 0},
    {0x0B58, 4, OnElseOff, "APU_STARTER", "APU_OFF_SWITCH", 0, 0},
};
const SwitchRow Tug[] = {
    {0x31F8, 4, SendValue, "KEY_TUG_HEADING", nullptr, 0, 0},
    {0x31FC, 4, SendValue, "KEY_TUG_SPEED", nullptr, 0, 0},
};

const uint16_t Pumps[16] = {0x0B03, 0x0B05, 0x0B07, 0x0B09, 0x0B0B, 0x0B11, 0x0B13, 0x0B15,
                            0x0B17, 0x0AEF, 0x0AF1, 0x0AF3, 0x0AF7, 0x0AFB, 0x0AFD, 0x0AFF};

int32_t Word(uint32_t offset) { return int16_t(Written(offset, 2)); }

// Autopilot "approach" part of the glide slope rows.
void ApproachHold() {
    if (!Written(0x0800, 4)) {
        SendNamed("AP_APR_HOLD_OFF", 0);
        SendNamed("AP_LOC_HOLD_OFF", 0);
        if (Written(0x07C4, 4)) SendNamed("AP_NAV1_HOLD_ON", 0);
    } else if (!Previous(0x0800, 4)) {
        SendNamed("AP_LOC_HOLD_ON", 0);
        PokeOffset<uint32_t>(0x0800, 1);
    }
}

// Descending in vertical speed hold, with the PM option: the altitude target goes to 0 first.
bool PmDescent(int32_t vs) {
    return FiddleAppAltForPM && PeekOffset<uint16_t>(0x0500) && (PeekOffset<uint8_t>(0x04F0) & 0x10) &&
           Written(0x07EC, 4) && vs < 0;
}

}  // namespace

void CopyToReadWrite(uint32_t offset, uint32_t size) {
    if (Covers(offset, size, 0x3308)) TakeWritten(0x3308, 2);
}

void TrafficDensityWrite(uint32_t offset, uint32_t size) {
    static const uint16_t at[5] = {0x0250, 0x0251, 0x0252, 0x0254, 0x0255};
    for (int i = 0; i < 5; i++)
        if (Covers(offset, size, at[i])) PostMessageA(InternalWindowHandle, WM_SENDCONTROL, 1074 + i, OffsetWriteImage[at[i]]);
}

void LightsWrite(uint32_t offset, uint32_t size) {
    // The old switch bytes each drive a set of lights of the word.
    static const struct {
        uint16_t at;
        uint16_t bits;
    } switches[3] = {{0x0280, 0x00A9}, {0x0281, 0x0012}, {0x028C, 0x0004}};
    static const char* const toggles[10] = {"TOGGLE_NAV_LIGHTS", "TOGGLE_BEACON_LIGHTS", "LANDING_LIGHTS_TOGGLE",
                                            "TOGGLE_TAXI_LIGHTS", "STROBES_TOGGLE", "PANEL_LIGHTS_SET",
                                            "TOGGLE_RECOGNITION_LIGHTS", "TOGGLE_WING_LIGHTS", "TOGGLE_LOGO_LIGHTS",
                                            "TOGGLE_CABIN_LIGHTS"};
    bool word = Covers(offset, size, 0x0D0C);
    bool any = word;
    for (const auto& s : switches) any = any || Covers(offset, size, s.at);
    if (!any) return;
    uint16_t was = uint16_t(Previous(0x0D0C, 2));
    uint16_t now = word ? uint16_t(Written(0x0D0C, 2)) : was;
    // Only the light bytes and the word change hands here: the rest of the
    // write is still compared by the rows after this one.
    for (const auto& s : switches) {
        if (!Covers(offset, size, s.at) || OffsetWriteImage[s.at] == OffsetReadImage[s.at]) continue;
        now = OffsetWriteImage[s.at] ? uint16_t(now | s.bits) : uint16_t(now & ~s.bits);
        TakeWritten(s.at, 1);
    }
    PokeOffset<uint16_t>(0x0D0C, now);
    PokeWriteImage<uint16_t>(0x0D0C, now);
    uint16_t changed = uint16_t(now ^ was);
    for (int bit = 0; bit < 10; bit++) {
        if (!(changed & (1 << bit))) continue;
        int32_t parameter = bit == 1 ? 1 : bit == 5 ? (now >> 5) & 1 : 0;
        SendNamed(toggles[bit], parameter);
    }
}

void FuelPumpWrite(uint32_t offset, uint32_t size) {
    for (int i = 0; i < 16; i++)
        if (Covers(offset, size, Pumps[i]))
            SendNamed(OffsetWriteImage[Pumps[i]] ? "FUELSYSTEM_PUMP_ON" : "FUELSYSTEM_PUMP_OFF", i + 1);
}

void ClockWrite(uint32_t offset, uint32_t size) {
    struct ClockByte {
        uint16_t at;
        const char* control;
    };
    static const ClockByte local[3] = {{0x0238, "CLOCK_HOURS_SET"}, {0x0239, "CLOCK_MINUTES_SET"}, {0x023A, "CLOCK_SECONDS_ZERO"}};
    for (const ClockByte& b : local) {
        if (!Covers(offset, size, b.at) || !Differs(b.at, 1)) continue;
        uint8_t v = OffsetWriteImage[b.at];
        if (b.at != 0x023A || v < 10) SendNamed(b.control, v);
        TakeWritten(b.at, 1);
    }
    if (Covers(offset, size, 0x023B) && Differs(0x023B, 1)) {
        uint8_t now = OffsetWriteImage[0x023B], was = OffsetReadImage[0x023B];
        if (LogOn(61)) LogF("Sending HOURS_SET: HH = %02d->%02d", now, was);
        SendNamed("ZULU_HOURS_SET", now);
        TakeWritten(0x023B, 1);
    }
    if (Covers(offset, size, 0x023C) && Differs(0x023C, 1)) {
        uint8_t now = OffsetWriteImage[0x023C], was = OffsetReadImage[0x023C];
        TakeWritten(0x023C, 1);
        // The running clock's own next minute is not echoed back to the simulator.
        int step = (int(was) - int(now) + 60) % 60;
        if (step >= 2 && step <= 58) {
            if (LogOn(61)) LogF("Sending MINUTES_SET: MM = %02d->%02d", now, was);
            SendNamed("ZULU_MINUTES_SET", now);
        }
    }
    if (Covers(offset, size, 0x023E) && Differs(0x023E, 2)) {
        TakeWritten(0x023E, 2);
        SendNamed("ZULU_DAY_SET", Written(0x023E, 2));
    }
    if (Covers(offset, size, 0x0240) && Differs(0x0240, 2)) {
        TakeWritten(0x0240, 2);
        SendNamed("ZULU_YEAR_SET", Written(0x0240, 2));
    }
}

void PauseRequestWrite(uint32_t offset, uint32_t size) {
    if (!Covers(offset, size, 0x0262)) return;
    uint16_t v = uint16_t(Written(0x0262, 2));
    // While the simulator's own pause toggle is being followed, a client's request waits.
    if (v == 0xF00D || PauseToggleState) return;
    uint16_t shown = PeekOffset<uint16_t>(0x0264);
    if ((v ^ shown) & 8) SendNamed((v & 8) ? "PAUSE_ON" : "PAUSE_OFF", 0);
    if ((v ^ shown) & 1) SendNamed("PAUSE_SET", v & 1);
    TakeWritten(0x0262, 2);
}

void EngineSystemsWrite(uint32_t offset, uint32_t size) {
    RunSwitchRows(EngineSystems, offset, size);
}

int SimRateSteps(uint32_t r, uint32_t w) {
    // A rate that reads 0 (no frames yet) could never reach w: at most 16 steps.
    int steps = 0;
    while (w < r && steps > -16) {
        steps--;
        r /= 2;
    }
    while (r < w && steps < 16) {
        steps++;
        r = r ? r * 2 : 1;
    }
    return steps;
}

void SimRateWrite(uint32_t offset, uint32_t size) {
    if (Covers(offset, size, 0x0C1A)) {
        int steps = SimRateSteps(Previous(0x0C1A, 2), Written(0x0C1A, 2));
        for (int i = 0; i < (steps < 0 ? -steps : steps); i++) SendNamed(steps < 0 ? "SIM_RATE_DECR" : "SIM_RATE_INCR", 0);
    }
    RunSwitchRows(Rotor, offset, size);
    if (Covers(offset, size, 0x0822) && Written(0x0822, 2)) SendNamed("ROTOR_BRAKE", 0);
}

void MaxBankWrite(uint32_t offset, uint32_t size) {
    if (!Covers(offset, size, 0x2E04)) return;
    int64_t d = int64_t(int32_t(Written(0x2E04, 4))) - int32_t(Previous(0x2E04, 4));
    if (!d) return;
    // No bank beyond 60 degrees either way: a wild value must not send billions.
    int64_t m = d < 0 ? -d : d;
    if (m > 60) m = 60;
    int64_t times = (m - 1) / 5 + 1;
    for (int64_t i = 0; i < times; i++) SendNamed(d < 0 ? "AP_MAX_BANK_DEC" : "AP_MAX_BANK_INC", 0);
}

void CabinWrite(uint32_t offset, uint32_t size) {
    if (Covers(offset, size, 0x3424)) {
        uint8_t c = OffsetWriteImage[0x3424] ^ OffsetReadImage[0x3424];
        if (c & 0x0F)
            for (int n = 0; n < 8; n++)
                if (c & (1 << n)) SendNamed("TOGGLE_AIRCRAFT_EXIT_FAST", n + 1);
    }
    RunSwitchRows(Cabin, offset, size);
}

uint32_t PackAdfFrequency(uint16_t main, uint16_t extension) {
    return (((uint32_t(main) << 4) | (extension & 0xF)) << 12) | ((uint32_t(extension) & 0xF00) << 20);
}

void AdfWrite(uint32_t offset, uint32_t size) {
    struct AdfPair {
        uint16_t main, extension;
        const char* control;
    };
    static const AdfPair pairs[4] = {{0x034C, 0x0356, "ADF_COMPLETE_SET"},
                                     {0x02D4, 0x02D6, "ADF2_COMPLETE_SET"},
                                     {0x0284, 0x0286, "ADF_STBY_SET"},
                                     {0x0288, 0x028A, "ADF2_STBY_SET"}};
    for (const AdfPair& p : pairs)
        if (Covers(offset, size, p.main) || Covers(offset, size, p.extension))
            SendNamed(p.control, int32_t(PackAdfFrequency(uint16_t(Written(p.main, 2)), uint16_t(Written(p.extension, 2)))));
    if (Covers(offset, size, 0x02FB) && ((OffsetWriteImage[0x02FB] ^ OffsetReadImage[0x02FB]) & 1))
        SendNamed("RADIO_ADF2_IDENT_SET", OffsetWriteImage[0x02FB] & 1);
    if (Covers(offset, size, 0x0C6C)) SendNamed("ADF_CARD_SET", Word(0x0C6C));
}

void SlewAndSmokeWrite(uint32_t offset, uint32_t size) {
    RunSwitchRows(Slew, offset, size);
    if (Covers(offset, size, 0x0C3E)) {
        double d = (double(int16_t(Written(0x0C3E, 2))) - int16_t(Previous(0x0C3E, 2))) * 360.0 / 65536.0;
        SendNamed("GYRO_DRIFT_SET", int32_t(std::lround(d)));
        UndoWritten(0x0C3E, 2);
    }
    struct SlewAxis {
        uint16_t at;
        uint8_t size;
        const char* control;
        int32_t scale, bias;
    };
    static const SlewAxis axes[6] = {{0x05EB, 1, "AXIS_SLEW_AHEAD_SET", -256, 0},
                                     {0x05ED, 1, "AXIS_SLEW_SIDEWAYS_SET", -256, 0},
                                     {0x05E6, 2, "AXIS_SLEW_HEADING_SET", 40, 0},
                                     {0x05E8, 2, "AXIS_SLEW_ALT_SET", 3, -16384},
                                     {0x05E4, 2, "AXIS_SLEW_BANK_SET", 6, 0},
                                     {0x05EE, 2, "AXIS_SLEW_PITCH_SET", 1, -16384}};
    for (const SlewAxis& a : axes) {
        if (!Covers(offset, size, a.at)) continue;
        int32_t v = a.size == 1 ? int8_t(OffsetWriteImage[a.at]) : int16_t(Written(a.at, 2));
        SendNamed(a.control, (v + a.bias) * a.scale);
        TakeWritten(a.at, a.size);
    }
}

void AutopilotWrite(uint32_t offset, uint32_t size) {
    RunSwitchRows(Autopilot1, offset, size);
    if (Covers(offset, size, 0x07CC) && Differs(0x07CC, 2))
        SendNamed("HEADING_BUG_SET", int32_t((Written(0x07CC, 2) * 360 + 0x8000) >> 16));
    RunSwitchRows(Autopilot2, offset, size);
    if (Covers(offset, size, 0x07D4) && Covers(offset, size, 0x07D6)) {
        if (PmDescent(int16_t(Written(0x07F2, 2)))) {
            SendNamed("AP_ALT_VAR_SET_ENGLISH", 0);
        } else if (Differs(0x07D4, 4)) {
            double feet = double(Written(0x07D4, 4)) * 3.28084 / 65536.0;
            SendNamed("AP_ALT_VAR_SET_ENGLISH", int32_t(feet > 99900 ? 99900 : feet));
        }
    }
    RunSwitchRows(Autopilot3, offset, size);
    if (Covers(offset, size, 0x07E8) && !(FiddleMachForPM && PeekOffset<uint16_t>(0x0500) && !(PeekOffset<uint16_t>(0x0500) & 1)))
        SendNamed("AP_MACH_VAR_SET", int32_t((uint64_t(Written(0x07E8, 4)) * 100 + 0x8000) >> 16));
    RunSwitchRows(Autopilot4, offset, size);
    if (Covers(offset, size, 0x07FA)) SendNamed("AP_N1_REF_SET", int32_t(Written(0x07FA, 2) * 100.0 / 16384 + 0.5));
    if (Covers(offset, size, 0x07F2) && Differs(0x07F2, 2)) {
        int32_t vs = int16_t(Written(0x07F2, 2));
        if (PmDescent(vs)) SendNamed("AP_ALT_VAR_SET_ENGLISH", 0);
        SendNamed("AP_VS_VAR_SET_ENGLISH", vs);
    }
    if (Covers(offset, size, 0x07FC) || Covers(offset, size, 0x0800)) {
        if (!Written(0x07FC, 4)) {
            ApproachHold();
        } else if (!Previous(0x07FC, 4)) {
            SendNamed("AP_APR_HOLD_ON", 0);
            PokeOffset<uint32_t>(0x07FC, 1);
        } else if (Written(0x0800, 4)) {
            ApproachHold();
        }
    }
    if (Covers(offset, size, 0x0804) && OnOffDiffers(0x0804, 4)) {
        bool on = Written(0x0804, 4) != 0;
        SendNamed(on ? "AP_BC_HOLD_ON" : "AP_BC_HOLD_OFF", 0);
        PokeOffset<uint32_t>(0x0804, on);
        PokeWriteImage<uint32_t>(0x0804, on);
        if (Written(0x07C4, 4)) SendNamed("AP_NAV1_HOLD_ON", 0);
    }
    RunSwitchRows(Autopilot5, offset, size);
}

void RadioWrite(uint32_t offset, uint32_t size) {
    RunSwitchRows(Radios, offset, size);
    if (Covers(offset, size, 0x0290)) {
        SendNamed("ALTITUDE_SLOT_INDEX_SET", int32_t(Written(0x0290, 4)));
        SendNamed("ALTITUDE_SLOT_INDEX_SET", int32_t(Written(0x0290, 4)));
    }
    RunSwitchRows(Radios2, offset, size);
}

void EngineSwitchWrite(uint32_t offset, uint32_t size) {
    RunSwitchRows(EngineSwitches, offset, size);
    if (Covers(offset, size, 0x3125)) {
        static const char* const pumps[4] = {"TOGGLE_ELECT_FUEL_PUMP1", "TOGGLE_ELECT_FUEL_PUMP2", "TOGGLE_ELECT_FUEL_PUMP3",
                                             "TOGGLE_ELECT_FUEL_PUMP4"};
        uint8_t c = OffsetWriteImage[0x3125] ^ OffsetReadImage[0x3125];
        for (int bit = 0; bit < 4; bit++)
            if (c & (1 << bit)) SendNamed(pumps[bit], 0);
    }
    RunSwitchRows(AntiIce, offset, size);
}

void SlopeOffsetWrite(uint32_t offset, uint32_t size) {
    static const int axes[4] = {AxAileron, AxElevator, AxRudder, AxSteeringTiller};
    for (int k = 0; k < 4; k++)
        if (Covers(offset, size, 0x08A2 + k)) SetAxisSlope(axes[k], int8_t(OffsetWriteImage[0x08A2 + k]));
}

void ApuAndGroundWrite(uint32_t offset, uint32_t size) {
    if (Covers(offset, size, 0x2F80) && Differs(0x2F80, 1)) {
        uint8_t v = OffsetWriteImage[0x2F80];
        SendNamed("SET_AUTOBRAKE_CONTROL", v > 6 ? 6 : v);
    }
    if (Covers(offset, size, 0x0B50)) {
        int now = OffsetWriteImage[0x0B50] > 4 ? 4 : OffsetWriteImage[0x0B50];
        int d = now - OffsetReadImage[0x0B50];
        for (int i = 0; i < (d < 0 ? -d : d); i++)
            SendNamed(d < 0 ? "BLEED_AIR_SOURCE_CONTROL_DEC" : "BLEED_AIR_SOURCE_CONTROL_INC", 0);
    }
    RunSwitchRows(Apu, offset, size);
    if (Covers(offset, size, 0x31F4) && Differs(0x31F4, 1)) {
        uint8_t now = OffsetWriteImage[0x31F4], was = OffsetReadImage[0x31F4];
        ExSendEvent(100001, 0, -2);   // the sequence is sent as one
        SendNamed("TOGGLE_PUSHBACK", 0);
        if (now != 3 && was != 3) SendNamed("TOGGLE_PUSHBACK", 0);
        if (now == 1) SendNamed("SELECT_1", 0);
        if (now == 2) SendNamed("SELECT_2", 0);
        ExSendEvent(100002, 0, -2);
    }
    RunSwitchRows(Tug, offset, size);
    if (Covers(offset, size, 0x8670)) {
        PokeOffset<uint8_t>(0x867C, 0);
        WriteLogLine("**** SimConnect_RequestGroundInfo function not available in MSFS SimConnect API ***");
        // The area is not copied back after the write: the client reads the answer here.
        PokeWriteImage<float>(0x8670, -1000.0f);
        PokeOffset<float>(0x8670, -1000.0f);
    }
    if (Covers(offset, size, 0x86A0)) {
        if (OffsetWriteImage[0x8680] == 0) {
            float f[6];
            for (int i = 0; i < 6; i++) f[i] = PeekWriteImage<float>(uint16_t(0x86A0 + 4 * i));
            if (SimConnectHandle) SimConnect_CameraSetRelative6DOF(SimConnectHandle, f[0], f[1], f[2], f[3], f[4], f[5]);
        } else {
            PokeWriteImage<uint8_t>(0x867F, 0);
            PokeOffset<uint8_t>(0x867F, 0);
            WriteLogLine("**** SimConnect_CameraSetRelative6DofByName function not available in MSFS SimConnect API ***");
        }
    }
}
