// What reaches the simulator once a value is known to be a calibration axis:
// the calibrated sends, the toe brakes, spoiler arming, helicopter trims, the
// engine mappings, the program's own axis controls 64001-64008, the lever
// offsets, direct axis control and the filtered values of the heartbeat; and
// the axis-value offsets with the disconnection that clients ask for.
#pragma once
#include <cstdint>

// 1 for the engine mappings, 2 for filtered values: the interception passes
// those sends on unchanged. Each thread has its own: a send's interception
// runs on the sending thread.
extern thread_local int SendingOwnAxisControls;
// Mirrored in bit 4 of 0x330C; enables SetEngineLeverOffsets.
extern bool ThrottleSyncOn;
// The brake values CheckAxisDisconnect calibrated for the offsets (left, right).
extern int32_t ToeAxisValue[2];

// The calibration lock: only ever tried, never waited for.
bool TryCalibrationLock();
void ReleaseCalibrationLock();
void DeleteCalibrationLock();   // at the stop

// 1 pass on the (changed) control and value, 0 consumed. Caller holds the lock.
int CalibrateAxis(int index, uint32_t* control, int32_t* value, int brakeMark, int mapped);
int SendCustomAxisControl(uint32_t control, int32_t value);
int SetEngineLeverOffsets(int force, int selector, int32_t value);
// axis number 1-44; markDirect 1 from clients and 64101-64144, 0 from assignments.
void DirectAxisControl(int axis, int32_t value, int markDirect);
void AxisPeriodic();
// A value the interception could not calibrate at once (the lock was busy):
// kept, and sent calibrated by the next heartbeat.
void KeepForNextHeartbeat(int index, uint32_t control, int32_t value, int brakeMark, int mapped);

// 1: the control is disconnected (or taken care of) and must not be sent.
// mode -1 not a calibration axis, 1 a recognised axis or calibrated send, 0
// from ExSendEvent and the legacy axis message.
int CheckAxisDisconnect(uint32_t control, int32_t value, int32_t syncValue, int mode, int index);
void LogAxisSync(int index, int32_t value);
// Raised by the calibration page while it polls the joysticks itself.
bool CalibrationPageBusy();
extern int fInScanJoy;
