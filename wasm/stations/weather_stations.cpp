#include "wasm/stations/weather_stations.h"

#include <windows.h>
#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "wasm/packages.h"

// Readers copy rows out under the shared lock, so a new table can replace and
// free the old one while another thread looks a station up.
static SRWLOCK StationLock = SRWLOCK_INIT;
static WeatherStationRow* StationRows;
static uint32_t StationRowCount;

// Each record is a 16-byte row, one length byte and that many bytes of text.
// A record cut short by the end of the file ends the walk.
static uint32_t CollectRows(const uint8_t* data, uint32_t size, WeatherStationRow* rows) {
    uint32_t count = 0, pos = 0;
    while (size - pos >= sizeof(WeatherStationRow) + 1) {
        uint32_t textLength = data[pos + sizeof(WeatherStationRow)];
        uint32_t next = pos + sizeof(WeatherStationRow) + 1 + textLength;
        if (next > size) break;
        memcpy(&rows[count++], data + pos, sizeof(WeatherStationRow));
        pos = next;
    }
    return count;
}

bool LoadWeatherStationFile(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(file, nullptr);
    void* buffer = (size == INVALID_FILE_SIZE || size == 0) ? nullptr : MyAllocMem(size);
    DWORD got = 0;
    bool whole = buffer && ReadFile(file, buffer, size, &got, nullptr) && got == size;
    CloseHandle(file);
    uint32_t count = 0;
    WeatherStationRow* rows = nullptr;
    if (whole) {
        // Never more rows than 17-byte records fit in the file.
        uint32_t most = size / (sizeof(WeatherStationRow) + 1);
        rows = most ? static_cast<WeatherStationRow*>(MyAllocMem(most * sizeof(WeatherStationRow))) : nullptr;
        if (rows) count = CollectRows(static_cast<const uint8_t*>(buffer), size, rows);
    }
    MyFree(buffer);
    if (count == 0) {
        MyFree(static_cast<void*>(rows));
        return false;
    }
    AcquireSRWLockExclusive(&StationLock);
    void* old = StationRows;
    StationRows = rows;
    StationRowCount = count;
    ReleaseSRWLockExclusive(&StationLock);
    MyFree(old);
    return true;
}

// Without a packages folder the path is relative to the current folder.
void LoadWeatherStationTable() {
    char folder[FsPathMax + 1] = "";
    FindFsPath(folder, sizeof folder);
    char path[MAX_PATH + 32];
    snprintf(path, sizeof path, "%sweather\\WXMAPPING.BIN", folder);
    LoadWeatherStationFile(path);
}

bool FindWeatherStation(const char id[4], WeatherStationRow* row) {
    bool found = false;
    AcquireSRWLockShared(&StationLock);
    for (uint32_t i = 0; i < StationRowCount && !found; i++) {
        if (memcmp(StationRows[i].id, id, 4) == 0) {
            *row = StationRows[i];
            found = true;
        }
    }
    ReleaseSRWLockShared(&StationLock);
    return found;
}

uint32_t WeatherStationCount() {
    AcquireSRWLockShared(&StationLock);
    uint32_t count = StationRowCount;
    ReleaseSRWLockShared(&StationLock);
    return count;
}

void FreeWeatherStationTable() {
    AcquireSRWLockExclusive(&StationLock);
    void* old = StationRows;
    StationRows = nullptr;
    StationRowCount = 0;
    ReleaseSRWLockExclusive(&StationLock);
    MyFree(old);
}
