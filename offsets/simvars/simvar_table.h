// The SimVar table: ranges of the offset area tied to simulation variables,
// with the units, data definition and conversion code of each, and the write
// handler that turns client writes into simulator data writes.
#pragma once
#include <cstdint>

// One row. A row's position in the live table is its datum id.
struct SimVarEntry {
    uint32_t offset;          // 0 only for the dummy row 0
    uint32_t length;          // 0 for the later rows of a bit group
    int32_t index;            // bit number of bit codes (negative: inverted, code 16)
    uint32_t definitionId;    // data definition 1-24, 0 = no simulation variable
    uint32_t code;            // conversion code 1-44
    uint64_t flags;           // SimVarFlag bits below
    const char* units;        // null: none
    const char* name;         // null for the program's own ranges
    float epsilon;
    double* mirror;           // every received value is also kept here
    uint32_t secondOffset;    // 0 = none
    float scale;
    uint32_t thirdOffset;     // 0 = none
    uint32_t definitionSendId;
    uint32_t secondDefinitionSendId;
    uint32_t lastSendId;
    uint32_t firstReception;  // tick of the first value, 0 = none yet
    uint32_t receptionCount;
    double lastLoggedValue;
    uint8_t* destination[3];  // write overlay: received values go here instead
};

// Flag bits.
constexpr uint64_t SimVarBit(int n) { return uint64_t(1) << n; }
constexpr uint64_t SvEngineMask = 0x7;                 // bits 0-2: engine number 1-4
constexpr uint64_t SvReadOnly = SimVarBit(3);
constexpr uint64_t SvNotDefined = SimVarBit(4);       // filled through another row
constexpr uint64_t SvSigned = SimVarBit(5);
constexpr uint64_t SvSpecialReceive = SimVarBit(6);
constexpr uint64_t SvAlwaysLog = SimVarBit(7);
constexpr uint64_t SvWriteBlocked = SimVarBit(8);
constexpr uint64_t SvWrOk = SimVarBit(9);
constexpr uint64_t SvRpmScaler = SimVarBit(10);
constexpr uint64_t SvNextBit = SimVarBit(11);
constexpr uint64_t SvDensityRatio = SimVarBit(12);
constexpr uint64_t SvPressureRatio = SimVarBit(13);
constexpr uint64_t SvTemperatureRatio = SimVarBit(14);
constexpr uint64_t SvToeBrake = SimVarBit(15);
constexpr uint64_t SvShortAltitude = SimVarBit(16);
constexpr uint64_t SvVisibility = SimVarBit(17);
constexpr uint64_t SvSimWrite = SimVarBit(18);
constexpr uint64_t SvVerticalSpeed = SimVarBit(19);
constexpr uint64_t SvDmeDistance = SimVarBit(20);
constexpr uint64_t SvDmeSpeed = SimVarBit(21);
constexpr uint64_t SvCalibratedAxis = SimVarBit(22);
constexpr uint64_t SvElevatorTrim = SimVarBit(23);
constexpr uint64_t SvBatteryVoltage = SimVarBit(24);
constexpr uint64_t SvWrtOk = SimVarBit(25);
constexpr uint64_t SvTwoByteWrite = SimVarBit(26);
constexpr uint64_t SvThirdUnscaled = SimVarBit(27);
constexpr uint64_t SvGear = SimVarBit(28);
constexpr uint64_t SvTimes16384 = SimVarBit(29);
constexpr uint64_t SvEngineTemperature = SimVarBit(30);
constexpr uint64_t SvSpoilers = SimVarBit(34);
constexpr uint64_t SvRotorBrake = SimVarBit(36);
constexpr uint64_t SvNoReadCopy = SimVarBit(40);
constexpr uint64_t SvGForce = SimVarBit(46);
constexpr uint64_t SvPosition = SimVarBit(47);
constexpr uint64_t SvQuiet = SimVarBit(48);
constexpr uint64_t SvOnly2024 = SimVarBit(51);

// Data types of the definitions (values of the client layer's SIMCONNECT_DATATYPE).
enum SimVarDataType : uint32_t {
    SvInt32 = 1, SvInt64 = 2, SvFloat32 = 3, SvFloat64 = 4,
    SvString8 = 5, SvString32 = 6, SvString64 = 7, SvString128 = 8, SvString256 = 9,
    SvString260 = 10, SvLatLonAlt = 15, SvXyz = 16,
};
enum SimVarPeriod : uint32_t { PeriodOnce = 1, PeriodVisualFrame = 2, PeriodSimFrame = 3, PeriodSecond = 4 };

struct SimVarDefinition {
    uint32_t dataType;
    uint32_t period;
    uint32_t itemSize;   // tagged datum: 4-byte datum id and the value
};
constexpr uint32_t SimVarDefinitionCount = 24;
// Definition d (1-24) is SimVarDefinitions[d]; entry 0 is empty.
extern const SimVarDefinition SimVarDefinitions[SimVarDefinitionCount + 1];
uint32_t SimVarValueSize(uint32_t definitionId);   // item size less the datum id, 0 for none

// The live table: the built-in rows, or the merged copy made from "myOffsets.txt".
// Row 0 is the dummy, then the rows by offset, the end row at 0x10000 and an
// all-zero row; SimVarRowCount counts up to and including the end row.
extern SimVarEntry* SimVarTable;
extern int32_t SimVarRowCount;
constexpr int32_t BuiltInSimVarRows = 1342;
extern SimVarEntry* BuiltInSimVarTable;   // never freed; rows 0..1343

// Parses the embedded row file once; false (with a log line) when it is damaged.
bool EnsureSimVarTable();
void UseBuiltInSimVarTable();   // makes the built-in table live again
// Whether a built-in row's encoding was chosen by us rather than given ("chosen"
// or "mended" in the row file), for review.
const char* SimVarRowBasis(int32_t row);
int32_t FindSimVarRow(uint32_t offset);   // first row covering offset, -1 none

// Doubles that other parts read, filled from the rows that carry them.
// MirrorZuluTime only marks the zulu time row: its 32-bit value is not
// mirrored, the receive conversion splits it into ZuluHours, ZuluMinutes and
// ZuluSeconds instead, so nothing may read it.
extern double MirrorZuluTime, MirrorZuluDayOfYear, MirrorZuluYear, MirrorMagVar;
extern double MirrorAirspeedIndicated, MirrorVerticalSpeed;
extern double MirrorPlaneLatitude, MirrorPlaneLongitude, MirrorPlaneAltitude;
extern double MirrorPlanePitch, MirrorPlaneBank, MirrorPlaneHeading;
extern double MirrorNavCdi1, MirrorNavGsi1, MirrorNavRadial1, MirrorNavRadial2;
extern double MirrorAmbientTemperature, MirrorAmbientWindVelocity, MirrorAmbientWindDirection;
extern double MirrorGForce, MirrorAirspeedMach, MirrorGpsGroundTrueHeading, MirrorGpsGroundMagneticTrack;

// Handles one piece of a written range (the gap before a row, or the part of one
// row): lowers *remaining by its length and returns the next offset to handle, or
// 0 when done. Before simulator data flows it clears *remaining and returns 0.
uint32_t WriteOffsetToSim(uint32_t offset, uint32_t* remaining, bool internal, bool force);

// The lights step: old lights word and switch bytes, the changed bits and the new word.
struct LightsRecord {
    uint16_t oldWord;
    uint8_t old0280, old0281, old028C;
    uint32_t mask;
    uint32_t bits;
};
int ApplyLightSwitches(LightsRecord* record, uint32_t offset, uint32_t size, bool force);
void SetAircraftPosition(bool speedFromBlock);
extern uint32_t PositionSetTick;   // tick of the last position set
// The airspeed of the last position set, written to 0x02BC again at the next
// SimStart when the simulator has not shown it by then.
extern bool PositionAirspeedPending;
extern double PositionAirspeed;
void LogControlSurfaceWrite(uint32_t offset);

// Values the receive side remembers and the write handler puts back into the
// read image after a write went to the special-offset actions.
extern uint16_t RememberedRotorBrake;          // 0x0822
extern uint32_t RememberedMaxBank;             // 0x2E04
extern uint32_t RememberedComFrequencies[4];   // 0x05C4-0x05D3
