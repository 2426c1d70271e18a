// What the SimVar table calls of features that other modules own. Each is a
// pointer that the owner sets when it starts; while it is null the table acts
// as if the feature had nothing to do (no special offsets, no plug-ins, no
// calibration, no WASM maps).
#pragma once
#include <cstdint>

struct SimVarEntry;

extern void (*AxisOffsetWriteHook)(uint32_t offset, uint32_t size);      // axis-value offsets
extern void (*SpecialOffsetWriteHook)(uint32_t offset, uint32_t size);   // special-offset actions
extern bool (*WasmOwnedOffsetHook)(uint32_t offset);    // L:var map key or input-event offset
extern void (*OffsetChangeEventsHook)();                // plug-ins' offset change events
extern void (*SendControlHook)(uint32_t control, int32_t value, int32_t selector);
extern void (*ToeBrakeHook)(int right, int32_t value);  // 0..200, left or right
extern void (*SimVarLogHook)(const SimVarEntry* row, bool write, double value);
extern void (*TitleChangedHook)();                      // aircraft title at 0x3D00 received

// [JoystickCalibration] ReversedElevatorTrim: -1 not set, 0 No, 1 Yes.
extern int CalibReversedElevatorTrim;
bool ElevatorTrimReversed();   // the calibration value when set, else [General]

// Sends one tagged datum (or the initial-position record) on the user aircraft;
// false when the send failed. *sendId gets the call's packet id.
extern bool (*SimVarSender)(uint32_t definitionId, uint32_t flags, const void* data, uint32_t size,
                            uint32_t* sendId);
