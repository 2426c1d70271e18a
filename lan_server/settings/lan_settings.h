// The [Corvane] settings of the LAN server, read at each start, and the list
// of peers allowed to reach it.
#pragma once
#include <winsock2.h>
#include <cstdint>

struct LanMonitorRange {
    uint32_t start, length;
};

struct LanHotKey {
    UINT key, modifiers;   // key 0: none
    bool registered;
};

// Log flag bits of the LAN log.
constexpr uint32_t LanLogTxData = 4, LanLogRecords = 8, LanLogRxData = 16, LanLogRxErrors = 32;

struct LanSettings {
    char logPath[MAX_PATH];
    bool monitorChangesOnly, logPmOffsets;
    char snapPath[261];
    uint32_t advertiseMs;
    bool broadcastMode;
    int protocolPreferred;     // 0 none, 1 TCP, 2 SPX, 3 UDP
    bool tcpCoalesce, autoUpdateTime, threadForNetwork;
    uint32_t restartMs, sendTimeoutMs, autoRestartMs;
    uint32_t maximumBlock;
    uint16_t port, port2;
    LanHotKey hotKeys[4];      // restart, stop, shut down, close apps
    int allowShutdown;         // 0 No, 1 Yes, 2 APP
    int autoShutdown;          // 0 No, 1 Yes, -1 APPS
    bool titleBarUpdate, ignoreSumcheck;
    LanMonitorRange monitor[8];
    int monitorCount;
    bool logPerf;
    uint32_t logValue;         // level and bits
    bool logDebug, logDebugSend, logMailslot;
    int recordSides;           // 3 both, 1 reads only, 2 writes only
    bool reportErrors, showCounts;
    char closeClasses[3][128];
    int closeCount;
    char shutdownPcs[10][64];
    int shutdownCount;
    // AllowedClients: all, or the listed addresses and ranges (host order).
    bool allowAll;
    uint32_t allowNet[64], allowMask[64];
    int allowCount;
};

extern LanSettings LanOptions;

// Reads [Corvane] of the settings file into LanOptions; writes back the keys
// that are normalised (AdvertiseService, Port, Port2).
void ReadLanSettings();
// Parses a Log value into LanOptions' log fields.
void ParseLanLogValue(const char* value);
// Parses AllowedClients (null or empty: the built-in private ranges).
void ParseAllowedClients(const char* value);
// Whether a peer (network order address) may use the server.
bool LanPeerAllowed(uint32_t address);
// Keeps a refused peer's log line to one a minute; true when to log now.
bool LanRefusalDue(uint32_t address, uint32_t now);
// Block limit (2 x MaximumBlock, clamped 1024..32512).
uint32_t LanSettingsBlockLimit();
// Removes control characters and "[]=;" from a client-given name in place.
void CleanClientName(char* name);
