#include "offsets/flights/autosave.h"

#include <windows.h>

#include <cctype>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/settings/ini_cache.h"
#include "core/settings/options.h"
#include "core/timers/ticks.h"
#include "offsets/flights/flight_files.h"
#include "offsets/ipc/ipc_windows.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_frames.h"
#include "wasm/packages.h"

bool AutoSaveSwitch;
bool AutoSaveSuspended;

namespace {

constexpr int MaxSlots = 100, MaxManaged = 64, MaxPending = 8;
constexpr uint32_t ReportTimeout = 30000;
const char* const Weekdays = "SunMonTueWedThuFriSat";
const char* const SaveDescription =
    "This was saved automatically by AutoSave on the day and at the time indicated by the name";
const char* const AlsoDescription = "This was saved automatically by AutoSave through the AlsoSave ini file option";

uint32_t IntervalMs = 60000;
int SlotCount = 10;
int NextIndex;
bool SaveOnGround;
char AlsoPattern[128];
uint32_t AlsoIntervalMs = 60000;
char Managed[MaxManaged][260];
char SlotNames[MaxSlots][32];
char Folder[MAX_PATH];   // where the simulator saves flights, with its backslash

uint32_t IntervalTimer, AlsoTimer;
bool AlsoTimerArmed;
uint8_t LastGroundPosition[16];

// A save asked of the simulator whose report is awaited: only then are the
// slot's old files deleted and its new name written.
struct PendingSave {
    bool active;
    int slot;
    char name[32];
    uint32_t sendId;
    uint32_t tick;
};
PendingSave Pending[MaxPending];

const char* Section() { return SimVersion == 2020 ? "AutoSave" : SimVersion == 2024 ? "AutoSave24" : nullptr; }

int ReadNumber(const char* section, const char* key, int fallback) {
    char v[64];
    if (ReadIniKey(section, key, "", v, sizeof v, IniFilePath) <= 0) return fallback;
    return atoi(v);
}

void WriteKey(const char* section, const char* key, const char* value) {
    EnterIniCacheLock();
    WriteIniKey(section, key, value, IniFilePath);
    WriteIniKey(section, nullptr, nullptr, IniFilePath);
    LeaveIniCacheLock();
}

void WriteNext(const char* section) {
    char v[16];
    snprintf(v, sizeof v, "%d", NextIndex + 1);
    WriteKey(section, "Next", v);
}

void WriteSlotKey(const char* section, int slot) {
    char key[8];
    snprintf(key, sizeof key, "%d", slot + 1);
    WriteKey(section, key, SlotNames[slot][0] ? SlotNames[slot] : nullptr);
}

const char* SectionOrDefault() { return Section() ? Section() : "AutoSave24"; }

void RememberFolderOf(const char* path) {
    const char* slash = strrchr(path, '\\');
    if (!slash || size_t(slash - path) + 2 > sizeof Folder) return;
    memcpy(Folder, path, size_t(slash - path) + 1);
    Folder[slash - path + 1] = 0;
}

bool Deleted(const char* base, const char* extension, DWORD* error) {
    char path[MAX_PATH + 16];
    snprintf(path, sizeof path, "%s%s", base, extension);
    if (DeleteFileA(path)) return true;
    *error = GetLastError();
    return false;
}

// The saved files of a slot's flight, its companions and the AlsoManage files.
void DeleteSlotFiles(const char* slotName) {
    char base[MAX_PATH];
    snprintf(base, sizeof base, "%sAutoSave %s", Folder, slotName);
    DWORD e1 = 0, e2 = 0;
    bool fxml = Deleted(base, ".FXML", &e1);
    bool flt = Deleted(base, ".FLT", &e2);
    if (fxml || flt) {
        if (LogOn(6)) LogF("Autosave: deleting \"%s\"", base);
    } else {
        LogF("*** ERROR: Autosave couldn't delete \"%s\" (error %lu/%lu)", base, e1, e2);
    }
    DWORD ignored;
    for (const char* ext : {".FSSAVE", ".WX", ".PNL", ".PSS", ".FMC", ".ABL", ".RCD", ".SPB", ".IPCBIN"})
        Deleted(base, ext, &ignored);
    for (const char* pattern : Managed) {
        const char* star = strchr(pattern, '*');
        if (!star) continue;
        char path[MAX_PATH + 64];
        snprintf(path, sizeof path, "%.*sAutoSave %s%s", int(star - pattern), pattern, slotName, star + 1);
        if (DeleteFileA(path)) {
            if (LogOn(6)) LogF("Autosave: deleting \"%s\"", path);
        } else if (DWORD e = GetLastError(); e != ERROR_FILE_NOT_FOUND) {
            LogF("*** ERROR: Autosave couldn't delete \"%s\" (error %lu)", path, e);
        }
    }
}

bool NameTaken(const char* name) {
    for (int i = 0; i < MaxSlots; i++)
        if (_stricmp(SlotNames[i], name) == 0) return true;
    for (const PendingSave& p : Pending)
        if (p.active && _stricmp(p.name, name) == 0) return true;
    if (!Folder[0]) return false;
    char path[MAX_PATH + 64];
    snprintf(path, sizeof path, "%sAutoSave %s.FLT", Folder, name);
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// "Ddd hhmmss" of the local time; a name another slot or file has gets "-2", "-3", ...
void MakeSlotName(char* out, size_t size) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char base[32];
    snprintf(base, sizeof base, "%.3s %02d%02d%02d", Weekdays + 3 * (t.wDayOfWeek % 7), t.wHour, t.wMinute,
             t.wSecond);
    snprintf(out, size, "%s", base);
    for (int k = 2; NameTaken(out) && k < 1000; k++) snprintf(out, size, "%s-%d", base, k);
}

void SaveFailed(PendingSave& p, long code) {
    if (LogOn(6)) LogF("Autosave: Error saving file \"AutoSave %s\" [%ld]", p.name, code);
    p.active = false;
}

void ExpireReports() {
    for (PendingSave& p : Pending)
        if (p.active && TickNow - p.tick > ReportTimeout) SaveFailed(p, -1);
}

bool SaveAllowedNow() {
    if (PeekOffset<uint16_t>(0x0264) || OffsetReadImage[0x062B]) return false;
    if (PeekOffset<uint16_t>(0x0366) == 0) return true;
    if (!SaveOnGround) return false;
    if (memcmp(LastGroundPosition, OffsetReadImage + 0x0560, 16) == 0) return false;
    memcpy(LastGroundPosition, OffsetReadImage + 0x0560, 16);
    return true;
}

bool SimQuiet() { return PeekOffset<uint16_t>(0x3364) == 0 && PeekOffset<uint16_t>(0x0840) == 0; }

void IntervalSaveTick() {
    uint8_t camera = OffsetReadImage[0x026D];
    if (!AutoSaveSwitch || AutoSaveSuspended || camera < 2 || camera > 10) return;
    if (!IntervalTimer) {
        IntervalTimer = TickNow ? TickNow : 1;
        return;
    }
    if (!SlotCount || TickNow - IntervalTimer < IntervalMs) return;
    bool allowed = SaveAllowedNow();
    IntervalTimer = TickNow - 500;
    if (allowed && SimWindowHandle && SimQuiet()) DoAutoSave();
}

void AlsoSaveStep() {
    if (!AlsoTimerArmed) {
        AlsoTimerArmed = true;
        AlsoTimer = TickNow + 5000;
        return;
    }
    if (!AlsoPattern[0] || int32_t(TickNow - AlsoTimer) < int32_t(AlsoIntervalMs)) return;
    AlsoTimer = TickNow - 500;
    if (!SimQuiet()) return;
    char name[260];
    ExpandAlsoSavePattern(AlsoPattern, name, sizeof name);
    long result = FlightSave(name, AlsoDescription, 1);
    if (LogOn(6)) LogF(result < 0 ? "Autosave: error saving in file \"%s\"" : "Autosave: saved in file \"%s\"", name);
    if (AlsoIntervalMs == 0) AlsoPattern[0] = 0;
}

}  // namespace

void ReadAutoSaveSwitch() {
    const char* section = Section();
    if (!section) return;
    char v[64];
    ReadIniKey(section, "AutoSaveEnabled", "", v, sizeof v, IniFilePath);
    if (ValueIsYes(v)) AutoSaveSwitch = true;
    else if (ValueIsNo(v)) AutoSaveSwitch = false;
}

void ReadAutoSaveConfig() {
    const char* section = Section();
    if (!section) {
        WriteLogLine("Cannot process AutoSave config as not connected to MSFS and so cannot determine version used");
        return;
    }
    AutoSaveSwitch = false;
    ReadAutoSaveSwitch();
    int interval = ReadNumber(section, "Interval", 60);
    IntervalMs = uint32_t(interval < 10 ? 10 : interval) * 1000;
    // Slot numbers index the ring: a count of 0 would make the next slot -1.
    int files = ReadNumber(section, "Files", 10);
    SlotCount = files < 1 ? 1 : files > MaxSlots ? MaxSlots : files;
    char v[260];
    ReadIniKey(section, "SaveOnGround", "", v, sizeof v, IniFilePath);
    SaveOnGround = _strnicmp(v, "Yes", 3) == 0;
    ReadIniKey(section, "AlsoSave", "", AlsoPattern, 127, IniFilePath);
    if (AlsoPattern[0]) {
        // 0 asks for one save; 1..9 are too short and become 10.
        int also = ReadNumber(section, "AlsoInterval", 60);
        if (also < 0) also = 10;
        AlsoIntervalMs = uint32_t(also > 0 && also < 10 ? 10 : also) * 1000;
    }
    for (int i = 0; i < MaxManaged; i++) {
        char key[16];
        snprintf(key, sizeof key, "AlsoManage%d", i + 1);
        ReadIniKey(section, key, "", v, 240, IniFilePath);
        char* p = v;
        if (*p == '"') {
            p++;
            if (char* end = strrchr(p, '"')) *end = 0;
        }
        snprintf(Managed[i], sizeof Managed[i], "%s", p);
    }
    int next = ReadNumber(section, "Next", 1);
    NextIndex = next > 0 ? next - 1 : 0;
    if (NextIndex > SlotCount - 1) NextIndex = SlotCount - 1;
    memset(SlotNames, 0, sizeof SlotNames);
    for (int i = 0; i < SlotCount; i++) {
        char key[8];
        snprintf(key, sizeof key, "%d", i + 1);
        ReadIniKey(section, key, "", SlotNames[i], 32, IniFilePath);
    }
    if (!Folder[0] && !RunningOnClientPC) {
        // The simulator saves flights in its user folder, found with the packages folder.
        char found[MAX_PATH];
        if (FindFsPath(found, sizeof found) && FsUserFolder()[0]) snprintf(Folder, sizeof Folder, "%s", FsUserFolder());
    }
    char number[16];
    snprintf(number, sizeof number, "%d", NextIndex + 1);
    EnterIniCacheLock();
    WriteIniKey(section, "Next", number, IniFilePath);
    LeaveIniCacheLock();
    WriteAutoSaveConfig();
}

void WriteAutoSaveConfig() {
    const char* section = Section();
    if (!section) {
        WriteLogLine("Cannot save AutoSave parameters to ini file as not connected to MSFS and so cannot determine "
                     "version used");
        section = "AutoSave24";
    }
    char v[32];
    EnterIniCacheLock();
    snprintf(v, sizeof v, "%u", unsigned(IntervalMs / 1000));
    WriteIniKey(section, "Interval", v, IniFilePath);
    snprintf(v, sizeof v, "%d", SlotCount);
    WriteIniKey(section, "Files", v, IniFilePath);
    WriteIniKey(section, "SaveOnGround", SaveOnGround ? "Yes" : "No", IniFilePath);
    snprintf(v, sizeof v, "%u", unsigned(AlsoIntervalMs / 1000));
    WriteIniKey(section, "AlsoSave", AlsoPattern[0] ? AlsoPattern : nullptr, IniFilePath);
    WriteIniKey(section, "AlsoInterval", AlsoPattern[0] ? v : nullptr, IniFilePath);
    WriteIniKey(section, nullptr, nullptr, IniFilePath);
    LeaveIniCacheLock();
}

void AutoSaveName(char* destination, uint32_t size, int slot) {
    if (slot < 0 || slot >= MaxSlots) slot = 0;
    if (!SlotNames[slot][0]) MakeSlotName(SlotNames[slot], sizeof SlotNames[slot]);
    snprintf(destination, size, "AutoSave %s", SlotNames[slot]);
}

void DoAutoSave() {
    if (!Section())
        WriteLogLine("Cannot Save Flight as not connected to MSFS and so cannot determine version used");
    const char* section = SectionOrDefault();
    if (LogOn(6)) LogF("Autosave started: next file entry %d", NextIndex);
    ExpireReports();
    PendingSave* p = nullptr;
    for (PendingSave& s : Pending)
        if (!s.active) p = &s;
    if (!p) {
        WriteLogLine("Autosave: too many saves awaiting the simulator's report - not saved");
        return;
    }
    PendingSave save{};
    save.slot = NextIndex;
    MakeSlotName(save.name, sizeof save.name);
    char file[64], title[96];
    snprintf(file, sizeof file, "AutoSave %s", save.name);
    snprintf(title, sizeof title, "%s (saved by TAVRIX7)", file);
    FlightSavedTick = TickNow ? TickNow : 1;
    HRESULT result = E_FAIL;
    {
        SimSendLock lock;
        if (SimConnectHandle) {
            result = SimConnect_FlightSave(SimConnectHandle, file, title, SaveDescription, 0);
            DWORD id = 0;
            if (SUCCEEDED(result)) SimConnect_GetLastSentPacketID(SimConnectHandle, &id);
            save.sendId = id;
        }
    }
    save.tick = TickNow;
    save.active = true;
    if (FAILED(result))
        SaveFailed(save, long(result));
    else
        *p = save;
    NextIndex = (NextIndex + 1) % SlotCount;
    WriteNext(section);
    if (LogOn(6)) WriteLogLine("... Autosave finished");
}

void OnAutoSaveReported(const char* path) {
    const char* file = strrchr(path, '\\');
    file = file ? file + 1 : path;
    const char* dot = strrchr(file, '.');
    size_t n = dot ? size_t(dot - file) : strlen(file);
    // Our saves carry no folder: the simulator's report says where they went.
    if (_strnicmp(file, "AutoSave ", 9) == 0) RememberFolderOf(path);
    for (PendingSave& p : Pending) {
        if (!p.active) continue;
        char expected[64];
        snprintf(expected, sizeof expected, "AutoSave %s", p.name);
        if (strlen(expected) != n || _strnicmp(expected, file, n) != 0) continue;
        p.active = false;
        if (p.slot >= SlotCount) return;   // the ring shrank meanwhile
        if (SlotNames[p.slot][0]) DeleteSlotFiles(SlotNames[p.slot]);
        snprintf(SlotNames[p.slot], sizeof SlotNames[p.slot], "%s", p.name);
        WriteSlotKey(SectionOrDefault(), p.slot);
        if (LogOn(6)) LogF("Autosave: saved in file \"%s\"", expected);
        return;
    }
}

bool AutoSaveSendFailed(uint32_t sendId) {
    for (PendingSave& p : Pending)
        if (p.active && sendId && p.sendId == sendId) {
            SaveFailed(p, -1);
            return true;
        }
    return false;
}

void AlsoSaveTick() {
    ExpireReports();
    IntervalSaveTick();
    AlsoSaveStep();
}

const char* AlsoSavePattern() { return AlsoPattern; }

void ExpandAlsoSavePattern(const char* pattern, char* out, uint32_t size) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char title[257];
    memcpy(title, OffsetReadImage + 0x3D00, 256);
    title[256] = 0;
    size_t n = 0;
    auto add = [&](const char* text) {
        for (; *text && n + 1 < size; text++) out[n++] = *text;
    };
    for (const char* p = pattern; *p && n + 1 < size; p++) {
        if (*p != '%') {
            out[n++] = *p;
            continue;
        }
        char what = char(toupper(static_cast<unsigned char>(p[1])));
        if (!p[1]) break;
        p++;
        char part[300] = "";
        if (what == 'A') {
            size_t k = 0;
            for (const char* c = title; *c; c++)
                if (isalnum(static_cast<unsigned char>(*c))) part[k++] = *c;
            part[k] = 0;
        } else if (what == 'D') {
            snprintf(part, sizeof part, "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
        } else if (what == 'T') {
            snprintf(part, sizeof part, "%02d%02d", t.wHour, t.wMinute);
        } else if (what == 'W') {
            snprintf(part, sizeof part, "%.3s", Weekdays + 3 * (t.wDayOfWeek % 7));
        }
        add(part);
    }
    out[n] = 0;
}

void RenumberAutoSaves(int count) {
    const char* section = SectionOrDefault();
    if (!Section())
        WriteLogLine("Auto-save parameters not decoded or saved as not connected to MSFS and so cannot determine "
                     "version used");
    int n = count < 1 ? 1 : count > MaxSlots ? MaxSlots : count;
    int old = SlotCount;
    if (n < old) {
        for (int i = 0; i < old - n; i++) {
            int slot = (NextIndex + i) % old;
            if (LogOn(6)) LogF("*** uMaxFiles=%d, n=%d, uNextFile=%d, entryToDelete=%d", old, n, NextIndex, slot);
            if (!SlotNames[slot][0]) continue;
            if (LogOn(6)) LogF("*** Deleting file with base=%sAutoSave %s", Folder, SlotNames[slot]);
            DeleteSlotFiles(SlotNames[slot]);
            SlotNames[slot][0] = 0;
            WriteSlotKey(section, slot);
        }
        // Only the keys move (the files keep their names); each new key is
        // written before the old one goes, and a move never lands on a slot
        // whose name has not moved yet.
        auto move = [&](int from, int to) {
            if (LogOn(6)) LogF("*** Moving file  with base=%sAutoSave %s from slot %d to %d", Folder, SlotNames[from],
                               from + 1, to + 1);
            memcpy(SlotNames[to], SlotNames[from], sizeof SlotNames[to]);
            WriteSlotKey(section, to);
            SlotNames[from][0] = 0;
            WriteSlotKey(section, from);
        };
        if (NextIndex > n) {
            for (int i = 0; i < n; i++) move(NextIndex - n + i, i);
            NextIndex = 0;
        } else if (NextIndex == n) {
            NextIndex = 0;
        } else {
            for (int from = n; from < old; from++) {
                if (!SlotNames[from][0]) continue;
                move(from, NextIndex);
                NextIndex++;
            }
            if (NextIndex >= n) NextIndex = 0;
        }
    }
    SlotCount = n;
    char v[16];
    snprintf(v, sizeof v, "%d", n);
    WriteKey(section, "Files", v);
    WriteNext(section);
    SaveOptions();
}

void GetAutoSaveOptions(AutoSaveOptions* out) {
    out->enabled = AutoSaveSwitch;
    out->saveOnGround = SaveOnGround;
    out->intervalMs = IntervalMs;
    out->alsoIntervalMs = AlsoIntervalMs;
    out->files = SlotCount;
    snprintf(out->alsoSave, sizeof out->alsoSave, "%s", AlsoPattern);
}

void SetAutoSaveOptions(const AutoSaveOptions& in) {
    AutoSaveSwitch = in.enabled;
    SaveOnGround = in.saveOnGround;
    IntervalMs = in.intervalMs;
    AlsoIntervalMs = in.alsoIntervalMs;
    SlotCount = in.files < 1 ? 1 : in.files > MaxSlots ? MaxSlots : in.files;
    snprintf(AlsoPattern, sizeof AlsoPattern, "%s", in.alsoSave);
}

int AutoSaveSlotCount() { return SlotCount; }
int AutoSaveNextIndex() { return NextIndex; }
const char* AutoSaveSlotName(int slot) { return slot >= 0 && slot < MaxSlots ? SlotNames[slot] : ""; }
