#include "lan_server/settings/lan_settings.h"

#include <iphlpapi.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

LanSettings LanOptions;

namespace {

const char* Section = "Corvane";

void Text(const char* key, char* out, DWORD size, const char* def = "") {
    GetPrivateProfileStringA(Section, key, def, out, size, IniFilePath);
}
bool Present(const char* key) {
    char v[8];
    return GetPrivateProfileStringA(Section, key, "\x01", v, sizeof v, IniFilePath) != 1 || v[0] != 1;
}
bool IsYes(const char* v) { return _strnicmp(v, "Yes", 3) == 0; }
bool IsNo(const char* v) { return _strnicmp(v, "No", 2) == 0; }

void Put(const char* key, const char* value) { WritePrivateProfileStringA(Section, key, value, IniFilePath); }
void PutNumber(const char* key, long value) {
    char v[24];
    snprintf(v, sizeof v, "%ld", value);
    Put(key, v);
}

// A hot key: "key,shift" with shift bits 1 Shift, 2 Ctrl, 4 Alt.
LanHotKey HotKey(const char* key) {
    char v[64];
    Text(key, v, sizeof v);
    LanHotKey hk{};
    if (!v[0]) return hk;
    char* end;
    hk.key = static_cast<UINT>(strtoul(v, &end, 10));
    unsigned shift = *end == ',' ? static_cast<unsigned>(strtoul(end + 1, nullptr, 10)) : 0;
    hk.modifiers = ((shift & 1) ? MOD_SHIFT : 0) | ((shift & 2) ? MOD_CONTROL : 0) | ((shift & 4) ? MOD_ALT : 0);
    return hk;
}

// Comma-separated words of at most width-1 characters into rows.
int SplitList(const char* v, char* rows, int width, int most) {
    int n = 0;
    while (*v && n < most) {
        while (*v == ' ' || *v == ',') v++;
        if (!*v) break;
        const char* end = strchr(v, ',');
        size_t len = end ? size_t(end - v) : strlen(v);
        size_t keep = len < size_t(width - 1) ? len : size_t(width - 1);
        while (keep && v[keep - 1] == ' ') keep--;
        memcpy(rows + n * width, v, keep);
        rows[n * width + keep] = 0;
        if (keep) n++;
        v += len;
    }
    return n;
}

void ReadMonitor() {
    char v[256];
    Text("Monitor", v, sizeof v);
    LanOptions.monitorCount = 0;
    char* p = v;
    while (*p && LanOptions.monitorCount < 8) {
        char* end;
        uint32_t start = static_cast<uint32_t>(strtoul(p, &end, 16));
        if (end == p) break;
        uint32_t length = 1;
        p = end;
        if (*p == ',') {
            p++;
            length = static_cast<uint32_t>(strtoul(p, &end, 10));
            p = *end == ',' ? end + 1 : end;
        }
        if (length == 0) length = 1;
        LanOptions.monitor[LanOptions.monitorCount++] = {start, length};
    }
}

struct Refusal {
    uint32_t address, time;
};
Refusal Refusals[64];

}  // namespace

void ParseLanLogValue(const char* v) {
    LanSettings& o = LanOptions;
    o.logDebug = o.logDebugSend = o.logMailslot = false;
    o.recordSides = 3;
    o.logValue = 3;
    struct Rule {
        const char* word;
        uint32_t value;
        int sides;
    };
    static const Rule rules[] = {{"Yes", 8, 3}, {"RXERRORS", 34, 3}, {"TXDATA", 4, 3}, {"RXDATA", 16, 3},
                                 {"RX", 8, 1},  {"TX", 8, 2},        {"No", 0, 3},     {"ERRORS+", 3, 3},
                                 {"ERRORS", 2, 3}, {"ALL", 28, 3}};
    if (_stricmp(v, "MAILSLOT") == 0) {
        o.logMailslot = true;
        return;
    }
    if (_strnicmp(v, "DEBUGSEND", 9) == 0) {
        o.logDebugSend = true;
        return;
    }
    for (const Rule& r : rules)
        if (_strnicmp(v, r.word, strlen(r.word)) == 0) {
            o.logValue = r.value;
            o.recordSides = r.sides;
            return;
        }
    if (_strnicmp(v, "DEBUG", 5) == 0) {
        o.logDebug = o.logDebugSend = true;
        o.logValue = 28;
    }
}

void ParseAllowedClients(const char* v) {
    LanSettings& o = LanOptions;
    o.allowAll = false;
    o.allowCount = 0;
    if (v && _stricmp(v, "All") == 0) {
        o.allowAll = true;
        return;
    }
    auto add = [&](uint32_t net, int bits) {
        if (o.allowCount >= 64) return;
        uint32_t mask = bits <= 0 ? 0 : bits >= 32 ? 0xFFFFFFFF : ~((uint32_t(1) << (32 - bits)) - 1);
        o.allowNet[o.allowCount] = net & mask;
        o.allowMask[o.allowCount++] = mask;
    };
    if (v && *v) {
        char rows[64][32];
        int n = SplitList(v, rows[0], 32, 64);
        for (int i = 0; i < n; i++) {
            unsigned a, b, c, d, bits = 32;
            char tail = 0;
            int got = sscanf(rows[i], "%u.%u.%u.%u/%u%c", &a, &b, &c, &d, &bits, &tail);
            if (got < 4 || got == 6 || a > 255 || b > 255 || c > 255 || d > 255 || bits > 32) continue;
            add((a << 24) | (b << 16) | (c << 8) | d, static_cast<int>(bits));
        }
        return;
    }
    add(0x7F000000, 8);
    add(0x0A000000, 8);
    add(0xAC100000, 12);
    add(0xC0A80000, 16);
    add(0xA9FE0000, 16);
    // This PC's own subnets.
    ULONG size = 0;
    GetAdaptersInfo(nullptr, &size);
    if (!size) return;
    auto* info = static_cast<IP_ADAPTER_INFO*>(malloc(size));
    if (info && GetAdaptersInfo(info, &size) == NO_ERROR) {
        for (IP_ADAPTER_INFO* a = info; a; a = a->Next)
            for (IP_ADDR_STRING* ip = &a->IpAddressList; ip; ip = ip->Next) {
                uint32_t addr = ntohl(inet_addr(ip->IpAddress.String));
                uint32_t mask = ntohl(inet_addr(ip->IpMask.String));
                if (addr && mask && mask != 0xFFFFFFFF && o.allowCount < 64) {
                    o.allowNet[o.allowCount] = addr & mask;
                    o.allowMask[o.allowCount++] = mask;
                }
            }
    }
    free(info);
}

bool LanPeerAllowed(uint32_t address) {
    if (LanOptions.allowAll) return true;
    uint32_t host = ntohl(address);
    for (int i = 0; i < LanOptions.allowCount; i++)
        if ((host & LanOptions.allowMask[i]) == LanOptions.allowNet[i]) return true;
    return false;
}

bool LanRefusalDue(uint32_t address, uint32_t now) {
    Refusal* oldest = &Refusals[0];
    for (Refusal& r : Refusals) {
        if (r.time && r.address == address) {
            if (now - r.time < 60000) return false;
            r.time = now ? now : 1;
            return true;
        }
        if (!r.time || r.time < oldest->time) oldest = &r;
    }
    *oldest = {address, now ? now : 1};
    return true;
}

uint32_t LanSettingsBlockLimit() {
    uint64_t limit = uint64_t(LanOptions.maximumBlock) * 2;
    return limit < 1024 ? 1024 : limit > 32512 ? 32512 : static_cast<uint32_t>(limit);
}

void CleanClientName(char* name) {
    char* out = name;
    for (const char* p = name; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127 || strchr("[]=;", c)) continue;
        *out++ = *p;
    }
    *out = 0;
}

void ReadLanSettings() {
    LanSettings& o = LanOptions;
    LanSettings fresh{};
    o = fresh;
    char v[512];
    Text("LogPath", o.logPath, sizeof o.logPath);
    Text("MonitorChangesOnly", v, sizeof v);
    o.monitorChangesOnly = IsYes(v);
    Text("LogPMoffsets", v, sizeof v);
    o.logPmOffsets = IsYes(v);
    Text("ASwxSnapPath", o.snapPath, sizeof o.snapPath);

    Text("AdvertiseService", v, sizeof v);
    o.advertiseMs = 1000;
    if (IsNo(v)) {
        o.advertiseMs = 0;
        Put("AdvertiseService", "No");
    } else if (IsYes(v)) {
        Put("AdvertiseService", "Yes");
    } else if (v[0]) {
        double seconds = atof(v);
        if (seconds > 10) seconds = 10;
        if (seconds < 0) seconds = 0;
        o.advertiseMs = static_cast<uint32_t>(seconds * 1000 + 0.5);
        PutNumber("AdvertiseService", static_cast<long>(seconds + 0.5));
    }

    Text("BroadcastMode", v, sizeof v);
    o.broadcastMode = IsYes(v);
    Text("ProtocolPreferred", v, sizeof v);
    o.protocolPreferred = !_stricmp(v, "TCP") ? 1 : (!_stricmp(v, "SPX") || !_stricmp(v, "IPX")) ? 2
                          : !_stricmp(v, "UDP") ? 3 : 0;
    Text("TCPcoalesce", v, sizeof v);
    o.tcpCoalesce = IsYes(v);
    o.autoUpdateTime = Present("AutoUpdateTime");
    o.restartMs = GetPrivateProfileIntA(Section, "RestartTime", 0, IniFilePath) * 1000u;
    o.sendTimeoutMs = GetPrivateProfileIntA(Section, "SendTimeout", 15, IniFilePath) * 1000u;
    Text("ThreadForNetwork", v, sizeof v);
    o.threadForNetwork = IsYes(v);
    o.autoRestartMs = GetPrivateProfileIntA(Section, "AutoRestart", 0, IniFilePath) * 1000u;
    if (o.autoRestartMs && o.autoRestartMs < 5000) o.autoRestartMs = 5000;
    o.maximumBlock = GetPrivateProfileIntA(Section, "MaximumBlock", 8192, IniFilePath);
    o.port = static_cast<uint16_t>(GetPrivateProfileIntA(Section, "Port", 8002, IniFilePath));
    o.port2 = static_cast<uint16_t>(GetPrivateProfileIntA(Section, "Port2", 9002, IniFilePath));
    PutNumber("Port", o.port);
    PutNumber("Port2", o.port2);
    const char* keys[4] = {"RestartHotKey", "StopHotKey", "ShutDownHotKey", "CloseAppsHotKey"};
    for (int i = 0; i < 4; i++) o.hotKeys[i] = HotKey(keys[i]);

    Text("AllowShutdown", v, sizeof v);
    o.allowShutdown = IsYes(v) ? 1 : !_strnicmp(v, "APP", 3) ? 2 : 0;
    Text("AutoShutdown", v, sizeof v);
    o.autoShutdown = IsYes(v) ? 1 : !_strnicmp(v, "APPS", 4) ? -1 : 0;
    Text("TitleBarUpdate", v, sizeof v);
    o.titleBarUpdate = !IsNo(v);
    Text("IgnoreSumcheck", v, sizeof v);
    o.ignoreSumcheck = IsYes(v);
    ReadMonitor();
    Text("LogPerf", v, sizeof v);
    o.logPerf = IsYes(v) || !_stricmp(v, "LOW");
    Text("Log", v, sizeof v, "ERRORS+");
    ParseLanLogValue(v);
    Text("ReportErrors", v, sizeof v);
    o.reportErrors = IsYes(v);
    Text("ShowCounts", v, sizeof v);
    o.showCounts = IsYes(v);
    Text("Close", v, sizeof v);
    o.closeCount = SplitList(v, o.closeClasses[0], 128, 3);
    Text("Shutdown", v, sizeof v);
    o.shutdownCount = SplitList(v, o.shutdownPcs[0], 64, 10);
    Text("AllowedClients", v, sizeof v);
    ParseAllowedClients(v);
}
