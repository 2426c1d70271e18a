#include "offsets/actions/offset_actions.h"

#include "controls/control_block.h"
#include "controls/dispatcher/control_offset.h"
#include "lan_server/lan_server.h"
#include "offsets/flights/flight_files.h"
#include "offsets/received/received_events.h"
#include "offsets/simtext/sim_text.h"
#include "offsets/simvars/simvar_hooks.h"
#include "offsets/actions/commands.h"
#include "offsets/actions/flight_controls.h"
#include "offsets/actions/switches.h"
#include "offsets/actions/systems.h"
#include "offsets/actions/wasm_command.h"
#include "lua_host/sound/ipc_sound.h"
#include "weather/commands/nwi_commands.h"
#include "weather/legacy/legacy_weather.h"
#include "weather/observations/read_request.h"
#include "offsets/traffic/ai_deletion.h"
#include "offsets/traffic/ai_traffic.h"
#include "wasm/input_events.h"
#include "wasm/lvar_offsets/lvar_offsets.h"
#include "offsets/traffic/limiter_offsets.h"

namespace {

// A row acts when the write meets any byte of first..last (one byte for most);
// an action that serves several offsets tests each one itself.
struct SpecialRow {
    uint32_t first;
    uint32_t last;
    void (*action)(uint32_t offset, uint32_t size);
};

// Command offsets first, then the systems rows, then the flight controls and
// the switch and failure rows, each in the order they must run.
const SpecialRow SpecialRows[] = {
    {0x7360, 0x7360, FrictionWrite},
    {0x0024, 0x0024, OverlayRequestWrite},
    {0xE069, 0xE06F, TcasOptionsWrite},
    {0xF069, 0xFFFF, TcasOptionsWrite},
    {0x3540, 0x3540, FreezeWrite},
    {0x0B4A, 0x0B4B, ReverserWrite},
    {0x7C50, 0x7C50, WasmCommandWrite},
    {0x3541, 0x3541, TimedFreezeWrite},
    {0x320F, 0x320F, SendKeyRingWrite},
    {0x5100, 0x5100, SimMenuWrite},
    {0x32FA, 0x32FA, MessageWordWrite},
    {0x8480, 0x8480, SecondMessageWordWrite},
    {0x8480, 0x8480, LanMessageAreaWrite},
    {0x2FE0, 0x2FE0, HotkeyMenuWrite},
    {0x29F0, 0x29F0, VirtualButtonWrite},
    {0x333F, 0x3363, VirtualButtonWordsWrite},
    {0x3210, 0x32EF, HotkeyEntryWrite},
    {0x4200, 0x4200, SoundBlockWrite},
    {0xD000, 0xD003, AiInfoRequestWrite},
    {0x3542, 0x3542, AltimeterWrite},
    {0x3F00, 0x3F00, FlightFileWrite},
    {0x0130, 0x0130, FlightPlanOffsetWrite},
    {0x1F80, 0x1F80, InjectTcasEntry},
    {0x2F58, 0x2F58, FuelTransferWrite},
    {0x3126, 0x3126, ViewWrite},
    {0x3109, 0x310B, AxisTimerWrite},
    {0x341A, 0x341A, TimedDisconnectWrite},
    {0x04A0, 0x04A0, TrimTakeOverWrite},
    {0x3100, 0x32FF, KeyOrControlWrite},
    {0x86E0, 0x86E7, TrafficLimiterWrite},
    {0x3110, 0x3110, ControlOffsetWrite},
    {0x9BFD, 0x9BFF, DisplayTextWrite},
    {0x0D70, 0x0D70, MacroCommandWrite},
    {0x05DC, 0x05DC, SlewWrite},
    {0x3400, 0x3400, LogOptionsOffsetWrite},
    {0x3308, 0x3308, CopyToReadWrite},
    {0x32F8, 0x32F8, HoldByteWrite},
    {0x0250, 0x0255, TrafficDensityWrite},
    {0x0280, 0x0D0C, LightsWrite},
    {0x0AEF, 0x0B17, FuelPumpWrite},
    {0x0238, 0x0241, ClockWrite},
    {0x0262, 0x0262, PauseRequestWrite},
    {0x02B2, 0x0B20, EngineSystemsWrite},
    {0x0818, 0x0C1A, SimRateWrite},
    {0x2E04, 0x2E04, MaxBankWrite},
    {0x341C, 0x3424, CabinWrite},
    {0xCC04, 0xCC04, ReadRequestWritten},
    {0xC800, 0xC800, CommandSlotWritten},
    {0xB000, 0xB000, MetarTextWritten},
    {0x04D2, 0x04D4, LegacyWeatherWritten},
    {0x0F1C, 0x0F8E, LegacyWeatherWritten},
    {0x2900, 0x2900, AiCommandWrite},
    {0x28FC, 0x28FC, AiPairCommandWrite},
    {0x0284, 0x0C6C, AdfWrite},
    {0x05D8, 0x0C3E, SlewAndSmokeWrite},
    {0x07B6, 0x2EE0, AutopilotWrite},
    {0x0290, 0x3880, RadioWrite},
    {0x0330, 0x3B98, EngineSwitchWrite},
    {0x0B50, 0x86A0, ApuAndGroundWrite},
    {0x08A2, 0x08A5, SlopeOffsetWrite},
    {0x0BC4, 0x0C01, BrakeRowsWrite},
    {0x088C, 0x0A5B, LeverRowsWrite},
    {0x0BB2, 0x0C06, SurfaceRowsWrite},
    {0x0278, 0x359C, CockpitSwitchWrite},
    {0x2434, 0x337C, PropellerGroupWrite},
    {0x0490, 0x2EC7, TrimRadiansWrite},
    {0x0B62, 0x0B73, FailureWrite},
};

bool Meets(const SpecialRow& row, uint32_t offset, uint32_t size) {
    return offset <= row.last && offset + size > row.first;
}

}  // namespace

void ProcessSpecialOffsetWrite(uint32_t offset, uint32_t size) {
    for (const SpecialRow& row : SpecialRows)
        if (Meets(row, offset, size)) row.action(offset, size);
    if (offset > 0x2EC7) {
        WriteLvarFromOffset(offset);
        WriteInputEventFromOffset(offset);
    }
}
