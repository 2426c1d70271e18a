// The records of received blocks: read requests become read areas, writes go
// to the offsets, identities name the client, extra data goes to the PFC
// driver, special requests are logged.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "controls/buttons/button_scan.h"
#include "core/addon_dlls.h"
#include "core/log.h"
#include "core/timers/ticks.h"
#include "lan_server/lan_server.h"
#include "lan_server/log/lan_log.h"
#include "lan_server/server/lan_state.h"
#include "lan_server/settings/lan_settings.h"
#include "lan_server/writes/lan_client_write.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"

namespace {

uint8_t WeatherScratch[32768];
bool AnyClientWithoutVersion;

bool WeatherEnabled() { return PeekOffset<uint16_t>(0x04D6) == 0xFADE; }

void ReadRequest(int client, uint32_t type, uint32_t offset, uint32_t size, uint8_t* space) {
    LanClient& c = LanClients[client];
    if (type == LanRecReadPacking) c.caps |= 1;
    if (type == LanRecReadCompact) c.caps |= 2;
    if (LanWeatherWord(offset) && WeatherEnabled()) {
        // The answer is not used: the request only starts the weather side.
        uint32_t room = size < sizeof WeatherScratch ? size : sizeof WeatherScratch;
        LanWeatherRead(offset, room, space ? space : WeatherScratch, 0);
    }
    LanLogRecord(false, offset, size, nullptr);
    if (offset < 0x10000) {
        // Nothing beyond the offset area can be read.
        uint64_t end = uint64_t(offset) + size;
        if (end > 0x10000) size = 0x10000 - offset;
    }
    uint32_t piece = LanAreaLimit();
    uint32_t done = 0;
    do {
        uint32_t n = size - done < piece ? size - done : piece;
        AddClientReadArea(client, offset + done, n);
        done += n;
    } while (done < size && LanEntryUsed(client) && c.areaCount < LanMaxAreasPerClient);
}

// GUI-thread side of a client write when the server runs on its own thread.
struct WriteRequest {
    uint32_t offset, size;
    const uint8_t* data;
    int client;
};

void ApplyWrite(int client, uint32_t offset, uint32_t size, const uint8_t* data) {
    if (LanNetworkThread && LanGuiWindow) {
        WriteRequest w{offset, size, data, client};
        SendMessageA(LanGuiWindow, WM_USER + 1, 0, reinterpret_cast<LPARAM>(&w));
    } else {
        LanClientWrite(offset, size, data, client);
    }
}

void WriteRecord(int client, uint32_t offset, uint32_t size, const uint8_t* data) {
    LanClient& c = LanClients[client];
    if (LanWeatherWord(offset) && WeatherEnabled()) {
        LanWeatherWrite(offset, size, size ? data : nullptr);
    } else if (offset == 0x8000 && size >= 4) {
        if (c.number) {
            int32_t words[2048];
            uint32_t count = size / 4 < 2048 ? size / 4 : 2048;
            memcpy(words, data, count * 4);
            JoystickValues(c.number, static_cast<int>(count), words);
        }
    } else {
        ApplyWrite(client, offset, size, data);
        if (offset >= 0x4000 && !c.sendFailed && LanEntryUsed(client)) {
            // The client's own bytes are not sent back to it as changes.
            for (LanReadArea* a = c.areas; a; a = a->next) {
                if (a->start != a->request || !a->size) continue;
                uint64_t from = offset > a->start ? offset : a->start;
                uint64_t to = uint64_t(offset) + size < uint64_t(a->start) + a->size ? uint64_t(offset) + size
                                                                                      : uint64_t(a->start) + a->size;
                if (from >= to) continue;
                memcpy(a->lastSent + (from - a->start), data + (from - offset), to - from);
                memcpy(a->pendingCopy + (from - a->start), data + (from - offset), to - from);
            }
        }
    }
    LanLogRecord(true, offset, size, data);
}

// The driver gets a copy of its own, on the GUI thread.
void HandToPfc(const uint8_t* data, uint32_t size) {
    auto* copy = new uint8_t[size];
    memcpy(copy, data, size);
    if (LanNetworkThread && LanGuiWindow) SendMessageA(LanGuiWindow, WM_USER + 2, size, reinterpret_cast<LPARAM>(copy));
    else PfcRemoteData(copy, size);
    delete[] copy;
}

int ClientNumberFor(const char* name) {
    for (int n = 1; n <= 32; n++) {
        char key[8], value[64];
        snprintf(key, sizeof key, "%d", n);
        GetPrivateProfileStringA("ClientNames", key, "", value, sizeof value, IniFilePath);
        if (!value[0]) {
            WritePrivateProfileStringA("ClientNames", key, name, IniFilePath);
            return n;
        }
        if (_stricmp(value, name) == 0) return n;
    }
    return 33;
}

void Identity(int client, const uint8_t* body, uint32_t length) {
    LanClient& c = LanClients[client];
    LanIdentity id = LanParseIdentity(body, length);
    CleanClientName(id.name);
    memcpy(c.name, id.name, sizeof c.name);
    c.sendsSinceIdentity = 0;
    uint16_t version = id.versionGiven ? id.version : 0;
    if (version >= 0x6476) c.caps |= id.caps & 0xFC;
    c.noBroadcast = version < 0x6900;
    auto hex = [](int digit) { return "0123456789ABCDEF"[digit & 15]; };
    char text[160];
    snprintf(text, sizeof text, "Connected to computer \"%s\" running Mirelan version %c.%c%c%c", c.name,
             hex(version >> 12), hex(version >> 8), hex(version >> 4), hex(version));
    LanLogLine(text, true, client, false);
    if (c.kind == 2 && LanOptions.broadcastMode)
        LanLogF(c.noBroadcast ? "   Note: No broadcasts for this UDP Client (Mirelan is earlier than 6.90)"
                              : "   Broadcasts will be used for this UDP Client");
    if (c.caps > 3) {
        uint8_t shown = c.caps & 0xFC;
        LanLogF("Client capabilities: %02X (%s%s%s)", shown, (shown & 4) ? "GPSout" : "",
                (shown & 12) == 12 ? ", " : "", (shown & 8) ? "remote PFC" : "");
    }
    c.number = c.name[0] ? ClientNumberFor(c.name) : 33;
    if (c.number <= 32) LanNumberStats[c.number] = {GetTickCount(), 0, 0};
    if (!id.versionGiven || version == 0) AnyClientWithoutVersion = true;
    uint16_t lowest = PeekOffset<uint16_t>(0x3520);
    if (AnyClientWithoutVersion) PokeOffset<uint16_t>(0x3520, 0);
    else if (lowest == 0 || lowest > version) PokeOffset<uint16_t>(0x3520, version);
}

// The header and whole length of the record at p (64-bit, from its own
// position); false when its header does not fit.
bool RecordLength(uint32_t type, const uint8_t* p, uint64_t left, uint64_t* length) {
    switch (type) {
    case LanRecRead:
        if (left < 16) return false;
        *length = 16 + uint64_t(LanGet32(p + 8));
        return true;
    case LanRecReadNoSpace: case LanRecReadPacking: case LanRecReadCompact:
        *length = 16;
        return left >= 16;
    case LanRecWrite:
        if (left < 12) return false;
        *length = 12 + uint64_t(LanGet32(p + 8));
        return true;
    case LanRecIdentity:
        if (left < 8) return false;
        *length = 8 + uint64_t(LanGet32(p + 4));
        return true;
    case LanRecExtra: case LanRecSpecial:
        if (left < 16) return false;
        *length = 16 + uint64_t(LanGet32(p + 8));
        return true;
    default:
        return false;
    }
}

bool KnownType(uint32_t type) {
    switch (type) {
    case LanRecRead: case LanRecReadNoSpace: case LanRecReadPacking: case LanRecReadCompact:
    case LanRecWrite: case LanRecIdentity: case LanRecExtra: case LanRecSpecial:
        return true;
    default:
        return false;
    }
}

void SumFailure(int client, const uint8_t* buffer, uint32_t length, uint32_t blockLength) {
    LanSumFails++;
    if (LanOptions.logDebug) LanLogRawF("ProcessRq: zero size or sumfail! (SumFails now = %d)\r\n", int(LanSumFails));
    char who[48], text[200];
    LanClientAddress(client, who, sizeof who);
    snprintf(text, sizeof text, "**** ERROR! Sumcheck or length fails on received block (%s), len=%d (time=%d)", who,
             int(blockLength), int(GetTickCount() - LanStartTick));
    LanLogLine(text, false, -1, false);
    if (LanLogBit(LanLogRxErrors)) LanDumpBlock(client, buffer, length, true, true);
    if (LanClients[client].lastWasPartial) LanLogLine("****        (N.B. Previous block was only partial)", false, -1, false);
}

// Acts on the records of one checked block; false ends the buffer.
bool Records(HWND, int client, uint8_t* records, uint32_t size) {
    uint32_t pos = 0;
    while (size - pos >= 4 && LanEntryUsed(client)) {
        uint8_t* p = records + pos;
        uint32_t type = LanRecordType(LanGet32(p));
        if (!KnownType(type)) return false;
        uint64_t length = 0;
        if (!RecordLength(type, p, size - pos, &length) || length > size - pos) {
            LanSumFails++;
            if (LanOptions.logDebug)
                LanLogRawF("ProcessRq: size overlong, nBytes=%lu (SumFails now = %d)\r\n",
                           static_cast<unsigned long>(size - pos), int(LanSumFails));
            return false;
        }
        if (type != LanGet32(p)) LanPut32(p, type);
        switch (type) {
        case LanRecRead: case LanRecReadNoSpace: case LanRecReadPacking: case LanRecReadCompact:
            ReadRequest(client, type, LanGet32(p + 4), LanGet32(p + 8), type == LanRecRead ? p + 16 : nullptr);
            break;
        case LanRecWrite:
            WriteRecord(client, LanGet32(p + 4), LanGet32(p + 8), p + 12);
            break;
        case LanRecIdentity:
            Identity(client, p + 8, LanGet32(p + 4));
            break;
        case LanRecExtra:
            if (LanGet32(p + 4) == 2 && LanGet32(p + 8)) HandToPfc(p + 16, LanGet32(p + 8));
            break;
        case LanRecSpecial: {
            uint16_t number;
            if (LanSpecialNumber(LanGet32(p + 4), &number)) {
                if (LanOptions.logValue >= 1)
                    LanLogRawF("%9lu Special Request: Number=%04lX, Size=%04lX\r\n",
                               static_cast<unsigned long>(GetTickCount() - LanStartTick),
                               static_cast<unsigned long>(number), static_cast<unsigned long>(LanGet32(p + 8)));
            } else {
                LanClients[client].programId = LanGet32(p + 4);
            }
            break;
        }
        }
        pos += static_cast<uint32_t>(length);
    }
    return true;
}

}  // namespace

void ProcessLanBlock(HWND window, uint8_t* buffer, uint32_t length, int index) {
    uint32_t pos = 0;
    bool keepRest = true;
    while (LanEntryUsed(index)) {
        uint8_t* block = buffer + pos;
        uint32_t left = length - pos;
        if (LanLogBit(LanLogRxData)) {
            char who[48];
            LanClientAddress(index, who, sizeof who);
            LanLogF("**** Received block from %s, len=%d", who, int(left));
        }
        LanClients[index].programId = 0;
        UpdateTickOffsets();
        memcpy(OffsetWriteImage + 0x0558, OffsetReadImage + 0x0558, 0x0584 - 0x0558);
        if (left < LanHeaderSize) break;
        uint64_t size = LanGet32(block);
        if (size > LanBufferData - LanHeaderSize) {
            // Such a block can never have arrived whole.
            SumFailure(index, block, left, left);
            keepRest = false;
            break;
        }
        if (size + LanHeaderSize > left) {
            if (LanLogBit(LanLogRxData)) LanLogF("**** Block data wasted at end: %d bytes", int(left));
            break;
        }
        if (LanLogBit(LanLogRxData)) LanDumpBlock(index, block, static_cast<uint32_t>(size + LanHeaderSize), true, false);
        if (!LanOptions.ignoreSumcheck) {
            uint16_t sum = LanGet16(block + 8);
            bool pass = size && LanByteSum(block + LanHeaderSize, size) == sum;
            if (!pass && size != left - LanHeaderSize) {
                size = left - LanHeaderSize;
                pass = LanByteSum(block + LanHeaderSize, size) == sum;
                if (pass) LanCountsCorrected++;
            }
            if (!pass) {
                SumFailure(index, block, left, left);
                keepRest = false;
                break;
            }
        }
        if (!Records(window, index, block + LanHeaderSize, static_cast<uint32_t>(size))) {
            keepRest = false;
            break;
        }
        pos += static_cast<uint32_t>(size + LanHeaderSize);
        if (pos >= length) break;
    }
    if (!LanEntryUsed(index)) return;
    LanClient& c = LanClients[index];
    // The start of a next block stays for the rest of the stream.
    uint32_t rest = keepRest && pos < length ? length - pos : 0;
    if (rest && pos) memmove(buffer, buffer + pos, rest);
    c.rxFill = rest;
}
