#include "core/log.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "controls/added/added_list.h"
#include "core/settings/ini_cache.h"
#include "core/timers/ticks.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simvars/controls_table.h"
#include "options_ui/list_line/control_lists.h"

char ComputerName[16];
char ProgramBasePath[MAX_PATH];
char IniFilePath[MAX_PATH];
char LogPathFolder[MAX_PATH];
char LogFilePath[MAX_PATH];
int LogFolderState;
int LogFileNumber;
HANDLE LogFile;

uint64_t LogOptions = 1;
bool LogCustomFlag;
bool ConsoleOption;
bool ConsoleTopMost;
bool ConsoleOpen;

char RawLineBuffer[RawLineSize];
int RawLineLength;
int WeatherLineKind;

double FrameRateMin = 32768.0, FrameRateMax = 0.0;
uint32_t RunningTimeMs, RunningFrameCount, WeatherWriteCount;
int32_t MaxAiTraffic, TrafficDeletions;
bool AiTrafficInhibited;
bool AircraftDataFlowing;
int IpcClientNumber;
int DelayedWriteDelay;

namespace {

char LogBuffer[LogBufferSize];
int32_t LogUsed;
size_t LogBaseLength;            // chars of LogFilePath up to and including the last '.'
char ProgramLogPath[MAX_PATH];   // the program-folder log, also the fallback
size_t ProgramLogBaseLength;

HANDLE ConsoleOut, ConsoleIn;
RECT ConsoleRect;
bool ConsoleRectValid;

// Both log locks exist before WinMain runs, so no thread can race to create them.
CRITICAL_SECTION LogLock;
CRITICAL_SECTION LogWriterLock;
struct LockInit {
    LockInit() {
        InitializeCriticalSection(&LogLock);
        InitializeCriticalSection(&LogWriterLock);
        InitIniCacheLock();
    }
} TheLockInit;

struct IpcDumpMemory {
    uint32_t offset, length;
    int32_t source;
    uint8_t data[1024];
    int repeats;
    bool valid;
};
IpcDumpMemory LastIpc[2];  // [0] reads, [1] writes

size_t BaseLengthOf(const char* path) {
    const char* name = strrchr(path, '\\');
    const char* dot = strrchr(name ? name : path, '.');
    return dot ? static_cast<size_t>(dot - path + 1) : 0;
}

void CopyPath(char* dest, const char* src) { snprintf(dest, MAX_PATH, "%s", src); }

void SetCurrentLogPath(const char* path) {
    CopyPath(LogFilePath, path);
    LogBaseLength = BaseLengthOf(LogFilePath);
}

// "base" + suffix, where base is the current log path up to its last '.'.
void FormLogName(char* dest, const char* suffix) {
    snprintf(dest, MAX_PATH, "%.*s%s", static_cast<int>(LogBaseLength), LogFilePath, suffix);
}

void RefreshLogTime(bool withElapsedCopy) {
    uint32_t tick = GetTickCount();
    TickNow = tick;
    PokeOffset<double>(0x0310, tick / 1000.0);
    ElapsedMs = tick - StartTick;
    PokeOffset<uint32_t>(0x3374, ElapsedMs);
    if (withElapsedCopy) PokeOffset<uint32_t>(0x3378, ElapsedMs);
    PokeOffset<uint32_t>(0x0368, tick / 1000);
}

void WriteDirect(const char* text) {
    DWORD written = 0;
    if (LogFile) WriteFile(LogFile, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
}

}  // namespace

void SetupFilePaths(const char* modulePath) {
    DWORD size = sizeof ComputerName;
    if (!GetComputerNameA(ComputerName, &size)) ComputerName[0] = 0;

    size_t base = BaseLengthOf(modulePath);
    snprintf(ProgramBasePath, MAX_PATH, "%.*s", static_cast<int>(base), modulePath);

    // The DLL folder beside the program goes on the search path.
    char dllFolder[MAX_PATH];
    ProgramFolderFile(dllFolder, sizeof dllFolder, "DLL");
    DWORD need = GetEnvironmentVariableA("PATH", nullptr, 0);
    bool pathSet = false;
    if (need < 0x7FFF) {
        // A PATH of any length is kept: the buffer is sized to what is there.
        size_t cap = need + strlen(dllFolder) + 2;
        char* path = new char[cap];
        DWORD got = need ? GetEnvironmentVariableA("PATH", path, need) : 0;
        if (got >= need) got = 0, path[0] = 0;
        path[got] = 0;
        if (got) strcat(path, ";");
        strcat(path, dllFolder);
        pathSet = SetEnvironmentVariableA("PATH", path) != 0;
        delete[] path;
    }
    if (!pathSet) {
        using SetDllDirectoryFn = BOOL(WINAPI*)(LPCSTR);
        if (HMODULE k = LoadLibraryA("Kernel32.DLL")) {
            auto fn = reinterpret_cast<SetDllDirectoryFn>(
                reinterpret_cast<void*>(GetProcAddress(k, "SetDllDirectoryA")));
            if (fn) fn(dllFolder);
        }
    }

    snprintf(ProgramLogPath, MAX_PATH, "%slog", ProgramBasePath);
    ProgramLogBaseLength = strlen(ProgramBasePath);
    SetCurrentLogPath(ProgramLogPath);
    snprintf(IniFilePath, MAX_PATH, "%sini", ProgramBasePath);
}

void ProgramFolderFile(char* dest, size_t size, const char* file) {
    const char* slash = strrchr(ProgramBasePath, '\\');
    int folderLen = slash ? static_cast<int>(slash - ProgramBasePath + 1) : 0;
    snprintf(dest, size, "%.*s%s", folderLen, ProgramBasePath, file);
}

void UseLogPathFolder(const char* folder) {
    CopyPath(LogPathFolder, folder);
    if (!*folder) return;
    char path[MAX_PATH];
    size_t n = strlen(folder);
    const char* sep = folder[n - 1] == '\\' ? "" : "\\";
    snprintf(path, MAX_PATH, "%s%sTAVRIX7_%s.Log", folder, sep, ComputerName);
    SetCurrentLogPath(path);
    LogFolderState = 1;
}

void EnterLogLock() { EnterCriticalSection(&LogLock); }
void LeaveLogLock() { LeaveCriticalSection(&LogLock); }

void WriteLogLine(const char* text) {
    if (!LogFile) return;
    EnterCriticalSection(&LogLock);
    // A line longer than the buffer can hold is cut, never written past the end.
    size_t maxText = LogBufferSize - 64;
    size_t len = strnlen(text, maxText);
    if (static_cast<int64_t>(len) + LogUsed + 64 > LogBufferSize) {
        FlushLogBuffer();
        if (static_cast<int64_t>(len) + LogUsed + 64 > LogBufferSize) LogUsed = 0;
    }
    RefreshLogTime(true);
    char* at = LogBuffer + LogUsed;
    size_t room = LogBufferSize - LogUsed;
    int n;
    if (LogOptions & LogBit(4))
        n = snprintf(at, room, "%9lu %5lu %.*s\r\n", static_cast<unsigned long>(ElapsedMs),
                     static_cast<unsigned long>(GetCurrentThreadId()), static_cast<int>(len), text);
    else
        n = snprintf(at, room, "%9lu %.*s\r\n", static_cast<unsigned long>(ElapsedMs),
                     static_cast<int>(len), text);
    if (n > 0) {
        if (static_cast<size_t>(n) >= room) n = static_cast<int>(room - 1);
        LogUsed += n;
        OutputDebugStringA(at);
    }
    FlushLogBuffer();
    LeaveCriticalSection(&LogLock);
}

void LogF(const char* format, ...) {
    if (!LogFile) return;
    char line[4096];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    WriteLogLine(line);
}

void AppendLogBytes(const void* bytes, int32_t count) {
    if (count <= 0) return;
    EnterCriticalSection(&LogLock);
    if (static_cast<int64_t>(LogUsed) + count < LogBufferSize) {
        memcpy(LogBuffer + LogUsed, bytes, count);
        LogUsed += count;
    }
    FlushLogBuffer();
    LeaveCriticalSection(&LogLock);
}

void AppendLogText(const char* text) { AppendLogBytes(text, static_cast<int32_t>(strlen(text))); }

void AppendLogF(const char* format, ...) {
    char line[4096];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (n > 0) AppendLogBytes(line, n < static_cast<int>(sizeof line) ? n : static_cast<int>(sizeof line) - 1);
}

void FlushLogBuffer() {
    // Text written before the file opens waits here for the first flush after it.
    if (LogUsed == 0 || !LogFile) return;
    if (WriteLogFile(LogBuffer, LogUsed, &LogUsed) != 0xFFFFFFFF || LogFolderState != 1) return;

    // The LogPath folder failed: move the log to the program folder.
    DWORD error = GetLastError();
    CloseHandle(LogFile);
    LogFile = nullptr;
    LogFolderState = -1;
    SetCurrentLogPath(ProgramLogPath);
    HANDLE h = OpenLogFile(false);
    if (h != INVALID_HANDLE_VALUE) {
        LogFile = h;
        StartLogNote(true, error, false, 2);
        DWORD written = 0;
        WriteFile(LogFile, LogBuffer, LogUsed, &written, nullptr);
    }
    LogUsed = 0;
}

uint32_t WriteLogFile(const void* bytes, uint32_t count, int32_t* used) {
    if (!TryEnterCriticalSection(&LogWriterLock)) return 0;
    DWORD written = 0;
    bool ok = LogFile && WriteFile(LogFile, bytes, count, &written, nullptr) && written == count;
    DWORD error = GetLastError();
    if (!ok || !ConsoleOption) {
        if (ConsoleOpen && !ConsoleOption) ConsoleLogWindow(1);
    } else {
        if (!ConsoleOpen) ConsoleLogWindow(0);
        if (ConsoleOpen) {
            DWORD out = 0;
            WriteFile(ConsoleOut, bytes, count, &out, nullptr);
        }
    }
    if (ok && used) *used = 0;
    LeaveCriticalSection(&LogWriterLock);
    SetLastError(error);
    return ok ? 1 : 0xFFFFFFFF;
}

HANDLE OpenLogFile(bool continuing) {
    if (!continuing) {
        char prev[MAX_PATH];
        FormLogName(prev, "");
        size_t n = strlen(prev);
        if (n) prev[n - 1] = 0;  // drop the '.' so that "_prev.log" follows the name
        strncat(prev, "_prev.log", MAX_PATH - strlen(prev) - 1);
        DeleteFileA(prev);
        MoveFileA(LogFilePath, prev);
    }
    return CreateFileA(LogFilePath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

void StartNewLogFile(int mode) {
    // The program-folder path always ends in "log", whatever a New Log did to it.
    snprintf(ProgramLogPath + ProgramLogBaseLength, MAX_PATH - ProgramLogBaseLength, "log");

    bool continuing = LogFile != nullptr;
    if (continuing) {
        AppendLogF("[Log closed by user request, %s]\r\n", "and continued in new file");
        char closed[MAX_PATH];
        CopyPath(closed, LogFilePath);
        CloseLogFile();
        LogFileNumber++;
        char numbered[MAX_PATH], numberedPrev[MAX_PATH], suffix[32];
        snprintf(suffix, sizeof suffix, "%d.log", LogFileNumber);
        FormLogName(numbered, suffix);
        snprintf(suffix, sizeof suffix, "%d_prev.log", LogFileNumber);
        FormLogName(numberedPrev, suffix);
        DeleteFileA(numberedPrev);
        MoveFileA(numbered, numberedPrev);
        MoveFileA(closed, numbered);
    } else if (mode == 0 && LogOptions == 0) {
        LogOptions = 1;
    }

    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 3 && h == INVALID_HANDLE_VALUE; attempt++) {
        if (attempt) Sleep(100);
        h = OpenLogFile(continuing);
    }
    EnterCriticalSection(&LogLock);
    if (h != INVALID_HANDLE_VALUE) {
        LogFile = h;
        StartLogNote(false, 0, continuing, mode);
    } else {
        DWORD error = GetLastError();
        bool usedLogPath = LogFolderState == 1;
        SetCurrentLogPath(ProgramLogPath);
        h = OpenLogFile(false);
        LogFolderState = usedLogPath ? -1 : 0;
        if (h == INVALID_HANDLE_VALUE) {
            LogOptions = 0;
        } else {
            LogFile = h;
            StartLogNote(usedLogPath, error, continuing, mode);
        }
    }
    FlushLogBuffer();
    LeaveCriticalSection(&LogLock);
}

void StartLogNote(bool note, DWORD errorCode, bool continuing, int mode) {
    if (note) {
        char line[MAX_PATH + 64];
        snprintf(line, sizeof line, "NOTE: Log re-started here because of LogPath failure (Error=%lu [0x%08lX]:)\r\n",
                 static_cast<unsigned long>(errorCode), static_cast<unsigned long>(errorCode));
        WriteDirect(line);
        snprintf(line, sizeof line, "LogPath=%s\r\n", LogPathFolder);
        WriteDirect(line);
        char message[257] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, errorCode,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), message, 256, nullptr);
        // The system text ends in its own line break; ours follows it as the Part's form asks.
        size_t n = strlen(message);
        while (n && (message[n - 1] == '\n' || message[n - 1] == '\r')) message[--n] = 0;
        snprintf(line, sizeof line, "Error=%s\r\n", message);
        WriteDirect(line);
    }
    if (mode == 2 && !continuing) return;
    AppendLogText(continuing ? "[Continuation log requested by user]\r\n" : "[Logging started by user]\r\n");
}

void CloseLogFile() {
    if (!LogFile) return;
    LogTimeLine(nullptr);
    WriteLogLine("*** TAVRIX log file being closed");
    RawLineLength = snprintf(RawLineBuffer, RawLineSize, "Minimum frame rate was %.1f fps, Maximum was %.1f fps\r\n",
                             FrameRateMin, FrameRateMax);
    AppendLogBytes(RawLineBuffer, RawLineLength);
    if (RunningTimeMs) {
        double seconds = RunningTimeMs / 1000.0;
        int whole = static_cast<int>(seconds + 0.5);
        RawLineLength = snprintf(RawLineBuffer, RawLineSize, "Average frame rate for running time of %d sec%s = %.1f fps\r\n",
                                 whole, whole == 1 ? "" : "s", RunningFrameCount / seconds);
        AppendLogBytes(RawLineBuffer, RawLineLength);
        if (WeatherWriteCount) {
            RawLineLength = snprintf(RawLineBuffer, RawLineSize,
                                     "Average weather filter write interval in that time = %.1f msecs\r\n",
                                     static_cast<double>(RunningTimeMs) / WeatherWriteCount);
            AppendLogBytes(RawLineBuffer, RawLineLength);
        }
    }
    if (!AiTrafficInhibited) {
        RawLineLength = snprintf(RawLineBuffer, RawLineSize,
                                 "Maximum AI traffic for session was %d aircraft\r\nTraffic deletions %d aircraft\r\n",
                                 MaxAiTraffic, TrafficDeletions);
        AppendLogBytes(RawLineBuffer, RawLineLength);
    }
    extern int32_t MemAllocCount, MemFreeCount;
    RawLineLength = snprintf(RawLineBuffer, RawLineSize,
                             "Memory managed: %d Allocs, %d Freed\r\n********* TAVRIX Log file closed ***%s\r\n",
                             MemAllocCount, MemFreeCount, "********");
    AppendLogBytes(RawLineBuffer, RawLineLength);

    EnterCriticalSection(&LogLock);
    if (LogFolderState != 0) FlushFileBuffers(LogFile);
    CloseHandle(LogFile);
    LogFile = nullptr;
    LeaveCriticalSection(&LogLock);
}

// ---- console ----

namespace {

void SaveConsoleSettings() {
    WriteIniKey("General", "Console", (ConsoleOpen || ConsoleOption) ? "Yes" : "No", IniFilePath);
    WriteIniKey("General", "ConsoleWindowTopMost", ConsoleTopMost ? "Yes" : "No", IniFilePath);
    WriteIniKey("General", nullptr, nullptr, IniFilePath);
}

void CloseConsole() {
    HWND w = GetConsoleWindow();
    if (w && !IsIconic(w)) {
        RECT r;
        if (GetWindowRect(w, &r) && r.right - r.left > 150 && r.bottom - r.top > 100) {
            char text[64];
            snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
            EnterIniCacheLock();
            WriteIniKey("General", "ConsoleWindow", text, IniFilePath);
            WriteIniKey("General", "ConsoleWindowTopMost", ConsoleTopMost ? "Yes" : "No", IniFilePath);
            WriteIniKey("General", nullptr, nullptr, IniFilePath);
            LeaveIniCacheLock();
            ConsoleRect = r;
            ConsoleRectValid = true;
        }
    }
    ConsoleOpen = false;
    FreeConsole();
}

void OpenConsole() {
    if (!ConsoleRectValid) {
        char text[128];
        long v[4];
        if (ReadIniKey("General", "ConsoleWindow", "", text, sizeof text, IniFilePath) &&
            sscanf(text, "%ld,%ld,%ld,%ld", &v[0], &v[1], &v[2], &v[3]) == 4) {
            ConsoleRect = {v[0], v[1], v[2], v[3]};
            ConsoleRectValid = true;
        }
    }
    ConsoleOpen = AllocConsole() != 0;
    if (!ConsoleOpen) return;
    HWND w = GetConsoleWindow();
    if (w && ConsoleRectValid)
        MoveWindow(w, ConsoleRect.left, ConsoleRect.top, ConsoleRect.right - ConsoleRect.left,
                   ConsoleRect.bottom - ConsoleRect.top, TRUE);
    ConsoleOut = GetStdHandle(STD_ERROR_HANDLE);
    ConsoleIn = GetStdHandle(STD_INPUT_HANDLE);
    if (w) DeleteMenu(GetSystemMenu(w, FALSE), SC_CLOSE, MF_BYCOMMAND);
    SetConsoleMode(ConsoleIn, ENABLE_ECHO_INPUT | ENABLE_INSERT_MODE);
    SetConsoleCtrlHandler(ConsoleCtrlHandler, TRUE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(ConsoleOut, &info) && info.dwSize.Y < 500) {
        COORD size = {info.dwSize.X, 500};
        SetConsoleScreenBufferSize(ConsoleOut, size);
    }
    SetConsoleTitleA("TAVRIX7 Console Log");
    if (w && ConsoleTopMost) SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    const char* hello = "Console Started ...\r\n\r\n";
    DWORD out = 0;
    WriteFile(ConsoleOut, hello, static_cast<DWORD>(strlen(hello)), &out, nullptr);
}

}  // namespace

void ConsoleLogWindow(int mode) {
    if (mode < 0) SaveConsoleSettings();
    if (ConsoleOpen) CloseConsole();
    if (mode == 0) OpenConsole();
}

BOOL WINAPI ConsoleCtrlHandler(DWORD event) {
    struct Note { DWORD event; const char* text; bool wait; };
    static const Note Notes[] = {
        {CTRL_C_EVENT, "Console: CTRL+C received!", false},
        {CTRL_BREAK_EVENT, "Console: CTRL+BREAK received!", false},
        {CTRL_CLOSE_EVENT, "Console: Program being closed!", true},
        {CTRL_LOGOFF_EVENT, "Console: User is logging off!", true},
        {CTRL_SHUTDOWN_EVENT, "Console: System is shutting down!", true},
    };
    for (const Note& n : Notes) {
        if (n.event != event) continue;
        WriteLogLine(n.text);
        if (n.wait) Sleep(1000);
    }
    return TRUE;
}

// ---- special writers ----

void LogIpcAccess(uint32_t offset, const void* data, uint32_t length, bool write, int32_t source) {
    IpcDumpMemory& last = LastIpc[write ? 1 : 0];
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t counted = length < 1024 ? length : 1024;
    if (last.valid && last.offset == offset && last.length == counted && last.source == source &&
        memcmp(last.data, bytes, counted) == 0) {
        last.repeats++;
        return;
    }
    if (last.repeats) {
        LogF("%s repeated %d times", write ? "WRITE" : "READ ", last.repeats);
        last.repeats = 0;
    }
    last.valid = true;
    last.offset = offset;
    last.length = counted;
    last.source = source;
    memcpy(last.data, bytes, counted);
    if (length == 0) return;

    char tag[32];
    if (source < 128)
        snprintf(tag, sizeof tag, "%d[%d] ", source < 0 ? 0 : source, IpcClientNumber);
    else if (source == 57007)
        snprintf(tag, sizeof tag, "s%d ", DelayedWriteDelay);
    else if (source == 61453)
        snprintf(tag, sizeof tag, "lua");
    else
        snprintf(tag, sizeof tag, "ex");

    char line[256];
    int head = snprintf(line, sizeof line, "%s%s %04X, % 3d bytes: ", write ? "WRITE" : " READ", tag,
                        static_cast<unsigned>(offset), static_cast<int>(length));
    for (uint32_t at = 0; at < length; at += 16) {
        uint32_t n = length - at < 16 ? length - at : 16;
        int pos = at == 0 ? head : snprintf(line, sizeof line, "%26s", "");
        for (uint32_t i = 0; i < 16; i++)
            pos += snprintf(line + pos, sizeof line - pos, i < n ? "%02X " : "   ", i < n ? bytes[at + i] : 0);
        pos += snprintf(line + pos, sizeof line - pos, " ");
        for (uint32_t i = 0; i < n && pos < static_cast<int>(sizeof line) - 1; i++) {
            unsigned char c = bytes[at + i];
            line[pos++] = isprint(c) ? static_cast<char>(c) : '.';
        }
        line[pos] = 0;
        WriteLogLine(line);
    }
}

int LogTimeLine(char* buffer) {
    RefreshLogTime(false);
    SYSTEMTIME t;
    GetLocalTime(&t);
    char line[160];
    int n = snprintf(line, sizeof line, "%9lu System time = %02d/%02d/%02d %02d:%02d:%02d",
                     static_cast<unsigned long>(ElapsedMs), t.wDay, t.wMonth, t.wYear % 100, t.wHour, t.wMinute,
                     t.wSecond);
    if (AircraftDataFlowing) {
        const uint8_t* s = OffsetReadImage + 0x0238;
        n += snprintf(line + n, sizeof line - n, ", Simulator time = %02d:%02d:%02d (%02d:%02dZ)", s[0], s[1], s[2],
                      s[3], s[4]);
    }
    n += snprintf(line + n, sizeof line - n, "\r\n");
    if (buffer) {
        memcpy(buffer, line, n + 1);
        return n;
    }
    AppendLogBytes(line, n);
    return n;
}

void LogWeatherLine() {
    static const char* const Labels[] = {" ", ">Change:  ", " Results: ", " Current: ",
                                         " Local: ", ">NewSet:  ", ">Test:  ", " NWIread: "};
    int kind = WeatherLineKind >= 0 && WeatherLineKind < 8 ? WeatherLineKind : 0;
    AppendLogF("%9lu %s", static_cast<unsigned long>(ElapsedMs), Labels[kind]);
    AppendLogBytes(RawLineBuffer, RawLineLength);
}

const char* ControlName(uint32_t number) {
    const char* name = ControlsTableName(number);
    return name ? name : GetControlDisplayName(number, 0);
}
