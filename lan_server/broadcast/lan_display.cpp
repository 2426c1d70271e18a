#include "lan_server/broadcast/lan_display.h"

#include <windows.h>

#include <cstring>

#include "core/log.h"
#include "lan_server/server/lan_seams.h"
#include "offsets/ipc/offset_images.h"

uint32_t DisplayShownMask;

namespace {

constexpr uint32_t AreaStart = 0xB004, AreaSize = 2044;

uint32_t U32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

}  // namespace

void BroadcastDisplayText(const void* record, uint32_t recordSize, int menuFlag, int clearFlag) {
    const uint8_t* r = static_cast<const uint8_t*>(record);
    uint32_t type = recordSize >= 4 ? U32(r) : 0;
    int kind = menuFlag ? 8 : type == 512 ? 2 : type == 768 ? 4 : 1;
    SignalTextMenuEvents(kind, record);
    // Only the read image: 0xB000 of the write image is the METAR input.
    uint32_t n = recordSize < AreaSize ? recordSize : AreaSize;
    memcpy(OffsetReadImage + AreaStart, r, n);
    memset(OffsetReadImage + AreaStart + n, 0, AreaSize - n);
    uint32_t tick = GetTickCount();
    memcpy(OffsetReadImage + 0xB000, &tick, 4);
    uint32_t length = recordSize >= 16 ? U32(r + 12) : 0;
    bool blank = recordSize >= 19 && r[16] == ' ' && r[17] == '\n' && r[18] == 0;
    bool clear = clearFlag || length == 0 || blank;
    if (clear) DisplayShownMask &= ~uint32_t(kind);
    else DisplayShownMask |= kind;
    if (LogOn(9) || LogOn(47)) LogF("***DISP*** Text/menu type %d %sbroadcast", kind, clear ? "clear " : "");
}

void ClearDisplayBroadcast(int kind) {
    if (!(DisplayShownMask & uint32_t(kind))) return;
    uint8_t record[20] = {};
    uint32_t type = kind == 1 ? 1 : kind == 2 ? 512 : kind == 4 ? 768 : 4095;
    memcpy(record, &type, 4);
    BroadcastDisplayText(record, sizeof record, kind == 8, 1);
    if (LogOn(9) || LogOn(47)) WriteLogLine("***DISP*** Text/menu general clear broadcast");
}

bool DisplayKindShown(int kind) { return (DisplayShownMask & uint32_t(kind)) != 0; }
