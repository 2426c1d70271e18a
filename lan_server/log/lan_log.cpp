#include "lan_server/log/lan_log.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "core/timers/ticks.h"
#include "lan_server/server/lan_state.h"
#include "lan_server/settings/lan_settings.h"

bool LanErrorBoxShown;
bool LanErrorReported;

namespace {

HANDLE LogHandle = INVALID_HANDLE_VALUE;
bool UnderLogPath;
bool Rerouted;
CRITICAL_SECTION LogLock;
INIT_ONCE LockOnce = INIT_ONCE_STATIC_INIT;
char LastLine[1024];
int LastLineClient = -2;

BOOL CALLBACK InitLock(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&LogLock);
    return TRUE;
}
struct Locked {
    Locked() {
        InitOnceExecuteOnce(&LockOnce, InitLock, nullptr, nullptr);
        EnterCriticalSection(&LogLock);
    }
    ~Locked() { LeaveCriticalSection(&LogLock); }
};

void ProgramFolderLog(char* path, size_t size) { ProgramFolderFile(path, size, "Corvane.log"); }

// Keeps the previous log as "<stem>0.log".
void KeepPrevious(const char* path) {
    char previous[MAX_PATH];
    snprintf(previous, sizeof previous, "%s", path);
    char* dot = strrchr(previous, '.');
    char* slash = strrchr(previous, '\\');
    if (dot && (!slash || dot > slash)) *dot = 0;
    strncat(previous, "0.log", sizeof previous - strlen(previous) - 1);
    DeleteFileA(previous);
    MoveFileA(path, previous);
}

HANDLE CreateLog(const char* path, int attempts) {
    KeepPrevious(path);
    for (int i = 0; i < attempts; i++) {
        HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        if (i + 1 < attempts) Sleep(1000);
    }
    return INVALID_HANDLE_VALUE;
}

bool WriteRaw(const char* text, size_t n);

void Banner(bool note, DWORD error) {
    char buf[2048];
    int n = snprintf(buf, sizeof buf,
                     "********* Corvane.DLL Log [version %s] *********\r\nBlocksize guide = %d (double allowed)\r\n",
                     "7.076", int(LanSettingsBlockLimit() / 2));
    if (note) {
        char text[512] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                       sizeof text, nullptr);
        n += snprintf(buf + n, sizeof buf - n,
                      "NOTE: Log re-started here because of LogPath failure (Error=%lu [0x%08lX]:)\r\nLogPath=%s\r\n"
                      "Error=%s\r\n",
                      error, error, LanOptions.logPath, text);
        // FormatMessage ends its text with CR LF already.
        if (n >= 2 && buf[n - 1] == '\n' && buf[n - 3] == '\n') n -= 2;
    }
    SYSTEMTIME t;
    GetLocalTime(&t);
    n += snprintf(buf + n, sizeof buf - n,
                  "Date (dmy): %02d/%02d/%02d, Time %02d:%02d:%02d.%03d: Server name is %s\r\n", t.wDay, t.wMonth,
                  t.wYear % 100, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, ComputerName);
    if (LanOptions.monitorCount) {
        n += snprintf(buf + n, sizeof buf - n, "Monitoring");
        for (int i = 0; i < LanOptions.monitorCount; i++)
            n += snprintf(buf + n, sizeof buf - n, "%c%04X,%d", i ? ',' : ' ', unsigned(LanOptions.monitor[i].start),
                          int(LanOptions.monitor[i].length));
        n += snprintf(buf + n, sizeof buf - n, "\r\n");
    }
    WriteRaw(buf, strlen(buf));
}

// Falls back once from LogPath to the program folder.
bool Reroute(DWORD error) {
    if (Rerouted) return false;
    Rerouted = true;
    if (LogHandle != INVALID_HANDLE_VALUE) CloseHandle(LogHandle);
    char path[MAX_PATH];
    ProgramFolderLog(path, sizeof path);
    LogHandle = CreateLog(path, 1);
    UnderLogPath = false;
    if (LogHandle == INVALID_HANDLE_VALUE) {
        LanOptions.logValue = 0;
        return false;
    }
    Banner(true, error);
    return true;
}

bool WriteRaw(const char* text, size_t n) {
    if (LogHandle == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    if (WriteFile(LogHandle, text, static_cast<DWORD>(n), &written, nullptr) && written == n) {
        if (UnderLogPath) FlushFileBuffers(LogHandle);
        return true;
    }
    DWORD error = GetLastError();
    if (UnderLogPath && Reroute(error)) return WriteRaw(text, n);
    return false;
}

}  // namespace

void LanClientAddress(int client, char* out, size_t size) {
    if (client < 0 || client >= LanMaxClients) {
        snprintf(out, size, "skt=-1");
        return;
    }
    const LanClient& c = LanClients[client];
    if (c.kind == 2 || client == 0) {
        const uint8_t* a = reinterpret_cast<const uint8_t*>(&c.peer.sin_addr);
        snprintf(out, size, "IP=%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    } else {
        snprintf(out, size, "skt=%lld", static_cast<long long>(c.socket));
    }
}

bool LanLogOpen() { return LogHandle != INVALID_HANDLE_VALUE; }
bool LanLogLevelAbove(uint32_t level) { return LanOptions.logValue > level; }
bool LanLogBit(uint32_t bit) { return (LanOptions.logValue & bit) != 0; }

void OpenLanLog() {
    Locked lock;
    Rerouted = false;
    LastLine[0] = 0;
    if (LanOptions.logValue == 0) return;
    char path[MAX_PATH];
    UnderLogPath = LanOptions.logPath[0] != 0;
    if (UnderLogPath) {
        char folder[MAX_PATH];
        snprintf(folder, sizeof folder, "%s", LanOptions.logPath);
        size_t n = strlen(folder);
        if (n && folder[n - 1] != '\\' && n + 1 < sizeof folder) strcat(folder, "\\");
        snprintf(path, sizeof path, "%sCorvane_%s.Log", folder, ComputerName);
    } else {
        ProgramFolderLog(path, sizeof path);
    }
    LogHandle = CreateLog(path, 3);
    if (LogHandle == INVALID_HANDLE_VALUE) {
        if (!UnderLogPath || !Reroute(GetLastError())) LanOptions.logValue = 0;
        return;
    }
    Banner(false, 0);
}

void CloseLanLog() {
    Locked lock;
    if (LogHandle == INVALID_HANDLE_VALUE) return;
    FlushFileBuffers(LogHandle);
    CloseHandle(LogHandle);
    LogHandle = INVALID_HANDLE_VALUE;
}

void LanLogRaw(const char* text) {
    Locked lock;
    WriteRaw(text, strlen(text));
}

void LanLogRawF(const char* format, ...) {
    char buf[2048];
    va_list a;
    va_start(a, format);
    vsnprintf(buf, sizeof buf, format, a);
    va_end(a);
    LanLogRaw(buf);
}

void LanLogLine(const char* text, bool withClient, int client, bool error) {
    {
        Locked lock;
        if (LogHandle != INVALID_HANDLE_VALUE) {
            int key = withClient ? client : -2;
            bool repeat = key == LastLineClient && strcmp(LastLine, text) == 0;
            if (!repeat) {
                snprintf(LastLine, sizeof LastLine, "%s", text);
                LastLineClient = key;
                char line[2400];
                uint32_t ms = GetTickCount() - LanStartTick;
                if (withClient) {
                    char who[48];
                    LanClientAddress(client, who, sizeof who);
                    const LanClient* c = client >= 0 && client < LanMaxClients ? &LanClients[client] : nullptr;
                    const char* kind = !c ? "TCP" : c->kind == 1 ? "SPX" : c->kind == 2 ? "UDP" : "TCP";
                    snprintf(line, sizeof line, "%9lu %s (%s) %s%s\r\n", static_cast<unsigned long>(ms), text, who,
                             kind, client == 0 && LanOptions.broadcastMode ? " Broadcast" : "");
                } else {
                    snprintf(line, sizeof line, "%9lu %s\r\n", static_cast<unsigned long>(ms), text);
                }
                WriteRaw(line, strlen(line));
            }
        }
    }
    if (error) {
        LanErrorReported = true;
        LanRefreshTitle();
    }
}

void LanLogF(const char* format, ...) {
    char buf[1024];
    va_list a;
    va_start(a, format);
    vsnprintf(buf, sizeof buf, format, a);
    va_end(a);
    LanLogLine(buf, false, -1, false);
}

void LanClientLogF(int client, const char* format, ...) {
    char buf[1024];
    va_list a;
    va_start(a, format);
    vsnprintf(buf, sizeof buf, format, a);
    va_end(a);
    LanLogLine(buf, true, client, false);
}

const char* LanErrorText(int code, bool* boxFlag) {
    struct Row {
        int code;
        bool box;
        const char* text;
    };
    static const Row rows[] = {
        {10004, true, "Interrupted system call"}, {10009, true, "Bad file number"},
        {10013, true, "Permission denied"}, {10014, false, "Bad address"}, {10022, true, "Invalid argument"},
        {10024, false, "Too many open files"}, {10035, false, "Operation would block"},
        {10036, false, "Operation now in progress"}, {10037, false, "Operation already in progress"},
        {10038, false, "Socket operation on nonsocket"}, {10039, true, "Destination address required"},
        {10040, true, "Message too long"}, {10041, false, "Protocol wrong type for socket"},
        {10042, false, "Protocol not available"}, {10043, false, "Protocol not supported"},
        {10044, false, "Socket type not supported"}, {10045, false, "Operation not supported on socket"},
        {10046, false, "Protocol family not supported"},
        {10047, false, "Address family not supported by protocol family"},
        {10048, false, "Address already in use"}, {10049, false, "Can't assign requested address"},
        {10050, true, "Network is down"}, {10051, true, "Network is unreachable"},
        {10052, false, "Network dropped connectin on reset"}, {10053, false, "Software caused connection abort"},
        {10054, false, "Connection reset by peer"}, {10055, false, "No buffer space available"},
        {10056, false, "Socket is already connected"}, {10057, false, "Socket is not connected"},
        {10058, false, "Can't send after socket shutdown"}, {10059, true, "Too many references: can't splice"},
        {10060, false, "Connection timed out"}, {10061, false, "Connection refused"},
        {10062, true, "Too many levels of symbolic links"}, {10063, true, "File name too long"},
        {10064, true, "Host is down"}, {10065, true, "No route to host"}, {10066, true, "Directory not empty"},
        {10067, true, "Too many processes"}, {10068, true, "Too many users"}, {10069, true, "Disk quota exceeded"},
        {10070, true, "Stale NFS file handle"}, {10071, true, "Too many levels of remote in path"},
        {10091, true, "Network subsystem is unusable"}, {10092, true, "WINSOCK cannot support this application"},
        {10093, true, "WINSOCK not initialised"}, {10101, false, "Disconnect"}, {11001, true, "Host not found"},
        {11002, true, "Nonauthoritative host not found"}, {11003, true, "Nonrecoverable error"},
        {11004, true, "Valid name, no data record of requested type"}};
    for (const Row& r : rows)
        if (r.code == code) {
            if (boxFlag) *boxFlag = r.box;
            return r.text;
        }
    return nullptr;
}

void LanError(const char* format, const char* extra, int code, bool withCode, bool forceBox, bool withClient,
              int client) {
    char text[1024];
    snprintf(text, sizeof text, format, extra ? extra : "", code);
    bool tableBox = true;
    if (withCode) {
        if (const char* t = LanErrorText(code, &tableBox)) {
            size_t n = strlen(text);
            snprintf(text + n, sizeof text - n, "\r\n%s", t);
        } else {
            tableBox = true;
        }
    }
    if (!LanErrorBoxShown && (forceBox || (LanOptions.reportErrors && tableBox))) {
        LanErrorBoxShown = true;
        MessageBoxA(nullptr, text, "Corvane Error",
                    MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_TASKMODAL | MB_SETFOREGROUND);
    }
    for (char* p = text; *p; p++)
        if (static_cast<unsigned char>(*p) < 32) *p = ' ';
    LanLogLine(text, withClient, client, true);
}

void LanDumpBlock(int client, const uint8_t* block, uint32_t length, bool received, bool suspect) {
    LanLogLine(received ? "LAN Data Received" : "LAN Data Sent", true, client, false);
    char buf[4096];
    int n = 0;
    if (length >= LanHeaderSize)
        n = snprintf(buf, sizeof buf, "          %sPREQ ulSize=%lu, ulTime=%lu, uSum=%hu, fUsed=%hu",
                     suspect ? "Suspect " : "", static_cast<unsigned long>(LanGet32(block)),
                     static_cast<unsigned long>(LanGet32(block + 4)), LanGet16(block + 8),
                     static_cast<unsigned short>(block[10]));
    if (suspect)
        n += snprintf(buf + n, sizeof buf - n, "\r\n          Showing complete block received (up to max 512), length %d:",
                      int(length));
    uint32_t shown = length < 512 ? length : 512;
    for (uint32_t i = 0; i < shown && n < int(sizeof buf) - 32; i++) {
        if (i % 16 == 0) n += snprintf(buf + n, sizeof buf - n, "\r\n          ");
        n += snprintf(buf + n, sizeof buf - n, "%02X ", block[i]);
    }
    snprintf(buf + n, sizeof buf - n, "\r\n");
    LanLogRaw(buf);
}

void LanLogRecord(bool write, uint32_t offset, uint32_t size, const uint8_t* data) {
    if (!LanLogBit(LanLogRecords) || !(LanOptions.recordSides & (write ? 2 : 1))) return;
    char buf[4096];
    int n = snprintf(buf, sizeof buf, "%9lu %s: Offset=%04lX, Size=%04lX", static_cast<unsigned long>(GetTickCount() - LanStartTick),
                     write ? "Write" : "Read", static_cast<unsigned long>(offset), static_cast<unsigned long>(size));
    if (write && data)
        for (uint32_t i = 0; i < size && n < int(sizeof buf) - 32; i++) {
            if (i && i % 16 == 0) n += snprintf(buf + n, sizeof buf - n, "\r\n            ");
            n += snprintf(buf + n, sizeof buf - n, " %02X", data[i]);
        }
    snprintf(buf + n, sizeof buf - n, "\r\n");
    LanLogRaw(buf);
}

bool LanMonitored(uint32_t offset, uint32_t size) {
    for (int i = 0; i < LanOptions.monitorCount; i++) {
        const LanMonitorRange& r = LanOptions.monitor[i];
        if (uint64_t(offset) < uint64_t(r.start) + r.length && uint64_t(offset) + size > r.start) return true;
    }
    return false;
}

void LanMonitorLines(int client, bool received, uint32_t offset, const uint8_t* data, uint32_t size) {
    LanLogLine(received ? "Monitored LAN data received and written to FS:" : "Monitored LAN data sent to client", true,
               client, false);
    char buf[4096];
    int n = snprintf(buf, sizeof buf, "              Offset %05X:", unsigned(offset));
    uint32_t shown = size < 256 ? size : 256;
    for (uint32_t row = 0; row < shown; row += 16) {
        if (row) n += snprintf(buf + n, sizeof buf - n, "\r\n                           ");
        uint32_t count = shown - row < 16 ? shown - row : 16;
        for (uint32_t i = 0; i < 16; i++)
            n += i < count ? snprintf(buf + n, sizeof buf - n, "%02X ", data[row + i]) : snprintf(buf + n, sizeof buf - n, "   ");
        n += snprintf(buf + n, sizeof buf - n, "  ");
        for (uint32_t i = 0; i < count; i++) {
            uint8_t c = data[row + i];
            buf[n++] = c >= 32 && c < 127 ? char(c) : '.';
        }
    }
    snprintf(buf + n, sizeof buf - n, "\r\n");
    LanLogRaw(buf);
}

void LanClosingStatistics() {
    LanLogLine("Closing down now ...", false, -1, false);
    LanLogRawF("Memory managed:  Offset records: %d alloc, %d free\r\n", int(MemAllocCount), int(MemFreeCount));
    int taken, returned, most;
    LanPoolUsage(true, &taken, &returned, &most);
    LanLogRawF("Read buffer usage:  %d alloc, %d free, max in session: %d\r\n", taken, returned, most);
    LanPoolUsage(false, &taken, &returned, &most);
    LanLogRawF("Write buffer usage: %d alloc, %d free, max in session: %d\r\n", taken, returned, most);
    if (LanSumFails) LanLogRawF("   Total number of received blocks having sumcheck errors = %d\r\n", int(LanSumFails));
    if (LanCountsCorrected)
        LanLogRawF("   Total number of received blocks having bad counts corrected ok = %d\r\n", int(LanCountsCorrected));
    LanLogRawF("Throughput maximum achieved:  %d frames/sec, %d bytes/sec\r\n", int(LanMaxFps), int(LanMaxBps));
    uint32_t seconds = (GetTickCount() - LanStartTick + 500) / 1000;
    if (seconds >= 1)
        LanLogRawF("Throughput average achieved for complete session:  %d frames/sec, %d bytes/sec\r\n",
                   int(LanTotalFrames / seconds), int(LanTotalBytes / seconds));
    for (int number = 1; number <= 32; number++) {
        const LanClientStats& s = LanNumberStats[number];
        if (!s.connectTime) continue;
        char key[8], name[64];
        snprintf(key, sizeof key, "%d", number);
        GetPrivateProfileStringA("ClientNames", key, "", name, sizeof name, IniFilePath);
        if (!name[0]) continue;
        uint32_t secs = (GetTickCount() - s.connectTime + 500) / 1000;
        if (secs < 1) secs = 1;
        LanLogRawF("Average receive rate from \"%s\":  %d frames/sec, %d bytes/sec\r\n", name, int(s.frames / secs),
                   int(s.bytes / secs));
    }
    LanLogRaw("********* Log file closed *********\r\n");
}
