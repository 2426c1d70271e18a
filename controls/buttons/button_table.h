// [Buttons]: the button assignments of the settings, general and aircraft- or
// profile-specific, as one table; the section's options; the line grammar, its
// error codes and the writer with generated descriptions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "controls/buttons/offset_condition.h"

constexpr int ButtonTableSize = 2050;
constexpr int ButtonEntriesLoaded = 2048;
constexpr int MaxButtonConditions = 16;
constexpr int IgnoreListSize = 64;

// Entry flags.
constexpr uint8_t ButtonControl = 1, ButtonOnRelease = 2, ButtonRepeats = 4, ButtonHeld = 8, ButtonCompound = 16,
                  ButtonDeleted = 0xFF;
// Condition flags.
constexpr uint8_t ConditionOff = 0x20, ConditionFlag = 0x40;

struct ButtonCondition {
    uint8_t pc;
    uint16_t joystick;   // | 0x8000; 0 ends the list
    uint8_t button;
};

struct ButtonEntry {
    uint8_t pc;
    uint16_t joystick;   // | 0x8000 for an assignment; 0 a comment or empty slot
    uint8_t button;
    ButtonCondition conditions[MaxButtonConditions];
    uint8_t conditionFlags[MaxButtonConditions];
    uint8_t flags;
    uint8_t spare;
    uint16_t targetOffset;
    uint32_t control;    // ControlNumber, or a KeyCode for key actions
    uint32_t parameter;
    double value;
    OffsetCondition condition;
    uint32_t keyNumber;  // INI key + 1, 0 not from the file
    char comment[65];
    char name[65];
    char keptLine[200];  // a line kept as read because its action cannot run (a preset not found)
};

struct ButtonTableData {
    ButtonEntry entries[ButtonTableSize];
    int count;
    int generalCount;
    int highestGeneral;
    int highestSpecific;
};
extern ButtonTableData ButtonTable;

// The specific section the last reading found, for the writer.
extern char ButtonsSpecificName[256];   // the aircraft or profile part
extern char ButtonsSectionLabel[256];   // the specific section's own part, for the log
extern int ButtonsMatchLength, ButtonsMatchPosition;

// [Buttons] options.
extern int ButtonPollInterval;
extern bool EliminateTransients;
extern uint32_t ButtonRepeatInterval;   // ms
extern uint32_t ButtonRepeatDelay;      // due repeats before repeating
extern int InitialButtonJoystick, InitialButtonNumber;   // -1 none
struct IgnoreEntry {
    uint16_t joystick;
    uint8_t button;
};
extern IgnoreEntry IgnoreThese[IgnoreListSize];
extern int IgnoreTheseCount;

// Joysticks 0-15 used by compound conditions, and the virtual buttons (joystick
// 16 and above) that assignments use.
extern uint8_t ConditionJoysticks[16];
extern uint32_t AssignedVirtualButtons[300];
extern bool VirtualButtonsAssigned;

// aircraft null: the general section (the table is emptied first).
void ReadButtonsSection(const char* aircraft, int writeBack);
void WriteButtonsSection();

// Reads one line into an entry; 0 or the error code; -1 rejected without a
// message (a joystick that cannot be read).
int ParseButtonLine(const char* line, ButtonEntry* entry);
void FormatButtonLine(const ButtonEntry& entry, char* buffer, size_t size);
void FormatButtonCondition(const ButtonEntry& entry, int index, char* buffer, size_t size);
void DescribeButtonAction(uint8_t flags, uint32_t control, uint16_t targetOffset, uint32_t parameter, char* buffer,
                          size_t size);
// The action text shared with [Keys]: "x%08X,x%0*X", "L%d:%c,%d", "P%s,%d", ...
void FormatControlParam(char* buffer, size_t size, uint32_t control, uint32_t parameter, double value,
                        uint16_t targetOffset, const char* name);
void MarkAssignedVirtualButtons(int index);

// Shared by the [Buttons] and [Keys] readers and writers.
struct AssignmentLine {
    char text[200];   // the value, cut at " << ERROR" and the description
    char asRead[200]; // the value as read, cut at " << ERROR"
    char comment[65];
    bool described;   // it had a generated description
};
void SplitAssignmentLine(const char* value, AssignmentLine* line);
bool IsOffsetControl(uint32_t control);
// The specific section of `kind` ("Buttons", "Keys") for an aircraft: its name
// (256 bytes) and file (MAX_PATH); the aircraft name (256 bytes), match length
// and position are kept for the writer. false: none, the general lines only.
bool FindAssignmentSection(const char* kind, const char* aircraft, char* section, char* path, char* name,
                           int* length, int* position);
// Keys "0" to lastKey of a section, each split and given to take (0 or the
// line's error); with write-back rejected lines are marked in the file.
void ReadNumberedLines(const char* section, const char* file, int lastKey, bool writeBack,
                       int (*take)(int key, const AssignmentLine& line, void* context), void* context);
// Reads a control field ("C" form, or "I", "P", "M", "L" directly) with its
// parameter or value; false when a preset named there does not exist.
bool ReadControlField(const char* field, uint32_t* control, uint32_t* parameter, double* value, uint16_t* target,
                      char* name);
// The whole section in one piece: keys of other kinds kept, numbered lines as given.
struct NumberedLine {
    int key;
    const char* text;
};
void WriteAssignmentSection(const char* section, const char* file, const NumberedLine* lines, int count,
                            const uint8_t* ownedKeys, int ownedSize);
