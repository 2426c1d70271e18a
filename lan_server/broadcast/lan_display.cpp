#include "lan_server/broadcast/lan_display.h"

#include <windows.h>

#include <cstring>

#include "core/log.h"
#include "offsets/ipc/offset_images.h"
#include "lua_host/events/event_nodes.h"
#include "offsets/simtext/sim_text.h"

uint32_t DisplayShownMask;

namespace {

constexpr uint32_t AreaStart = 0xB004, AreaSize = 2044;

}  // namespace

void BroadcastDisplayText(const void* record, int menuFlag, int clearFlag) {
    const auto* r = static_cast<const SimTextRecordData*>(record);
    int kind = menuFlag ? 8 : r->type == 512 ? 2 : r->type == 768 ? 4 : 1;
    SignalTextMenuEvents(uint32_t(kind), r);
    // Only the read image: 0xB000 of the write image is the METAR input.
    static_assert(sizeof(SimTextRecordData) >= AreaSize);
    memcpy(OffsetReadImage + AreaStart, record, AreaSize);
    uint32_t tick = GetTickCount();
    memcpy(OffsetReadImage + 0xB000, &tick, 4);
    bool blank = r->text[0] == ' ' && r->text[1] == '\n' && r->text[2] == 0;
    bool clear = clearFlag || r->length == 0 || blank;
    if (clear) DisplayShownMask &= ~uint32_t(kind);
    else DisplayShownMask |= kind;
    if (LogOn(9) || LogOn(47)) LogF("***DISP*** Text/menu type %d %sbroadcast", kind, clear ? "clear " : "");
}

void ClearDisplayBroadcast(int kind) {
    if (!(DisplayShownMask & uint32_t(kind))) return;
    static SimTextRecordData record;
    record = {};
    record.type = kind == 1 ? 1 : kind == 2 ? 512 : kind == 4 ? 768 : 4095;
    BroadcastDisplayText(&record, kind == 8, 1);
    if (LogOn(9) || LogOn(47)) WriteLogLine("***DISP*** Text/menu general clear broadcast");
}

bool DisplayKindShown(int kind) { return (DisplayShownMask & uint32_t(kind)) != 0; }
