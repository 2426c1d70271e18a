// Joystick axes assigned to actions: the table of 19 device slots x 12 axes,
// the [Axes] section's grammar, its reader and its canonical writer.
#pragma once
#include <cstdint>

constexpr int AxisSlots = 19, AxesPerSlot = 12, AxisEntries = AxisSlots * AxesPerSlot;
constexpr int32_t NoAxisValue = 0x3F3F3F3F;
constexpr char AxisLetters[] = "XYZRUVSTPQMN";

// Entry flags.
constexpr uint32_t AxisActionsSet = 1, AxisHasRanges = 2, AxisDirect = 8, AxisRawOrRepeating = 16,
                   AxisOffsetMode = 32, AxisPreset = 64;

struct AxisRange {
    uint32_t kind;    // bits 0-1: 1 U, 2 D, 3 B; bit 2: repeat
    uint32_t state;   // TickNow of the last entering action of a repeating range
    int32_t from, to;
    uint32_t enter;
    char enterName[65];
    int32_t enterParameter;
    double enterValue;
    uint32_t leave;
    char leaveName[65];
    int32_t leaveParameter;
    double leaveValue;
};

struct AxisEntry {
    uint32_t flags;
    int32_t delta;
    uint32_t actions[4];
    char actionNames[4][65];   // the name of a preset or input event action
    AxisRange ranges[10];
    int32_t delay;
    uint16_t delayLength, delayPosition;
    int32_t delayLine[100];
    uint32_t settle;
    float scale;
    int32_t offset;
};

extern AxisEntry AxisTable[AxisEntries];
extern uint32_t AxisScanMask[AxisSlots], RawAxisScanMask[AxisSlots], IgnoredAxisMask[AxisSlots];
extern uint32_t OffsetAxisMaximum[3][6];
extern int32_t LastAxisValues[AxisEntries];
extern int AxisPollInterval, RangeRepeatInterval;
extern char SpecificAxesName[261];
extern int HighestAxisLine;
extern bool DefaultAxesApplied;
// Set when an external scanner registered with the marker asking for defaults.
extern bool ExternalScannerMarked;

// Rebuilds the table from [Axes] or the aircraft's (or profile's) own section
// and writes the section back in canonical form. Null: the general section.
void ReadAxesSection(const char* aircraft);
void WriteAxesSection(int clearOnly);
void SetDefaultAxes();
int FormatAxisControl(char* text, uint32_t action);
int FormatAxisControlParam(char* text, uint32_t action, int32_t parameter);
// Error code of one line parsed into the table (0 taken, -1 joystick or axis
// not readable: the line is left alone). Lines that fail change nothing.
int ParseAxisLine(const char* line);
// True while the reader rebuilds the table: the polling keeps away.
bool AxesBeingRebuilt();
