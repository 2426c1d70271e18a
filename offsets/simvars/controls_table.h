// The simulator's controls by number (65536 + n): names, axis and blocked
// flags and the interception state, built once at start; and the controls
// list file written for the user when the simulator's build is known.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t FirstControlNumber = 65536;

// Flag bits of a row.
constexpr uint32_t ControlAxisFlag = 1;      // calibration may take it when not assigned directly
constexpr uint32_t ControlMaskedFlag = 2;    // its simulator event is currently masked
constexpr uint32_t ControlStoppedFlag = 4;   // blocked by StopThese
constexpr uint32_t ControlSequenceFlag = 32; // a selection key the interception sends on in sequence

constexpr uint32_t NoPreviousValue = 0xBAADF00D;

// One row, as add-on DLLs see it through the export ExGetControlsPtr. The 32-bit program
// had 100-byte rows with a 4-byte name pointer; in this 64-bit program every
// field keeps its natural alignment, so a padding word sits before the name
// and after the last field: 112 bytes a row, rows contiguous, the row of
// number n at index n - 65536, and a final row whose number is 0.
//   +0 number  +4 (0)  +8 name  +16 flags  +20 intercept[4]  +36 previous
//   +40 state[16]  +104 msfs2024Only  +108 (0)
struct ControlsRow {
    uint32_t number;        // 65536 + row position; 0 ends the table
    uint32_t padding1;
    const char* name;       // null for numbers without a control
    uint32_t flags;         // ControlAxisFlag, ControlMaskedFlag, ControlStoppedFlag
    uint32_t intercept[4];  // axis interception state, zero at start
    uint32_t previous;      // NoPreviousValue for the axis controls marked, else 0
    uint32_t state[16];     // zero at start
    uint32_t msfs2024Only;  // 1 for controls that only MSFS 2024 has
    uint32_t padding2;
};
static_assert(sizeof(ControlsRow) == 112);
static_assert(offsetof(ControlsRow, name) == 8 && offsetof(ControlsRow, flags) == 16 &&
              offsetof(ControlsRow, previous) == 36 && offsetof(ControlsRow, state) == 40 &&
              offsetof(ControlsRow, msfs2024Only) == 104);

extern ControlsRow* ControlsTable;   // null until BuildControlsList has run
extern int32_t ControlsTableRows;    // rows before the terminating one

// Builds the table from the built-in lists, marks the axis controls (unless
// [General] AllowSendToFSCalibration is No) and the controls StopThese names.
// Run at start after the [General] lists are read; running it again rebuilds.
void BuildControlsList();

// Writes "TAVRIX7\Controls List for MSFS Build <build>.txt" under the documents
// folder (the user's Documents when null) unless it exists, deleting the file of
// the build that [General] ControlsListBuild remembers when that differs.
void WriteControlsListFile(uint32_t build, const char* documentsFolder = nullptr);

ControlsRow* ControlsTableRow(uint32_t number);      // null outside the table
const char* ControlsTableName(uint32_t number);      // null when it has no name
uint32_t ControlNumberByName(const char* name);      // first number with that name, 0 when none
bool InAxisControlList(uint32_t number);             // whatever AllowSendToFSCalibration says

// The order of the alphabetic list: names compared without regard to case.
int CompareControlNames(const char* a, const char* b);

// The address the export ExGetControlsPtr hands to add-on DLLs: ControlsTable.
void* ControlsTableAddress();
