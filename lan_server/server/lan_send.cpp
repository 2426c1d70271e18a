// Read areas and the send cycle: each client is sent, paced by the frame
// rate, a block of the bytes that changed in the areas it asked for.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "core/memory.h"
#include "core/timers/ticks.h"
#include "lan_server/lan_server.h"
#include "lan_server/log/lan_log.h"
#include "lan_server/server/lan_state.h"
#include "lan_server/settings/lan_settings.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_frames.h"

uint32_t LanBytesSent;
int LanLastServed;
uint32_t LanRecordsInUse;
uint32_t LanLastCycleTime;

namespace {

// Set for the rest of the run by the first write of 0x8480 (any thread).
std::atomic<bool> SecondMessageAreaUsed;

// A client's areas may hold at most this many bytes (each kept twice).
constexpr uint64_t AreaBytesPerClient = 256 * 1024;

uint64_t AreaBytes(const LanClient& c) {
    uint64_t n = 0;
    for (const LanReadArea* a = c.areas; a; a = a->next) n += a->size;
    return n;
}

LanReadArea* NewArea(uint32_t start, uint32_t request, uint32_t size, bool weather) {
    auto* a = static_cast<LanReadArea*>(MyAllocMem(sizeof(LanReadArea) + 2 * size));
    if (!a) return nullptr;
    LanRecordsInUse++;
    a->start = start;
    a->request = request;
    a->size = size;
    a->force = 1;
    a->weather = weather;
    a->lastSent = reinterpret_cast<uint8_t*>(a + 1);
    a->pendingCopy = a->lastSent + size;
    return a;
}

void FreeArea(LanReadArea* a) {
    MyFree(static_cast<void*>(a));
    LanRecordsInUse--;
}

void AddToList(int client, uint32_t start, uint32_t request, uint32_t size, bool weather) {
    LanClient& c = LanClients[client];
    if (c.areaCount >= LanMaxAreasPerClient) return;
    uint32_t limit = LanAreaLimit();
    uint64_t newEnd = uint64_t(start) + size;
    uint32_t mapping = request - start;
    LanReadArea** link = &c.areas;
    for (LanReadArea* a = *link; a; link = &a->next, a = *link) {
        bool same = a->request - a->start == mapping && a->weather == weather;
        uint64_t end = uint64_t(a->start) + a->size;
        if (same && a->start <= start && end >= newEnd) {
            if (client == 0) a->force = 1;
            else if (a->force == 0) a->force = TickNow ? TickNow : 2;
            return;
        }
        uint64_t joinedEnd = end > newEnd ? end : newEnd;
        uint32_t joinedStart;
        if (a->start > newEnd) break;
        if (a->start >= start) {
            if (!same || joinedEnd - start > limit) break;
            joinedStart = start;
        } else if (end >= start && same) {
            if (joinedEnd - a->start > limit) continue;
            joinedStart = a->start;
        } else {
            continue;
        }
        uint32_t joinedSize = static_cast<uint32_t>(joinedEnd - joinedStart);
        if (AreaBytes(c) + joinedSize - a->size > AreaBytesPerClient) return;
        LanReadArea* j = NewArea(joinedStart, joinedStart + mapping, joinedSize, weather);
        if (!j) return;
        memcpy(j->lastSent + (a->start - joinedStart), a->lastSent, a->size);
        memcpy(j->pendingCopy + (a->start - joinedStart), a->pendingCopy, a->size);
        memset(j->lastSent + (start - joinedStart), 0, size);
        memset(j->pendingCopy + (start - joinedStart), 0, size);
        j->pending = a->pending;
        j->next = a->next;
        *link = j;
        FreeArea(a);
        return;
    }
    if (AreaBytes(c) + size > AreaBytesPerClient) return;
    LanReadArea* n = NewArea(start, request, size, weather);
    if (!n) return;
    n->next = *link;
    if (link == &c.areas) c.nextArea = 0;
    *link = n;
    c.areaCount++;
}

uint32_t AreaCount(const LanClient& c) {
    uint32_t n = 0;
    for (const LanReadArea* a = c.areas; a; a = a->next) n++;
    return n;
}

// A record of size bytes at offset; packed and compacted as the client takes
// them. Returns its length.
uint32_t PutRecord(const LanClient& c, uint8_t* rec, uint32_t offset, const uint8_t* data, uint32_t size) {
    LanPut32(rec, LanRecRead);
    LanPut32(rec + 4, offset);
    LanPut32(rec + 8, size);
    LanPut32(rec + 12, 0);
    uint32_t length = LanRecordHeaderSize + size;
    if (data) memcpy(rec + LanRecordHeaderSize, data, size);
    if (data && (c.caps & 1)) {
        static uint8_t packed[LanBufferData];
        uint32_t p = LanPack(rec + LanRecordHeaderSize, size, packed);
        if (p) {
            LanPut32(rec, LanRecPacked);
            LanPut32(rec + 8, p);
            memcpy(rec + LanRecordHeaderSize, packed, p);
            length = LanRecordHeaderSize + p;
        }
    }
    if ((c.caps & 2) && offset < 0x1000000) length = LanCompactRecord(rec);
    return length;
}

void NoteRecord(LanReadArea* a, uint32_t from, const uint8_t* data, uint32_t size) {
    memcpy(a->pendingCopy + from, data, size);
    a->pending = 1;
}

// The changed pieces of an area: equal fronts skipped, each piece ended
// before a run of more than 16 equal bytes (or by the area's end).
uint32_t ChangedRecords(int client, LanReadArea* a, const uint8_t* source, uint8_t* out) {
    const LanClient& c = LanClients[client];
    uint32_t n = a->size, i = 0, used = 0;
    while (i < n) {
        while (i < n && source[i] == a->lastSent[i]) i++;
        if (i >= n) break;
        uint32_t first = i, j = i;
        while (j < n) {
            if (source[j] != a->lastSent[j]) {
                j++;
                continue;
            }
            uint32_t k = j;
            while (k < n && source[k] == a->lastSent[k]) k++;
            if (k - j > 16 || k == n) break;
            j = k;
        }
        used += PutRecord(c, out + used, a->start + first, source + first, j - first);
        NoteRecord(a, first, source + first, j - first);
        if (LanMonitored(a->start + first, j - first))
            LanMonitorLines(client, false, a->start + first, source + first, j - first);
        i = j;
    }
    return used;
}

}  // namespace

uint32_t LanBlockLimit() { return LanSettingsBlockLimit(); }
uint32_t LanAreaLimit() { return LanBlockLimit() - 27; }

void AddClientReadArea(int client, uint32_t offset, uint32_t size) {
    if (!LanEntryUsed(client)) return;
    LanClient& c = LanClients[client];
    if (client != 0 && c.kind == 2 && !c.noBroadcast && LanOptions.broadcastMode && LanEntryUsed(0)) {
        AddClientReadArea(0, offset, size);
        if (c.sendsSinceIdentity >= 2) return;
    }
    uint32_t start = offset, request = offset;
    bool weather = offset <= 0xFFFFFF && (offset & 0xFF0000) && (offset & 0x9F0000) <= 0x800000;
    if (weather) {
        start = (offset & 0xFFF00000) | 0x40000;
        size = 0;
        uint32_t kind = (offset >> 20) & 15;
        if (kind >= 1 && kind <= 6) PokeOffset<uint16_t>(0x04DC, PeekOffset<uint16_t>(0x04DC) | (1 << (kind - 1)));
    }
    AddToList(client, start, request, size, weather);
    c.areaCount = AreaCount(c);
}

void LanMessageAreaWrite(uint32_t, uint32_t) { SecondMessageAreaUsed = true; }

namespace {

// The bytes an ordinary area is sent from: the read image, except that while
// the second message area (0x8400) is in use an area of at most 256 bytes
// reaching into the first one (0x3380-0x33FF) is sent the second one's bytes,
// copied once so that comparing and sending see the same text.
const uint8_t* AreaSource(const LanReadArea* a) {
    if (a->start >= 0x10000) return nullptr;
    const uint8_t* source = OffsetReadImage + a->start;
    if (SecondMessageAreaUsed && a->size <= 256 && a->start <= 0x33FF && a->start + a->size > 0x3380) {
        static uint8_t snapshot[256];
        memcpy(snapshot, source + 0x5080, a->size);
        return snapshot;
    }
    return source;
}

}  // namespace

uint32_t BuildLanBlock(int client, uint8_t* block) {
    if (client < 0 || client >= LanMaxClients) return 0;
    LanClient& c = LanClients[client];
    c.maxed = false;
    if (!LanEntryUsed(client) || !c.areas || c.sendFailed) return 0;
    uint32_t count = AreaCount(c);
    uint32_t startIndex = c.nextArea;
    if (startIndex >= count) {
        LanLogF("Socket[%d] bad Block = %d", client, int(startIndex));
        startIndex = 0;
    }
    LanReadArea* startArea = c.areas;
    for (uint32_t i = 0; i < startIndex; i++) startArea = startArea->next;
    uint32_t limit = LanBlockLimit(), areaLimit = LanAreaLimit();
    uint8_t* records = block + LanHeaderSize;
    uint32_t used = 0;
    uint32_t index = startIndex;
    LanReadArea* a = startArea;
    bool weatherOn = PeekOffset<uint16_t>(0x04D6) == 0xFADE;
    do {
        uint64_t need = uint64_t(used) + 27 + a->size;
        if ((need > limit && a->size < areaLimit) || need > LanBufferData) {
            c.maxed = true;
            break;
        }
        bool weather = a->weather;
        uint32_t kind = weather ? (a->start >> 20) & 15 : 0;
        uint16_t ownBit = kind >= 1 && kind <= 6 ? uint16_t(1u << (7 + kind)) : 0;
        bool ownPending = ownBit && (c.refreshWord & ownBit);
        if ((c.refreshWord & 0x3F00) && (kind == 7 || ownPending)) a->force = 1;
        bool whole = a->force == 1 || (a->force > 1 && TickNow - a->force > 1000);
        const uint8_t* source = weather ? nullptr : AreaSource(a);
        bool skip = !whole && (weather ? true : !source || memcmp(a->lastSent, source, a->size) == 0);
        if (!skip) {
            uint8_t* out = records + used;
            if (weather) {
                uint32_t data = 0;
                if (weatherOn) {
                    uint32_t room = LanBufferData - LanHeaderSize - used - LanRecordHeaderSize;
                    if (room > 32767) room = 32767;
                    int got = LanWeatherRead(a->request & 0xFFFF0000, room, out + LanRecordHeaderSize, -1);
                    data = got > 0 && uint32_t(got) <= room ? uint32_t(got) : 0;
                    c.refreshWord &= static_cast<uint16_t>(~ownBit);
                }
                LanPut32(out, LanRecRead);
                LanPut32(out + 4, a->request & 0xFFFF0000);
                LanPut32(out + 8, data);
                LanPut32(out + 12, 0);
                uint32_t length = LanRecordHeaderSize + data;
                if ((c.caps & 2) && (a->request & 0xFFFF0000) < 0x1000000) length = LanCompactRecord(out);
                used += length;
            } else if (!source) {
                used += PutRecord(c, out, a->start, nullptr, 0);
            } else if (whole || a->size < 5) {
                used += PutRecord(c, out, a->start, source, a->size);
                NoteRecord(a, 0, source, a->size);
                if (LanMonitored(a->start, a->size)) LanMonitorLines(client, false, a->start, source, a->size);
            } else {
                used += ChangedRecords(client, a, source, out);
            }
        }
        a->force = 0;
        index++;
        a = a->next;
        if (!a) {
            a = c.areas;
            index = 0;
        }
        c.nextArea = index;
    } while (a != startArea);
    if (!c.maxed) c.nextArea = 0;
    if (!used) return 0;
    LanFinishHeader(block, used, c.blockCounter, client == 0 ? 128 : 0);
    c.blockCounter++;
    return used + LanHeaderSize;
}

uint32_t LanClientInterval(int client) {
    const LanClient& c = LanClients[client];
    if (c.slow) return 250;
    uint32_t interval = LanFrameInterval > 0 ? uint32_t(LanFrameInterval) / 2 : 0;
    if (client == 0 && LanOptions.broadcastMode) interval /= 4;
    return interval;
}

namespace {

// Sends all of data; returns the bytes sent and the last error.
int SendAll(const LanClient& c, int client, const uint8_t* data, int length, int* error) {
    int sent = 0, tries = 0;
    *error = 0;
    while (sent < length) {
        int n = (c.kind == 2 || client == 0)
                    ? sendto(c.socket, reinterpret_cast<const char*>(data + sent), length - sent, 0,
                             reinterpret_cast<const sockaddr*>(&c.peer), sizeof c.peer)
                    : send(c.socket, reinterpret_cast<const char*>(data + sent), length - sent, 0);
        if (n == SOCKET_ERROR) {
            *error = WSAGetLastError();
            if (*error == WSAEWOULDBLOCK && LanNetworkThread && ++tries < 51) {
                Sleep(1);
                continue;
            }
            break;
        }
        sent += n;
    }
    return sent;
}

void ClearPending(LanClient& c) {
    for (LanReadArea* a = c.areas; a; a = a->next) a->pending = 0;
}

void CommitPending(LanClient& c) {
    for (LanReadArea* a = c.areas; a; a = a->next)
        if (a->pending) {
            memcpy(a->lastSent, a->pendingCopy, a->size);
            a->pending = 0;
        }
}

// After a send stopped short: false when the client was removed.
bool SendStopped(int client, int error, int sent, int length) {
    LanClient& c = LanClients[client];
    uint32_t now = GetTickCount();
    if (error == WSAEWOULDBLOCK) {
        c.blockedCount++;
        if (LanLogLevelAbove(2) && now - c.blockedReportTime >= 5000) {
            c.blockedReportTime = now;
            LanClientLogF(client, "Retried %d times: sends blocked for over 5 secs! (%d of %d sent), Error=%d",
                          int(c.blockedCount), sent, length, error);
            c.blockedCount = 0;
        }
        if (LanOptions.sendTimeoutMs && now - c.lastCompleteSend > LanOptions.sendTimeoutMs) {
            LanClientLogF(client, "Error %d: sends blocked for too long! Removing client", error);
            RemoveClient(client);
            return false;
        }
    } else if (error >= 10050 && error <= 10054) {
        LanClientLogF(client, "Error %d: client socket disconnected at Client: removing", error);
        RemoveClient(client);
        return false;
    } else {
        if (LanLogLevelAbove(2))
            LanClientLogF(client, "Auto send for %d stopped before sending all data (%d of %d sent), Error=%d", client,
                          sent, length, error);
        c.sendFailed = true;
    }
    if (LanOptions.logDebugSend) LanLogF("WM_MYSEND: Left %d unsent!", length - sent);
    return true;
}

// The rest of a TCP block that went out in part; true when nothing is left.
bool SendRest(int client) {
    LanClient& c = LanClients[client];
    if (!c.txRest) return true;
    int error = 0;
    int sent = SendAll(c, client, c.txRest, int(c.txRestSize), &error);
    if (sent == int(c.txRestSize)) {
        delete[] c.txRest;
        c.txRest = nullptr;
        c.txRestSize = 0;
        c.lastCompleteSend = GetTickCount();
        c.slow = false;
        return true;
    }
    memmove(c.txRest, c.txRest + sent, c.txRestSize - sent);
    c.txRestSize -= sent;
    SendStopped(client, error, sent, int(c.txRestSize) + sent);
    return false;
}

}  // namespace

int SendToClient(int client, int loops, const uint8_t* record1, const uint8_t* record2) {
    if (!LanEntryUsed(client)) return loops;
    LanClient& c = LanClients[client];
    if (!SendRest(client) || !LanEntryUsed(client)) return loops;
    uint8_t* buffer = LanTakeBuffer(255);
    if (!buffer) {
        c.noBufferCount++;
        if (LanOptions.logDebugSend) LanLogF("WM_MYSEND: No buffer for data!");
        if (LanNetworkThread) Sleep(1);
        return loops;
    }
    c.slow = true;
    uint32_t length;
    bool built = !record1;
    if (record1) {
        uint32_t used = 0;
        for (const uint8_t* r : {record1, record2}) {
            if (!r) continue;
            uint32_t n = LanRecordHeaderSize + LanGet32(r + 8);
            if (used + n > LanBufferData - LanHeaderSize) break;
            memcpy(buffer + LanHeaderSize + used, r, n);
            used += n;
        }
        LanFinishHeader(buffer, used, c.blockCounter++, client == 0 ? 128 : 0);
        length = used + LanHeaderSize;
    } else {
        length = BuildLanBlock(client, buffer);
    }
    if (!length) {
        if (LanOptions.logDebugSend) LanLogF("WM_MYSEND: Nothing to send! (j=%d)", client);
        c.slow = false;
        LanReturnBuffer(buffer);
        return loops;
    }
    uint32_t now = GetTickCount();
    c.lastSend = now;
    LanLastServed = client;
    int error = 0;
    int sent = SendAll(c, client, buffer, int(length), &error);
    bool maxed = c.maxed;
    if (sent < int(length)) {
        bool tcpPart = sent > 0 && c.kind != 2 && client != 0;
        if (tcpPart) {
            // The stream must stay whole: the rest goes first next time.
            c.txRestSize = length - sent;
            c.txRest = new uint8_t[c.txRestSize];
            memcpy(c.txRest, buffer + sent, c.txRestSize);
            if (built) CommitPending(c);
        } else if (built) {
            c.blockCounter--;
            ClearPending(c);
        }
        if (!SendStopped(client, error, sent, int(length))) {
            LanReturnBuffer(buffer);
            return loops;
        }
    } else {
        c.frames++;
        c.bytes += length;
        if (built) CommitPending(c);
        c.sendsSinceIdentity++;
        c.lastCompleteSend = now;
        c.slow = false;
        if (LanOptions.logDebug || LanOptions.logDebugSend)
            LanLogF("WM_MYSEND: Sent %d bytes (timectr=%d, i=%d, blocked=%d)", int(length), int(c.blockCounter), client,
                    int(c.blockedCount));
        else if (LanLogLevelAbove(2) && c.blockedCount > 1)
            LanClientLogF(client, "Send ok but needed %d attempts! (%d of %d sent)", int(c.blockedCount), sent, int(length));
        if (LanLogBit(LanLogTxData)) LanDumpBlock(client, buffer, length, false, false);
        c.blockedCount = 0;
    }
    if (LanOptions.showCounts) {
        LanBytesSent += sent > 0 ? sent : 0;
        LanRefreshTitle();
    }
    if (maxed) {
        if (LanNetworkThread) {
            loops += LanClientCount;
            Sleep(1);
        } else {
            LanLastServed = client - 1;
            c.lastSend -= LanClientInterval(client) / 2 + 1;
            if (LanOptions.logDebugSend) LanLogF("WM_MYSEND: Maxed block!");
        }
    } else if (LanNetworkThread) {
        Sleep(1);
    }
    LanReturnBuffer(buffer);
    return loops;
}

namespace {

bool InCycle;

void SendNotices(int client) {
    uint8_t records[2][18];
    uint16_t first, second;
    LanClient& c = LanClients[client];
    if (LanStopping) {
        first = LanOptions.autoShutdown == 1 ? 0xABCD : LanOptions.autoShutdown == -1 ? 0xDCBA : 0xADBC;
        second = 8;
    } else {
        first = c.noticeCount == 0 ? LanClosingWord : 0;
        second = 16;
    }
    uint16_t values[2] = {first, second};
    uint32_t offsets[2] = {0x3320, 0x330C};
    for (int i = 0; i < 2; i++) {
        LanPut32(records[i], LanRecRead);
        LanPut32(records[i] + 4, offsets[i]);
        LanPut32(records[i] + 8, 2);
        LanPut32(records[i] + 12, 0);
        LanPut16(records[i] + 16, values[i]);
    }
    SendToClient(client, 0, records[0], records[1]);
    if (!LanEntryUsed(client)) return;
    if (++c.noticeCount > 5) c.noticeTime = GetTickCount() ? GetTickCount() : 1;
}

}  // namespace

void RunSendCycle() {
    if (LanServicePaused() && !LanStopping) return;
    UpdateTickOffsets();
    uint32_t now = GetTickCount();
    LanLastCycleTime = now;
    bool noticesPending = false;
    if (LanClientCount && !InCycle) {
        InCycle = true;
        int count = LanClientCount;
        int first = (LanLastServed + 1) % count;
        if (first < 0) first += count;
        if (LanOptions.logDebugSend) LanLogF("WM_MYSEND: Looping %d clients, from %d:", count, first);
        bool closing = LanStopping == 1 || LanClosingWord;
        uint32_t soonest = UINT32_MAX;   // ms until a passed-over client is due
        int loops = count;
        for (int n = 0; n < loops && n < 4 * LanMaxClients; n++) {
            int i = (first + n) % count;
            if (!LanEntryUsed(i)) continue;
            LanClient& c = LanClients[i];
            // The broadcast entry carries nothing unless broadcasts are on.
            if (i == 0 && !LanOptions.broadcastMode) continue;
            uint32_t interval = LanClientInterval(i);
            if (LanOptions.broadcastMode && i != 0 && c.kind == 2 && !c.noBroadcast && c.sendsSinceIdentity >= 2 &&
                now - c.lastSend < 5000)
                continue;
            if (!closing) {
                uint32_t since = now - c.lastSend;
                if (since >= interval) loops = SendToClient(i, loops, nullptr, nullptr);
                else if (interval - since < soonest) soonest = interval - since;
                continue;
            }
            if (c.noticeCount > 5) {
                if (now - c.noticeTime >= 5000 && LanStopping != 1) c.noticeCount = 0;
                continue;
            }
            noticesPending = true;
            if (now - c.lastSend >= interval) SendNotices(i);
            if (LanEntryUsed(i) && LanClients[i].noticeCount <= 5) noticesPending = true;
        }
        InCycle = false;
        if (soonest != UINT32_MAX && LanWindowHandle) SetTimer(LanWindowHandle, LanCatchUpTimer, soonest, nullptr);
    }
    if (noticesPending) return;
    if (LanStopping == 1) {
        LanStopping = -1;
        if (LanClientCount)
            LanLogF(LanOptions.autoShutdown ? "Auto-shutdown broadcast!" : "Close signalled to clients");
        LanClosingWord = 0;
    }
}
