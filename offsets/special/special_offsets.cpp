#include "offsets/special/special_offsets.h"

#include "controls/control_block.h"
#include "controls/dispatcher/control_offset.h"
#include "offsets/flights/flight_files.h"
#include "offsets/received/received_events.h"
#include "offsets/simtext/sim_text.h"
#include "offsets/simvars/simvar_hooks.h"
#include "weather/commands/nwi_commands.h"
#include "weather/legacy/legacy_weather.h"
#include "weather/observations/read_request.h"
#include "offsets/traffic/ai_deletion.h"
#include "offsets/traffic/ai_traffic.h"

namespace {

// A row acts when the write meets any byte of first..last (one byte for most).
struct SpecialRow {
    uint32_t first;
    uint32_t last;
    void (*action)(uint32_t offset, uint32_t size);
};

// Command offsets first, then the systems rows, each in the order they must run.
const SpecialRow SpecialRows[] = {
    {0xE069, 0xE06F, TcasOptionsWrite},
    {0xF069, 0xFFFF, TcasOptionsWrite},
    {0x5100, 0x5100, SimMenuWrite},
    {0x32FA, 0x32FA, MessageWordWrite},
    {0x8480, 0x8480, SecondMessageWordWrite},
    {0xD000, 0xD003, AiInfoRequestWrite},
    {0x0130, 0x0130, FlightPlanOffsetWrite},
    {0x1F80, 0x1F80, InjectTcasEntry},
    {0x3110, 0x3110, ControlOffsetWrite},
    {0x3400, 0x3400, LogOptionsOffsetWrite},
    {0x32F8, 0x32F8, HoldByteWrite},
    {0xCC04, 0xCC04, ReadRequestWritten},
    {0xC800, 0xC800, CommandSlotWritten},
    {0xB000, 0xB000, MetarTextWritten},
    {0x04D2, 0x04D4, LegacyWeatherWritten},
    {0x0F1C, 0x0F8E, LegacyWeatherWritten},
    {0x2900, 0x2900, AiCommandWrite},
};

bool Meets(const SpecialRow& row, uint32_t offset, uint32_t size) {
    return offset <= row.last && offset + size > row.first;
}

}  // namespace

void ProcessSpecialOffsetWrite(uint32_t offset, uint32_t size) {
    for (const SpecialRow& row : SpecialRows)
        if (Meets(row, offset, size)) row.action(offset, size);
}
