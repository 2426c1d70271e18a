#include "options_ui/monitor/monitor.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/window/main_window.h"
#include "lan_server/server/lan_state.h"
#include "lua_host/plugins/ask_keys.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simtext/sim_text.h"

int MonitorDisplay;
MonitorSlot MonitorSlots[MonitorValueSlots];
MonitorRange MonitorRanges[4];

namespace {

struct TypeInfo {
    const char* name;
    int size;
};
const TypeInfo Types[MonitorTypeCount] = {
    {"S8", 1},     {"U8", 1},     {"S16", 2},   {"U16", 2},    {"S32", 4},   {"U32", 4},  {"SIF16", 2},
    {"UIF16", 2},  {"SIF32", 4},  {"UIF32", 4}, {"SIF64", 8},  {"UIF64", 8}, {"FLT32", 4}, {"FLT64", 8},
    {"AsciiZ", 1}, {"SA16", 2},   {"UA16", 2},  {"SA32", 4},   {"UA32", 4},
};

uint8_t* Snapshot;                     // the range bytes as last logged
char LastLine[MonitorValueSlots][128];
bool Logged[MonitorValueSlots];
char LastSimText[4 * 32 + 8];
DWORD LastSimTextTick;
bool SimTextSent;
char SavedTitle[256];
bool TitleSaved;
int PreviousDisplay;

template <typename T>
T Read(const uint8_t* image, uint32_t offset) {
    T v;
    memcpy(&v, image + offset, sizeof v);
    return v;
}

// Hexadecimal digits at the start of text (after blanks); -1 when there are
// none or the number grows past what an offset can be.
long HexNumber(const char* text, const char** end) {
    while (*text == ' ' || *text == '\t') text++;
    long v = 0;
    const char* p = text;
    for (; isxdigit(static_cast<unsigned char>(*p)); p++) {
        v = v * 16 + (isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (tolower(*p) - 'a' + 10));
        if (v > 0xFFFFF) v = 0xFFFFF;   // far past any offset; stops the growth
    }
    if (end) *end = p;
    return p == text ? -1 : v;
}

void KeyName(char* key, int slot) { snprintf(key, 12, "Monitor%d", slot); }

void ReadValueSlot(int n, const char* value) {
    MonitorSlot s{};
    const char* comma = strchr(value, ',');
    int area = atoi(value);
    if (comma && area >= 0 && area < 2) {
        const char* end = nullptr;
        long offset = HexNumber(comma + 1, &end);
        const char* second = strchr(comma + 1, ',');
        int type = second ? atoi(second + 1) : 0;
        const char* third = second ? strchr(second + 1, ',') : nullptr;
        if (third && type >= 0 && type < MonitorTypeCount) {
            if (offset < 0 || offset + Types[type].size > 0x10000) {
                LogF("Offsets monitor: Monitor%d=%.40s refused: offset and size pass the end of the offsets", n,
                     value);
            } else {
                // Only the IPC area exists: any other area is read as that one.
                s.area = 0;
                s.offset = uint32_t(offset);
                s.type = type;
                s.hex = atoi(third + 1) != 0;
                s.active = true;
            }
        }
    }
    MonitorSlots[n] = s;
}

void ReadRangeSlot(int n, const char* value) {
    const char* end = nullptr;
    long start = HexNumber(value, &end);
    const char* comma = strchr(value, ',');
    long last = comma ? HexNumber(comma + 1, nullptr) : 0;
    if (start < 0) start = 0;
    if (last < 0) last = 0;
    MonitorRange& r = MonitorRanges[n - MonitorValueSlots];
    if (start > 0xFFFF || last > 0xFFFF) {
        r = MonitorRange{};
    } else {
        if (last < start) {
            long t = start;
            start = last;
            last = t;
        }
        r.start = uint32_t(start);
        r.length = uint32_t(last - start + 1);
    }
    if (!Snapshot) {
        Snapshot = static_cast<uint8_t*>(calloc(OffsetAreaSize, 1));
        if (!Snapshot) WriteLogLine("ERROR: could not get memory for Offsets Monitor!");
    }
}

int ActiveCount() {
    int n = 0;
    for (const MonitorSlot& s : MonitorSlots) n += s.active;
    return n;
}

// The WASM client's thread refreshes the monitor too: the title goes by bounded
// messages, so that thread never hangs on a GUI thread that waits for it.
void SetTitle(const char* text) {
    SendMessageTimeoutA(MainWindowHandle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 500, nullptr);
}

void SaveTitle() {
    SavedTitle[0] = 0;
    SendMessageTimeoutA(MainWindowHandle, WM_GETTEXT, sizeof SavedTitle, reinterpret_cast<LPARAM>(SavedTitle),
                        SMTO_NORMAL, 500, nullptr);
    SavedTitle[sizeof SavedTitle - 1] = 0;
}

// A refresh already under way on the other thread is enough.
SRWLOCK MonitorLock = SRWLOCK_INIT;

void TitleChanges() {
    bool titleWas = PreviousDisplay & 4, titleNow = MonitorDisplay & 4;
    if (titleWas && !titleNow) {
        if (TitleSaved && MainWindowHandle) SetTitle(SavedTitle);
        TitleSaved = false;
        LanRefreshTitle();
    } else if (titleNow && !titleWas) {
        LanRefreshTitle();
        if (MainWindowHandle) SaveTitle();
        TitleSaved = MainWindowHandle != nullptr;
    }
    if ((PreviousDisplay & 2) && !(MonitorDisplay & 2)) {
        if (LogOn(32)) ShowMessageText("\r\n", 0, 0);
        else ClearSimDisplays(0);
        LastSimText[0] = 0;
    }
}

void SendSimText() {
    char text[sizeof LastSimText];
    const char* l[MonitorValueSlots];
    for (int i = 0; i < MonitorValueSlots; i++) l[i] = MonitorSlots[i].active ? LastLine[i] : "";
    snprintf(text, sizeof text, "%.31s\n%.31s\n%.31s\n%.31s", l[0], l[1], l[2], l[3]);
    DWORD now = GetTickCount();
    if (strcmp(text, LastSimText) == 0 && now - LastSimTextTick < 500) return;
    memcpy(LastSimText, text, sizeof text);
    LastSimTextTick = now;
    if (LogOn(32)) {
        ShowMessageText(text, 0x7FFFFFFF, 0);
        return;
    }
    if (KeyInputOwner || SimTextSuppressed() || PeekOffset<uint16_t>(0x3364) != 0) return;
    // The text is under 1024 characters and already uses LF line ends.
    bool blank = strlen(text) <= 2 && (text[0] == 0 || unsigned(text[0]) <= ' ') &&
                 (text[1] == 0 || unsigned(text[1]) <= ' ');
    if (blank) {
        SendSimConnectText(0x102, 0, 0xFADE9898, 1, "");
        SimTextSent = false;
    } else {
        SendSimConnectText(0x102, 0, 0xFADE9898, uint32_t(strlen(text) + 1), text);
        SimTextSent = true;
    }
}

}  // namespace

const char* MonitorTypeName(int type) { return type >= 0 && type < MonitorTypeCount ? Types[type].name : "<unknown>"; }
int MonitorTypeSize(int type) { return type >= 0 && type < MonitorTypeCount ? Types[type].size : 0; }

void FormatMonitorValue(const uint8_t* image, const MonitorSlot& s, int activeCount, char* text, int room,
                        float* value) {
    *value = 0;
    int size = MonitorTypeSize(s.type);
    if (!size || s.offset + uint32_t(size) > OffsetAreaSize) {
        snprintf(text, room, "<unknown>");
        return;
    }
    const uint8_t* p = image;
    uint32_t o = s.offset;
    double v = 0;
    bool integer = s.type <= 5;
    switch (s.type) {
    case 0: v = Read<int8_t>(p, o); break;
    case 1: v = Read<uint8_t>(p, o); break;
    case 2: v = Read<int16_t>(p, o); break;
    case 3: v = Read<uint16_t>(p, o); break;
    case 4: v = Read<int32_t>(p, o); break;
    case 5: v = Read<uint32_t>(p, o); break;
    case 6: v = Read<int16_t>(p, o) / 256.0; break;
    case 7: v = Read<uint16_t>(p, o) / 256.0; break;
    case 8: v = Read<int32_t>(p, o) / 256.0; break;
    case 9: v = Read<uint32_t>(p, o) / 256.0; break;
    case 10: v = Read<uint32_t>(p, o) / 4294967296.0 + Read<int32_t>(p, o + 4); break;
    case 11: v = Read<uint32_t>(p, o) / 4294967296.0 + Read<uint32_t>(p, o + 4); break;
    case 12: v = Read<float>(p, o); break;
    case 13: v = Read<double>(p, o); break;
    case 14: {
        // The text ends at its zero or at the end of the offsets, whichever is first.
        size_t n = strnlen(reinterpret_cast<const char*>(p + o), OffsetAreaSize - o);
        snprintf(text, room, "[%d]\"%.*s\"", int(n), int(n < 32 ? n : 32), reinterpret_cast<const char*>(p + o));
        return;
    }
    case 15: v = Read<int16_t>(p, o) * 360.0 / 65536.0; break;
    case 16: v = Read<uint16_t>(p, o) * 360.0 / 65536.0; break;
    case 17: v = Read<int32_t>(p, o) * 360.0 / 4294967296.0; break;
    case 18: v = Read<uint32_t>(p, o) * 360.0 / 4294967296.0; break;
    }
    *value = float(v);
    if (integer) {
        bool isSigned = (s.type & 1) == 0;
        if (s.hex) {
            uint32_t bits = isSigned ? uint32_t(int32_t(v)) : uint32_t(v);
            if (size < 4) bits &= (1u << (8 * size)) - 1;
            snprintf(text, room, "0x%X", bits);
        } else if (isSigned) {
            snprintf(text, room, "%d", int32_t(v));
        } else {
            snprintf(text, room, "%u", uint32_t(v));
        }
        return;
    }
    int decimals = activeCount >= 4 ? 4 : activeCount == 3 ? 6 : 8;
    snprintf(text, room, "%.*f", decimals, v);
}

void ReadMonitorSettings() {
    MonitorDisplay = GetPrivateProfileIntA("Monitor", "Display", 0, IniFilePath) & 15;
    for (int n = 0; n < 8; n++) {
        char key[12], value[256];
        KeyName(key, n);
        DWORD got = GetPrivateProfileStringA("Monitor", key, "\x01", value, sizeof value, IniFilePath);
        bool absent = got == 1 && value[0] == 1;
        if (n < MonitorValueSlots) ReadValueSlot(n, absent ? "" : value);
        else if (!absent) ReadRangeSlot(n, value);
    }
}

void WriteMonitorSettings() {
    char value[32];
    snprintf(value, sizeof value, "%d", MonitorDisplay);
    WriteFileKey("Monitor", "Display", MonitorDisplay ? value : nullptr, IniFilePath);
    for (int n = 0; n < MonitorValueSlots; n++) {
        const MonitorSlot& s = MonitorSlots[n];
        char key[12];
        KeyName(key, n);
        snprintf(value, sizeof value, "%d,%04X,%d,%d", s.area, unsigned(s.offset), s.type, s.hex ? 1 : 0);
        WriteFileKey("Monitor", key, s.active ? value : nullptr, IniFilePath);
    }
}

static void ShowMonitoredValuesLocked(int force);

void ShowMonitoredValues(int force) {
    if (!TryAcquireSRWLockExclusive(&MonitorLock)) return;
    ShowMonitoredValuesLocked(force);
    ReleaseSRWLockExclusive(&MonitorLock);
}

static void ShowMonitoredValuesLocked(int force) {
    TitleChanges();
    if (MonitorDisplay == 0) {
        PreviousDisplay = 0;
        return;
    }
    int active = ActiveCount();
    for (int i = 0; i < MonitorValueSlots; i++) {
        const MonitorSlot& s = MonitorSlots[i];
        if (!s.active) continue;
        char text[96], line[128];
        float value = 0;
        FormatMonitorValue(OffsetReadImage, s, active, text, sizeof text, &value);
        PokeOffset<float>(uint16_t(0x03A0 + 4 * i), value);
        snprintf(line, sizeof line, "Monitor %s:%04X (%s) = %s", "IPC", unsigned(s.offset), MonitorTypeName(s.type),
                 text);
        bool changed = strcmp(line, LastLine[i]) != 0;
        if (!changed && !force) continue;
        memcpy(LastLine[i], line, sizeof line);
        if (changed && (MonitorDisplay & 1)) {
            WriteLogLine(line);
            Logged[i] = true;
        }
        if (changed && (MonitorDisplay & 8)) {
            char debug[132];
            snprintf(debug, sizeof debug, "%s\r\n", line);
            OutputDebugStringA(debug);
        }
        if (MonitorDisplay & 4) {
            if (!TitleSaved && MainWindowHandle) {
                SaveTitle();
                TitleSaved = true;
            }
            if (MainWindowHandle) SetTitle(line);
        }
    }
    if (MonitorDisplay & 2) SendSimText();
    if (MonitorDisplay & 1) LogMonitoredRanges();
    PreviousDisplay = MonitorDisplay;
}

void LogMonitoredRanges() {
    if (!Snapshot) return;
    for (const MonitorRange& r : MonitorRanges) {
        if (!r.length || r.start + r.length > OffsetAreaSize) continue;
        const uint8_t* now = OffsetReadImage + r.start;
        if (memcmp(now, Snapshot + r.start, r.length) == 0) continue;
        char line[16 + 16 * 3 + 8] = "";
        int used = 0, inLine = 0;
        long previous = -2;
        for (uint32_t i = 0; i < r.length; i++) {
            uint32_t at = r.start + i;
            if (OffsetReadImage[at] == Snapshot[at]) continue;
            if (long(at) != previous + 1 || inLine == 16) {
                if (used) WriteLogLine(line);
                used = snprintf(line, sizeof line, "Offset %04X =", unsigned(at));
                inLine = 0;
            }
            used += snprintf(line + used, sizeof line - used, " %02X", OffsetReadImage[at]);
            inLine++;
            Snapshot[at] = OffsetReadImage[at];
            previous = long(at);
        }
        if (used) WriteLogLine(line);
    }
}

bool MonitorLogsToLogFile() { return (MonitorDisplay & 1) != 0; }

bool MonitorWatchesOffset(uint32_t offset) {
    for (const MonitorSlot& s : MonitorSlots)
        if (s.active && s.offset == offset) return true;
    return false;
}

bool MonitorSlotWriteLine(uint32_t offset, uint32_t size, const uint8_t* data, bool withBytes, char* line, int room) {
    if (!(MonitorDisplay & 9) || room <= 0) return false;
    for (const MonitorSlot& s : MonitorSlots) {
        uint32_t n = uint32_t(MonitorTypeSize(s.type));
        if (!s.active || s.offset + n <= offset || uint64_t(offset) + size <= s.offset) continue;
        char bytes[64] = "";
        if (withBytes) {
            int k = snprintf(bytes, sizeof bytes, " [%u =", unsigned(n));
            // The slot's bytes as this write carries them.
            for (uint32_t i = 0; i < n; i++) {
                uint32_t at = s.offset + i;
                if (at < offset || at >= offset + size) continue;
                k += snprintf(bytes + k, sizeof bytes - k, " %02X", data[at - offset]);
            }
            snprintf(bytes + k, sizeof bytes - k, "]");
        }
        snprintf(line, room, "Lanvex: write%s to %04X", bytes, unsigned(s.offset));
        return true;
    }
    return false;
}
