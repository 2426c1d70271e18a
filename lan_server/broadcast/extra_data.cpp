#include "lan_server/broadcast/extra_data.h"

#include <winsock2.h>
#include <windows.h>

#include <cstring>

#include "core/memory.h"
#include "core/settings/options.h"
#include "lan_server/lan_server.h"
#include "lan_server/server/lan_state.h"

void ExSendExtraData(uint32_t channel, const void* data, uint32_t size) {
    // Channels 1-6 map to capability bits 2-7; 0 and 31 would hit the packing
    // and compact-header bits, which no client asks extra data with.
    if (channel < 1 || channel > 6) return;
    uint8_t bit = static_cast<uint8_t>(1u << (channel + 1));
    HWND window = LanWindowHandle;
    if (!Lanvexenabled || !window || !size || !data) return;
    if (size > LanBufferData - LanHeaderSize - LanRecordHeaderSize) return;
    bool any = false;
    for (int i = 0; i < LanClientCount && !any; i++) any = LanEntryUsed(i) && (LanClients[i].caps & bit);
    if (!any) return;
    auto* record = static_cast<uint8_t*>(MyAllocMem(size + LanRecordHeaderSize));
    if (!record) return;
    LanRecordsInUse++;
    LanPut32(record, LanRecExtra);
    LanPut32(record + 4, channel);
    LanPut32(record + 8, size);
    LanPut32(record + 12, 0);
    memcpy(record + LanRecordHeaderSize, data, size);
    for (int i = 0; i < LanClientCount; i++)
        if (LanEntryUsed(i) && (LanClients[i].caps & bit))
            PostMessageA(window, WM_EXTRADATA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(record));
    PostMessageA(window, WM_EXTRADATA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(record));
}
