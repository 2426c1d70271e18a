#include "wasm/custom_events/custom_events.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/memory.h"
#include "core/settings/options.h"
#include "offsets/simlink/sim_connection.h"
#include "wasm/file_numbers/file_numbers.h"

CustomEventRow* CustomEventTable;
int CustomEventRows;
bool CustomEventsReset = true;

namespace {

constexpr int EventsPerFile = 256;
constexpr int EventNameSize = 64;

struct LoadCounts {
    int tableFull = 0;
    int filesWithoutNumber = 0;
};

bool MakeTable() {
    if (CustomEventTable) return true;
    int rows = MaxNumberOfCustomEvents > 0 ? MaxNumberOfCustomEvents : 0;
    CustomEventTable = static_cast<CustomEventRow*>(MyAllocMem(static_cast<uint32_t>(rows * sizeof(CustomEventRow))));
    if (!CustomEventTable) return false;
    CustomEventRows = rows;
    CustomEventsReset = true;
    return true;
}

// Stores one event; false when the table cannot be made.
bool AddEvent(uint16_t number, const char* name, LoadCounts& counts) {
    if (!MakeTable()) return false;
    int row = 0;
    if (CustomEventsReset) {
        memset(CustomEventTable, 0, CustomEventRows * sizeof(CustomEventRow));
        CustomEventsReset = false;
    } else {
        for (; row < CustomEventRows && CustomEventTable[row].number; row++)
            if (strcmp(CustomEventTable[row].name, name) == 0) return true;   // known: the first file keeps it
    }
    if (row >= CustomEventRows) {
        counts.tableFull++;
        return true;
    }
    CustomEventTable[row].number = number;
    snprintf(CustomEventTable[row].name, sizeof CustomEventTable[row].name, "%s", name);
    SimSendLock lock;
    if (SimConnectHandle) SimConnect_MapClientEventToSimEvent(SimConnectHandle, number, name);
    return true;
}

}  // namespace

void LoadCustomEventFiles() {
    LogF("Maximum number of custom events available is %d (defined by ini parameter MaxNumberOfCustomEvents)",
         MaxNumberOfCustomEvents);
    char folder[MAX_PATH];
    ProgramFolderFile(folder, sizeof folder, "");
    FileNumbers numbers;
    LoadFileNumbers(numbers, "EventFiles", 0, 127);
    LoadCounts counts;
    for (const std::string& base : ListBaseNames(folder, "*.EVT")) {
        int file = FileNumberOf(numbers, base.c_str());
        if (file < 0) {
            counts.filesWithoutNumber++;
            continue;
        }
        std::string path = std::string(folder) + base + ".EVT";
        for (int n = 0; n < EventsPerFile; n++) {
            char key[8], name[EventNameSize + 1];
            snprintf(key, sizeof key, "%d", n);
            if (!GetPrivateProfileStringA("Events", key, "", name, sizeof name, path.c_str()) || !name[0]) {
                if (n == 0) continue;
                break;
            }
            if (!AddEvent(static_cast<uint16_t>(0x8000 + file * 256 + n), name, counts)) return;
        }
    }
    // One line per load, not one per event.
    if (counts.tableFull)
        LogF("**** %d custom events not mapped: the table is full (MaxNumberOfCustomEvents=%d)", counts.tableFull,
             MaxNumberOfCustomEvents);
    if (counts.filesWithoutNumber)
        LogF("**** %d event files not loaded: no free number in [EventFiles] (0 to 127 are used)",
             counts.filesWithoutNumber);
}

const char* CustomEventName(uint32_t number) {
    if (!CustomEventTable || number < 0x8000 || number > 0xFFFF) return nullptr;
    for (int i = 0; i < CustomEventRows && CustomEventTable[i].number; i++)
        if (CustomEventTable[i].number == number) return CustomEventTable[i].name;
    return nullptr;
}
