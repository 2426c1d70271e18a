// The LAN server's own log file ("Corvane.log" or, under LogPath, one per
// computer), its error reports with the once-only message box, block dumps
// and the closing statistics. Lines from any thread pass one lock.
#pragma once
#include <cstddef>
#include <cstdint>

extern bool LanErrorBoxShown;       // cleared by restarts
extern bool LanErrorReported;       // the title then says "not able to serve"

void OpenLanLog();
void CloseLanLog();
bool LanLogOpen();
// Level tests on the Log value.
bool LanLogLevelAbove(uint32_t level);
bool LanLogBit(uint32_t bit);

// "IP=a.b.c.d" for UDP entries and the broadcast entry, "skt=N" for TCP.
void LanClientAddress(int client, char* out, size_t size);
// One line; client >= -1 adds the client's address and kind (-1: none).
void LanLogLine(const char* text, bool withClient, int client, bool error);
void LanLogF(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LanClientLogF(int client, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Raw text (its own line ends) into the log.
void LanLogRaw(const char* text);
void LanLogRawF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// An error report: format with %s (extra) and %d (code) as its texts give them.
void LanError(const char* format, const char* extra, int code, bool withCode, bool forceBox, bool withClient,
              int client);
// The system text of a Windows Sockets error, null when it has none.
const char* LanErrorText(int code, bool* boxFlag);

// "LAN Data Received"/"LAN Data Sent" with the header line and a hex dump.
void LanDumpBlock(int client, const uint8_t* block, uint32_t length, bool received, bool suspect);
void LanLogRecord(bool write, uint32_t offset, uint32_t size, const uint8_t* data);
// The monitor lines for bytes of offset..offset+size.
void LanMonitorLines(int client, bool received, uint32_t offset, const uint8_t* data, uint32_t size);
bool LanMonitored(uint32_t offset, uint32_t size);

void LanClosingStatistics();
