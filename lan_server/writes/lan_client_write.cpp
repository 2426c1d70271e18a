#include "lan_server/writes/lan_client_write.h"

#include <winsock2.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/settings/options.h"
#include "lan_server/log/lan_log.h"
#include "lan_server/server/lan_state.h"
#include "lan_server/settings/lan_settings.h"
#include "lua_host/sound/ipc_sound.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "options_ui/monitor/monitor.h"
#include "simconnect/simconnect.h"

namespace {

char LastCode[4];
uint16_t LastQnh;
uint32_t LastLookup;

bool PmOffset(uint32_t offset) {
    bool inRange = (offset >= 0x04E0 && offset <= 0x0537) || (offset >= 0x5400 && offset <= 0x55FF);
    return inRange && offset != 0x050C && offset != 0x551E && offset != 0x554A && offset != 0x55E0 &&
           offset != 0x55E2;
}

void ClientName(int client, char* out, size_t size) {
    const LanClient& c = LanClients[client];
    if (c.name[0] || c.number < 1 || c.number > 32) {
        snprintf(out, size, "%s", c.name);
        return;
    }
    char key[8];
    snprintf(key, sizeof key, "%d", c.number);
    GetPrivateProfileStringA("ClientNames", key, "", out, static_cast<DWORD>(size), IniFilePath);
    CleanClientName(out);
}

// The end of a logged write's line: " from WHO (\"NAME\")[, program Id=N]".
void AppendWriteSource(int client, char* line, size_t room) {
    char who[48], name[64];
    LanClientAddress(client, who, sizeof who);
    ClientName(client, name, sizeof name);
    size_t k = strlen(line);
    k += snprintf(line + k, room - k, " from %s (\"%s\")", who, name);
    if (LanClients[client].programId && k < room)
        snprintf(line + k, room - k, ", program Id=%d", int(LanClients[client].programId));
}

// A PM write's line: "Lanvex: write [2 = xx xx] to OFFS from ...".
void PmLine(int client, uint32_t offset, uint32_t size, const uint8_t* data, char* line, size_t room) {
    char bytes[64] = "";
    if (LanOptions.monitorChangesOnly) {
        uint32_t n = size < 2 ? size : 2;   // the slot's bytes, clipped to the write
        int k = snprintf(bytes, sizeof bytes, " [%d =", 2);
        for (uint32_t i = 0; i < n; i++) k += snprintf(bytes + k, sizeof bytes - k, " %02X", data[i]);
        snprintf(bytes + k, sizeof bytes - k, "]");
    }
    snprintf(line, room, "Lanvex: write%s to %04X", bytes, unsigned(offset));
    AppendWriteSource(client, line, room);
}

void StationQnh() {
    char code[4];
    memcpy(code, OffsetWriteImage + 0xCC08, 4);
    bool blank = memcmp(code, "    ", 4) == 0 || memcmp(code, "\0\0\0\0", 4) == 0;
    if (blank) {
        if (GetNearestAirports) {
            if (SimConnectHandle) SimConnect_RequestFacilitiesList_EX1(SimConnectHandle, 0, 0xFAFAFAFA);
        } else {
            memset(OffsetReadImage + 0x0658, 0, 0x06D0 - 0x0658);
        }
        return;
    }
    uint32_t now = GetTickCount();
    bool logOn = (LogOptions & 0xA00) != 0;
    if (LastQnh && memcmp(code, LastCode, 4) == 0 && now - LastLookup < 20000) {
        PokeOffset<uint16_t>(0x032E, LastQnh);
        return;
    }
    bool newCode = memcmp(code, LastCode, 4) != 0;
    if (logOn && newCode) LogF("Finding AS weather for %.4s", code);
    HANDLE file = CreateFileA(LanOptions.snapPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    uint16_t qnh = 0;
    if (size.QuadPart > 0 && size.QuadPart < 64 * 1024 * 1024) {
        char* text = static_cast<char*>(malloc(size_t(size.QuadPart) + 1));
        DWORD got = 0;
        if (text && ReadFile(file, text, static_cast<DWORD>(size.QuadPart), &got, nullptr)) {
            text[got] = 0;
            qnh = SnapshotQnh(text, got, code);
        }
        free(text);
    }
    CloseHandle(file);
    if (!qnh) return;
    if (logOn && (newCode || qnh != LastQnh)) LogF("Found AS weather for %.4s: QNH = %d", code, qnh / 16);
    memcpy(LastCode, code, 4);
    LastQnh = qnh;
    LastLookup = now;
    PokeOffset<uint16_t>(0x032E, qnh);
}

}  // namespace

void ResetQnhLookup() {
    memset(LastCode, 0, sizeof LastCode);
    LastQnh = 0;
    LastLookup = 0;
}

uint16_t SnapshotQnh(const char* text, size_t length, const char code[4]) {
    char key[11];
    memcpy(key, code, 4);
    memcpy(key + 4, "::", 2);
    memcpy(key + 6, code, 4);
    key[10] = 0;
    for (size_t at = 0; at + 10 <= length; at++) {
        if (memcmp(text + at, key, 10) != 0) continue;
        size_t end = at;
        while (end < length && text[end] != '\r' && text[end] != '\n' && text[end]) end++;
        double hpa = 0, qnh = 0;
        for (char group : {'Q', 'A'}) {
            for (size_t i = at; i + 2 < end && hpa == 0; i++) {
                if (text[i] != ' ' || text[i + 1] != group || text[i + 2] < '0' || text[i + 2] > '9') continue;
                long value = 0;
                for (size_t j = i + 2; j < end && j < i + 8 && text[j] >= '0' && text[j] <= '9'; j++)
                    value = value * 10 + (text[j] - '0');
                hpa = group == 'Q' ? double(value) : value / 100.0 * 1013.25 / 29.92;
                qnh = group == 'Q' ? value * 16.0 : hpa * 16 + 0.5;
                // A group outside any real pressure is not taken.
                if (hpa < 850 || hpa > 1100) hpa = 0;
            }
            if (hpa) break;
        }
        if (hpa) return static_cast<uint16_t>(qnh);
    }
    return 0;
}

int LanClientWrite(uint32_t offset, uint32_t size, const uint8_t* data, int client) {
    if (LanMonitored(offset, size)) LanMonitorLines(client, true, offset, data, size);
    bool pm = LanOptions.logPmOffsets && PmOffset(offset);
    char line[400] = "";
    bool haveLine = MonitorSlotWriteLine(offset, size, data, LanOptions.monitorChangesOnly, line, sizeof line);
    if (haveLine) AppendWriteSource(client, line, sizeof line);
    if (pm) PmLine(client, offset, size, data, line, sizeof line);
    haveLine = haveLine || pm;
    uint8_t before[8] = {};
    uint32_t kept = size < 8 ? size : 8;
    if (uint64_t(offset) + kept <= OffsetAreaSize) memcpy(before, OffsetReadImage + offset, kept);
    // A sound command a LAN client writes may only name files in the sound folder.
    bool sound = offset <= 0x4200 && uint64_t(offset) + size > 0x4200;
    if (sound) BeginLanSoundWrite();
    if (uint64_t(offset) + size <= OffsetAreaSize) WriteOffsetsInternal(offset, size, data, 0);
    if (sound) EndLanSoundWrite();
    if (offset == 0xCC04 && LanOptions.snapPath[0]) StationQnh();
    if (!haveLine) return 1;
    bool changed = memcmp(before, data, kept) != 0;
    if ((LanOptions.monitorChangesOnly || pm) && !changed) return 1;
    WriteLogLine(line);
    return 1;
}
