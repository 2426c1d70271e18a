// The offsets monitor: four value slots shown in a chosen format and four
// byte ranges whose changes are logged, set up in [Monitor].
#pragma once
#include <cstdint>

// Display bits: 1 program log, 2 simulator window text, 4 main window title, 8 debugger.
extern int MonitorDisplay;

struct MonitorSlot {
    int area;          // 0 "IPC", the only area
    uint32_t offset;
    int type;          // 0..18, see MonitorTypeName
    bool hex;
    bool active;
};
struct MonitorRange {
    uint32_t start;
    uint32_t length;   // 0: no range
};
constexpr int MonitorValueSlots = 4;
constexpr int MonitorTypeCount = 19;
extern MonitorSlot MonitorSlots[MonitorValueSlots];
extern MonitorRange MonitorRanges[4];

const char* MonitorTypeName(int type);   // "<unknown>" outside 0..18
int MonitorTypeSize(int type);           // 0 outside 0..18

// The value text of one slot read from `image` (65536 bytes) and its value as a
// float; `activeCount` chooses the decimals of the float types.
void FormatMonitorValue(const uint8_t* image, const MonitorSlot& slot, int activeCount, char* text, int room,
                        float* value);

// [Monitor] straight from and to the settings file.
void ReadMonitorSettings();
void WriteMonitorSettings();

// Shows the active slots as the Display bits ask and logs changed range bytes.
void ShowMonitoredValues(int force);
void LogMonitoredRanges();

// True while the monitor writes to the program log.
bool MonitorLogsToLogFile();
// True when an active value slot starts at that offset.
bool MonitorWatchesOffset(uint32_t offset);

// A client write that overlaps an active value slot while the monitor logs to
// the log file or the debugger: "Lanvex: write[ [n = xx ..]] to SLOT" (the
// slot's bytes from the write when withBytes). False when no slot is touched.
bool MonitorSlotWriteLine(uint32_t offset, uint32_t size, const uint8_t* data, bool withBytes, char* line, int room);
