#include "offsets/flights/flight_files.h"

#include <windows.h>
#include <commdlg.h>

#include <cstdio>
#include <cstring>

#include "controls/control_send.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/settings/options.h"
#include "core/share_paths/share_paths.h"
#include "core/timers/ticks.h"
#include "core/window/main_window.h"
#include "offsets/flights/autosave.h"
#include "offsets/ipc/ipc_services.h"
#include "offsets/ipc/offset_images.h"
#include "offsets/simlink/sim_connection.h"
#include "offsets/simlink/sim_frames.h"

char PlannedDeparture[5];
char PlannedDestination[5];

namespace {

constexpr uint32_t SnapshotSize = 65536;
constexpr int SaveDataNo = 0, SaveDataAuto = 2, SaveDataYes = 3;

char LastLoadedFlight[260];
char PlanFolder[MAX_PATH], FlightFolder[MAX_PATH];

struct Range {
    uint16_t first, last;
};
const Range RestoredRanges[] = {{0x04E0, 0x0537}, {0x2910, 0x29EF}, {0x3210, 0x32EF}, {0x3380, 0x33FF},
                                {0x4000, 0x5FFF}, {0x6200, 0x82FF}, {0x8400, 0xAFFF}};

bool LogRecv() { return LogOn(14) || LogOn(18); }

char* Area(uint16_t offset) { return reinterpret_cast<char*>(OffsetReadImage + offset); }

const char* FilePart(const char* path) {
    const char* slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

bool StartsNoCase(const char* text, const char* prefix) { return _strnicmp(text, prefix, strlen(prefix)) == 0; }

bool EndsNoCase(const char* text, const char* tail) {
    size_t n = strlen(text), t = strlen(tail);
    return n >= t && _stricmp(text + n - t, tail) == 0;
}

void RestoreSnapshot(const uint8_t* image) {
    for (const Range& r : RestoredRanges) {
        size_t n = size_t(r.last) - r.first + 1;
        memcpy(OffsetReadImage + r.first, image + r.first, n);
        memcpy(OffsetWriteImage + r.first, image + r.first, n);
    }
    WriteOffsetsInternal(0x32FA, 2, image + 0x32FA, 128);
    if (image[0x78EF] & 1) WriteOffsetsInternal(0x32FA, 2, image + 0x32FA, 128);
    if (image[0x78EF] & 2) WriteOffsetsInternal(0x8480, 2, image + 0x8480, 128);
}

// Written whole to a temporary file first, so that a failed write never
// leaves a cut snapshot in place of a good one.
void WriteSnapshot(const char* flight) {
    char name[MAX_PATH], temporary[MAX_PATH + 8];
    if (!SnapshotName(flight, name, sizeof name)) return;
    snprintf(temporary, sizeof temporary, "%s.tmp", name);
    HANDLE f = CreateFileA(temporary, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    BOOL ok = WriteFile(f, OffsetReadImage, SnapshotSize, &written, nullptr);
    CloseHandle(f);
    if (!ok || written != SnapshotSize || !MoveFileExA(temporary, name, MOVEFILE_REPLACE_EXISTING))
        DeleteFileA(temporary);
}

void SetSimClockToSystemTime() {
    SYSTEMTIME t;
    GetSystemTime(&t);
    ExSendEvent(66078, t.wYear, 0);                               // ZULU_YEAR_SET
    ExSendEvent(66077, DayOfYear(t.wYear, t.wMonth, t.wDay), 0);   // ZULU_DAY_SET
    ExSendEvent(66075, t.wHour, 0);                               // ZULU_HOURS_SET
    ExSendEvent(66076, t.wMinute, 0);                             // ZULU_MINUTES_SET
}

// The four characters after a tag, skipping ">", "=" and blanks.
void FindAirport(const char* text, const char* tag, const char* altTag, char out[5]) {
    memset(out, 0, 5);
    const char* at = strstr(text, tag);
    size_t skip = strlen(tag);
    if (!at) {
        at = strstr(text, altTag);
        skip = strlen(altTag);
    }
    if (!at) return;
    at += skip;
    while (*at == '>' || *at == '=' || *at == ' ' || *at == '\t') at++;
    for (int i = 0; i < 4 && at[i]; i++) out[i] = at[i];
}

void ReadPlanAirports(const char* path) {
    PlannedDeparture[0] = PlannedDestination[0] = 0;
    char text[1024] = {};
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD got = 0;
        if (!ReadFile(f, text, sizeof text - 1, &got, nullptr)) got = 0;
        CloseHandle(f);
        // A binary file may hold NULs: the search stays in the bytes read.
        for (DWORD i = 0; i < got; i++)
            if (!text[i]) text[i] = ' ';
        text[got] = 0;
    }
    FindAirport(text, "<DepartureID>", "departure_id", PlannedDeparture);
    FindAirport(text, "<DestinationID>", "destination_id", PlannedDestination);
    LogF("Planned flight from %.4s to %.4s", PlannedDeparture, PlannedDestination);
}

void StorePlanName(const char* name) {
    memset(Area(0x0130), 0, 256);
    snprintf(Area(0x0130), 256, "%s", name);
    MakeSharePath(Area(0x0130), 1);
    if (const char* note = CompletePlanName(Area(0x0130), 256)) WriteLogLine(note);
}

}  // namespace

int DayOfYear(int year, int month, int day) {
    static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    if (month < 1 || month > 12) return day;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day + before[month - 1] + (leap && month > 2 ? 1 : 0);
}

const char* CompletePlanName(char* name, uint32_t size) {
    size_t n = strlen(name);
    if (!n) return nullptr;
    const char* add;
    const char* note = "*** NOTE! Flight plan string needed proper '.PLN' adding!";
    if (EndsNoCase(name, "PL")) {
        add = "N";
        note = "*** NOTE! Flight plan string needed final 'N' adding!";
    } else if (EndsNoCase(name, ".PLN")) {
        return nullptr;
    } else {
        add = name[n - 1] == '.' ? "PLN" : ".PLN";
    }
    // A name too long for its ending is cut to make room for it.
    size_t a = strlen(add);
    if (n + a + 1 > size) n = size - a - 1;
    memcpy(name + n, add, a + 1);
    return note;
}

bool SnapshotName(const char* flight, char* out, uint32_t size) {
    size_t n = strlen(flight);
    const char* slash = strrchr(flight, '\\');
    const char* dot = strrchr(flight, '.');
    if (dot && (!slash || dot > slash)) n = size_t(dot - flight);
    if (n + 8 > size) return false;
    memcpy(out, flight, n);
    memcpy(out + n, ".ipcbin", 8);
    return true;
}

void LoadOffsetSnapshot(const char* flight, int force) {
    if (!force && SaveDataWithFlights == SaveDataAuto) {
        const char* also = AlsoSavePattern();
        if (!strstr(flight, "\\AutoSave ") && !strstr(flight, also)) return;
    }
    char name[MAX_PATH];
    if (!SnapshotName(flight, name, sizeof name)) return;
    HANDLE f = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(f, &size) && size.QuadPart == SnapshotSize) {
        if (auto* block = static_cast<uint8_t*>(MyAllocMem(SnapshotSize))) {
            DWORD got = 0;
            if (ReadFile(f, block, SnapshotSize, &got, nullptr) && got == SnapshotSize) RestoreSnapshot(block);
            MyFree(block);
        }
    }
    CloseHandle(f);
}

void OnFlightLoaded(const char* name) {
    if (SaveDataWithFlights == SaveDataAuto || SaveDataWithFlights == SaveDataYes) LoadOffsetSnapshot(name, 0);
    if (UseSystemTime) SetSimClockToSystemTime();
    if (_stricmp(name, LastLoadedFlight) != 0) {
        snprintf(LastLoadedFlight, sizeof LastLoadedFlight, "%s", name);
        memset(Area(0x3F04), 0, 252);
        snprintf(Area(0x3F04), 252, "%s", name);
        MakeSharePath(Area(0x3F04), 1);
        Area(0x3F04)[251] = 0;
        LogF("Flight loaded: \"%s\"", Area(0x3F04));
        if (OffsetReadImage[0x0024] == 0) snprintf(Area(0x0024), 253, "%s", Area(0x3F04));
    }
    PokeOffset<uint16_t>(0x3F02, PeekOffset<uint16_t>(0x3F02) + 1);
}

static void FlightLoadedCommon(const char* name, bool event) {
    // The file name part says whether it is one of our own saves.
    if (AutoLoadData && (StartsNoCase(FilePart(name), "AutoSave ") || StartsNoCase(FilePart(name), "AlsoSaved")))
        LoadOffsetSnapshot(name, 1);
    if (strstr(name, "MainMenu")) {
        OffsetReadImage[0x3365] |= 1;
        if (event) readyToStart = false;
        else OnFlightLoaded(name);
    } else {
        OnFlightLoaded(name);
        if (event) readyToStart = true;
    }
    if (!event) return;
    PokeOffset<uint16_t>(0x0840, 0);
    SignalSimEvents(2);
}

void OnFlightLoadedEvent(const char* name) {
    if (LogRecv()) WriteLogLine("FlightLoaded Event");
    FlightLoadedCommon(name, true);
}

void OnFlightLoadedState(const char* name) {
    if (LogRecv()) WriteLogLine("'FltLoaded' state");
    {
        SimSendLock lock;
        if (SimConnectHandle) {
            SimConnect_RequestSystemState(SimConnectHandle, 6, "AircraftLoaded");
            SimConnect_RequestSystemState(SimConnectHandle, 7, "FlightPlan");
        }
    }
    FlightLoadedCommon(name, false);
}

void OnFlightSaved(const char* name) {
    FlightSavedTick = TickNow ? TickNow : 1;
    if (LogRecv()) WriteLogLine("FlightSaved Event");
    if (SaveDataWithFlights != SaveDataNo) WriteSnapshot(name);
    const char* file = FilePart(name);
    const char* dot = strrchr(file, '.');
    size_t n = dot ? size_t(dot - file) : strlen(file);
    if (n > 127) n = 127;
    memset(Area(0x0400), 0, 128);
    memcpy(Area(0x0400), file, n);
    PokeOffset<uint16_t>(0x3BD2, PeekOffset<uint16_t>(0x3BD2) + 1);
    OnAutoSaveReported(name);
    SignalSimEvents(3);
}

void OnPlanActivatedEvent(const char* name) {
    if (LogRecv()) WriteLogLine("PlanLoaded Event");
    if (!name[0] || _stricmp(name, ".PLN") == 0) return;
    StorePlanName(name);
    ReadPlanAirports(name);
    if (Area(0x0130)[0] != '.') LogF("Flight plan: \"%s\"", Area(0x0130));
}

void OnPlanState(const char* name) {
    WriteLogLine("State = PlanLoaded");
    StorePlanName(name);
    if (Area(0x0130)[0]) LogF("Flight plan: \"%s\"", Area(0x0130));
}

void OnPlanDeactivated() {
    if (LogRecv()) WriteLogLine("PlanUnLoaded Event");
    memset(Area(0x0130), 0, 256);
}

long FlightSave(const char* file, const char* description, int keepTitle) {
    FlightSavedTick = TickNow ? TickNow : 1;
    char title[256];
    if (keepTitle)
        snprintf(title, sizeof title, "%s", file);
    else
        snprintf(title, sizeof title, "%s (saved by TAVRIX7)", file);
    SimSendLock lock;
    if (!SimConnectHandle) return E_FAIL;
    return SimConnect_FlightSave(SimConnectHandle, file, title, description, 0);
}

int BrowseFlightOrPlanFile(unsigned command, char* path) {
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof current, current);
    path[0] = 0;
    bool plan = command == 40006;
    char* remembered = plan ? PlanFolder : FlightFolder;
    char initial[MAX_PATH];
    if (FlightFolder[0]) snprintf(initial, sizeof initial, "%s", FlightFolder);
    else snprintf(initial, sizeof initial, "%.255s", Area(0x1000));
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = MainWindowHandle;
    ofn.lpstrFilter = plan ? "Plan files (.PLN)\0*.PLN\0" : "Flight files\0*.FLT\0";
    ofn.lpstrDefExt = plan ? "PLN" : nullptr;
    ofn.lpstrFile = path;
    ofn.nMaxFile = 259;
    ofn.lpstrInitialDir = initial;
    ofn.lpstrTitle = "TAVRIX Flight or Plan Loading Facility";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
    int result = GetOpenFileNameA(&ofn);
    if (result) {
        snprintf(remembered, MAX_PATH, "%s", path);
        if (char* slash = strrchr(remembered, '\\')) slash[1] = 0;
    } else if (LogOn(19)) {
        DWORD error = CommDlgExtendedError();
        LogF("### MENU: Load flight or plan, error=%lu [%08lX]", error, error);
    }
    SetCurrentDirectoryA(current);
    return result;
}

void FlightPlanOffsetWrite(uint32_t, uint32_t) {
    OffsetWriteImage[0x022F] = 0;
    char name[257];
    memcpy(name, OffsetWriteImage + 0x0130, 256);
    name[256] = 0;
    LogF("Requested flightplan loading: \"%s\"", name);
    SimSendLock lock;
    if (!SimConnectHandle) return;
    SimConnect_FlightPlanLoad(SimConnectHandle, name);
    SimConnect_RequestSystemState(SimConnectHandle, 7, "FlightPlan");
}
