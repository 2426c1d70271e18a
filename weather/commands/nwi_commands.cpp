#include "weather/commands/nwi_commands.h"

#include <cstring>

#include "core/log.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "weather/legacy/legacy_weather.h"
#include "weather/log/weather_log.h"
#include "weather/metar/metar_build.h"
#include "weather/observations/observations.h"
#include "weather/record/nwi_record.h"

int GlobalModeSet;
uint32_t LastCustomModeTick, LastGlobalModeTick;
int ThemeCleared;
uint32_t WeatherDynamics;
bool PositionChangeMark;

namespace {

constexpr uint16_t CommandStamp = 0xC824;
constexpr uint16_t MetarTextOffset = 0xB000;
constexpr uint16_t MetarTextEnd = 0xB7D0;   // forced terminator
constexpr int ClearRequestGlobal = 2;
int PendingClear;

const char ClearText[] = "GLOB 000000Z 00000KT&D305NG 100KM CLR 15/07 Q1013";

void SetStatusGlobal() { PokeOffset<uint16_t>(0x04DC, uint16_t((PeekOffset<uint16_t>(0x04DC) & 0xC000) | 0x4000)); }
void SetStatusCustom() { PokeOffset<uint16_t>(0x04DC, uint16_t(PeekOffset<uint16_t>(0x04DC) | 0xC000)); }

void SetModeCustom(uint32_t now) {
    SimConnect_WeatherSetModeCustom(SimConnectHandle);
    SetStatusCustom();
    GlobalModeSet = 0;
    LastCustomModeTick = now;
}

void DynamicsStep(NewWeather* slot) {
    WeatherDynamics = slot->dynamics > 4 ? 4 : slot->dynamics;
    SimConnect_WeatherSetDynamicUpdateRate(SimConnectHandle, WeatherDynamics + 1);
    StampNwiOffset(CommandStamp);
    if (LogOn(1)) LogF("NW_DYNAMICS command, setting weather dynamics = %d", int(WeatherDynamics));
}

void GlobalStep() {
    SetWeatherModeGlobal();
    StampNwiOffset(CommandStamp);
    if (LogOn(1)) WriteLogLine("NW_GLOBAL command, setting weather to global mode");
}

// At most one mode change in 5 s, so a client repeating NW_SET does not flood
// the simulator with mode changes.
void ModeStep(const NewWeather* slot) {
    uint32_t now = UpdateTickOffsets();
    if (GlobalModeSet == 0) {
        if (now - LastCustomModeTick >= 5000) SetModeCustom(now);
    } else if (memcmp(slot->icao, "GLOB", 4) != 0) {
        SetModeCustom(now);
    } else if (now - LastGlobalModeTick >= 5000) {
        SetWeatherModeGlobal();
    }
}

void SendMetarText(int pending, int seconds) {
    OffsetWriteImage[MetarTextEnd] = 0;
    const char* text = reinterpret_cast<const char*>(OffsetWriteImage + MetarTextOffset);
    if (LogOn(1)) LogF("Setting Metar: \"%s\"", text);
    if (seconds < 0) seconds = pending ? 30 : 0;
    SimConnect_WeatherSetObservation(SimConnectHandle, DWORD(seconds), text);
    StampNwiOffset(CommandStamp);
}

}  // namespace

void SetWeatherModeGlobal() {
    SimConnect_WeatherSetModeGlobal(SimConnectHandle);
    GlobalModeSet = 1;
    SetStatusGlobal();
    LastGlobalModeTick = UpdateTickOffsets();
}

void ProcessNwiCommand(int source) {
    NewWeather* read = NwiRead(NwiCommandSlot);
    NewWeather* written = NwiWrite(NwiCommandSlot);
    // Flags and transition time of the record just written; the flag is
    // used once.
    int seconds = (written->flags & 1) ? written->seconds : -1;
    written->flags &= ~1;
    read->flags &= ~1;
    uint16_t command = 128;
    if (source == 0) {
        memcpy(read, written, sizeof(NewWeather));
        // Bit 7 is ignored, except that it is the whole of command 128 (the text).
        command = read->command;
        if ((command & 0xFF) != 0x80) command &= ~0x80;
        if ((command & 0xFF) != 0 && ThemeCleared) command &= ~0x100;
    }
    int pending = (command & 0x100) ? 1 : 0;
    switch (command & 0xFF) {
    case 0:
        if (pending) {
            if (LogOn(1)) WriteLogLine("NW_ACTIVATE weather command received");
            ThemeCleared = 0;
            PositionChangeMark = false;
        }
        return;
    case 3:
        if (LogOn(1)) WriteLogLine("NW_CLEAR weather command received");
        PendingClear = ClearRequestGlobal;
        ProcessWeatherClear(0);
        return;
    case 4: DynamicsStep(read); return;
    case 5: GlobalStep(); return;
    case 1:
    case 2:
        if ((command & 0xFF) == 1 && read->icao[0] == 0) {
            if (LogOn(1)) WriteLogLine("NW_SET weather command received, null ICAO: auto-Global setting ...");
            read->dynamics = 0;
            DynamicsStep(read);
            ClearWeatherToGlobal(0);
            GlobalStep();
            return;
        }
        if (LogOn(1))
            LogF("%s%s weather command received, ICAO=%.4s", (command & 0xFF) == 1 ? "NW_SET" : "NW_SETEXACT",
                 pending ? "_PENDING" : "", read->icao);
        ModeStep(read);
        LogNewWeather(read, 0);
        BuildMetarFromNwi(read, pending, seconds, -1, 0);
        StampNwiOffset(CommandStamp);
        return;
    case 128: SendMetarText(pending, seconds); return;
    default: return;
    }
}

void ClearWeatherToGlobal(int forceRate) {
    if (forceRate || ClearWeatherDynamics)
        SimConnect_WeatherSetDynamicUpdateRate(SimConnectHandle, ClearWeatherDynamics ? 0 : 1);
    ThemeCleared = 1;
    SimConnect_WeatherSetModeTheme(SimConnectHandle, "");
    SimConnect_WeatherSetModeGlobal(SimConnectHandle);
    if (!SimWeatherModeGlobal) {
        SimConnect_WeatherSetObservation(SimConnectHandle, 0, ClearText);
        SimConnect_WeatherSetModeCustom(SimConnectHandle);
        GlobalModeSet = 0;
        SetStatusCustom();
    } else {
        GlobalModeSet = 1;
        SetStatusGlobal();
    }
}

int ProcessWeatherClear(int firstPass) {
    if (PendingClear != ClearRequestGlobal || firstPass) return 0;
    ClearWeatherToGlobal(0);
    WriteLogLine("NWI weather clear actioned");
    RestoreLegacyWriteBlock();
    WriteLogLine("External weather discarded");
    ResetLegacyMasks();
    PendingClear = 0;
    return 0;
}

void CommandSlotWritten(uint32_t, uint32_t) { ProcessNwiCommand(0); }
void MetarTextWritten(uint32_t, uint32_t) { ProcessNwiCommand(1); }
