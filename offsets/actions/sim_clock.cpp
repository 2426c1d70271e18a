#include "controls/calibration/calibration.h"
#include "offsets/actions/sim_clock.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "offsets/actions/commands.h"
#include "offsets/actions/operations.h"
#include "offsets/actions/action_common.h"
#include "offsets/actions/systems.h"

namespace {

uint32_t Count;
bool Started;
ClockSyncState Clock;
int ElevatorZeroState = -1;   // undetermined
uint32_t LastAdfTune;

void SyncClock() {
    if (!ClockSync || PeekOffset<uint16_t>(0x0C1A) != 256 || PeekOffset<uint16_t>(0x0264) || PeekOffset<uint16_t>(0x3364))
        return;
    SYSTEMTIME now;
    GetSystemTime(&now);
    int send = ClockSyncStep(Clock, now.wMinute, now.wSecond, PeekOffset<uint8_t>(0x0239), PeekOffset<uint8_t>(0x023A),
                             ClockSyncMins ? ClockSyncMins : 5);
    if (send & 1) SendNamed("CLOCK_MINUTES_SET", now.wMinute);
    if (send & 2) SendNamed("CLOCK_MINUTES_INC", 0);
    if (send & 4) SendNamed("CLOCK_SECONDS_ZERO", 0);
}

void ZeroElevatorOnAltitudeHold() {
    if (!(CalOptions.zeroElevForApAlt >= 0 ? CalOptions.zeroElevForApAlt != 0 : ZeroElevForAPAlt)) return;
    int state = PeekOffset<uint32_t>(0x07BC) && PeekOffset<uint32_t>(0x07D0);
    if (ElevatorZeroState >= 0 && state != ElevatorZeroState) {
        int16_t zero = 0;
        WriteOffsets(0x0BB2, 2, &zero, SourceInternal, false, false);
    }
    ElevatorZeroState = state;
}

void StarterBits() {
    if (PeekOffset<uint16_t>(0x330C) & 1) return;
    auto bit = [](uint16_t word, int n, bool on) {
        uint16_t v = PeekOffset<uint16_t>(word);
        PokeOffset<uint16_t>(word, on ? uint16_t(v | (1 << n)) : uint16_t(v & ~(1 << n)));
    };
    bit(0x0506, 0, PeekOffset<uint16_t>(0x0892) == 1);
    bit(0x0506, 8, PeekOffset<uint16_t>(0x092A) == 1);
    bit(0x0508, 0, PeekOffset<uint16_t>(0x09C2) == 1);
    bit(0x0508, 8, PeekOffset<uint16_t>(0x0A5A) == 1);
}

void AutoTuneAdf() {
    if (!AutoTuneADF || PeekOffset<uint8_t>(0x3108)) return;
    if (PeekOffset<uint16_t>(0x0C1C) >= 50 || TickNow - LastAdfTune < 5000) return;
    LastAdfTune = TickNow;
    uint16_t extension = PeekOffset<uint16_t>(0x0356);
    extension = (extension & 0xF) == 0 ? uint16_t(extension | 5) : uint16_t(extension & ~0xF);
    PokeWriteImage<uint16_t>(0x0356, extension);
    SendNamed("ADF_COMPLETE_SET", int32_t(PackAdfFrequency(PeekOffset<uint16_t>(0x034C), extension)));
}

void TimeText() {
    char text[16];
    snprintf(text, sizeof text, "%02d:%02d:%02d", PeekOffset<uint8_t>(0x0238), PeekOffset<uint8_t>(0x0239),
             PeekOffset<uint8_t>(0x023A));
    memcpy(OffsetReadImage + 0x0C20, text, 9);
}

bool Within(int8_t needle, int limit) { return needle >= -limit && needle <= limit; }

}  // namespace

int ClockSyncStep(ClockSyncState& s, int sysMinute, int sysSecond, int simMinute, int simSecond, int syncMins) {
    int minuteDiff = uint8_t(sysMinute - simMinute);
    bool nearMinute = minuteDiff >= 1 && minuteDiff <= syncMins;
    if (sysSecond != 0 || sysMinute == 59) {
        if (sysSecond != simSecond || nearMinute) {
            s.direction = sysSecond > simSecond ? 1 : -1;
            s.minuteFix = nearMinute;
        } else {
            s = {0, false};
        }
        return 0;
    }
    int send = 0;
    if (s.minuteFix) send = 1 | (s.direction ? 4 : 0);
    else if (s.direction > 0) send = 2 | 4;
    else if (s.direction < 0) send = 4;
    s = {0, false};
    return send;
}

constexpr uint8_t HasDme = 0x10;   // in the NAV flag bytes 0x0C4D and 0x0C70

// Without a localiser or glide slope the station itself stands in for the
// glide slope transmitter: its latitude, longitude and altitude (three i32 of
// the VOR group) go to the glide slope group, where the two receivers' values
// interleave (latitudes from 0x0858, longitudes from 0x0860, altitudes from 0x0868).
static void CopyStationPosition(uint16_t vor, uint16_t glideSlope) {
    for (int k = 0; k < 3; k++)
        PokeOffset<int32_t>(uint16_t(glideSlope + 8 * k), PeekOffset<int32_t>(uint16_t(vor + 4 * k)));
}

uint16_t RadioStatusWord() {
    uint16_t w = 0;
    uint16_t tweaks = PeekOffset<uint16_t>(0x6600);
    if (PeekOffset<uint16_t>(0x0C1C) >= 50) w |= 1 << 3;
    if (PeekOffset<uint16_t>(0x0C14) >= 50) w |= 1 << 11;
    if (PeekOffset<uint16_t>(0x0C62) >= 50) {
        w |= 1 << 2;
        uint8_t flags = PeekOffset<uint8_t>(0x0C70);
        if (flags & HasDme) w |= 1 << 5;
        if (flags & 0xC0)
            w |= 1 << 12;
        else
            CopyStationPosition(0x084C, 0x0858);
    }
    if (PeekOffset<uint16_t>(0x0C52) >= 50) {
        w |= 1 << 1;
        uint8_t flags = PeekOffset<uint8_t>(0x0C4D);
        if (flags & HasDme) w |= 1 << 4;
        if (!(flags & 0xC0)) CopyStationPosition(0x0874, 0x085C);
        if (flags & 0xC0) {
            w |= 1 << 6;
            int8_t gs = PeekOffset<int8_t>(0x0C49), loc = PeekOffset<int8_t>(0x0C48);
            if (PeekOffset<uint32_t>(0x07FC)) {
                if (Within(gs, (tweaks & 0x200) ? 90 : 12) && PeekOffset<uint8_t>(0x0C4C)) w |= 1 << 9;
                if (Within(loc, (tweaks & 0x100) ? 250 : 100)) w |= 1 << 8;
            }
            if (PeekOffset<uint32_t>(0x0800) && (PeekOffset<uint8_t>(0x0C5A) & 0x87) == 0x87 &&
                Within(loc, (tweaks & 0x400) ? 250 : 100))
                w |= (1 << 8) | (1 << 10);
        }
    }
    return w;
}

void SyncSimClock() {
    if (!Started) {
        Started = true;
        PokeOffset<uint16_t>(0x3542, 16211);   // 1013.2 mbar
    }
    SyncClock();
    UpdatePressureAltitude();
    ZeroElevatorOnAltitudeHold();
    Count++;
    if (Count % 8 == 0) {
        ExpireTimedWrites();
        StarterBits();
        AutoTuneAdf();
        PokeOffset<uint16_t>(0x3300, RadioStatusWord());
    }
    if (Count % 16 == 0) TimeText();
}
